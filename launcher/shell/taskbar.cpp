/*
 * Carries out on the window's button what taskbar_step decides from the frame's facts and the
 * remembered state. The calls go through a table of function pointers, either the real Windows
 * ones or a replacement. The real progress calls share one lazily created ITaskbarList3, which is
 * dropped together with the memory of what was sent when Explorer makes a new button.
 */
#include "shell/taskbar.h"

#include <shobjidl.h>
#include <wrl/client.h>

// [SECTION] Windows calls
// [SECTION] Frame step

// -----------------------------------------------------------------------------
// [SECTION] Windows calls
// -----------------------------------------------------------------------------

// Made at the first use; null where Windows offers no taskbar list.
static Microsoft::WRL::ComPtr<ITaskbarList3> taskbar_list;
static bool taskbar_list_tried = false;

// A failed creation is remembered too, so later frames get null at once instead of trying COM
// again. The pointer returned is borrowed: taskbar_list keeps the reference.
static ITaskbarList3* current_taskbar_list()
{
    if (!taskbar_list_tried) {
        taskbar_list_tried = true;
        Microsoft::WRL::ComPtr<ITaskbarList3> list;
        if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&list))) &&
            SUCCEEDED(list->HrInit()))
            taskbar_list = list;
    }
    return taskbar_list.Get();
}

static void windows_set_progress(HWND window, TaskbarProgress progress)
{
    ITaskbarList3* list = current_taskbar_list();
    if (list == nullptr)
        return;
    TBPFLAG flag = TBPF_NOPROGRESS;
    switch (progress) {
    case TaskbarProgress::fraction:
        flag = TBPF_NORMAL;
        break;
    case TaskbarProgress::indeterminate:
        flag = TBPF_INDETERMINATE;
        break;
    case TaskbarProgress::error:
        flag = TBPF_ERROR;
        break;
    case TaskbarProgress::none:
        break;
    }
    static_cast<void>(list->SetProgressState(window, flag));  // a failure leaves the button as it was
}

static void windows_set_value(HWND window, uint32_t permille)
{
    // With a total of 1000, a permille of 250 fills a quarter of the bar.
    if (ITaskbarList3* list = current_taskbar_list())
        static_cast<void>(list->SetProgressValue(window, permille, 1000));
}

static void windows_flash(HWND window)
{
    FLASHWINFO flash = {};
    flash.cbSize = sizeof flash;
    flash.hwnd = window;
    flash.dwFlags = FLASHW_TRAY;  // the button only, once; it stays marked until the window is activated
    flash.uCount = 1;
    FlashWindowEx(&flash);
}

static const TaskbarCalls real_calls = {windows_set_progress, windows_set_value, windows_flash};
static const TaskbarCalls* calls = &real_calls;

const TaskbarCalls& windows_taskbar_calls()
{
    return real_calls;
}

void use_taskbar_calls(const TaskbarCalls* replacement)
{
    // Only the pointer is kept, so a replacement table must outlive its use here.
    calls = replacement != nullptr ? replacement : &real_calls;
}

// -----------------------------------------------------------------------------
// [SECTION] Frame step
// -----------------------------------------------------------------------------

static TaskbarMemory memory;

void show_jobs_on_taskbar(HWND window, const TaskbarFacts& facts)
{
    const TaskbarStep step = taskbar_step(facts, memory);
    if (window == nullptr)
        return;
    // The parts are independent: a step may send a new value without sending the state again.
    if (step.set_progress)
        calls->set_progress(window, step.progress);
    if (step.set_value)
        calls->set_value(window, step.permille);
    if (step.flash)
        calls->flash(window);
}

UINT taskbar_button_created_message()
{
    // Windows gives the same number to every program that registers this string, which is how
    // Explorer's message is recognised.
    static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

void forget_taskbar_button()
{
    memory.sent = false;
    taskbar_list.Reset();  // made again for the new button (Explorer may have restarted)
    // Without this, current_taskbar_list would go on returning the null left by the reset.
    taskbar_list_tried = false;
}
