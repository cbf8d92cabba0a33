#include "screens/progress_rules.h"

#include <cmath>
#include <cstdio>

void note_transfer(TransferHistory& history, uint64_t tick_ms, uint64_t bytes_done, uint64_t bytes_total)
{
    if (bytes_total == 0)
        return;
    const TransferSample sample{tick_ms, bytes_done};
    if (!history.started) {
        history.started = true;
        history.first = sample;
        history.recent.assign(1, sample);
        return;
    }
    const TransferSample& newest = history.recent.back();
    // A clock or a count that went back is not the same copy: start again.
    if (tick_ms < newest.tick_ms || bytes_done < newest.bytes) {
        // The reset clears started, so the nested call stores this sample as the first and goes no
        // deeper. newest refers into the deque emptied here and must not be read afterwards.
        history = TransferHistory();
        note_transfer(history, tick_ms, bytes_done, bytes_total);
        return;
    }
    // The check above rules out a smaller tick_ms, so this unsigned subtraction cannot wrap.
    if (tick_ms - newest.tick_ms < transfer_sample_spacing_ms)
        return;
    // With samples every 500 ms from 0, the one at 10500 finds recent[1] (500) 10000 ms old and
    // drops sample 0. Two samples stay even after a long gap, so there is still a span to measure.
    history.recent.push_back(sample);
    // Keep the oldest sample that still spans the window.
    while (history.recent.size() > 2 && tick_ms - history.recent[1].tick_ms >= transfer_window_ms)
        history.recent.pop_front();
}

TransferEstimate estimate_transfer(const TransferHistory& history, uint64_t bytes_done, uint64_t bytes_total)
{
    TransferEstimate estimate;
    if (bytes_total == 0)
        return estimate;
    if (bytes_done >= bytes_total) {
        estimate.percent = 100;
    } else {
        // 999 of 1000 bytes gives 99.9 and shows 99; the cap also holds if the division rounds up
        // to 100 on huge counts.
        const double percent = std::floor((double)bytes_done * 100.0 / (double)bytes_total);
        estimate.percent = percent >= 99.0 ? 99 : (int)percent;
    }
    if (!history.started || history.recent.empty())
        return estimate;
    const TransferSample& oldest = history.recent.front();
    const TransferSample& newest = history.recent.back();
    // Measured from first, which trimming the window never removes.
    if (newest.tick_ms - history.first.tick_ms < transfer_estimate_after_ms)
        return estimate;
    const uint64_t span_ms = newest.tick_ms - oldest.tick_ms;
    const uint64_t moved = newest.bytes - oldest.bytes;
    // Either zero would end in a division by zero below.
    if (span_ms == 0 || moved == 0)
        return estimate;
    estimate.known = true;
    estimate.bytes_per_second = (double)moved * 1000.0 / (double)span_ms;
    // Uses the caller's current count, which can be newer than the last kept sample.
    const uint64_t left = bytes_done >= bytes_total ? 0 : bytes_total - bytes_done;
    // A crawl over a huge remainder stays a number that prints.
    const double seconds = std::ceil((double)left / estimate.bytes_per_second);
    // 20000000 bytes in 10000 ms is 2000000 per second, so 5000000 left takes 2.5 s and gives 3.
    estimate.seconds_left = seconds >= 1e12 ? (uint64_t)1e12 : (uint64_t)seconds;
    return estimate;
}

// One rounding rule for every size and rate: to the nearest, halves up, in
// the largest unit in which the rounded value is at least 1 (KB whole, MB
// and GB with one decimal), so that a value never reads as 1024 of a unit.
std::string size_text(uint64_t bytes, bool portuguese)
{
    const uint64_t kib = 1024, mib = kib * 1024, gib = mib * 1024;
    char text[48];
    // Whole KB, at least 1 for any byte.
    const uint64_t whole_kib = bytes / kib + (bytes % kib >= kib / 2 ? 1 : 0);
    if (whole_kib < 1024) {
        snprintf(text, sizeof text, "%llu KB", (unsigned long long)(bytes != 0 && whole_kib == 0 ? 1 : whole_kib));
        return text;
    }
    // Tenths, rounded to the nearest, in integers: no locale, no overflow.
    const auto tenths_of = [bytes](uint64_t unit) {
        return bytes / unit * 10 + ((bytes % unit) * 10 + unit / 2) / unit;
    };
    uint64_t tenths = tenths_of(mib);
    uint64_t unit = mib;
    if (bytes >= gib || tenths >= 10240) {
        unit = gib;
        tenths = tenths_of(gib);
    }
    snprintf(text, sizeof text, "%llu%c%llu %s", (unsigned long long)(tenths / 10), portuguese ? ',' : '.',
             (unsigned long long)(tenths % 10), unit == gib ? "GB" : "MB");
    return text;
}

std::string duration_text(uint64_t seconds)
{
    char text[64];
    if (seconds < 60)
        snprintf(text, sizeof text, "%llu s", (unsigned long long)seconds);
    else if (seconds < 3600)
        snprintf(text, sizeof text, "%llu min %02llu s", (unsigned long long)(seconds / 60),
                 (unsigned long long)(seconds % 60));
    else
        snprintf(text, sizeof text, "%llu h %02llu min", (unsigned long long)(seconds / 3600),
                 (unsigned long long)(seconds % 3600 / 60));
    return text;
}

std::string rate_text(double bytes_per_second, bool portuguese)
{
    char text[64];
    const double mib = 1048576.0;
    // The rule of size_text: to the nearest, in KB/s until that reads 1024.
    const double whole_kib = std::floor(bytes_per_second / 1024.0 + 0.5);
    if (whole_kib < 1024.0) {
        snprintf(text, sizeof text, "%.0f KB/s", whole_kib);
        return text;
    }
    // Tenths in integers, so the decimal mark is ours, not the C locale's.
    const double tenths = std::floor(bytes_per_second / mib * 10.0 + 0.5);
    const unsigned long long whole = tenths >= 1e15 ? (unsigned long long)1e14 : (unsigned long long)(tenths / 10);
    const unsigned tenth = (unsigned)std::fmod(tenths, 10.0);
    snprintf(text, sizeof text, "%llu%c%u MB/s", whole, portuguese ? ',' : '.', tenth);
    return text;
}

std::string transfer_text(const TransferEstimate& estimate, bool portuguese)
{
    if (estimate.percent >= 100)
        return portuguese ? "100%  \xC2\xB7  movendo os arquivos para o lugar..."
                          : "100%  \xC2\xB7  moving the files into place...";
    std::string text = std::to_string(estimate.percent) + "%  \xC2\xB7  ";
    if (!estimate.known)
        return text + (portuguese ? "calculando o tempo restante..." : "working out the time left...");
    text += rate_text(estimate.bytes_per_second, portuguese) + "  \xC2\xB7  ";
    if (portuguese)
        return text + "faltam " + duration_text(estimate.seconds_left);
    return text + duration_text(estimate.seconds_left) + " left";
}
