// The taskbar button through the calls the frame loop makes, recorded in
// place of the Windows ones, on headless frames of the real interface with
// real jobs: an install's fraction rising to all of it, a build shown as
// going on, a failed install in red until the status line moves on, and
// everything sent again once Explorer tells the window its button is new.
#include "build_runs.h"
#include "../screens/page_frames.h"
#include "host/window.h"
#include "shell/interactive.h"
#include "shell/taskbar.h"
#include "update/build_process.h"

#include <string>
#include <vector>

using namespace page_frames;

namespace {

struct recorded_call {
    std::string name;  // "progress", "value" or "flash"
    TaskbarProgress progress = TaskbarProgress::none;
    uint32_t permille = 0;
};

std::vector<recorded_call> calls;

void record_progress(HWND, TaskbarProgress progress)
{
    calls.push_back({"progress", progress, 0});
}
void record_value(HWND, uint32_t permille)
{
    calls.push_back({"value", TaskbarProgress::none, permille});
}
void record_flash(HWND)
{
    calls.push_back({"flash", TaskbarProgress::none, 0});
}
const TaskbarCalls recording = {record_progress, record_value, record_flash};

// A window handle the recording calls never use: the harness has no window.
HWND const some_window = reinterpret_cast<HWND>(static_cast<intptr_t>(0x1234));

class TaskbarFrames : public PageFrames {
protected:
    void SetUp() override
    {
        PageFrames::SetUp();
        use_taskbar_calls(&recording);
        forget_taskbar_button();
        calls.clear();
    }
    void TearDown() override
    {
        use_taskbar_calls(nullptr);
        forget_taskbar_button();
        PageFrames::TearDown();
    }

    // A frame and the loop's taskbar step after it.
    frame_record frame_with_taskbar()
    {
        const frame_record frame = run_frame();
        show_jobs_on_taskbar(some_window, taskbar_facts(poll_build_process()));
        return frame;
    }

    bool shown_last(TaskbarProgress progress) const
    {
        for (size_t i = calls.size(); i-- > 0;)
            if (calls[i].name == "progress")
                return calls[i].progress == progress;
        return false;
    }
};

}  // namespace

TEST_F(TaskbarFrames, AnInstallsFractionThenNothing)
{
    const std::wstring folder = launcher_folder_of_test(L"taskbar-install");
    current_page = Install;
    frame_with_taskbar();
    calls.clear();
    // The install holds after 96 MiB, past what is awaited below, until its cancel.
    job_gate gate(96u << 20);
    request_install(large_game_image(folder, L"large.iso"), folder);
    ASSERT_TRUE(run_frames_until([this](const frame_record&) {
        frame_with_taskbar();
        const install_job* job = current_install_job();
        return job != nullptr && job->bytes_done.load() > (64u << 20);
    })) << "the install made no progress within 60 s";
    EXPECT_TRUE(shown_last(TaskbarProgress::fraction));
    uint32_t last = 0;
    int values = 0;
    for (const recorded_call& call : calls)
        if (call.name == "value") {
            EXPECT_GE(call.permille, last) << "the fraction went back";
            last = call.permille;
            ++values;
        }
    EXPECT_GE(values, 1) << "no fraction was sent";
    EXPECT_LT(last, 1000u) << "all of the bar before the install ended";
    cancel_install_and_wait();
    frame_with_taskbar();
    frame_with_taskbar();
    // Cancelled is not a failure: the bar goes.
    EXPECT_TRUE(shown_last(TaskbarProgress::none)) << status_text;
    for (const recorded_call& call : calls)
        EXPECT_NE(call.name, "flash") << "a short job flashed the button";
}

TEST_F(TaskbarFrames, AFailedInstallInRedUntilTheStatusLineMovesOn)
{
    const std::wstring folder = launcher_folder_of_test(L"taskbar-failure");
    current_page = Install;
    request_install(image_without_game(folder, L"other.iso"), folder);
    ASSERT_TRUE(wait_for_job_end());
    frame_with_taskbar();
    frame_with_taskbar();
    ASSERT_TRUE(status_is_error) << status_text;
    EXPECT_TRUE(shown_last(TaskbarProgress::error));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().name, "value");
    EXPECT_EQ(calls.back().permille, 1000u);
    // The player moves on (the navigation clears the status line): the red goes.
    frame_record frame = last_frame();
    ASSERT_EQ(click_item("Home", frame), "");
    frame_with_taskbar();
    EXPECT_TRUE(shown_last(TaskbarProgress::none));
}

TEST_F(TaskbarFrames, ABuildGoingOnThenNothing)
{
    held_build build(L"taskbar-build");
    std::string error;
    ASSERT_TRUE(build.start(error)) << error;
    ASSERT_EQ(poll_build_process(), JobState::Running);
    frame_with_taskbar();
    EXPECT_TRUE(shown_last(TaskbarProgress::indeterminate));
    build.release();
    ASSERT_TRUE(wait_until_no_build_runs()) << "the held build did not end";
    frame_with_taskbar();
    frame_with_taskbar();
    // Ended: nothing, or the red of a failed build while its message shows.
    EXPECT_TRUE(shown_last(status_is_error ? TaskbarProgress::error : TaskbarProgress::none)) << status_text;
}

TEST_F(TaskbarFrames, AButtonMadeAgainIsSentEverythingAgain)
{
    // As the interactive start-up registers it: the window procedure hands
    // Explorer's message to the taskbar.
    const UINT button_created = taskbar_button_created_message();
    ASSERT_NE(button_created, 0u);
    forward_window_message(button_created, forget_taskbar_button);
    TaskbarFacts facts;
    facts.build_running = true;
    show_jobs_on_taskbar(some_window, facts);
    ASSERT_TRUE(shown_last(TaskbarProgress::indeterminate));
    calls.clear();
    show_jobs_on_taskbar(some_window, facts);
    EXPECT_TRUE(calls.empty()) << "an unchanged state was sent again";

    EXPECT_EQ(window_procedure(main_window, button_created, 0, 0), 0);
    show_jobs_on_taskbar(some_window, facts);
    EXPECT_TRUE(shown_last(TaskbarProgress::indeterminate)) << "the new button was not told of the build";
    forward_window_message(0, nullptr);
}
