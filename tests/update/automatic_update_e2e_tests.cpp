// The automatic update end to end: a real launcher window in a developer's
// source checkout, whose update check asks the git.exe double and whose
// update hands over to the checkout's update.ps1 through the powershell.exe
// double. With auto_update on, a newer origin/main is counted down on its own
// and handed over; the Torvane.exe double running holds the countdown until
// 10 s after it ended; with check_updates off nothing is asked at all.
#include "child_processes.h"
#include "developer_checkout.h"
#include "launcher_window.h"
#include "platform/build_constants.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// The hand-over to update.ps1 the launcher made, or a failure message.
std::string check_hand_over(const double_record& record, const developer_checkout& checkout, DWORD launcher_id)
{
    const std::string command = record.count("command") ? record.at("command") : std::string();
    const std::string script = narrow(path_join(checkout.root, L"tools\\scripts\\update.ps1"));
    if (command.find("-File \"" + script + "\"") == std::string::npos)
        return "not the checkout's update.ps1: " + command;
    if (command.find("-WaitPid " + std::to_string(launcher_id) + " ") == std::string::npos)
        return "not told the launcher's process id: " + command;
    return std::string();
}

}  // namespace

TEST(AutomaticUpdate, CountsDownAndHandsOverWithNoGameRunning)
{
    ASSERT_GE(strlen(launcher_commit), 7u) << "the build has no launcher commit (not built from a git checkout?)";
    ASSERT_FALSE(test_double(L"git.exe").empty()) << "git.exe test double not on the search path";
    developer_checkout checkout(make_scratch_folder(L"auto-update"), true);
    ASSERT_TRUE(checkout.ok) << "the checkout could not be laid out";

    const ULONGLONG started_at = GetTickCount64();
    open_launcher launcher;
    open_window(launcher, checkout.program(), L"--page options");
    ASSERT_NE(launcher.window, nullptr) << "no launcher window within 60 s";

    // The first frame's check asks git.
    std::vector<double_record> git;
    ASSERT_TRUE(wait_for_records(checkout.git_record(), "git", 2, 30000, git)) << "the check did not ask git";
    // The update is counted down, not handed over at once.
    std::vector<double_record> powershell;
    EXPECT_FALSE(wait_for_records(checkout.powershell_record(), "powershell", 1, 5000, powershell))
        << "handed over within 5 s of the start: no countdown";
    save_artifact(capture_client(launcher.window), L"automatic-update-countdown.bmp");
    ASSERT_TRUE(wait_for_records(checkout.powershell_record(), "powershell", 1, 40000, powershell))
        << "no hand-over to update.ps1 within 45 s";
    const ULONGLONG handed_over_at = GetTickCount64();
    EXPECT_GE(handed_over_at - started_at, 10000u) << "handed over before a 10 s countdown could end";
    EXPECT_EQ(check_hand_over(powershell[0], checkout, launcher.process.id), "");

    // The launcher quits for update.ps1 to replace it.
    DWORD exit_code = 999;
    EXPECT_TRUE(wait_for_exit(launcher.process, 20000, exit_code)) << "the launcher did not quit";
    EXPECT_EQ(exit_code, 0u);
}

TEST(AutomaticUpdate, HeldWhileTheGameRunsAndFiredTenSecondsAfterItEnds)
{
    ASSERT_GE(strlen(launcher_commit), 7u) << "the build has no launcher commit (not built from a git checkout?)";
    const std::wstring game = test_double(L"Torvane.exe");
    ASSERT_FALSE(game.empty()) << "Torvane.exe test double not on the search path";
    developer_checkout checkout(make_scratch_folder(L"auto-update-game"), true);
    ASSERT_TRUE(checkout.ok) << "the checkout could not be laid out";

    held_event hold;
    scoped_environment game_environment;
    game_environment.set(L"QUILLMAR_GAME_HOLD", hold.name);
    started_process running_game = start_program(game, L"");
    ASSERT_NE(running_game.process, nullptr) << "the game double did not start";

    open_launcher launcher;
    open_window(launcher, checkout.program());
    ASSERT_NE(launcher.window, nullptr) << "no launcher window within 60 s";
    std::vector<double_record> git;
    ASSERT_TRUE(wait_for_records(checkout.git_record(), "git", 2, 30000, git)) << "the check did not ask git";

    // Longer than a countdown: nothing fires while the game runs.
    std::vector<double_record> powershell;
    EXPECT_FALSE(wait_for_records(checkout.powershell_record(), "powershell", 1, 15000, powershell))
        << "the update fired while the game ran";
    save_artifact(capture_client(launcher.window), L"automatic-update-held.bmp");

    hold.release();
    DWORD game_exit = 0;
    ASSERT_TRUE(wait_for_exit(running_game, 30000, game_exit)) << "the game double did not end";
    const ULONGLONG game_ended_at = GetTickCount64();
    end_process(running_game);

    // Noticed at the next scan (at most about 2 s later), then 10 s more.
    ASSERT_TRUE(wait_for_records(checkout.powershell_record(), "powershell", 1, 40000, powershell))
        << "no hand-over within 40 s of the game's end";
    const ULONGLONG fired_after = GetTickCount64() - game_ended_at;
    EXPECT_GE(fired_after, 9500u) << "fired before a countdown after the game's end";
    EXPECT_EQ(check_hand_over(powershell[0], checkout, launcher.process.id), "");
    DWORD exit_code = 999;
    EXPECT_TRUE(wait_for_exit(launcher.process, 20000, exit_code)) << "the launcher did not quit";
    EXPECT_EQ(exit_code, 0u);
}

TEST(AutomaticUpdate, NothingAskedWithCheckUpdatesOff)
{
    developer_checkout checkout(make_scratch_folder(L"auto-update-off"), false);
    ASSERT_TRUE(checkout.ok) << "the checkout could not be laid out";
    open_launcher launcher;
    open_window(launcher, checkout.program());
    ASSERT_NE(launcher.window, nullptr) << "no launcher window within 60 s";
    std::vector<double_record> git;
    EXPECT_FALSE(wait_for_records(checkout.git_record(), "git", 1, 5000, git))
        << "an update check ran with check_updates off";
    EXPECT_EQ(close_and_wait(launcher.process, launcher.window, 20000), 0u);
}
