// The launcher when its gamepad service cannot start: the service's thread
// refused, or SDL refusing to start. Either way the launcher goes on without
// controllers, no pad counts as connected, and Home says so in both
// languages, with the reason. The service starts once per process, so each
// case runs in a fresh process of its own: a death test's child, which starts
// the service as the launcher does, draws real frames and ends with exit code
// 0 when everything held (else 1, with what did not on its error output).
#include "input/gamepad_service.h"
#include "page_harness.h"
#include "platform/job_thread.h"
#include "platform/localization.h"
#include "screens/status_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <windows.h>

namespace {

void refuse_the_thread()
{
    refuse_threads_for_testing(1);
}

void refuse_sdl()
{
    refuse_sdl_start_for_testing("no gamepad subsystem on this system");
}

bool wait_for_failure(unsigned long bound_ms)
{
    const ULONGLONG deadline = GetTickCount64() + bound_ms;
    while (!gamepad_service_failed()) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(2);
    }
    return true;
}

// In the child: the start-up's call, then Home as a player sees it.
[[noreturn]] void check_home_without_controllers(void (*make_it_fail)(), const char* reason)
{
    std::string failures;
    auto expect = [&failures](bool held, const std::string& what) {
        if (!held)
            failures += "  " + what + "\n";
    };
    make_it_fail();
    start_gamepad_service();
    expect(wait_for_failure(20000), std::string("the service did not report a failure within 20 s; ready: ") +
                                        (gamepad_service_ready() ? "yes" : "no"));
    const std::string description = gamepad_description();
    expect(description.rfind(reason, 0) == 0, "the description is \"" + description + "\"");

    const std::string started = start_page_harness();
    expect(started.empty(), "the page harness cannot run: " + started);
    if (started.empty()) {
        feed_gamepad_in_frames(true);
        current_page = Home;
        language_choice.store(2);
        frame_record frame = run_frames(3);
        const seen_text line = frame.paragraph_with("Controllers are off for this session");
        expect(line.text.find("mouse and keyboard work. Reason: " + description) != std::string::npos,
               "Home's line reads \"" + line.text + "\":\n" + frame.describe());
        expect(!frame.shows("No controller connected"), "Home says no controller is connected, as if pads could work");
        expect(!frame.shows("Select"), "a hint bar without a pad");
        GamepadSnapshot snapshot;
        expect(!get_gamepad_snapshot(snapshot), "a pad counts as connected");

        language_choice.store(1);
        frame = run_frames(2);
        expect(frame.paragraph_with("Os controles estão desligados nesta sessão").text.find("Motivo: " + description) !=
                   std::string::npos,
               "no Portuguese line:\n" + frame.describe());

        // The rest of the launcher works on: another page by mouse and back.
        language_choice.store(2);
        run_frame();
        frame_record clicked;
        expect(click_item("Options", clicked).empty(), "no Options item in the sidebar");
        run_frames(2);
        expect(current_page == Options, "the sidebar did not switch to Options");
        current_page = Home;
        expect(run_frames(2).shows("Welcome, Duelist!"), "Home is not drawn again");
    }
    fprintf(stderr, failures.empty() ? "home without controllers: as expected\n" : "%s", failures.c_str());
    fflush(stderr);
    ExitProcess(failures.empty() ? 0 : 1);
}

}  // namespace

TEST(LauncherWithoutControllers, HomeSaysSoWhenTheServiceCannotStart)
{
    struct start_case {
        const char* name;
        void (*make_it_fail)();
        const char* reason;
    };
    const start_case cases[] = {
        {"the thread refused", refuse_the_thread, "controllers: could not start the gamepad thread"},
        {"SDL cannot start", refuse_sdl, "controllers: SDL init failed: no gamepad subsystem on this system"},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(check_home_without_controllers(c.make_it_fail, c.reason), testing::ExitedWithCode(0),
                    "home without controllers: as expected");
    }
}
