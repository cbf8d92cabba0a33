// The interactive mode: the single-instance handshake, start-up, the frame
// loop that paces itself, closing while an install runs, and the shutdown.
// Main thread only.
#include "shell/interactive.h"

#include "install/game_files.h"
#include "install/game_folder.h"
#include "install/install_job.h"
#include "input/gamepad_service.h"
#include "platform/folders.h"
#include "platform/interface_wake.h"
#include "platform/settings.h"
#include "screens/automatic_update.h"
#include "screens/job_outcomes.h"
#include "screens/launcher_update.h"
#include "screens/pages.h"
#include "screens/closing_screen.h"
#include "screens/screen.h"
#include "screens/status_line.h"
#include "shell/frame_pacing.h"
#include "shell/gamepad_feed.h"
#include "shell/taskbar.h"
#include "host/imgui_access.h"
#include "host/window.h"
#include "host/window_rules.h"
#include "update/build_process.h"
#include "update/rebuild.h"
#include "update/self_update.h"
#include "update/update_triggers.h"

#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>
#include <cstring>
#include <objbase.h>
#include <string>
#include <vector>

// [SECTION] Single instance
// [SECTION] Closing
// [SECTION] Frame steps
// [SECTION] Interactive mode

// -----------------------------------------------------------------------------
// [SECTION] Single instance
// -----------------------------------------------------------------------------

static const DWORD closing_instance_wait_ms = 10000;

// A launcher window that is not closing, or null.
static HWND running_launcher_window()
{
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, quillmar_window_class, nullptr)) != nullptr)
        if (!window_is_closing(window))
            return window;
    return nullptr;
}

// True when this process goes on starting. Another instance with a window is
// told to show itself (posted, so a hung instance cannot hold this one) and
// this one ends. An instance whose window is closing, or that has none (it
// is ending, or still starting), is waited for: until it ends, or its window
// appears, or closing_instance_wait_ms have passed; then this one starts.
// A predecessor that waits for this one to come up has handed over: its
// window is not another instance.
static bool take_single_instance(bool handed_over)
{
    // Held until the process ends; a wait below may make it ours later.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, L"ProjectQuillmarLauncher");
    if (GetLastError() != ERROR_ALREADY_EXISTS || handed_over)
        return true;
    const ULONGLONG deadline = GetTickCount64() + closing_instance_wait_ms;
    for (;;) {
        if (HWND running = running_launcher_window()) {
            DWORD running_process = 0;
            GetWindowThreadProcessId(running, &running_process);
            // The user just started this process, so it may hand the
            // foreground on: Windows lets the running one take it then.
            AllowSetForegroundWindow(running_process);
            PostMessageW(running, show_launcher_message(), 0, 0);
            return false;
        }
        const ULONGLONG now = GetTickCount64();
        if (mutex == nullptr || now >= deadline)
            return true;
        const DWORD step = deadline - now < 100 ? (DWORD)(deadline - now) : 100;
        const DWORD waited = WaitForSingleObject(mutex, step);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
            return true;  // the other instance has ended; the mutex is ours
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Closing
// -----------------------------------------------------------------------------

// The user closed the window while an install ran: it stays up with the
// cancelling screen until the job has cleaned up.
static bool closing = false;

// Closing the window or Quit. False when the loop is to end now; otherwise
// the window stays up while a cancelled install cleans up.
static bool keep_window_for_cancel()
{
    if (!install_running())
        return false;
    if (!closing) {
        closing = true;
        current_install_job()->cancel_requested.exchange(true);
        mark_window_closing();
    }
    return true;
}

// -----------------------------------------------------------------------------
// [SECTION] Frame steps
// -----------------------------------------------------------------------------

// Drains the thread's queue; false once WM_QUIT was among the messages.
static bool pump_messages()
{
    bool quit = false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            quit = true;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return !quit;
}

// Milliseconds of the high-resolution counter: the rate cap needs finer steps
// than GetTickCount64 gives on Windows.
static uint64_t frame_clock_ms()
{
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (uint64_t)(now.QuadPart / (frequency.QuadPart / 1000));
}

// A GetTickCount64 time on the frame clock.
static uint64_t frame_clock_at(ULONGLONG tick, uint64_t clock_now)
{
    const ULONGLONG tick_now = GetTickCount64();
    return tick > tick_now ? clock_now + (tick - tick_now) : clock_now;
}

// A digest of what the frame draws, to tell a frame that shows something new
// from one that repeats the last.
static uint64_t frame_digest(const ImDrawData* data, bool& textures_changing)
{
    uint64_t digest = 0xcbf29ce484222325ull;
    auto mix = [&digest](const void* bytes, size_t size) {
        const unsigned char* p = static_cast<const unsigned char*>(bytes);
        for (; size >= 8; size -= 8, p += 8) {
            uint64_t word;
            memcpy(&word, p, 8);
            digest = (digest ^ word) * 0x100000001b3ull;
        }
        for (; size > 0; --size, ++p)
            digest = (digest ^ *p) * 0x100000001b3ull;
    };
    textures_changing = false;
    if (data == nullptr)
        return digest;
    mix(&data->DisplayPos, sizeof data->DisplayPos);
    mix(&data->DisplaySize, sizeof data->DisplaySize);
    for (const ImDrawList* list : data->CmdLists) {
        mix(list->VtxBuffer.Data, (size_t)list->VtxBuffer.Size * sizeof(ImDrawVert));
        mix(list->IdxBuffer.Data, (size_t)list->IdxBuffer.Size * sizeof(ImDrawIdx));
        for (const ImDrawCmd& command : list->CmdBuffer) {
            const ImTextureID texture = command.GetTexID();
            mix(&command.ClipRect, sizeof command.ClipRect);
            mix(&texture, sizeof texture);
            mix(&command.VtxOffset, sizeof command.VtxOffset);
            mix(&command.IdxOffset, sizeof command.IdxOffset);
            mix(&command.ElemCount, sizeof command.ElemCount);
        }
    }
    // New glyphs uploaded this frame show only from this frame on.
    if (data->Textures != nullptr)
        for (const ImTextureData* texture : *data->Textures)
            if (texture->Status != ImTextureStatus_OK)
                textures_changing = true;
    return digest;
}

// Waits for a message, the wake-ups (when asked) or the timeout. True when the
// background wake-up was signalled (input's is taken as pad news next turn).
static bool wait_for_work(const FrameWait& wait)
{
    HANDLE event = interface_wake_event();
    HANDLE input_event = interface_input_event();
    uint64_t timeout = wait.timeout_ms;
    // Without the events nothing would tell of background changes: look often.
    if (((event == nullptr && wait.wake_event) || (input_event == nullptr && wait.input_event)) &&
        timeout > frame_interval_ms)
        timeout = frame_interval_ms;
    HANDLE handles[2];
    DWORD count = 0;
    if (wait.wake_event && event != nullptr)
        handles[count++] = event;
    const DWORD wake_index = count == 1 ? WAIT_OBJECT_0 : WAIT_FAILED;
    if (wait.input_event && input_event != nullptr)
        handles[count++] = input_event;
    const DWORD milliseconds = timeout == no_deadline ? INFINITE : timeout >= 0x7FFFFFFF ? 0x7FFFFFFF : (DWORD)timeout;
    const DWORD result = MsgWaitForMultipleObjectsEx(count, count != 0 ? handles : nullptr, milliseconds, QS_ALLINPUT,
                                                     MWMO_INPUTAVAILABLE);
    return result == wake_index;
}

// A countdown's text changes at each whole second left: one frame a second.
static void ask_frame_for_countdown(uint64_t deadline)
{
    if (deadline == 0)
        return;
    const ULONGLONG now = GetTickCount64();
    if (now < deadline)
        request_frame_at(now + (deadline - now - 1) % 1000 + 1);
}

// What the taskbar button shows: the install or the build that runs, or the
// failure the status line tells of.
TaskbarFacts taskbar_facts(JobState build)
{
    TaskbarFacts facts;
    if (const install_job* job = current_install_job()) {
        facts.install_running = job->install_status.load() == JobState::Running;
        facts.bytes_done = job->bytes_done.load();
        facts.bytes_total = job->bytes_total.load();
    }
    facts.build_running = build == JobState::Running;
    facts.failure_shown = long_job_failure_shown();
    facts.in_front = GetForegroundWindow() == main_window;
    facts.now_ms = GetTickCount64();
    return facts;
}

// -----------------------------------------------------------------------------
// [SECTION] Interactive mode
// -----------------------------------------------------------------------------

int run_interactive_mode(int argument_count, wchar_t** arguments)
{
    // A launcher started by its predecessor after an update waits for it
    // here, so the ending predecessor does not count as a running instance.
    update_done_for = handle_update_arguments(argument_count, arguments);
    if (!take_single_instance(predecessor_waits_for_us()))
        return 0;

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The loop shows the jobs on a new button.
    forward_window_message(taskbar_button_created_message(), forget_taskbar_button);
    if (!start_window_and_renderer())
        return 1;
    launcher_settings = load_settings();
    start_gamepad_service();
    // What a killed install left behind; a game left in game.old is back
    // before the first look at the game folder.
    start_clearing_install_leftovers(launcher_folder());
    refresh_game_state();
    current_page = game_root.empty() ? Install : Home;
    std::vector<std::wstring> argument_list(arguments, arguments + argument_count);
    const int requested = page_option(argument_list);
    if (requested >= 0)
        current_page = (Page)requested;

    FramePacing pacing;
    bool occluded = false;
    uint64_t last_digest = 0;
    JobState build_seen = poll_build_process();
    for (;;) {
        const uint32_t messages_before = window_messages_seen();
        const bool quit = !pump_messages();
        if (window_messages_seen() != messages_before)
            note_input(pacing, frame_clock_ms());
        if (quit) {
            if (!keep_window_for_cancel())
                break;
            note_input(pacing, frame_clock_ms());
        }
        if (take_close_request()) {
            if (!keep_window_for_cancel()) {
                DestroyWindow(main_window);  // WM_DESTROY posts the quit
                continue;
            }
        }
        if (closing && !install_running()) {
            DestroyWindow(main_window);
            continue;
        }

        apply_pending_resize();
        finish_installed_update();
        // With check_updates off the triggers keep their deadlines as they are.
        if (launcher_settings.check_updates)
            run_update_triggers();
        ask_frame_for_countdown(automatic_update.deadline);
        ask_frame_for_countdown(automatic_rebuild.deadline);
        take_job_outcomes();
        const JobState build_now = poll_build_process();
        if (build_now != build_seen) {
            build_seen = build_now;
            note_change(pacing);
        }
        show_jobs_on_taskbar(main_window, taskbar_facts(build_now));

        uint64_t now = frame_clock_ms();
        pace_gamepad_service();
        // A pad's press is drawn as promptly as a key's.
        const PadNews pad_news = take_gamepad_news();
        if (pad_news == PadNews::input)
            note_input(pacing, now);
        else if (pad_news == PadNews::shown)
            note_change(pacing);
        if (const ULONGLONG tick = take_frame_request())
            ask_frame_at(pacing, frame_clock_at(tick, now));
        const bool minimised = IsIconic(main_window) != 0;
        if (occluded && !minimised && !window_still_occluded()) {
            occluded = false;
            note_input(pacing, now);  // shown again: drawn as after input
        }
        if (frame_due(pacing, now, !minimised && !occluded)) {
            ImGui_ImplDX11_NewFrame();
            ImGui_ImplWin32_NewFrame();
            const PadFrame pad = feed_gamepad_input();
            ImGui::NewFrame();
            if (closing)
                draw_cancelling_screen();
            else if (handover_waiting())
                draw_starting_new_version_screen();
            else
                draw_screen(pad);
            ImGui::Render();
            bool textures_changing = false;
            const uint64_t digest = frame_digest(ImGui::GetDrawData(), textures_changing);
            const bool shown_new = digest != last_digest || textures_changing;
            last_digest = digest;
            occluded = !render_and_present();
            // The window is shown and its first frame presented.
            tell_predecessor_we_are_up();
            // Trickled input (a press and a release in one go) takes a frame each.
            const bool input_left = input_events_queued();
            note_frame(pacing, now, shown_new, input_left);
            if (ImGui::GetIO().WantTextInput)
                ask_frame_at(pacing, now + text_cursor_tick_ms);
            // A held button repeats and a held stick moves only while frames come.
            if (gamepad_input_held())
                note_input(pacing, now);
            now = frame_clock_ms();
        }

        // A hidden window, a build or a cancelled install still needs a look
        // now and then: occlusion may end, a build or the clean-up may finish.
        const bool visible = !minimised && !occluded;
        uint64_t look_at = !visible || closing || build_seen == JobState::Running ? now + slow_tick_ms : no_deadline;
        // The triggers also run by the clock: a check falling due, the next
        // look for the game, a countdown's end.
        if (launcher_settings.check_updates && update_triggers_due_at() != 0) {
            const uint64_t triggers_at = frame_clock_at(update_triggers_due_at(), now);
            if (triggers_at < look_at)
                look_at = triggers_at;
        }
        if (wait_for_work(wait_for_next(pacing, now, visible, look_at)))
            note_change(pacing);
    }

    cancel_install_and_wait();
    cancel_game_files_job_and_wait();
    stop_interface_library();
    return 0;
}
