// Fuzz target: the install's progress in words, over any sizes and counts a
// job can publish: totals summed from an image's entries or taken from an
// HTTP Content-Length (0 when the server names none, up to 2^64 - 1), counts
// that pass the total, stall, or go back with the clock. The input is the
// total (8 bytes), then steps of 5 bytes: how the clock moves (1 byte), how
// the count moves (1 byte) and by how much (3 bytes); an observation is
// noted at each step, as the page notes one per frame.
//
// Asserts: the percentage is the count's share of the total rounded down
// (within one for sizes past what a double holds exactly), 100 only once the
// count reaches the total; a known rate is positive and finite and the time
// left is 0 at the end and never past 10^12 s; the kept observations stay
// few and in order however long the feed runs; the texts are short, valid
// UTF-8, and read back as their numbers.
#include "screens/progress_rules.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

[[noreturn]] static void fail(const char* what, const std::string& detail)
{
    fprintf(stderr, "progress rules: %s: %s\n", what, detail.c_str());
    abort();
}

static std::string figures(uint64_t tick, uint64_t done, uint64_t total)
{
    return "tick " + std::to_string(tick) + ", " + std::to_string(done) + " of " + std::to_string(total);
}

static std::string two_digits(uint64_t value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// "45 s", "3 min 05 s" or "1 h 12 min": the seconds, to the minute past an hour.
static void check_duration(uint64_t seconds)
{
    const std::string text = duration_text(seconds);
    const std::string expected =
        seconds < 60     ? std::to_string(seconds) + " s"
        : seconds < 3600 ? std::to_string(seconds / 60) + " min " + two_digits(seconds % 60) + " s"
                         : std::to_string(seconds / 3600) + " h " + two_digits(seconds % 3600 / 60) + " min";
    if (text != expected)
        fail("a duration written as", text + " for " + std::to_string(seconds) + " s");
}

// Valid UTF-8 made of printable ASCII and the middle dot only, of a bounded length.
static void check_text(const std::string& text, const TransferEstimate& estimate)
{
    if (text.size() > 120)
        fail("a progress text too long", text);
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = (unsigned char)text[i];
        if (c == 0xC2 && i + 1 < text.size() && (unsigned char)text[i + 1] == 0xB7) {
            ++i;
            continue;
        }
        if (c < 0x20 || c > 0x7E)
            fail("a progress text with a byte other than ASCII and the middle dot", text);
    }
    if (text.find("nan") != std::string::npos || text.find("inf") != std::string::npos)
        fail("a progress text with no number", text);
    if (text.rfind(std::to_string(estimate.percent) + "%", 0) != 0)
        fail("a progress text that does not begin with the percentage", text);
}

static void check_rate(double bytes_per_second)
{
    for (const bool portuguese : {false, true}) {
        const std::string text = rate_text(bytes_per_second, portuguese);
        double value = 0;
        std::string unit;
        // To the nearest: in whole KB/s while that reads below 1024, then in MB/s.
        if (std::floor(bytes_per_second / 1024.0 + 0.5) < 1024.0) {
            unsigned long long kb = 0;
            if (sscanf(text.c_str(), "%llu KB/s", &kb) != 1 || text != std::to_string(kb) + " KB/s" ||
                std::fabs((double)kb - bytes_per_second / 1024.0) > 0.5)
                fail("a rate in KB/s written as", text);
            continue;
        }
        std::string plain = text;
        const size_t mark = plain.find(portuguese ? ',' : '.');
        if (mark == std::string::npos || plain.compare(plain.size() - 5, 5, " MB/s") != 0)
            fail("a rate in MB/s written as", text);
        plain[mark] = '.';
        value = strtod(plain.c_str(), nullptr);
        const double mib = bytes_per_second / 1048576.0;
        if (mib < 1e13 && std::fabs(value - mib) > 0.05 + mib * 1e-12)
            fail("a rate that reads back as another", text);
        if (text.size() > 32)
            fail("a rate text too long", text);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    uint64_t total = 0;
    memcpy(&total, data, 8);
    TransferHistory history;
    TransferEstimate last;
    last.percent = -1;
    uint64_t tick = 1000, done = 0;
    for (size_t at = 8; at + 5 <= size; at += 5) {
        const uint8_t clock = data[at], how = data[at + 1];
        const uint64_t amount = (uint64_t)data[at + 2] | (uint64_t)data[at + 3] << 8 | (uint64_t)data[at + 4] << 16;
        // The clock: on by a frame or up to a minute, or back (another copy).
        if (clock == 0xFF)
            tick = tick > amount ? tick - amount : 0;
        else
            tick += (uint64_t)clock * (clock < 0x80 ? 4 : 500);
        switch (how & 7) {
        case 0:  // held still
            break;
        case 1:  // back: a new copy
            done = done > amount ? done - amount : 0;
            break;
        case 2:  // to the total, or past it
            done = total + (how >> 3);
            if (done < total)
                done = total;
            break;
        case 3:  // anywhere
            done = amount << (how >> 3);
            break;
        default:  // on by a few chunks
            done += amount << ((how >> 3) % 24);
            break;
        }
        note_transfer(history, tick, done, total);
        const TransferEstimate estimate = estimate_transfer(history, done, total);
        const auto seen = [&] { return figures(tick, done, total); };  // for failures only

        if (history.recent.size() > transfer_window_ms / transfer_sample_spacing_ms + 2)
            fail("more observations kept than the window needs", seen());
        for (size_t i = 1; i < history.recent.size(); ++i)
            if (history.recent[i].tick_ms < history.recent[i - 1].tick_ms ||
                history.recent[i].bytes < history.recent[i - 1].bytes)
                fail("kept observations out of order", seen());

        if (total == 0) {
            if (estimate.percent != 0 || estimate.known || history.started)
                fail("an estimate without a total", seen());
            continue;
        }
        if (done >= total ? estimate.percent != 100 : (estimate.percent < 0 || estimate.percent > 99))
            fail("a percentage of 100 before the end, or none at the end", seen());
        if (done < total) {
            const unsigned __int128 exact = (unsigned __int128)done * 100 / total;
            if ((unsigned __int128)estimate.percent > exact || (unsigned __int128)estimate.percent + 1 < exact)
                fail("a percentage that is not the share rounded down", seen());
        }
        if (estimate.known) {
            if (!(estimate.bytes_per_second > 0) || !std::isfinite(estimate.bytes_per_second))
                fail("a known rate that is no positive number", seen());
            if (estimate.seconds_left > 1000000000000ull || (done >= total && estimate.seconds_left != 0))
                fail("a time left past its bound, or left at the end", seen());
        }
        // The texts of each new estimate (a feed repeats many), to keep runs cheap.
        if (estimate.percent == last.percent && estimate.known == last.known &&
            estimate.bytes_per_second == last.bytes_per_second && estimate.seconds_left == last.seconds_left)
            continue;
        last = estimate;
        if (estimate.known) {
            check_rate(estimate.bytes_per_second);
            check_duration(estimate.seconds_left);
        }
        for (const bool portuguese : {false, true})
            check_text(transfer_text(estimate, portuguese), estimate);
    }
    check_duration(total);
    return 0;
}
