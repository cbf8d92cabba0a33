// The install's progress in words: the percentage, and once the copy has run
// for a few seconds the rate and the time left, from the byte counts the
// install job publishes and the times the interface saw them.
//
// Pure rules: no Windows calls, no state of their own; the caller keeps one
// TransferHistory per install and feeds it once per frame.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

constexpr uint64_t transfer_estimate_after_ms = 3000;  // no rate or time left before
constexpr uint64_t transfer_window_ms = 10000;         // the rate is taken over about this long
constexpr uint64_t transfer_sample_spacing_ms = 500;   // observations kept at most this often

struct TransferSample {
    uint64_t tick_ms = 0;
    uint64_t bytes = 0;
};

// One install's observations, from the first one with a known total (before
// that the image is being inspected and nothing is copied).
struct TransferHistory {
    bool started = false;
    TransferSample first;
    std::deque<TransferSample> recent;  // oldest first, spanning about transfer_window_ms
};

// Notes what the job published at tick_ms. Nothing while bytes_total is 0.
void note_transfer(TransferHistory& history, uint64_t tick_ms, uint64_t bytes_done, uint64_t bytes_total);

struct TransferEstimate {
    int percent = 0;     // rounded down; 100 only when done
    bool known = false;  // the rate and the time left below are meaningful
    double bytes_per_second = 0;
    uint64_t seconds_left = 0;  // rounded up
};

// The estimate at the newest observation, over the kept window. Unknown in
// the first transfer_estimate_after_ms and while nothing moved in the window.
[[nodiscard]] TransferEstimate estimate_transfer(const TransferHistory& history, uint64_t bytes_done,
                                                 uint64_t bytes_total);

// A size as a player reads it, by one rounding rule (to the nearest, halves
// up): in whole KB (at least 1 for any byte) while that is below 1024, then
// in MB, from 1 GB (or what rounds to 1024.0 MB) in GB, both with one
// decimal (a decimal comma in Portuguese); 1 KB is 1024 bytes.
[[nodiscard]] std::string size_text(uint64_t bytes, bool portuguese);

// "45 s", "3 min 05 s", "1 h 12 min".
[[nodiscard]] std::string duration_text(uint64_t seconds);
// "45.2 MB/s" or, below 1 MB/s, "620 KB/s", rounded as size_text rounds; a
// decimal comma in Portuguese.
[[nodiscard]] std::string rate_text(double bytes_per_second, bool portuguese);
// "31%  ·  45.2 MB/s  ·  1 min 10 s left", or the percentage with "working
// out the time left..." while the estimate is unknown. Once every byte is
// written the files are moved into place: that is said, with no rate or time.
[[nodiscard]] std::string transfer_text(const TransferEstimate& estimate, bool portuguese);
