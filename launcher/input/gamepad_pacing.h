// How often the gamepad service samples its controllers, as a pure rule over
// what it knows: whether a controller is open, whether what it publishes
// reaches the user (the launcher's window in front and not minimised), and
// how long ago the input the interface is fed last moved.
//
// Each sample costs a drain of SDL's queue and a timed wait, which add up on
// an idle launcher (under Wine every wait is a request to the wineserver, and
// SDL's failing HIDAPI start-up is retried on every drain). So the service
// samples as often as a controller reports only while one is in use, often
// enough for a press to reach the interface within 20 ms while the window is
// in front and quiet, and rarely while no controller is open or nothing it
// reads can be seen; the interface wakes it when its window comes to the front.
//
// Pure functions, callable from any thread.
#pragma once

#include <cstdint>

constexpr uint32_t pad_tick_in_use_ms = 4;       // input moving or held: every report of a pad
constexpr uint32_t pad_tick_ready_ms = 14;       // in front, quiet: a press waits at most this long
constexpr uint32_t pad_tick_unseen_ms = 250;     // no controller, or the window behind: arrivals and departures only
constexpr uint64_t pad_in_use_linger_ms = 1000;  // input this recent still counts as in use
constexpr uint64_t pad_no_input_yet = UINT64_MAX;

struct PadPaceFacts {
    bool controllers_open = false;
    bool interface_in_front = false;             // what the interface is fed reaches the user
    bool input_held = false;                     // a fed button held or the left stick out of its rest
    uint64_t ms_since_input = pad_no_input_yet;  // since the fed input last changed
};

// Milliseconds from this sample to the next.
[[nodiscard]] uint32_t gamepad_tick_ms(const PadPaceFacts& facts);

// The longest the service waits for a tick of tick_ms before it looks anyway
// (the timer's wait is bounded, so a lost signal costs one late sample).
[[nodiscard]] uint32_t gamepad_wait_bound_ms(uint32_t tick_ms);
