// PLAY under Wine with the Torvane.exe double: what is started, from where,
// in which folder and with which handles, and when nothing is started.
#include "build_runs.h"
#include "child_processes.h"
#include "install/game_launch.h"
#include "kept_language.h"
#include "platform/folders.h"
#include "platform/localization.h"
#include "platform/path_rules.h"
#include "platform/settings.h"
#include "screens/job_outcomes.h"
#include "screens/status_line.h"
#include "test_files.h"
#include "update/build_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <windows.h>

namespace {

// Windows paths compare without regard to case, so the tests fold both sides before comparing
// them. The lambda takes unsigned char because std::tolower is undefined for negative values,
// which bytes above 127 become in a signed char.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return text;
}

// Takes a pending WM_QUIT off this thread's queue and hands back its exit code. The filter leaves
// other messages alone, and exit_code keeps its old value when nothing is waiting. Since the
// message is removed, a second call returns true only if another quit was posted.
bool quit_message_waiting(WPARAM& exit_code)
{
    MSG message;
    if (!PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        return false;
    exit_code = message.wParam;
    return true;
}

// A compiled game in a launcher folder whose path has blanks, a separate game
// root, and the game double held until the test ends, so that anything the
// launcher starts is still in the process list when the test looks.
class PlayGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::wstring game_double = test_double(L"Torvane.exe");
        ASSERT_FALSE(game_double.empty())
            << "Torvane.exe test double not on the search path (ctest puts it on WINEPATH)";
        // Build state outlives a single test, and a build still running would make PLAY refuse
        // with BuildRunning instead of starting the game.
        ASSERT_NE(poll_build_process(), JobState::Running) << "a build of an earlier test still runs";
        // A folder per test: the previous test's game double may still be
        // ending, holding its copy of Torvane.exe open.
        const std::string test_name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder = make_scratch_folder(L"play-" + std::wstring(test_name.begin(), test_name.end()));
        launcher = path_join(folder, L"Launcher With Spaces");
        root = path_join(folder, L"Game Root");
        game = path_join(launcher, L"Torvane.exe");
        ASSERT_TRUE(create_directories(extended_length_path(launcher)));
        ASSERT_TRUE(CopyFileW(game_double.c_str(), game.c_str(), FALSE));
        // The contents are mere fillers. What counts is that this file and the shader header
        // exist: NothingStartsWhenTheGameCannotRun removes either one and expects NotCompiled.
        ASSERT_TRUE(write_whole_file(path_join(launcher, L"dxcompiler.dll"), "dll"));
        ASSERT_TRUE(write_file_making_folders(path_join(launcher, L"shaders_pc\\shader_common.h"), "// shaders"));
        ASSERT_TRUE(write_file_making_folders(path_join(root, L"game\\default.xex"), "xex"));
        record = path_join(folder, L"game.txt");
        // Set in this process's environment before any press of PLAY, so that the double, as a
        // child process, can find the record file and the event it is held by.
        environment.set(L"QUILLMAR_GAME_RECORD", record);
        environment.set(L"QUILLMAR_GAME_HOLD", hold.name);
        saved_close_on_play = launcher_settings.close_on_play;
        // With the setting on, a successful start ends the launcher and leaves the status line
        // alone, so tests that expect "Game started." need it off.
        launcher_settings.close_on_play = false;
        WPARAM ignored = 0;
        // A WM_QUIT left in the queue by an earlier test would otherwise be taken for one posted
        // by this test.
        while (quit_message_waiting(ignored)) {
        }
    }
    void TearDown() override { launcher_settings.close_on_play = saved_close_on_play; }

    // Waits until count games have written their record. A timeout is only an EXPECT failure and
    // the list is still returned, so callers must check its size before indexing.
    std::vector<double_record> games_started(size_t count)
    {
        std::vector<double_record> games;
        EXPECT_TRUE(wait_for_records(record, "game", count, 30000, games))
            << count << " game start(s) not on record within 30 s";
        return games;
    }

    // The games of earlier tests, released when their test ended, may still
    // be ending; a test that checks that no game starts waits for them first.
    static bool earlier_games_ended()
    {
        const ULONGLONG deadline = GetTickCount64() + 30000;
        while (!own_child_processes(L"Torvane.exe").empty()) {
            if (GetTickCount64() >= deadline)
                return false;
            Sleep(10);
        }
        return true;
    }

    std::wstring folder, launcher, root, game, record;
    scoped_environment environment;
    held_event hold;
    bool saved_close_on_play = true;
    // Choice 2 gives the English texts the tests compare with; the refusal cases switch to 1 for
    // Portuguese.
    kept_language_choice language{2};
};

}  // namespace

TEST_F(PlayGame, StartsTheLauncherFoldersGameInTheGameRoot)
{
    // Two presses, two games: PLAY does not look for a running one.
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        // Clears the text of the first press, so that the second has to set "Game started."
        // itself.
        clear_status();
        const PlayResult result = play_game_in(launcher, root, poll_build_process() == JobState::Running);
        EXPECT_EQ(result.outcome, PlayOutcome::Started);
        report_play_result(result);
        EXPECT_EQ(status_text, "Game started.");
        EXPECT_FALSE(status_is_error);
    }
    const std::vector<double_record> games = games_started(2);
    ASSERT_EQ(games.size(), 2u);
    // Both games are still held here, so Windows cannot have reused the first process id for the
    // second.
    EXPECT_NE(games[0].at("pid"), games[1].at("pid"));
    for (const double_record& started : games) {
        EXPECT_EQ(lower(started.at("program")), lower(narrow(game)));
        // The quotes matter because the launcher path has blanks: unquoted, the command line would
        // split at "Launcher". Unlike the two paths, it is compared with its case intact.
        EXPECT_EQ(started.at("command"), "\"" + narrow(game) + "\"");
        EXPECT_EQ(lower(started.at("cwd")), lower(narrow(root)));
    }
}

TEST_F(PlayGame, GameInheritsNoHandle)
{
    // An inheritable pipe: if the game got a copy of its write end, the pipe
    // would stay open after the test closes its own.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0));
    report_play_result(play_game_in(launcher, root, poll_build_process() == JobState::Running));
    // The game must be on record before the write end is closed; otherwise the pipe could break
    // simply because no game was running yet.
    ASSERT_EQ(games_started(1).size(), 1u);
    CloseHandle(write_end);
    DWORD available = 0;
    const BOOL open = PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr);
    // Read before CloseHandle, which may overwrite the thread's last error.
    const DWORD error = GetLastError();
    CloseHandle(read_end);
    EXPECT_FALSE(open) << "the running game holds the pipe";
    EXPECT_EQ(error, (DWORD)ERROR_BROKEN_PIPE);
}

TEST_F(PlayGame, CloseOnPlayEndsTheLauncherWithoutAText)
{
    launcher_settings.close_on_play = true;
    // A text and an error flag that a successful start would not set, so any write to the status
    // line shows up below.
    set_status("earlier text", true);
    report_play_result(play_game_in(launcher, root, poll_build_process() == JobState::Running));
    // Starts at 99 so that the 0 expected below can only have come from the message.
    WPARAM exit_code = 99;
    EXPECT_TRUE(quit_message_waiting(exit_code)) << "no WM_QUIT";
    EXPECT_EQ(exit_code, 0u);
    EXPECT_EQ(status_text, "earlier text");
    EXPECT_TRUE(status_is_error);
    EXPECT_EQ(games_started(1).size(), 1u);
}

TEST_F(PlayGame, NothingStartsWhenTheGameCannotRun)
{
    ASSERT_TRUE(earlier_games_ended()) << "a game of an earlier test still runs after 30 s";
    struct refusal_case {
        const char* name;
        int32_t language;
        // Null when the case removes no file.
        const wchar_t* removed;  // below the launcher folder
        bool game_as_folder;
        PlayOutcome outcome;
        std::string text;
    };
    const std::vector<refusal_case> cases = {
        {"dxcompiler.dll gone since the page was drawn", 2, L"dxcompiler.dll", false, PlayOutcome::NotCompiled,
         "The game has not been compiled on this PC yet: press \"BUILD THE GAME\" on Home."},
        {"the same in Portuguese", 1, L"dxcompiler.dll", false, PlayOutcome::NotCompiled,
         "O jogo ainda não foi compilado neste PC: clique em \"RECOMPILAR O JOGO\" no Início."},
        {"shader header gone", 2, L"shaders_pc\\shader_common.h", false, PlayOutcome::NotCompiled,
         "The game has not been compiled on this PC yet: press \"BUILD THE GAME\" on Home."},
        {"Torvane.exe is no program", 2, nullptr, true, PlayOutcome::StartFailed, "Could not start the game."},
        {"the same in Portuguese", 1, nullptr, true, PlayOutcome::StartFailed, "Não foi possível abrir o jogo."},
    };
    int index = 0;
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.language);
        // Each case damages its own copy, copy-0 to copy-4, so the launcher folder stays whole for
        // the next one.
        const std::wstring copy = path_join(folder, L"copy-" + std::to_wstring(index++));
        ASSERT_TRUE(create_directories(extended_length_path(path_join(copy, L"shaders_pc"))));
        for (const wchar_t* file : {L"Torvane.exe", L"dxcompiler.dll", L"shaders_pc\\shader_common.h"})
            ASSERT_TRUE(CopyFileW(path_join(launcher, file).c_str(), path_join(copy, file).c_str(), FALSE));
        if (c.removed != nullptr) {
            ASSERT_TRUE(DeleteFileW(path_join(copy, c.removed).c_str()));
        }
        // A folder named Torvane.exe still occupies the path, so the refusal comes from the
        // attempt to start it and not from the check for a compiled game.
        if (c.game_as_folder) {
            ASSERT_TRUE(DeleteFileW(path_join(copy, L"Torvane.exe").c_str()));
            ASSERT_TRUE(create_directories(extended_length_path(path_join(copy, L"Torvane.exe"))));
        }
        clear_status();
        const PlayResult result = play_game_in(copy, root, poll_build_process() == JobState::Running);
        EXPECT_EQ(result.outcome, c.outcome);
        // A start that failed carries the system's reason; the others none.
        EXPECT_EQ(result.error_text.empty(), c.outcome != PlayOutcome::StartFailed) << result.error_text;
        report_play_result(result);
        EXPECT_EQ(status_text, c.text);
        EXPECT_TRUE(status_is_error);
        EXPECT_TRUE(own_child_processes(L"Torvane.exe").empty()) << "a game was started";
    }
}

TEST_F(PlayGame, SilentWhileABuildRuns)
{
    ASSERT_TRUE(earlier_games_ended()) << "a game of an earlier test still runs after 30 s";
    held_build build(L"play-build");
    std::string error_text;
    ASSERT_TRUE(build.start(error_text)) << error_text;
    set_status("earlier text", false);
    // The build state is polled at the moment of the press and passed in, so this call sees the
    // held build as running.
    const PlayResult while_building = play_game_in(launcher, root, poll_build_process() == JobState::Running);
    EXPECT_EQ(while_building.outcome, PlayOutcome::BuildRunning);
    report_play_result(while_building);
    EXPECT_EQ(status_text, "earlier text");
    EXPECT_FALSE(status_is_error);
    EXPECT_TRUE(own_child_processes(L"Torvane.exe").empty()) << "a game was started";
    WPARAM ignored = 0;
    EXPECT_FALSE(quit_message_waiting(ignored));

    // Once the build has ended, PLAY starts the game again.
    build.release();
    ASSERT_TRUE(wait_until_no_build_runs()) << "the build did not end within 30 s";
    report_play_result(play_game_in(launcher, root, poll_build_process() == JobState::Running));
    EXPECT_EQ(status_text, "Game started.");
    // The record file belongs to this test alone, so a game started by the refused press would be
    // counted here too.
    EXPECT_EQ(games_started(1).size(), 1u);
}
