// A launcher whose own path is 260 characters or more, in the real window:
// its module path does not fit MAX_PATH, so it has no launcher folder, and an
// install chosen through the real file dialog must be refused on the status
// line instead of working in the current directory.
#include "launcher_window.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "process_watch.h"
#include "test_files.h"
#include "xdvdfs_image.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const DWORD timeout_ms = 60000;

BOOL CALLBACK set_first_edit(HWND child, LPARAM context)
{
    wchar_t class_name[64] = {};
    GetClassNameW(child, class_name, 64);
    if (_wcsicmp(class_name, L"Edit") == 0) {
        SendMessageW(child, WM_SETTEXT, 0, context);
        return FALSE;
    }
    return TRUE;
}

// The accent-red pixels right of the sidebar, with their centre.
struct red_area {
    long count = 0;
    int x = 0;
    int y = 0;
    int bottom = -1;  // lowest row holding red
};

red_area content_red(const screen_pixels& pixels, float scale, int from_row = 0)
{
    red_area area;
    long sum_x = 0, sum_y = 0;
    for (int row = from_row; row < pixels.height; ++row)
        for (int column = (int)(360 * scale); column < pixels.width; ++column)
            if (is_accent_red(pixels.at(column, row))) {
                sum_x += column;
                sum_y += row;
                ++area.count;
                area.bottom = row;
            }
    if (area.count > 0) {
        area.x = (int)(sum_x / area.count);
        area.y = (int)(sum_y / area.count);
    }
    return area;
}

// Runs of rows right of the sidebar that hold accent red: the button is one,
// a red line on the status line another.
int red_bands(const screen_pixels& pixels, float scale)
{
    int bands = 0;
    bool in_band = false;
    for (int row = 0; row < pixels.height; ++row) {
        bool red = false;
        for (int column = (int)(360 * scale); column < pixels.width && !red; ++column)
            red = is_accent_red(pixels.at(column, row));
        if (red && !in_band)
            ++bands;
        in_band = red;
    }
    return bands;
}

}  // namespace

TEST(LongLauncherPath, InstallIsRefusedOnTheStatusLineAndTouchesNothing)
{
    const std::wstring base = L"C:\\quillmar-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"\\long-path";
    remove_completely(base);
    // The launcher, 260 characters or more down.
    const std::wstring launcher_folder_path =
        path_join(path_join(base, std::wstring(200, L'l')), std::wstring(60, L'p'));
    const std::wstring program = path_join(launcher_folder_path, L"ProjectQuillmar.exe");
    ASSERT_GE(program.size(), (size_t)MAX_PATH);
    ASSERT_TRUE(create_directories(extended_length_path(launcher_folder_path)));
    ASSERT_TRUE(CopyFileW(path_join(launcher_folder(), L"ProjectQuillmar.exe").c_str(),
                          extended_length_path(program).c_str(), FALSE));
    // Where the launcher is started from: someone's game, staging and backup
    // folders, which a relative install would replace and remove.
    const std::wstring started_in = path_join(base, L"started-in");
    ASSERT_TRUE(write_file_making_folders(path_join(started_in, L"game\\default.xex"), "the game already here"));
    ASSERT_TRUE(write_file_making_folders(path_join(started_in, L"game.partial\\keep.txt"), "not the launcher's"));
    ASSERT_TRUE(write_file_making_folders(path_join(started_in, L"game.old\\keep.txt"), "not the launcher's either"));
    const auto before = list_tree(started_in);
    const std::wstring image = path_join(path_join(base, L"images"), L"game.iso");
    ASSERT_TRUE(create_directories(extended_length_path(parent_path(image))));
    ASSERT_EQ(write_tree_image_file(image, {tree_file("default.xex", "new game")}), "");

    // Wine's CreateProcessW refuses a program path this long, as Windows
    // does without long-path support, but the Wine loader started from the
    // host runs it, with that path as its module path.
    ASSERT_TRUE(launcher_windows().empty()) << "another launcher window is open";
    const std::string base_unix = unix_path(base);
    ASSERT_FALSE(base_unix.empty());
    const std::string program_unix =
        base_unix + "/" + std::string(200, 'l') + "/" + std::string(60, 'p') + "/ProjectQuillmar.exe";
    ASSERT_TRUE(run_host_command("cd '" + unix_path(started_in) + "' && (/usr/bin/wine '" + program_unix +
                                 "' --page install </dev/null >/dev/null 2>&1 &)"))
        << "could not start the launcher from the host";
    open_launcher launcher;
    const ULONGLONG window_deadline = GetTickCount64() + timeout_ms;
    while (launcher.window == nullptr && GetTickCount64() < window_deadline) {
        const std::vector<HWND> windows = launcher_windows();
        if (!windows.empty())
            launcher.window = windows[0];
        else
            Sleep(20);
    }
    ASSERT_NE(launcher.window, nullptr) << "no launcher window within " << timeout_ms << " ms";
    GetWindowThreadProcessId(launcher.window, &launcher.process.id);
    launcher.process.process =
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, launcher.process.id);
    ASSERT_NE(launcher.process.process, nullptr) << "cannot open the launcher's process";
    const float scale = expected_scale();
    screen_pixels pixels;
    ASSERT_TRUE(wait_for_drawn_client(launcher.window, timeout_ms, pixels));
    const red_area button = content_red(pixels, scale);
    ASSERT_GT(button.count, 100) << "no \"Choose the ISO...\" button";
    ASSERT_EQ(red_bands(pixels, scale), 1) << "red besides the button before the install";
    click_client(launcher.window, button.x, button.y);

    HWND dialog = nullptr;
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (dialog == nullptr && GetTickCount64() < deadline) {
        Sleep(20);
        dialog = static_cast<HWND>(find_dialog_of_process(launcher.process.id));
    }
    ASSERT_NE(dialog, nullptr) << "no file dialog appeared";
    EnumChildWindows(dialog, set_first_edit, reinterpret_cast<LPARAM>(image.c_str()));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);

    // The refusal shows as red text below the button, where no red was (the
    // button's strip moves up to make room for it).
    bool refused = false;
    while (!refused && GetTickCount64() < deadline) {
        Sleep(20);
        if (find_dialog_of_process(launcher.process.id) != nullptr)
            continue;
        refused = red_bands(capture_client(launcher.window), scale) >= 2;
    }
    EXPECT_TRUE(refused) << "no error on the status line";
    const std::wstring artifacts = path_join(launcher_folder(), L"artifacts");
    CreateDirectoryW(artifacts.c_str(), nullptr);
    save_bmp(capture_client(launcher.window), path_join(artifacts, L"long-launcher-path-install.bmp"));
    EXPECT_EQ(close_and_wait(launcher.process, launcher.window, timeout_ms), 0u);

    EXPECT_EQ(tree_difference(list_tree(started_in), before), "");
    EXPECT_FALSE(path_exists(extended_length_path(path_join(launcher_folder_path, L"game"))));
    EXPECT_FALSE(path_exists(extended_length_path(path_join(launcher_folder_path, L"game.partial"))));
    remove_completely(base);
}
