// The frame loop's wake-up: background work (install progress, the USA check,
// a report, and later the update state and gamepad input) signals it so the
// interface thread draws the change promptly instead of polling.
//
// Any thread may call wake_interface; the interface thread waits on
// interface_wake_event together with its message queue. The event lives as
// long as the process.
#pragma once

#include <windows.h>

// Auto-reset event, created on first use; null only if creation failed, in
// which case the frame loop must fall back to a timed wait.
HANDLE interface_wake_event();

// Signals the event. Cheap and safe from any thread, any number of times.
void wake_interface();
