// The launcher's taskbar button: the long jobs' progress through
// ITaskbarList3 and one flash (FlashWindowEx) when a long job ends behind
// other windows, as taskbar_rules.h decides. Where Windows has no taskbar
// (or no ITaskbarList3), nothing is shown and nothing fails.
//
// Main thread only, after COM is initialised for it and the window exists.
#pragma once

#include "shell/taskbar_rules.h"

#include <windows.h>

// The Windows calls behind the button; tests put recording ones in place.
struct TaskbarCalls {
    void (*set_progress)(HWND window, TaskbarProgress progress);
    void (*set_value)(HWND window, uint32_t permille);  // of 1000
    void (*flash)(HWND window);
};

// The real calls: ITaskbarList3's SetProgressState and SetProgressValue, FlashWindowEx.
[[nodiscard]] const TaskbarCalls& windows_taskbar_calls();
// Puts calls in place of the real ones; null puts the real ones back.
void use_taskbar_calls(const TaskbarCalls* calls);

// Once per frame: shows the facts on the window's button, calling only what changed.
void show_jobs_on_taskbar(HWND window, const TaskbarFacts& facts);

// The message Explorer sends when it has made the window's button (again,
// after a restart of Explorer).
[[nodiscard]] UINT taskbar_button_created_message();
// The button is new: the next frame sends everything again.
void forget_taskbar_button();
