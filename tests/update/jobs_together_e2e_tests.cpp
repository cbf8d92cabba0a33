// Jobs that meet, in the real launcher window: an install of a dropped disc
// image that is running when the automatic update is found ends whole, and
// the update (the hand-over of a developer's checkout to update.ps1 through
// the powershell.exe double) comes ten seconds after it; the game started by
// PLAY just before the automatic rebuild's countdown ends holds the rebuild
// until ten seconds after the game (the Torvane.exe double) has ended.
#include "child_processes.h"
#include "developer_checkout.h"
#include "job_gate.h"
#include "launcher_window.h"
#include "platform/build_constants.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "test_files.h"
#include "xdvdfs_image.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// A folder of this test outside the temporary folder, which the launcher
// refuses to install into.
std::wstring fresh_folder(const std::wstring& name)
{
    const std::wstring folder = L"C:\\quillmar-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"\\" + name;
    remove_completely(folder);
    create_directories(extended_length_path(folder));
    return folder;
}

bool copy_program(const std::wstring& from, const std::wstring& to)
{
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

// The lowest large accent-red block right of the sidebar (PLAY, the last
// main action of Home, when it is enabled); false when there is none.
bool find_lowest_accent_button(const screen_pixels& pixels, float scale, int& x, int& y)
{
    const int left = (int)(360 * scale);
    const long wide = (long)(150 * scale);
    int bottom = -1, top = -1;
    long sum_x = 0, count = 0;
    for (int row = pixels.height - 1; row >= 0; --row) {
        long red = 0, row_sum = 0;
        for (int column = left; column < pixels.width; ++column)
            if (is_accent_red(pixels.at(column, row))) {
                ++red;
                row_sum += column;
            }
        if (red >= wide) {
            if (bottom < 0)
                bottom = row;
            top = row;
            sum_x += row_sum;
            count += red;
        } else if (bottom >= 0) {
            break;
        }
    }
    if (bottom < 0 || bottom - top < (int)(40 * scale))
        return false;
    x = (int)(sum_x / count);
    y = (top + bottom) / 2;
    return true;
}

// Pixels of the success green (26, 140, 64) right of the sidebar: a status
// line that is not an error (nothing else on this Home page is green).
long success_green_pixels(const screen_pixels& pixels, float scale)
{
    long count = 0;
    for (int row = 0; row < pixels.height; ++row)
        for (int column = (int)(360 * scale); column < pixels.width; ++column) {
            const uint32_t pixel = pixels.at(column, row);
            const int b = pixel & 0xFF, g = (pixel >> 8) & 0xFF, r = (pixel >> 16) & 0xFF;
            if (r < 70 && g > 110 && g < 170 && b < 100 && g - r > 60)
                ++count;
        }
    return count;
}

}  // namespace

TEST(JobsTogetherInTheWindow, AnInstallRunningWhenAnUpdateIsFoundEndsWholeAndTheUpdateComesAfter)
{
    ASSERT_GE(strlen(launcher_commit), 7u) << "the build has no launcher commit (not built from a git checkout?)";
    ASSERT_FALSE(test_double(L"git.exe").empty()) << "git.exe test double not on the search path";

    // A developer's checkout around the launcher folder build-auto, whose
    // origin/main (the git double's answers) is newer than the launcher.
    const developer_checkout checkout(fresh_folder(L"install-then-update"), true);
    ASSERT_TRUE(checkout.ok) << "the checkout could not be laid out";
    const std::wstring& root = checkout.root;
    const std::wstring& folder = checkout.folder;
    const std::wstring program = checkout.program();
    const std::wstring git_record = checkout.git_record();
    const std::wstring powershell_record = checkout.powershell_record();

    // Thousands of small files, whose install the launcher holds at its
    // first file until the check is over.
    std::vector<tree_item> data;
    for (int i = 0; i < 3000; ++i)
        data.push_back(tree_file("f" + std::to_string(i) + ".bin", pattern_bytes(1024, i)));
    const std::vector<tree_item> tree = {tree_file("default.xex", "XEX2 game"), tree_directory("data", data)};
    const std::wstring image = path_join(root, L"many.iso");
    ASSERT_EQ(write_tree_image_file(image, tree), "");

    launcher_job_gate gate(0);
    ASSERT_TRUE(gate.ok) << "the gate file could not be written";
    open_launcher launcher;
    open_window(launcher, program);
    ASSERT_NE(launcher.window, nullptr) << "no launcher window within 60 s";
    ASSERT_EQ(post_drop(launcher.window, {image}), "");
    const std::wstring game = path_join(folder, L"game");
    const std::wstring partial = path_join(folder, L"game.partial");
    ASSERT_TRUE(wait_until(30000, [&] { return path_exists(partial) || path_exists(game); }))
        << "the dropped image did not start an install within 30 s";

    // The whole check (fetch, compare, count, subjects) is over while the
    // install still runs.
    std::vector<double_record> git;
    ASSERT_TRUE(wait_for_records(git_record, "git", 4, 60000, git)) << "the check did not ask git";
    ASSERT_TRUE(path_exists(partial)) << "the install ended before the update was found";
    save_artifact(capture_client(launcher.window), L"install-while-update-found.bmp");
    gate.let_go();

    ASSERT_TRUE(wait_until(180000, [&] {
        return path_exists(path_join(game, L"default.xex")) && !path_exists(partial);
    })) << "the install did not end within 180 s";
    const ULONGLONG install_ended_at = GetTickCount64();
    EXPECT_EQ(tree_difference(list_game_tree(game), expected_tree(tree)), "") << "the installed game is not whole";
    std::vector<double_record> powershell = read_records(powershell_record);
    EXPECT_TRUE(powershell.empty()) << "the update was handed over while the install ran";

    // Then the update counts down from ten seconds and is handed over.
    ASSERT_TRUE(wait_for_records(powershell_record, "powershell", 1, 60000, powershell))
        << "no hand-over to update.ps1 within 60 s of the install's end";
    EXPECT_GE(GetTickCount64() - install_ended_at, 9500u) << "no fresh ten-second countdown after the install";
    DWORD exit_code = 999;
    EXPECT_TRUE(wait_for_exit(launcher.process, 20000, exit_code)) << "the launcher did not quit for update.ps1";
    EXPECT_EQ(exit_code, 0u);
    EXPECT_TRUE(path_exists(path_join(game, L"default.xex"))) << "the quit took the game with it";
}

TEST(JobsTogetherInTheWindow, PlayJustBeforeTheRebuildCountdownEndsHoldsTheRebuild)
{
    const std::wstring game_double = test_double(L"Torvane.exe");
    ASSERT_FALSE(game_double.empty()) << "Torvane.exe test double not on the search path";
    const std::wstring release = path_join(launcher_folder(), L"release_a\\ProjectQuillmar.exe");

    // A compiled game built from another commit than the launcher's, with
    // the managed source beside it: the automatic rebuild counts down. The
    // test release checks for updates at a local port nobody serves here.
    const std::wstring folder = fresh_folder(L"play-before-rebuild");
    const std::wstring program = path_join(folder, L"ProjectQuillmar.exe");
    const std::wstring game_record = path_join(folder, L"game-record.txt");
    const std::wstring powershell_record = path_join(folder, L"powershell-record.txt");
    ASSERT_TRUE(copy_program(release, program));
    ASSERT_TRUE(copy_program(game_double, path_join(folder, L"Torvane.exe")));
    ASSERT_TRUE(write_whole_file(path_join(folder, L"dxcompiler.dll"), "library"));
    ASSERT_TRUE(write_file_making_folders(path_join(folder, L"shaders_pc\\shader_common.h"), "// shaders\n"));
    ASSERT_TRUE(write_file_making_folders(path_join(folder, L"game\\default.xex"), "XEX2 game"));
    ASSERT_TRUE(write_file_making_folders(path_join(folder, L"source\\.git\\HEAD"), "ref: refs/heads/main\n"));
    ASSERT_TRUE(write_whole_file(path_join(folder, L"game_build.txt"), "commit: " + std::string(40, '0') + "\n"));
    ASSERT_TRUE(write_whole_file(path_join(folder, L"settings.ini"),
                                 "[launcher]\r\ncheck_updates=1\r\nauto_update=1\r\n"
                                 "close_on_play=0\r\n[general]\r\nlanguage=2\r\n"));
    held_event hold;
    scoped_environment environment;
    environment.set(L"QUILLMAR_GAME_RECORD", game_record);
    environment.set(L"QUILLMAR_GAME_HOLD", hold.name);
    environment.set(L"QUILLMAR_POWERSHELL_RECORD", powershell_record);

    open_launcher launcher;
    open_window(launcher, program);
    ASSERT_NE(launcher.window, nullptr) << "no launcher window within 60 s";
    const ULONGLONG opened_at = GetTickCount64();
    // Tall enough for the whole Home page, PLAY included.
    const float scale = expected_scale();
    ASSERT_TRUE(SetWindowPos(launcher.window, nullptr, 0, 0, (int)(1120 * scale), (int)(1500 * scale),
                             SWP_NOZORDER | SWP_NOACTIVATE));

    // PLAY about three seconds before the countdown's end.
    int x = 0, y = 0;
    ASSERT_TRUE(wait_until(20000, [&] {
        return GetTickCount64() - opened_at >= 7000 &&
               find_lowest_accent_button(capture_client(launcher.window), scale, x, y);
    })) << "no enabled PLAY on Home";
    std::vector<double_record> powershell = read_records(powershell_record);
    ASSERT_TRUE(powershell.empty()) << "the rebuild fired within 7 s: no countdown";
    click_client(launcher.window, x, y);
    std::vector<double_record> played;
    ASSERT_TRUE(wait_for_records(game_record, "game", 1, 20000, played)) << "PLAY started no game";
    ASSERT_TRUE(read_records(powershell_record).empty()) << "the rebuild fired before the game started";
    ASSERT_EQ(WaitForSingleObject(launcher.process.process, 0), (DWORD)WAIT_TIMEOUT) << "the launcher closed on PLAY";
    save_artifact(capture_client(launcher.window), L"play-before-rebuild.bmp");

    // Well past the countdown's end, nothing is built under the game.
    EXPECT_FALSE(wait_for_records(powershell_record, "powershell", 1, 8000, powershell))
        << "the rebuild started while the game ran";

    hold.release();
    const unsigned long game_id = std::stoul(played[0].at("pid"));
    ASSERT_TRUE(wait_until(30000, [&] { return !process_running(game_id, L"Torvane.exe"); }))
        << "the game double did not end";
    const ULONGLONG game_ended_at = GetTickCount64();
    // Noticed at the next look (at most about 2 s later), then ten seconds.
    ASSERT_TRUE(wait_for_records(powershell_record, "powershell", 1, 40000, powershell))
        << "no rebuild within 40 s of the game's end";
    EXPECT_GE(GetTickCount64() - game_ended_at, 9500u) << "no fresh countdown after the game ended";
    // The double ends at once with 0 and the game stays built: PLAY is back,
    // with "Game built! Press PLAY." (green; a build without a game is red).
    EXPECT_TRUE(wait_until(30000, [&] {
        const screen_pixels pixels = capture_client(launcher.window);
        int play_x = 0, play_y = 0;
        return find_lowest_accent_button(pixels, scale, play_x, play_y) && success_green_pixels(pixels, scale) > 50;
    })) << "no PLAY with a success on the status line after the build";
    save_artifact(capture_client(launcher.window), L"rebuilt-after-the-game.bmp");
    EXPECT_EQ(close_and_wait(launcher.process, launcher.window, 30000), 0u);
}
