// The scan for the running game that holds the automatic update and rebuild:
// the Torvane.exe test double started and ended by the test, found through
// the real process list.
#include "child_processes.h"
#include "launcher_window.h"
#include "update/game_process.h"

#include <gtest/gtest.h>

#include <windows.h>

TEST(GameProcess, FoundWhileTheGameRunsAndNotAfter)
{
    const std::wstring game = test_double(L"Torvane.exe");
    ASSERT_FALSE(game.empty()) << "Torvane.exe test double not on the search path";
    ASSERT_FALSE(game_process_running()) << "a game process of another test still runs";

    held_event hold;
    scoped_environment environment;
    environment.set(L"QUILLMAR_GAME_HOLD", hold.name);
    started_process started = start_program(game, L"");
    ASSERT_NE(started.process, nullptr) << "the game double did not start";

    struct name_case {
        const char* name;
        const wchar_t* executable;
        bool found;
    };
    const name_case cases[] = {
        {"the game's name", L"Torvane.exe", true}, {"in other case", L"TORVANE.EXE", true},
        {"lower case", L"torvane.exe", true},      {"without the extension", L"Torvane", false},
        {"a longer name", L"Torvane.exe2", false}, {"another program", L"Quillmar.exe", false},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(process_with_name_running(c.executable), c.found);
    }
    EXPECT_TRUE(game_process_running());

    hold.release();
    DWORD exit_code = 0;
    ASSERT_TRUE(wait_for_exit(started, 30000, exit_code)) << "the game double did not end within 30 s";
    end_process(started);
    // The process list drops an ended process at once; allow Wine a moment.
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (game_process_running() && GetTickCount64() < deadline)
        Sleep(20);
    EXPECT_FALSE(game_process_running()) << "still found 10 s after it ended";
}
