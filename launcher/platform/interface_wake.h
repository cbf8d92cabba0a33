// The frame loop's wake-up: background work (install progress, the USA check,
// a report) signals it so the interface thread draws the change promptly
// instead of polling; pages and the loop's own steps ask for a frame at a
// time of their choosing (a countdown's next second).
//
// Any thread may call wake_interface; the interface thread waits on
// interface_wake_event together with its message queue. request_frame_at and
// take_frame_request belong to the interface thread. The event lives as long
// as the process.
#pragma once

#include <windows.h>

// Auto-reset event, created on first use; null only if creation failed, in
// which case the frame loop must fall back to a timed wait.
HANDLE interface_wake_event();

// Signals the event. Cheap and safe from any thread, any number of times.
void wake_interface();

// The same for input that comes as no window message (a controller's press):
// a second auto-reset event, which the loop waits on whenever its window can
// be seen, also while the rate cap holds back a frame it owes, so a press is
// drawn as promptly as a key's. Null only if creation failed.
HANDLE interface_input_event();
void wake_interface_for_input();

// Asks for a frame no later than tick (GetTickCount64). Wakes nothing: the
// loop reads the request before it next waits.
void request_frame_at(ULONGLONG tick);

// The earliest tick asked for since the last call, or 0 when none; clears it.
ULONGLONG take_frame_request();
