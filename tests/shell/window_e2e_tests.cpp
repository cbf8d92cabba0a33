// The launcher window end to end under Xvfb: size and place at the prefix's
// DPI, the drawn frame, a single instance, closing, the start page, closing
// during an install, and the extraction mode beside an open window.
#include "job_gate.h"
#include "launcher_window.h"
#include "process_watch.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "test_files.h"
#include "xdvdfs_image.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const DWORD window_timeout_ms = 60000;

// Closes the window as the user would; the exit code, or 999 when the
// process did not end within the bound.
DWORD close_window(open_launcher& launcher)
{
    return close_and_wait(launcher.process, launcher.window, window_timeout_ms);
}

void put_game(const std::wstring& launcher_program, const std::string& version)
{
    const std::wstring game = path_join(parent_path(launcher_program), L"game");
    create_directories(extended_length_path(game));
    write_whole_file(path_join(game, L"default.xex"), "xex " + version);
}

// Waits, within a bound, until window is the foreground window.
bool wait_for_foreground(HWND window)
{
    const ULONGLONG deadline = GetTickCount64() + window_timeout_ms;
    while (GetForegroundWindow() != window) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(20);
    }
    return true;
}

}  // namespace

TEST(Window, OpensCentredAtThePrefixScaleAndDrawsTheFrame)
{
    const float scale = expected_scale();
    const std::wstring program = isolated_launcher(L"window-size");
    open_launcher launcher;
    open_window(launcher, program);
    ASSERT_NE(launcher.window, nullptr) << "no launcher window within " << window_timeout_ms << " ms";

    RECT work_area = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work_area, 0);
    RECT rect = {};
    GetWindowRect(launcher.window, &rect);
    const int width = (int)(1120 * scale);
    const int height = (int)(700 * scale);
    EXPECT_EQ(rect.right - rect.left, width);
    EXPECT_EQ(rect.bottom - rect.top, height);
    EXPECT_EQ(rect.left, work_area.left + ((work_area.right - work_area.left) - width) / 2);
    EXPECT_EQ(rect.top, work_area.top + ((work_area.bottom - work_area.top) - height) / 2);

    screen_pixels pixels;
    ASSERT_TRUE(wait_for_drawn_client(launcher.window, window_timeout_ms, pixels)) << "the window stayed blank";
    const std::wstring artifacts = path_join(launcher_folder(), L"artifacts");
    CreateDirectoryW(artifacts.c_str(), nullptr);
    save_bmp(pixels, path_join(artifacts, L"window-" + std::to_wstring((int)(scale * 96)) + L"dpi.bmp"));

    // The art's red emblem in the sidebar's top part, and the content area's
    // light grey panel to the right of the sidebar.
    int art_red = 0;
    for (int y = 0; y < (int)(200 * scale); ++y)
        for (int x = 0; x < (int)(330 * scale); ++x)
            art_red += is_accent_red(pixels.at(x, y)) ? 1 : 0;
    EXPECT_GT(art_red, 500) << "no art in the sidebar";
    // Low on the right: beside the page's main action at the bottom left.
    const uint32_t panel = pixels.at(pixels.width - (int)(60 * scale), pixels.height - (int)(60 * scale));
    EXPECT_NEAR((int)((panel >> 16) & 0xFF), 244, 2) << std::hex << panel;  // (0.955, 0.955, 0.96)
    EXPECT_NEAR((int)(panel & 0xFF), 245, 2) << std::hex << panel;
    // No game: the Install page is the start page.
    EXPECT_EQ(highlighted_page(pixels, scale), 1);

    // Made smaller than its minimum, the window keeps 900 x 600 times the scale.
    SetWindowPos(launcher.window, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(launcher.window, &rect);
    EXPECT_EQ(rect.right - rect.left, (int)(900 * scale));
    EXPECT_EQ(rect.bottom - rect.top, (int)(600 * scale));

    EXPECT_EQ(close_window(launcher), 0u);
}

// The window opens where it was last closed, maximised when it was, as long
// as that place is still on a screen; otherwise centred as on a first run.
TEST(Window, OpensWhereItWasLastTime)
{
    const float scale = expected_scale();
    const std::wstring program = isolated_launcher(L"window-place");
    const std::wstring settings = path_join(parent_path(program), L"settings.ini");
    open_launcher launcher;
    open_window(launcher, program);
    ASSERT_NE(launcher.window, nullptr);
    const RECT moved = {60, 50, 60 + (int)(1000 * scale), 50 + (int)(650 * scale)};
    SetWindowPos(launcher.window, nullptr, moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(close_window(launcher), 0u);

    // Where it was.
    open_window(launcher, program);
    ASSERT_NE(launcher.window, nullptr);
    RECT rect = {};
    GetWindowRect(launcher.window, &rect);
    EXPECT_EQ(rect.left, moved.left);
    EXPECT_EQ(rect.top, moved.top);
    EXPECT_EQ(rect.right, moved.right);
    EXPECT_EQ(rect.bottom, moved.bottom);
    EXPECT_FALSE(IsZoomed(launcher.window));
    EXPECT_EQ(close_window(launcher), 0u);
    // Kept maximised (a bare X server has no window manager to keep a
    // window maximised, so the file says so here): it opens maximised.
    WritePrivateProfileStringW(L"window", L"maximised", L"1", settings.c_str());
    open_window(launcher, program);
    ASSERT_NE(launcher.window, nullptr);
    EXPECT_TRUE(IsZoomed(launcher.window)) << "the maximised window opened normal";
    EXPECT_EQ(close_window(launcher), 0u);

    // A place on a screen that is gone: centred, as the first time.
    std::string text;
    ASSERT_TRUE(read_whole_file(settings, text));
    EXPECT_NE(text.find("[window]"), std::string::npos) << text;
    EXPECT_NE(text.find("check_updates=0"), std::string::npos) << "the other settings went";
    WritePrivateProfileStringW(L"window", L"left", L"-40000", settings.c_str());
    WritePrivateProfileStringW(L"window", L"maximised", L"0", settings.c_str());
    open_window(launcher, program);
    ASSERT_NE(launcher.window, nullptr);
    RECT work_area = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work_area, 0);
    GetWindowRect(launcher.window, &rect);
    const int width = (int)(1120 * scale);
    const int height = (int)(700 * scale);
    EXPECT_EQ(rect.left, work_area.left + ((work_area.right - work_area.left) - width) / 2);
    EXPECT_EQ(rect.top, work_area.top + ((work_area.bottom - work_area.top) - height) / 2);
    EXPECT_EQ(rect.right - rect.left, width);
    EXPECT_FALSE(IsZoomed(launcher.window));
    EXPECT_EQ(close_window(launcher), 0u);
}

TEST(Window, SecondStartLeavesOneWindow)
{
    const std::wstring program = isolated_launcher(L"window-single");
    open_launcher first;
    open_window(first, program);
    ASSERT_NE(first.window, nullptr);
    started_process second = start_program(program, L"--page options", parent_path(program));
    DWORD second_exit = 999;
    EXPECT_TRUE(wait_for_exit(second, window_timeout_ms, second_exit)) << "the second launcher did not end";
    end_process(second);
    EXPECT_EQ(second_exit, 0u);
    EXPECT_EQ(launcher_windows().size(), 1u);
    EXPECT_EQ(close_window(first), 0u);
}

TEST(Window, StartPage)
{
    struct page_case {
        const char* name;
        bool game_installed;
        std::wstring arguments;
        int page;  // Home 0, Install 1, Options 2, Report 3
    };
    const std::vector<page_case> cases = {
        {"no game, no option", false, L"", 1},
        {"game, no option", true, L"", 0},
        {"install even with a game", true, L"--page install", 1},
        {"Options with a capital O", true, L"--page Options", 0},
        {"options", true, L"--page options", 2},
        {"the last one wins", true, L"--page report --page options", 2},
        {"a trailing --page is ignored", true, L"--page report --page", 3},
        {"an --extract-iso with one path starts the window", true, L"--extract-iso game.iso", 0},
    };
    const float scale = expected_scale();
    for (const page_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring program = isolated_launcher(L"window-page");
        if (c.game_installed)
            put_game(program, "any");
        open_launcher launcher;
        open_window(launcher, program, c.arguments);
        ASSERT_NE(launcher.window, nullptr);
        screen_pixels pixels;
        ASSERT_TRUE(wait_for_drawn_client(launcher.window, window_timeout_ms, pixels));
        EXPECT_EQ(highlighted_page(pixels, scale), c.page);
        EXPECT_EQ(close_window(launcher), 0u);
    }
}

TEST(Window, ClosingDuringAnInstallKeepsThePreviousGame)
{
    const float scale = expected_scale();
    const std::wstring program = isolated_launcher(L"window-install");
    const std::wstring folder = parent_path(program);
    const std::vector<tree_item> old_game = {tree_file("default.xex", "old game"), tree_file("data.bin", "old data")};
    const std::wstring game = path_join(folder, L"game");
    create_directories(extended_length_path(game));
    write_whole_file(path_join(game, L"default.xex"), "old game");
    write_whole_file(path_join(game, L"data.bin"), "old data");
    // A large image (sparse zeros cost nothing to make), whose copy the
    // launcher holds after its first pieces until the close cancels it.
    std::vector<tree_item> image_tree = {tree_file("default.xex", "new game")};
    for (int i = 0; i < 8; ++i) {
        tree_item filler;
        filler.name = "filler" + std::to_string(i);
        filler.zero_size = 512ull << 20;
        image_tree.push_back(filler);
    }
    const std::wstring image = path_join(folder, L"Jogo A\u00e7\u00e3o.iso");  // a non-ASCII path, too
    ASSERT_EQ(write_tree_image_file(image, image_tree), "");

    launcher_job_gate gate(64);  // 64 MiB
    ASSERT_TRUE(gate.ok) << "the gate file could not be written";
    open_launcher launcher;
    open_window(launcher, program, L"--page install");
    ASSERT_NE(launcher.window, nullptr);
    ASSERT_EQ(choose_image_in_launcher(launcher.process, launcher.window, image, scale, window_timeout_ms), "");
    ASSERT_EQ(confirm_replace_in_launcher(launcher.window, window_timeout_ms), "");

    // Close the window as soon as staged data appears.
    const ULONGLONG deadline = GetTickCount64() + window_timeout_ms;
    bool copying = false;
    while (!copying && GetTickCount64() < deadline) {
        copying = folder_has_file_data(path_join(folder, L"game.partial"));
        if (!copying)
            Sleep(2);
    }
    ASSERT_TRUE(copying) << "the install did not start";
    // Closing asks first; "Stop and close" stops it.
    PostMessageW(launcher.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(answer_yes_in_launcher(launcher.window, window_timeout_ms, "Stop the installation?"), "");
    DWORD exit_code = 999;
    EXPECT_TRUE(wait_for_exit(launcher.process, window_timeout_ms, exit_code));
    EXPECT_EQ(exit_code, 0u);
    end_process(launcher.process);

    EXPECT_EQ(tree_difference(list_game_tree(game), expected_tree(old_game)), "");
    EXPECT_FALSE(path_exists(path_join(folder, L"game.partial")));
    EXPECT_FALSE(path_exists(path_join(folder, L"game.old")));
    DeleteFileW(image.c_str());
}

TEST(Window, ExtractionBesideAnOpenWindowLeavesItAlone)
{
    const std::wstring program = isolated_launcher(L"window-extract");
    open_launcher launcher;
    open_window(launcher, program);
    ASSERT_NE(launcher.window, nullptr);
    const std::wstring folder = parent_path(program);
    const std::wstring image = path_join(folder, L"sample.iso");
    const std::vector<tree_item> tree = {tree_file("default.xex", "xex"),
                                         tree_directory("d", {tree_file("f", "data")})};
    ASSERT_EQ(write_tree_image_file(image, tree), "");
    // The launcher's window comes to the front by itself some time after it
    // is shown; then a window of this test takes the front, and the
    // extraction must leave it there.
    ASSERT_TRUE(wait_for_foreground(launcher.window)) << "the launcher's window never came to the front";
    const HWND own = CreateWindowExW(0, L"STATIC", L"quillmar test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                     nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    SetForegroundWindow(own);
    ASSERT_TRUE(wait_for_foreground(own)) << "the test's own window did not come to the front";
    const HWND foreground_before = own;

    const std::wstring destination = path_join(folder, L"extracted");
    started_process extraction =
        start_program(program, L"--extract-iso \"" + image + L"\" \"" + destination + L"\"", folder);
    DWORD exit_code = 999;
    EXPECT_TRUE(wait_for_exit(extraction, window_timeout_ms, exit_code));
    end_process(extraction);
    EXPECT_EQ(exit_code, 0u);
    EXPECT_EQ(tree_difference(list_game_tree(destination), expected_tree(tree)), "");
    EXPECT_EQ(GetForegroundWindow(), foreground_before);
    EXPECT_EQ(launcher_windows().size(), 1u);
    DestroyWindow(own);
    EXPECT_EQ(close_window(launcher), 0u);
}
