// The taskbar button's real Windows calls (ITaskbarList3, FlashWindowEx) on a
// real window under the test display, where Wine offers no taskbar: every
// state and the flash go through, nothing fails, the window stays.
#include "shell/taskbar.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <windows.h>

TEST(Taskbar, TheRealCallsFailNothingWithoutATaskbar)
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HWND window = CreateWindowExW(0, L"STATIC", L"quillmar taskbar test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                        300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr) << "no window: " << GetLastError();
    const TaskbarCalls& real = windows_taskbar_calls();
    for (const TaskbarProgress progress :
         {TaskbarProgress::indeterminate, TaskbarProgress::fraction, TaskbarProgress::error, TaskbarProgress::none}) {
        real.set_progress(window, progress);
        real.set_value(window, 500);
    }
    real.flash(window);
    // The frame loop's step over a whole install, with the real calls.
    TaskbarFacts facts;
    facts.install_running = true;
    facts.bytes_total = 100;
    for (uint64_t done = 0; done <= 100; done += 25) {
        facts.bytes_done = done;
        facts.now_ms = done * 1000;
        show_jobs_on_taskbar(window, facts);
    }
    facts.install_running = false;
    facts.now_ms = 200000;
    show_jobs_on_taskbar(window, facts);
    forget_taskbar_button();
    show_jobs_on_taskbar(window, facts);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    EXPECT_TRUE(IsWindow(window));
    DestroyWindow(window);
    if (SUCCEEDED(com))
        CoUninitialize();
}
