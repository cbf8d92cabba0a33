// Jobs that meet, on headless frames of the real interface with the real
// jobs: an install, a build (the powershell.exe double) and a problem report
// running while the launcher update is offered or already downloaded. The
// automatic countdown neither starts nor runs out while they run and starts
// afresh when they end, where the frame step of the triggers lets it run out;
// "Update now" is refused with the reason; the restart into a downloaded
// launcher waits and says so.
//
// No update check or download starts: the network is held as a running
// download holds it, so an update that fires asks no server.
#include "build_runs.h"
#include "page_frames.h"
#include "platform/activity_rules.h"
#include "platform/settings.h"
#include "report/report_job.h"
#include "screens/activities.h"
#include "screens/automatic_update.h"
#include "screens/job_outcomes.h"
#include "screens/launcher_update.h"
#include "screens/pages.h"
#include "update/build_process.h"
#include "update/self_update.h"
#include "update/update_check.h"
#include "update/update_triggers.h"

#include <memory>

using namespace page_frames;

namespace {

const char* const offered_id = "abc1234";

void publish(UpdateState state)
{
    UpdateStatus status;
    status.state = state;
    status.latest_short = offered_id;
    status.launcher_sha256 = std::string(64, 'A');
    status.finished_at = GetTickCount64();
    set_update_status_for_test(status);
}

// An image of many small files; a test holds its install with a job_gate.
std::wstring many_files_image(const std::wstring& folder)
{
    std::vector<tree_item> files;
    for (int i = 0; i < 1500; ++i)
        files.push_back(tree_file("f" + std::to_string(i) + ".bin", pattern_bytes(2048, i)));
    const std::wstring path = path_join(folder, L"many.iso");
    const std::string error =
        write_tree_image_file(path, {tree_file("default.xex", "XEX2 game"), tree_directory("data", std::move(files))});
    return error.empty() ? path : std::wstring();
}

// The triggers' frame step, then a frame, as the frame loop runs them.
frame_record step_and_frame()
{
    run_update_triggers();
    return run_frame();
}

// Lets a running countdown run out and runs the triggers' frame step.
void run_countdown_out()
{
    set_update_countdown_for_test(GetTickCount64());
    run_update_triggers();
}

class JobsTogether : public UpdateFrames {
protected:
    void SetUp() override
    {
        UpdateFrames::SetUp();
        launcher_settings.auto_update = true;
    }

    void TearDown() override
    {
        wait_for_report_job();
        ProblemReportResult result;
        if (take_report_job_result(result) && !result.archive_path.empty())
            DeleteFileW(result.archive_path.c_str());
        UpdateFrames::TearDown();
    }

    // The countdown starts once nothing holds it, with the full ten seconds.
    void expect_fresh_countdown()
    {
        run_update_triggers();
        ASSERT_NE(update_countdown_deadline(), 0u) << "no countdown once nothing held it";
        const uint64_t left = update_countdown_deadline() - GetTickCount64();
        EXPECT_GT(left, 9000u);
        EXPECT_LE(left, 10000u);
        EXPECT_EQ(current_page, Home);
        run_countdown_out();
        EXPECT_EQ(update_done_for(), offered_id) << "the update did not fire once its countdown ran out";
        EXPECT_EQ(update_countdown_deadline(), 0u);
    }
};

}  // namespace

TEST_F(JobsTogether, AnInstallEndsWholeAndTheUpdateComesAfterIt)
{
    const std::wstring folder = launcher_folder_of_test(L"jobs-install-update");
    const std::wstring image = many_files_image(folder);
    ASSERT_FALSE(image.empty());
    publish(UpdateState::UpdateAvailable);
    run_update_triggers();
    ASSERT_NE(update_countdown_deadline(), 0u) << "nothing runs yet: the update counts down";

    // The install holds at its first file until a few frames have seen it run.
    const int frames_held = 3;
    job_gate gate(0);
    request_install(image, folder);
    current_page = Home;
    // "Update now" on the card is refused, with the reason.
    frame_record frame = run_frames(2);
    ASSERT_EQ(click_item("Update now", frame), "");
    frame = run_frame();
    ASSERT_TRUE(install_running()) << "the install ended before \"Update now\" could be pressed during it";
    const seen_text refused = frame.paragraph_with("The update cannot start yet: Wait for the install to finish.");
    EXPECT_FALSE(refused.text.empty()) << frame.describe();
    EXPECT_TRUE(same_colour(refused.colour, palette::accent_red));
    EXPECT_EQ(update_snapshot().state, UpdateState::UpdateAvailable) << "the update started";

    int frames_during_install = 0;
    const ULONGLONG bound = GetTickCount64() + 120000;
    while (install_running() && GetTickCount64() < bound) {
        // Even a countdown that reached its end does not fire.
        if (update_countdown_deadline() != 0)
            run_countdown_out();
        frame = step_and_frame();
        if (!install_running())
            break;
        ++frames_during_install;
        EXPECT_EQ(update_countdown_deadline(), 0u) << "counting down while the install runs";
        EXPECT_EQ(update_done_for(), "") << "the update fired during the install";
        EXPECT_FALSE(frame.shows("Updating automatically")) << frame.describe();
        if (frames_during_install >= frames_held)
            gate.let_go();
    }
    ASSERT_FALSE(install_running()) << "the install did not end within 120 s";
    ASSERT_GE(frames_during_install, 1) << "the install ended before a frame could see it running";

    // The install ended whole: its outcome is the game folder, then the update.
    const frame_record ended = run_frame();
    EXPECT_EQ(status_text, "Game files installed! Now press \"BUILD THE GAME\".") << ended.describe();
    EXPECT_TRUE(path_exists(path_join(folder, L"game\\default.xex")));
    EXPECT_TRUE(path_exists(path_join(folder, L"game\\data\\f1499.bin")));
    EXPECT_FALSE(path_exists(path_join(folder, L"game.partial")));
    ASSERT_TRUE(wait_for_usa_check());
    expect_fresh_countdown();
}

TEST_F(JobsTogether, ABuildHoldsTheUpdateUntilItHasEnded)
{
    language_choice.store(1);  // Portuguese
    game_state.store(usa_confirmed);
    installed_game.game_compiled = false;
    held_build build(L"jobs-build-update");
    frame_record frame = run_frames(2);
    ASSERT_EQ(click_item("RECOMPILAR O JOGO", frame), "");
    run_frames(2);  // the first build asks first
    ASSERT_EQ(click_item("Recompilar o jogo", frame), "");
    run_frame();  // the outcome step carries out the press
    ASSERT_EQ(poll_build_process(), JobState::Running) << status_text;

    publish(UpdateState::UpdateAvailable);
    for (int i = 0; i < 3; ++i) {
        step_and_frame();
        EXPECT_EQ(update_countdown_deadline(), 0u) << "counting down while the build runs";
    }
    frame = run_frames(2);
    ASSERT_EQ(click_item("Atualizar agora", frame), "");
    frame = run_frame();
    EXPECT_TRUE(frame.shows("A atualização ainda não pode começar: Aguarde a recompilação do jogo terminar."))
        << frame.describe();
    EXPECT_EQ(update_done_for(), "");

    build.release();
    ASSERT_TRUE(wait_until_no_build_runs()) << "the held build did not end";
    run_frame();  // takes the build's outcome
    ASSERT_TRUE(wait_for_usa_check());
    game_state.store(usa_confirmed);
    expect_fresh_countdown();
}

TEST_F(JobsTogether, AReportBeingWrittenHoldsTheUpdateAndTheRestart)
{
    // The report holds at its start until a few frames have seen it run.
    const int frames_held = 3;
    job_gate gate;
    const std::wstring base = make_scratch_folder(L"jobs-report-restart");
    ASSERT_TRUE(write_file_making_folders(path_join(base, L"logs\\torvane_1.log"), pattern_bytes(1u << 20, 3)));
    installed_game.game_root = base;
    current_page = Report;
    snprintf(report_page_fields().description, sizeof report_page_fields().description, "%s", "It froze.");
    frame_record frame = run_frames(2);
    ASSERT_EQ(click_item("Create report", frame), "");
    ASSERT_TRUE(report_job_running()) << "no report started";

    // An update found meanwhile neither counts down nor starts from its button.
    publish(UpdateState::UpdateAvailable);
    current_page = Home;
    frame = step_and_frame();
    EXPECT_EQ(update_countdown_deadline(), 0u);
    frame = run_frame();
    ASSERT_EQ(click_item("Update now", frame), "");
    frame = run_frame();
    if (report_job_running()) {
        EXPECT_TRUE(frame.shows("The update cannot start yet: Wait for the problem report to finish."))
            << frame.describe();
    }

    // A download that finished meanwhile waits for the report, and says so.
    const bool saved_attempted = restart_attempted_for_test();
    set_restart_attempted_for_test(false);
    publish(UpdateState::Installed);
    int frames_during_report = 0;
    const ULONGLONG bound = GetTickCount64() + 120000;
    while (report_job_running() && GetTickCount64() < bound) {
        finish_installed_update();
        frame = step_and_frame();
        if (!report_job_running())
            break;
        ++frames_during_report;
        EXPECT_FALSE(restart_attempted_for_test()) << "the restart would end the report being written";
        EXPECT_TRUE(
            frame.shows("The new launcher is ready and opens by itself afterwards. Wait for the problem "
                        "report to finish."))
            << frame.describe();
        if (frames_during_report >= frames_held)
            gate.let_go();
    }
    ASSERT_FALSE(report_job_running()) << "the report did not end within 120 s";
    EXPECT_GE(frames_during_report, 1) << "the report ended before a frame could see it";
    run_frame();
    EXPECT_EQ(status_text.rfind("Report created on the Desktop: ", 0), 0u) << status_text;
    // Nothing holds the restart any more (it is not let start here: it would
    // start this test program again).
    const ActivityAnswer answer = may_hand_over(Activity::Download, running_activities());
    EXPECT_TRUE(answer.allowed) << refusal_name(answer.reason);
    EXPECT_FALSE(restart_attempted_for_test());
    publish(UpdateState::NotChecked);
    set_restart_attempted_for_test(saved_attempted);
    DeleteFileW(report_page_fields().last_archive_path.c_str());
}

namespace {

bool quit_posted()
{
    MSG message;
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

}  // namespace

// PLAY with close_on_play while a problem report is written: the game starts,
// the launcher says it closes afterwards and stays until the report is whole
// on the Desktop; then it closes by itself. Without a report it closes at once.
TEST_F(JobsTogether, PlayThatClosesTheLauncherWaitsForAReportBeingWritten)
{
    const bool saved_close_on_play = launcher_settings.close_on_play;
    launcher_settings.close_on_play = true;
    while (quit_posted()) {
    }
    PlayResult started;
    started.outcome = PlayOutcome::Started;

    job_gate gate;
    const std::wstring base = make_scratch_folder(L"jobs-report-play");
    ASSERT_TRUE(write_file_making_folders(path_join(base, L"logs\\torvane_1.log"), pattern_bytes(1u << 20, 5)));
    installed_game.game_root = base;
    current_page = Report;
    snprintf(report_page_fields().description, sizeof report_page_fields().description, "%s", "It froze.");
    frame_record frame = run_frames(2);
    ASSERT_EQ(click_item("Create report", frame), "");
    ASSERT_TRUE(report_job_running()) << "no report started";
    ASSERT_TRUE(gate.wait_until_holding()) << "the report did not reach the gate";

    report_play_result(started);
    EXPECT_FALSE(quit_posted()) << "PLAY closed the launcher while the report was written";
    EXPECT_EQ(status_text,
              "Game started. The launcher closes by itself afterwards: Wait for the problem report to finish.");
    for (int i = 0; i < 3; ++i) {
        frame = run_frame();
        EXPECT_FALSE(quit_posted()) << "the launcher closed while the report was written";
    }
    gate.let_go();
    bool closed = false;
    const ULONGLONG bound = GetTickCount64() + 120000;
    while (!closed && GetTickCount64() < bound) {
        run_frame();
        closed = quit_posted();
        if (closed)
            EXPECT_FALSE(report_job_running()) << "closed before the report was written";
    }
    EXPECT_TRUE(closed) << "the launcher did not close once the report was written";
    const std::wstring archive = report_page_fields().last_archive_path;
    ASSERT_FALSE(archive.empty()) << "the report's outcome was not taken";
    EXPECT_TRUE(path_exists(archive)) << narrow(archive);
    DeleteFileW(archive.c_str());

    // Nothing running: PLAY closes at once.
    report_play_result(started);
    EXPECT_TRUE(quit_posted());
    launcher_settings.close_on_play = saved_close_on_play;
}

// PLAY with close_on_play while the new launcher is being downloaded: the
// download has not begun writing beside the launcher (that step holds the
// close), so the launcher closes at once and the download stops with it.
TEST_F(JobsTogether, PlayThatClosesTheLauncherDuringADownload)
{
    const bool saved_close_on_play = launcher_settings.close_on_play;
    launcher_settings.close_on_play = true;
    while (quit_posted()) {
    }
    publish(UpdateState::Downloading);
    ASSERT_TRUE(running_activities().has(Activity::Download));
    ASSERT_FALSE(launcher_download_in_swap());
    PlayResult started;
    started.outcome = PlayOutcome::Started;
    report_play_result(started);
    EXPECT_TRUE(quit_posted()) << "PLAY did not close the launcher";
    publish(UpdateState::NotChecked);
    launcher_settings.close_on_play = saved_close_on_play;
}
