// Files dropped on the real launcher window under Wine: this program posts a
// real WM_DROPFILES whose HDROP it builds inside the launcher's own memory
// (a drop's memory belongs to the process that reads it), so DragQueryFileW
// there reads the names. A dropped disc image installs the game as the file
// dialog's choice does; a dropped file that is no disc image ends in the
// refusal on the status line with the installed game untouched.
#include "launcher_window.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "test_files.h"
#include "xdvdfs_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

namespace {

const DWORD bound_ms = 60000;

// Accent-red rows right of the sidebar: the first block from the top, and
// how many red pixels lie below it.
struct red_rows {
    int first_bottom = -1;  // lowest row of the first block
    long below = 0;         // red pixels below that block
};

red_rows content_red_rows(const screen_pixels& pixels, float scale)
{
    red_rows rows;
    bool in_first = false;
    bool first_done = false;
    for (int row = 0; row < pixels.height; ++row) {
        long count = 0;
        for (int column = (int)(360 * scale); column < pixels.width; ++column)
            if (is_accent_red(pixels.at(column, row)))
                ++count;
        if (!first_done) {
            if (count > 0) {
                in_first = true;
                rows.first_bottom = row;
            } else if (in_first) {
                first_done = true;
            }
        } else {
            rows.below += count;
        }
    }
    return rows;
}

}  // namespace

TEST(DropOnTheWindow, AnImageInstallsAndAFileThatIsNoImageIsRefused)
{
    const float scale = expected_scale();
    const std::wstring program = isolated_launcher(L"drop");
    const std::wstring folder = parent_path(program);
    const std::wstring images = path_join(folder, L"dropped images");
    ASSERT_TRUE(create_directories(images));
    const std::wstring image = path_join(images, L"Torvane (USA).iso");
    ASSERT_EQ(write_tree_image_file(image, {tree_file("default.xex", "XEX2 dropped game"),
                                            tree_file("data.bin", pattern_bytes(300000, 3))}),
              "");
    const std::wstring not_an_image = path_join(images, L"notes.txt");
    ASSERT_TRUE(write_whole_file(not_an_image, std::string(80000, 'n')));

    open_launcher launcher;
    open_window(launcher, program, L"--page install");
    ASSERT_NE(launcher.window, nullptr);
    screen_pixels pixels;
    ASSERT_TRUE(wait_for_drawn_client(launcher.window, bound_ms, pixels));

    // The image: installed as if chosen in the file dialog.
    ASSERT_EQ(post_drop(launcher.window, {image}), "");
    const std::wstring game_xex = path_join(folder, L"game\\default.xex");
    ASSERT_TRUE(wait_until(bound_ms, [&] { return path_exists(game_xex); })) << "the dropped image was not installed";
    std::string installed;
    EXPECT_TRUE(wait_until(bound_ms, [&] {
        return read_whole_file(game_xex, installed) && installed == "XEX2 dropped game" &&
               !path_exists(path_join(folder, L"game.partial"));
    }));
    std::string data;
    EXPECT_TRUE(read_whole_file(path_join(folder, L"game\\data.bin"), data));
    EXPECT_EQ(data, pattern_bytes(300000, 3));
    save_artifact(capture_client(launcher.window), L"drop-installed.bmp");

    // A file that is no disc image: the Install page with the refusal in red
    // below "Choose the ISO...", and the game as it was.
    ASSERT_EQ(post_drop(launcher.window, {not_an_image}), "");
    red_rows rows;
    EXPECT_TRUE(wait_until(bound_ms, [&] {
        pixels = capture_client(launcher.window);
        rows = content_red_rows(pixels, scale);
        return highlighted_page(pixels, scale) == 1 && rows.first_bottom >= 0 && rows.below > 20;
    })) << "no refusal on the Install page's status line";
    save_artifact(pixels, L"drop-refused.bmp");
    EXPECT_TRUE(read_whole_file(game_xex, installed));
    EXPECT_EQ(installed, "XEX2 dropped game");
    EXPECT_FALSE(path_exists(path_join(folder, L"game.partial")));
    EXPECT_EQ(close_and_wait(launcher.process, launcher.window, bound_ms), 0u);
}

// A launcher in the temporary folder refuses a dropped image as it disables
// "Choose the ISO...": nothing is installed.
TEST(DropOnTheWindow, RefusedInATemporaryFolder)
{
    const float scale = expected_scale();
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    const std::wstring folder = path_join(temp, L"quillmar-drop-" + std::to_wstring(GetCurrentProcessId()));
    remove_completely(folder);
    ASSERT_TRUE(create_directories(folder));
    const std::wstring program = path_join(folder, L"ProjectQuillmar.exe");
    ASSERT_TRUE(CopyFileW(path_join(launcher_folder(), L"ProjectQuillmar.exe").c_str(), program.c_str(), FALSE));
    const std::wstring image = path_join(folder, L"game.iso");
    ASSERT_EQ(write_tree_image_file(image, {tree_file("default.xex", "XEX2")}), "");

    open_launcher launcher;
    open_window(launcher, program, L"--page install");
    ASSERT_NE(launcher.window, nullptr);
    screen_pixels pixels;
    ASSERT_TRUE(wait_for_drawn_client(launcher.window, bound_ms, pixels));
    // Red before the drop: the warning above the disabled button.
    const long red_before = content_red_rows(pixels, scale).below;
    ASSERT_EQ(post_drop(launcher.window, {image}), "");
    // The refusal appears below them on the status line.
    EXPECT_TRUE(wait_until(bound_ms, [&] {
        pixels = capture_client(launcher.window);
        return content_red_rows(pixels, scale).below > red_before + 20;
    })) << "no refusal on the status line";
    save_artifact(pixels, L"drop-temporary-folder.bmp");
    EXPECT_EQ(close_and_wait(launcher.process, launcher.window, bound_ms), 0u);
    EXPECT_FALSE(path_exists(path_join(folder, L"game")));
    EXPECT_FALSE(path_exists(path_join(folder, L"game.partial")));
    remove_completely(folder);
}

// A launcher folder Windows does not let it write (a guarded or read-only
// folder), with a disc image beside it: the Install page says so in red
// before anything starts, "Choose the ISO..." is off, and a dropped image is
// refused on the status line; the folder holds exactly what it held.
TEST(DropOnTheWindow, RefusedInAFolderItCannotWrite)
{
    const float scale = expected_scale();
    const std::wstring program = isolated_launcher(L"drop-unwritable");
    const std::wstring folder = parent_path(program);
    const std::wstring image = path_join(folder, L"Torvane (USA).iso");
    ASSERT_EQ(write_tree_image_file(image, {tree_file("default.xex", "XEX2")}), "");
    const std::map<std::wstring, std::string> before = list_tree(folder);

    open_launcher launcher;
    {
        immutable_folder frozen(folder);
        ASSERT_TRUE(frozen.active) << "chattr +i needs root on ext4";
        open_window(launcher, program, L"--page install");
        ASSERT_NE(launcher.window, nullptr);
        screen_pixels pixels;
        ASSERT_TRUE(wait_for_drawn_client(launcher.window, bound_ms, pixels));
        // The warning in red above the found image and the disabled button.
        EXPECT_TRUE(wait_until(bound_ms, [&] {
            pixels = capture_client(launcher.window);
            return content_red_rows(pixels, scale).first_bottom >= 0;
        })) << "no warning on the Install page";
        const long red_before = content_red_rows(pixels, scale).below;
        save_artifact(pixels, L"unwritable-folder-install.bmp");
        ASSERT_EQ(post_drop(launcher.window, {image}), "");
        EXPECT_TRUE(wait_until(bound_ms, [&] {
            pixels = capture_client(launcher.window);
            return content_red_rows(pixels, scale).below > red_before + 20;
        })) << "no refusal on the status line";
        save_artifact(pixels, L"unwritable-folder-drop.bmp");
        EXPECT_EQ(close_and_wait(launcher.process, launcher.window, bound_ms), 0u);
    }
    // Nothing else changed: only the window's place, which the launcher keeps
    // in a section of settings.ini of its own (the file is there, so it can
    // be rewritten in a folder that takes no new file).
    std::map<std::wstring, std::string> after = list_tree(folder);
    const auto settings = after.find(L"settings.ini");
    if (settings != after.end()) {
        const size_t window_section = settings->second.find("[window]\r\n");
        if (window_section != std::string::npos)
            settings->second.erase(window_section);
    }
    EXPECT_TRUE(after == before) << "the folder changed";
    remove_completely(folder);
}
