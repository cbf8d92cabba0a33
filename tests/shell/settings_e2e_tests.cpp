// settings.ini reaches the running launcher: a real launcher window started
// beside a prepared settings file, with a compiled game (the Torvane.exe
// double) installed, and PLAY pressed as the user presses it.
#include "child_processes.h"
#include "launcher_window.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const DWORD timeout_ms = 60000;

bool is_success_green(uint32_t pixel)
{
    const int b = pixel & 0xFF, g = (pixel >> 8) & 0xFF, r = (pixel >> 16) & 0xFF;
    return std::abs(r - 25) <= 24 && std::abs(g - 140) <= 24 && std::abs(b - 64) <= 24;  // (0.10, 0.55, 0.25)
}

// The enabled accent button of the content area: the rows right of the
// sidebar that hold a long run of accent red (text in red has only short
// runs). Its centre, or false while there is none.
bool find_wide_accent_button(const screen_pixels& pixels, float scale, int& x, int& y)
{
    const int left = (int)(360 * scale);
    const int wide = (int)(200 * scale);
    int top = -1, bottom = -1, run_start = 0, run_end = 0;
    for (int row = 0; row < pixels.height; ++row) {
        int start = -1;
        for (int column = left; column <= pixels.width; ++column) {
            const bool red = column < pixels.width && is_accent_red(pixels.at(column, row));
            if (red && start < 0)
                start = column;
            if (!red && start >= 0) {
                if (column - start >= wide) {
                    if (top < 0) {
                        top = row;
                        run_start = start;
                        run_end = column;
                    }
                    bottom = row;
                }
                start = -1;
            }
        }
        if (top >= 0 && bottom < row)
            break;  // the first button only
    }
    if (top < 0)
        return false;
    x = (run_start + run_end) / 2;
    y = (top + bottom) / 2;
    return true;
}

int count_green_in_content(const screen_pixels& pixels, float scale)
{
    int count = 0;
    for (int row = 0; row < pixels.height; ++row)
        for (int column = (int)(360 * scale); column < pixels.width; ++column)
            count += is_success_green(pixels.at(column, row)) ? 1 : 0;
    return count;
}

}  // namespace

TEST(SettingsFile, CloseOnPlayOffKeepsTheLauncherOpenAfterPlay)
{
    const std::wstring game_double = test_double(L"Torvane.exe");
    ASSERT_FALSE(game_double.empty()) << "Torvane.exe test double not on the search path (ctest puts it on WINEPATH)";
    const std::wstring program = isolated_launcher(L"settings-close-on-play");
    const std::wstring folder = parent_path(program);
    // An installed game that counts as compiled here.
    ASSERT_TRUE(CopyFileW(game_double.c_str(), path_join(folder, L"Torvane.exe").c_str(), FALSE));
    ASSERT_TRUE(write_whole_file(path_join(folder, L"dxcompiler.dll"), "dll"));
    ASSERT_TRUE(write_file_making_folders(path_join(folder, L"shaders_pc\\shader_common.h"), "// shaders"));
    ASSERT_TRUE(write_file_making_folders(path_join(folder, L"game\\default.xex"), "xex"));
    // The user's choice, beside a section of the game's own.
    const std::string settings = "[launcher]\r\nclose_on_play=0\r\ncheck_updates=0\r\n[game]\r\nlast_level=7\r\n";
    const std::wstring settings_file = path_join(folder, L"settings.ini");
    ASSERT_TRUE(write_whole_file(settings_file, settings));
    const std::wstring record = path_join(folder, L"game-record.txt");
    scoped_environment environment;
    environment.set(L"QUILLMAR_GAME_RECORD", record);  // inherited by the launcher and by the game it starts

    open_launcher launcher;
    launcher.process = start_program(program, L"", folder);
    ASSERT_NE(launcher.process.process, nullptr) << "the launcher did not start";
    launcher.window = wait_for_launcher_window(launcher.process.id, timeout_ms);
    ASSERT_NE(launcher.window, nullptr) << "no launcher window within " << timeout_ms << " ms";

    // PLAY turns accent red once the check of default.xex has ended.
    const float scale = expected_scale();
    screen_pixels pixels;
    int x = 0, y = 0;
    bool found = false;
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (!found && GetTickCount64() < deadline) {
        pixels = capture_client(launcher.window);
        found = pixels.width > 0 && find_wide_accent_button(pixels, scale, x, y);
        if (!found)
            Sleep(50);
    }
    ASSERT_TRUE(found) << "no enabled PLAY button on the Home page";
    ASSERT_EQ(count_green_in_content(pixels, scale), 0) << "green text on Home before PLAY";
    click_client(launcher.window, x, y);

    std::vector<double_record> games;
    ASSERT_TRUE(wait_for_records(record, "game", 1, timeout_ms, games)) << "PLAY started no game";
    EXPECT_EQ(_stricmp(games[0].at("cwd").c_str(), narrow(folder).c_str()), 0)
        << "the game ran in " << games[0].at("cwd");  // the game root

    // The launcher stays and says so in green on its status line; with
    // close_on_play on it would have quit instead.
    bool said_started = false;
    while (!said_started && GetTickCount64() < deadline) {
        DWORD ended = 0;
        if (wait_for_exit(launcher.process, 0, ended))
            break;
        said_started = count_green_in_content(capture_client(launcher.window), scale) > 20;
        if (!said_started)
            Sleep(50);
    }
    ASSERT_TRUE(said_started) << "the launcher did not stay open after PLAY with close_on_play=0";
    EXPECT_EQ(close_and_wait(launcher.process, launcher.window, timeout_ms), 0u);

    std::string settings_after;
    ASSERT_TRUE(read_whole_file(settings_file, settings_after));
    // Nothing else changed: only the window's place, which the launcher keeps in a section of its own.
    const size_t window_section = settings_after.find("[window]\r\n");
    EXPECT_NE(window_section, std::string::npos) << settings_after;
    if (window_section != std::string::npos)
        settings_after.erase(window_section);
    EXPECT_EQ(settings_after, settings);
}
