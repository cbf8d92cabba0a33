// The install's rate and time left as a pure rule: what a history of
// observations gives, and how it reads in both languages.
#include "screens/progress_rules.h"
#include "screens/report_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Binary megabyte, 1024 * 1024 bytes. The expected texts call it MB, so a rate of 45.2 * mib reads
// 45.2 MB/s.
const uint64_t mib = 1048576;

// One sample of a copy: the clock in milliseconds and the running total of bytes written, not the
// amount since the sample before.
struct observation {
    uint64_t tick_ms;
    uint64_t done;
};

}  // namespace

// Each case feeds its samples to a fresh history and asks for the estimate at the last one. The
// table pins the edges of the rule: no rate before 3 s of samples, the recent rate rather than the
// average since the start, and no rate once nothing moves.
TEST(TransferEstimate, FromTheObservations)
{
    struct estimate_case {
        const char* name;
        uint64_t total;
        std::vector<observation> seen;  // fed in order; the estimate is at the last
        // Rounded down: 400 of 3276 MiB is 12.2% and reads 12, and one byte short of the end still
        // reads 99.
        int percent;
        bool known;
        double mib_per_second;  // when known
        uint64_t seconds_left;  // when known
    };
    // A steady 40 MiB/s from tick 1000 on, observed every 100 ms.
    auto steady = [](uint64_t until_ms) {
        std::vector<observation> seen;
        // Multiplying before dividing keeps the integers exact: a step of 100 ms adds 100 * 40 *
        // mib / 1000, which is 4 MiB.
        for (uint64_t t = 1000; t <= until_ms; t += 100)
            seen.push_back({t, (t - 1000) * 40 * mib / 1000});
        return seen;
    };
    // Ends at 1000 MiB, 800 fast and 200 slow. The average over the 40 s is 25 MiB/s, yet the case
    // expects 10, and the 2276 MiB left at that rate take 228 s.
    std::vector<observation> slowing = steady(21000);  // 800 MiB in 20 s
    for (uint64_t t = 21100; t <= 41000; t += 100)     // then 10 MiB/s for 20 s
        slowing.push_back({t, 800 * mib + (t - 21000) * 10 * mib / 1000});
    // 160 MiB after 4 s, then the same count for 11 s more. Samples keep coming, so it is the lack
    // of movement that makes the rate unknown.
    std::vector<observation> stalled = steady(5000);
    for (uint64_t t = 5100; t <= 16000; t += 100)
        stalled.push_back({t, 160 * mib});
    // At 3 s, 120 of 3276 MiB are done and the 3156 left at 40 MiB/s take 78.9 s, given as 79. The
    // huge sizes guard the arithmetic: 2^62 * 100 does not fit in 64 bits, and 2^64 bytes at a
    // quarter byte per second take about 7.4e19 s, more than uint64_t holds, so the time is capped
    // at 1000000000000.
    const std::vector<estimate_case> cases = {
        // before the copy and in its first seconds
        {"the image is still inspected", 0, {{1000, 0}, {2000, 0}}, 0, false, 0, 0},
        {"just started", 3276 * mib, {{1000, 0}}, 0, false, 0, 0},
        {"2.9 s in", 3276 * mib, steady(3900), 3, false, 0, 0},
        // steady
        {"3 s in", 3276 * mib, steady(4000), 3, true, 40, 79},
        {"10 s in", 3276 * mib, steady(11000), 12, true, 40, 72},
        {"counts published between samples",
         3276 * mib,
         {{1000, 0}, {2000, 40 * mib}, {4000, 120 * mib}, {4200, 128 * mib}},
         3,
         true,
         40,
         79},
        // the window forgets the fast start
        {"slowed down to a quarter", 3276 * mib, slowing, 30, true, 10, 228},
        // nothing moves
        {"stalled for over the window", 3276 * mib, stalled, 4, false, 0, 0},
        // the end and the extremes
        {"done", 160 * mib, steady(5000), 100, true, 40, 0},
        {"one byte short of the end", 160 * mib + 1, steady(5000), 99, true, 40, 1},
        {"huge sizes", ~0ull, {{0, 0}, {4000, 1ull << 62}}, 25, true, (double)(1ull << 62) / 4 / mib, 12},
        {"a crawl over a huge remainder", ~0ull, {{0, 0}, {4000, 1}}, 0, true, 0.25 / mib, 1000000000000ull},
    };
    for (const estimate_case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferHistory history;
        for (const observation& o : c.seen)
            note_transfer(history, o.tick_ms, o.done, c.total);
        // The count is passed again beside the history. seen must hold at least one sample, as
        // back() on an empty vector is undefined.
        const TransferEstimate estimate = estimate_transfer(history, c.seen.back().done, c.total);
        EXPECT_EQ(estimate.percent, c.percent);
        EXPECT_EQ(estimate.known, c.known);
        if (c.known && estimate.known) {
            EXPECT_NEAR(estimate.bytes_per_second / mib, c.mib_per_second, c.mib_per_second * 0.02);
            // The extra second covers rounding where 2% is next to nothing: 79 s may be off by
            // 2.58 s, and 0 s by 1.
            EXPECT_NEAR((double)estimate.seconds_left, (double)c.seconds_left, c.seconds_left * 0.02 + 1);
        }
    }
}

// One history takes two copies with no reset call between them, so it has to drop the samples of
// the first by itself.
TEST(TransferEstimate, ANewCopyStartsAgain)
{
    TransferHistory history;
    // t counts milliseconds but is multiplied as MiB: 500 MiB in each step of 500 ms, or 1000
    // MiB/s, for longer than the 3 s a rate needs.
    for (uint64_t t = 0; t <= 8000; t += 500)
        note_transfer(history, t, t * mib, 100000 * mib);
    // Without a known rate here, the unknown one below would prove nothing.
    ASSERT_TRUE(estimate_transfer(history, 8000 * mib, 100000 * mib).known);
    // The counts went back: another install's.
    note_transfer(history, 8500, 0, 5000 * mib);
    const TransferEstimate estimate = estimate_transfer(history, 0, 5000 * mib);
    EXPECT_FALSE(estimate.known);
    EXPECT_EQ(estimate.percent, 0);
}

// The estimates are built by hand, so the wording is tested apart from how the figures come about.
TEST(TransferEstimate, InWords)
{
    struct words_case {
        const char* name;
        TransferEstimate estimate;
        bool portuguese;
        std::string text;
    };
    auto known = [](int percent, double bytes_per_second, uint64_t seconds_left) {
        TransferEstimate estimate;
        estimate.percent = percent;
        estimate.known = true;
        estimate.bytes_per_second = bytes_per_second;
        estimate.seconds_left = seconds_left;
        return estimate;
    };
    // known keeps its default, which the expected text needs to be false.
    TransferEstimate unknown;
    unknown.percent = 3;
    // A copy over before it had a rate. The text must look at the percent before known, or it
    // would still be working out the time left.
    TransferEstimate unknown_done;
    unknown_done.percent = 100;
    // 185 s read 3 min 05 s, padded to two digits, while 4330 s are 1 h 12 min 10 s and lose the
    // 10 s. The unit is settled after rounding: mib - 10 bytes are 1023.99 KB, which round to 1024
    // and so go over to 1.0 MB/s.
    const std::vector<words_case> cases = {
        // the first seconds
        {"unknown", unknown, false, "3%  \xC2\xB7  working out the time left..."},
        {"unknown, Portuguese", unknown, true, "3%  \xC2\xB7  calculando o tempo restante..."},
        // seconds, minutes, hours
        {"seconds", known(31, 45.2 * mib, 45), false, "31%  \xC2\xB7  45.2 MB/s  \xC2\xB7  45 s left"},
        {"minutes", known(31, 45.2 * mib, 70), false, "31%  \xC2\xB7  45.2 MB/s  \xC2\xB7  1 min 10 s left"},
        {"minutes, Portuguese", known(31, 45.2 * mib, 185), true,
         "31%  \xC2\xB7  45,2 MB/s  \xC2\xB7  faltam 3 min 05 s"},
        {"hours", known(2, 0.5 * mib, 4330), false, "2%  \xC2\xB7  512 KB/s  \xC2\xB7  1 h 12 min left"},
        // every byte written: the folder is being moved into place, no rate or time left
        {"done", known(100, 120 * mib, 0), false, "100%  \xC2\xB7  moving the files into place..."},
        {"done, Portuguese", known(100, 120 * mib, 0), true, "100%  \xC2\xB7  movendo os arquivos para o lugar..."},
        {"done before any estimate", unknown_done, false, "100%  \xC2\xB7  moving the files into place..."},
        // rates
        {"a rate rounding up to the next whole", known(50, 9.96 * mib, 5), false,
         "50%  \xC2\xB7  10.0 MB/s  \xC2\xB7  5 s left"},
        {"KB/s to the nearest, as sizes are", known(50, 620.6 * 1024, 5), false,
         "50%  \xC2\xB7  621 KB/s  \xC2\xB7  5 s left"},
        {"just below 1 MB/s reads 1 MB/s, never 1024 KB/s", known(50, mib - 10, 5), false,
         "50%  \xC2\xB7  1.0 MB/s  \xC2\xB7  5 s left"},
    };
    for (const words_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transfer_text(c.estimate, c.portuguese), c.text);
    }
}

// The parts come in a fixed order, and one with a count of 0 or its flag off is left out. Saves
// differ: once asked for, a count of 0 is said in words.
TEST(ReportSummary, WhatWentIn)
{
    struct summary_case {
        const char* name;
        ReportContents contents;
        bool portuguese;
        std::string text;
    };
    // The description and launcher details are switched on here; saves_asked and version_file keep
    // their defaults until a case below sets them.
    auto contents = [](int32_t logs, int32_t dumps, bool settings, int32_t saves, uint64_t bytes) {
        ReportContents c;
        c.description = true;
        c.logs = logs;
        c.dumps = dumps;
        c.settings = settings;
        c.saves = saves;
        c.launcher_details = true;
        c.archive_bytes = bytes;
        return c;
    };
    ReportContents no_description = contents(1, 0, false, 0, 700);
    no_description.description = false;
    ReportContents saves_asked_none = contents(0, 0, false, 0, 700);
    saves_asked_none.saves_asked = true;
    ReportContents saves_asked_found = contents(0, 0, false, 2, 700);
    saves_asked_found.saves_asked = true;
    ReportContents everything = contents(2, 1, true, 3, 13002342);
    everything.version_file = true;
    // 13002342 / 1048576 is just under 12.4, and 10443817 bytes are just over 9.96 MB, which round
    // to 10.0. 700 bytes are 0.68 KB and read 1 KB.
    const std::vector<summary_case> cases = {
        {"the example", contents(2, 1, false, 3, 13002342), false,
         "description, 2 logs, 1 crash dump, 3 saves, launcher details: 12.4 MB"},
        {"the example, Portuguese", contents(2, 1, false, 3, 13002342), true,
         "descrição, 2 logs, 1 dump de falha, 3 saves, dados do launcher: 12,4 MB"},
        {"one of each", contents(1, 1, true, 1, 3000), false,
         "description, 1 log, 1 crash dump, settings, 1 save, launcher details: 3 KB"},
        {"every kind", everything, true,
         "descrição, 2 logs, 1 dump de falha, arquivo de versão, configurações, 3 saves, dados do launcher: 12,4 MB"},
        {"only the description", contents(0, 0, false, 0, 700), false, "description, launcher details: 1 KB"},
        // sizes
        {"just below 1 MB", contents(0, 0, false, 0, 1048575), false, "description, launcher details: 1.0 MB"},
        {"exactly 1 MB", contents(0, 0, false, 0, 1048576), false, "description, launcher details: 1.0 MB"},
        {"rounding to the next whole", contents(0, 0, false, 0, 10443817), false,
         "description, launcher details: 10.0 MB"},
        {"several GB", contents(0, 0, false, 400, 5ull << 30), false,
         "description, 400 saves, launcher details: 5.0 GB"},
        // what the player asked for and what was not there
        {"no description typed", no_description, false, "1 log, launcher details: 1 KB"},
        {"saves asked for, none found", saves_asked_none, false, "description, no saves found, launcher details: 1 KB"},
        {"saves asked for, none found, Portuguese", saves_asked_none, true,
         "descrição, nenhum save encontrado, dados do launcher: 1 KB"},
        {"saves asked for and found", saves_asked_found, false, "description, 2 saves, launcher details: 1 KB"},
    };
    for (const summary_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(report_summary_text(c.contents, c.portuguese), c.text);
    }
}

TEST(SizeText, AsAPlayerReadsIt)
{
    struct size_case {
        const char* name;
        uint64_t bytes;
        bool portuguese;
        const char* text;
    };
    // This mib hides the one at the top of the file and has the same value.
    const uint64_t kib = 1024, mib = 1024 * kib, gib = 1024 * mib;
    // mib / 20 gives 52428, where half a tenth of a MB is 52428.8 bytes, so one byte more lands
    // just above the half and one less below it. ~0ull is one byte short of 2^34 GB and rounds up
    // to it; adding a rounding amount to the byte count itself would wrap around.
    const size_case cases[] = {
        // below 1 MB: whole KB, to the nearest, at least 1 for any byte
        {"nothing", 0, false, "0 KB"},
        {"one byte", 1, false, "1 KB"},
        {"a few hundred KB", 400 * kib + 1, false, "400 KB"},
        {"half a KB rounds up", 400 * kib + 512, false, "401 KB"},
        {"just below half a KB more", 400 * kib + 511, false, "400 KB"},
        {"just below 1 MB reads 1 MB, never 1024 KB", mib - 1, false, "1.0 MB"},
        // MB with one decimal
        {"exactly 1 MB", mib, false, "1.0 MB"},
        {"700 MB", 700 * mib, false, "700.0 MB"},
        {"12.4 MB, Portuguese", 13002342, true, "12,4 MB"},
        {"just below 1 GB reads 1 GB, never 1024.0 MB", gib - 1, false, "1.0 GB"},
        {"half a tenth of a MB rounds up", 12 * mib + mib / 20 + 1, false, "12.1 MB"},
        {"just below half a tenth stays", 12 * mib + mib / 20 - 1, false, "12.0 MB"},
        // GB with one decimal
        {"exactly 1 GB", gib, false, "1.0 GB"},
        {"a disc image", 3435973837ull, false, "3.2 GB"},
        {"a disc image, Portuguese", 3435973837ull, true, "3,2 GB"},
        {"the largest size", ~0ull, false, "17179869184.0 GB"},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(size_text(c.bytes, c.portuguese), c.text);
    }
}
