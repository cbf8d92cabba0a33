/*
 * Signals the frame loop through two separate auto-reset events, and keeps one atomic tick that
 * requests can only move earlier until the loop takes it and resets it to 0.
 */
#include "platform/interface_wake.h"

#include <atomic>

// Earliest requested tick; 0 = none.
static std::atomic<ULONGLONG> requested_frame_tick{0};

HANDLE interface_wake_event()
{
    // Thread-safe initialisation of a local static: the first caller creates it.
    static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return event;
}

void wake_interface()
{
    if (HANDLE event = interface_wake_event())
        SetEvent(event);
}

HANDLE interface_input_event()
{
    static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return event;
}

void wake_interface_for_input()
{
    if (HANDLE event = interface_input_event())
        SetEvent(event);
}

void request_frame_at(ULONGLONG tick)
{
    if (tick == 0)
        tick = 1;  // 0 means "none"
    ULONGLONG current = requested_frame_tick.load();
    // A failed exchange reloads current, so the comparison runs again. With 500 pending, 800
    // changes nothing and 300 replaces it.
    while ((current == 0 || tick < current) && !requested_frame_tick.compare_exchange_weak(current, tick)) {
    }
}

ULONGLONG take_frame_request()
{
    return requested_frame_tick.exchange(0);
}
