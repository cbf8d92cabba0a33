// The interactive mode: the single-instance handshake, start-up, the frame
// loop that paces itself, closing while a job runs, and the shutdown.
// Main thread only.
#include "shell/interactive.h"

#include "install/game_files.h"
#include "install/game_folder.h"
#include "install/install_job.h"
#include "input/gamepad_service.h"
#include "report/report_job.h"
#include "platform/folders.h"
#include "platform/interface_wake.h"
#include "platform/settings.h"
#include "screens/job_outcomes.h"
#include "screens/long_job_questions.h"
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
// [SECTION] Start-up, closing and shutdown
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
// [SECTION] Start-up, closing and shutdown
// -----------------------------------------------------------------------------

enum class StartUp { Running, AnotherInstance, NoWindow };

// The hand-over from a predecessor, the single instance, the window and its
// renderer, the settings, the pad service, the game state and the first page.
static StartUp start_up(int argument_count, wchar_t** arguments)
{
    // A launcher started by its predecessor after an update waits for it
    // here, so the ending predecessor does not count as a running instance.
    note_update_done_for(handle_update_arguments(argument_count, arguments));
    // A launcher that died on trial after an update has started the previous
    // one, which puts itself back once this process has ended.
    if (how_start_goes_on() == StartAfterUpdate::HandedBack)
        return StartUp::AnotherInstance;
    if (!take_single_instance(predecessor_waits_for_us()))
        return StartUp::AnotherInstance;

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The loop shows the jobs on a new button.
    forward_window_message(taskbar_button_created_message(), forget_taskbar_button);
    if (!start_window_and_renderer())
        return StartUp::NoWindow;
    launcher_settings = load_settings();
    start_gamepad_service();
    // What a killed install left behind; a game left in game.old is back
    // before the first look at the game folder.
    start_clearing_install_leftovers(launcher_folder());
    refresh_game_state();
    current_page = installed_game.game_root.empty() ? Install : Home;
    std::vector<std::wstring> argument_list(arguments, arguments + argument_count);
    const int requested = page_option(argument_list);
    if (requested >= 0)
        current_page = (Page)requested;
    return StartUp::Running;
}

// The user closed the window while a job that closing would cut off ran: it
// stays up saying so until the job is done (a cancelled install has cleaned
// up, a report is written, the download's swap is over, the hand-over has
// ended).
static bool closing = false;

// What holds the window once it is closing; the last one, for the screen.
static ClosingHold closing_hold()
{
    if (install_running())
        return ClosingHold::Install;
    if (report_job_running())
        return ClosingHold::Report;
    if (handover_waiting())
        return ClosingHold::HandOver;
    if (launcher_download_in_swap())
        return ClosingHold::Update;
    return ClosingHold::Nothing;
}
static ClosingHold last_closing_hold = ClosingHold::Nothing;

// The window is to close: it stays up, saying what it waits for, until
// nothing holds it; a running install is cancelled first.
static void close_when_done()
{
    if (closing)
        return;
    closing = true;
    if (install_running())
        request_install_cancel(current_install_job());
    mark_window_closing();
}

// Closing the window, Quit, or any quit. False when the loop is to end now;
// otherwise the window stays up: while an install runs the player is asked
// first ("Stop the installation?"); once they said stop, and while a job that
// closing would cut off ends, it stays as above.
static bool keep_window_for_cancel()
{
    // A download that has not begun writing beside the launcher stops there.
    abandon_launcher_download();
    if (closing_hold() == ClosingHold::Nothing)
        return false;
    if (!closing) {
        if (install_running())
            ask_before_stopping_install();
        else
            close_when_done();
    }
    return true;
}

// What the close policy leaves the loop to do in this turn.
struct CloseTurn {
    bool end_loop = false;          // the quit came and nothing holds the window
    bool window_destroyed = false;  // WM_DESTROY posts the quit, which the next turn takes
    bool kept_after_quit = false;   // the quit came while an install runs: drawn as after input
};

// The quit, a close of the window, and the end of a cancelled install's
// clean-up while the window stays for it.
static CloseTurn apply_close_policy(bool quit)
{
    CloseTurn turn;
    if (quit) {
        if (!keep_window_for_cancel()) {
            turn.end_loop = true;
            return turn;
        }
        turn.kept_after_quit = true;
    }
    if (take_close_request()) {
        if (!keep_window_for_cancel()) {
            DestroyWindow(main_window);
            turn.window_destroyed = true;
            return turn;
        }
    }
    switch (take_stop_install_answer()) {
    case StopAnswer::Stop:
    case StopAnswer::NothingToStop:  // the install ended while asked: the close goes ahead
        close_when_done();
        break;
    case StopAnswer::KeepRunning:
    case StopAnswer::None:
        break;
    }
    if (closing && closing_hold() == ClosingHold::Nothing) {
        DestroyWindow(main_window);
        turn.window_destroyed = true;
    }
    return turn;
}

// The jobs that outlive the window end before the process does.
static void shut_down()
{
    cancel_install_and_wait();
    cancel_game_files_job_and_wait();
    stop_interface_library();
    // A new launcher on trial that closes cleanly has proven itself.
    prove_new_launcher();
}

// -----------------------------------------------------------------------------
// [SECTION] Frame steps
// -----------------------------------------------------------------------------

struct MessageTurn {
    bool seen = false;  // the window took messages: input, or a change of size or exposure
    bool quit = false;  // WM_QUIT was among them
};

// Drains the thread's queue.
static MessageTurn pump_messages()
{
    MessageTurn turn;
    const uint32_t messages_before = window_messages_seen();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            turn.quit = true;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    turn.seen = window_messages_seen() != messages_before;
    return turn;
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

// The one outcome step, and the taskbar button showing the jobs it left.
static OutcomeStep take_outcomes()
{
    const OutcomeStep step = run_outcome_step();
    show_jobs_on_taskbar(main_window, taskbar_facts(step.build));
    return step;
}

// What else the turn brings for the pacing at now: the outcome step's build
// change, the pad's news, a frame asked for, and a window shown again.
static TurnNews turn_news(const OutcomeStep& step, bool occluded, bool minimised, uint64_t now)
{
    TurnNews news;
    news.background_change = step.build_changed;
    pace_gamepad_service();
    const PadNews pad_news = take_gamepad_news();
    news.pad_input = pad_news == PadNews::input;
    news.pad_shown = pad_news == PadNews::shown;
    if (const ULONGLONG tick = take_frame_request())
        news.frame_asked_at = frame_clock_at(tick, now);
    news.shown_again = occluded && !minimised && !window_still_occluded();
    return news;
}

// -----------------------------------------------------------------------------
// [SECTION] Interactive mode
// -----------------------------------------------------------------------------

int run_interactive_mode(int argument_count, wchar_t** arguments)
{
    const StartUp start = start_up(argument_count, arguments);
    if (start != StartUp::Running)
        return start == StartUp::AnotherInstance ? 0 : 1;

    FramePacing pacing;
    bool occluded = false;
    uint64_t last_digest = 0;
    for (;;) {
        // Messages: the window procedure records intent, the loop acts.
        const MessageTurn messages = pump_messages();
        const CloseTurn close = apply_close_policy(messages.quit);
        if (messages.seen || close.kept_after_quit)
            note_input(pacing, frame_clock_ms());
        if (close.end_loop)
            break;
        if (close.window_destroyed)
            continue;
        apply_pending_resize();

        const OutcomeStep step = take_outcomes();

        // The pacing decides whether this turn draws.
        uint64_t now = frame_clock_ms();
        const bool minimised = IsIconic(main_window) != 0;
        const TurnNews news = turn_news(step, occluded, minimised, now);
        note_turn(pacing, news, now);
        if (news.shown_again)
            occluded = false;
        if (frame_due(pacing, now, !minimised && !occluded)) {
            ImGui_ImplDX11_NewFrame();
            ImGui_ImplWin32_NewFrame();
            const PadFrame pad = feed_gamepad_input();
            ImGui::NewFrame();
            if (closing) {
                const ClosingHold hold = closing_hold();
                if (hold != ClosingHold::Nothing)
                    last_closing_hold = hold;
                draw_closing_screen(last_closing_hold);
            } else if (handover_waiting())
                draw_starting_new_version_screen();
            else
                draw_screen(pad);
            ImGui::Render();
            DrawnFrame drawn;
            bool textures_changing = false;
            const uint64_t digest = frame_digest(ImGui::GetDrawData(), textures_changing);
            drawn.shown_new = digest != last_digest || textures_changing;
            last_digest = digest;
            occluded = !render_and_present();
            // The window is shown and its first frame presented.
            tell_predecessor_we_are_up();
            // Trickled input (a press and a release in one go) takes a frame each.
            drawn.input_left = input_events_queued();
            drawn.text_input = ImGui::GetIO().WantTextInput;
            drawn.pad_held = gamepad_input_held();
            note_drawn(pacing, now, drawn);
            now = frame_clock_ms();
        }

        // Wait for a message, a job's wake-up or the time the pacing names.
        const bool visible = !minimised && !occluded;
        const ULONGLONG step_due = outcome_step_due_at();
        const uint64_t look_at = look_again_at(now, visible, closing || step.build == JobState::Running,
                                               step_due != 0 ? frame_clock_at(step_due, now) : no_deadline);
        if (wait_for_work(wait_for_next(pacing, now, visible, look_at)))
            note_change(pacing);
    }

    shut_down();
    return 0;
}
