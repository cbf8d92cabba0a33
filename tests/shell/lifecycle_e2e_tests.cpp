// The launcher's life beyond one window end to end under a bare Xvfb (no
// window manager: minimising, covering and raising are Windows-side calls):
// what a killed install left is cleared at start-up; and background work
// reaches the screen without any input.
#include "launcher_window.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "test_files.h"
#include "xdvdfs_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

const DWORD bound_ms = 60000;

float expected_scale()
{
    const char* dpi = getenv("QUILLMAR_EXPECT_DPI");
    return dpi != nullptr ? (float)atoi(dpi) / 96.0f : 1.0f;
}

// Ends the launcher with the test, whatever way the test ends.
struct open_launcher {
    started_process process;
    HWND window = nullptr;
    ~open_launcher() { end_process(process); }
};

void open_window(open_launcher& launcher, const std::wstring& program, const std::wstring& arguments = L"")
{
    launcher.process = start_program(program, arguments, parent_path(program));
    if (launcher.process.process != nullptr)
        launcher.window = wait_for_launcher_window(launcher.process.id, bound_ms);
}

// Polls until done() holds or the bound passes.
bool wait_until(DWORD timeout_ms, const std::function<bool()>& done)
{
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        if (done())
            return true;
        if (GetTickCount64() > deadline)
            return false;
        Sleep(10);
    }
}

bool process_ended(const started_process& process)
{
    return WaitForSingleObject(process.process, 0) == WAIT_OBJECT_0;
}

void save_artifact(const screen_pixels& pixels, const std::wstring& name)
{
    const std::wstring artifacts = path_join(launcher_folder(), L"artifacts");
    CreateDirectoryW(artifacts.c_str(), nullptr);
    save_bmp(pixels, path_join(artifacts, name));
}

// [SECTION] Screens

// The red progress bar's fill, in pixels, on the Install page: the longest
// run of accent red on a row right of the sidebar.
int progress_fill_width(const screen_pixels& pixels, float scale)
{
    int longest = 0;
    for (int y = 0; y < pixels.height; ++y) {
        int run = 0;
        for (int x = (int)(360 * scale); x < pixels.width; ++x) {
            run = is_accent_red(pixels.at(x, y)) ? run + 1 : 0;
            if (run > longest)
                longest = run;
        }
    }
    return longest;
}

// The same sidebar scan as the window tests: the page whose button is red
// (Home 0, Install 1, Options 2, Report 3), or -1.
int highlighted_page(const screen_pixels& pixels, float scale)
{
    const int x = (int)(24 * scale + 12 * scale);
    int grey_buttons_below = 0;
    bool in_grey = false;
    for (int y = pixels.height - 1; y >= 0; --y) {
        const uint32_t pixel = pixels.at(x, y);
        if (is_accent_red(pixel))
            return 6 - grey_buttons_below;
        const bool grey = is_button_grey(pixel);
        if (grey && !in_grey)
            ++grey_buttons_below;
        in_grey = grey;
    }
    return -1;
}

// [SECTION] Games and images

std::vector<tree_item> old_game()
{
    return {tree_file("default.xex", "old game"), tree_directory("media", {tree_file("movie.wmv", "old movie")})};
}

void put_tree(const std::wstring& folder, const std::vector<tree_item>& items)
{
    create_directories(extended_length_path(folder));
    for (const tree_item& item : items) {
        const std::wstring path = path_join(folder, std::wstring(item.name.begin(), item.name.end()));
        if (item.directory)
            put_tree(path, item.children);
        else
            write_whole_file(path, item.content);
    }
}

}  // namespace

// -----------------------------------------------------------------------------
// [SECTION] Leftovers at start-up
// -----------------------------------------------------------------------------

TEST(StartUp, ClearsWhatAKilledInstallLeft)
{
    struct leftover_case {
        const char* name;
        bool game_only_in_backup;  // the run died between its two renames
    };
    const std::vector<leftover_case> cases = {
        {"an install killed mid-copy", false},
        {"a run killed between its renames", true},
    };
    const float scale = expected_scale();
    for (const leftover_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring program = isolated_launcher(L"start-leftovers");
        const std::wstring folder = parent_path(program);
        const std::wstring staging = path_join(folder, L"game.partial");
        const std::wstring backup = path_join(folder, L"game.old");
        put_tree(path_join(folder, c.game_only_in_backup ? L"game.old" : L"game"), old_game());

        const std::wstring image = path_join(folder, L"big.iso");
        if (c.game_only_in_backup) {
            // What such a run leaves: the old game moved aside, the new one half made.
            put_tree(staging, {tree_file("default.xex", "half written"), tree_file("part.bin", "half")});
        } else {
            // A real install in a process of its own, killed hard while copying.
            std::vector<tree_item> big = {tree_file("default.xex", pattern_bytes(1 << 20, 5))};
            for (int i = 0; i < 6; ++i) {
                tree_item filler;
                filler.name = "filler" + std::to_string(i) + ".bin";
                filler.zero_size = 256ull << 20;
                big.push_back(filler);
            }
            ASSERT_EQ(write_tree_image_file(image, big), "");
            started_process runner = start_program(path_join(launcher_folder(), L"install_runner.exe"),
                                                   L"\"" + image + L"\" \"" + folder + L"\"");
            ASSERT_NE(runner.process, nullptr) << "install_runner.exe did not start";
            const bool copying =
                wait_until(bound_ms, [&] { return folder_has_file_data(staging) || process_ended(runner); });
            TerminateProcess(runner.process, 77);
            DWORD runner_exit = 0;
            wait_for_exit(runner, bound_ms, runner_exit);
            end_process(runner);
            ASSERT_TRUE(copying);
            ASSERT_EQ(runner_exit, 77u) << "the install ended by itself before it could be killed";
        }
        ASSERT_TRUE(path_exists(staging));

        open_launcher launcher;
        open_window(launcher, program);
        ASSERT_NE(launcher.window, nullptr);
        screen_pixels pixels;
        ASSERT_TRUE(wait_for_drawn_client(launcher.window, bound_ms, pixels));
        // The game was found at the first look: Home is the start page.
        EXPECT_EQ(highlighted_page(pixels, scale), 0);
        EXPECT_TRUE(wait_until(bound_ms, [&] { return !path_exists(staging) && !path_exists(backup); }))
            << "game.partial or game.old is still there";
        EXPECT_EQ(tree_difference(list_tree(path_join(folder, L"game")), expected_tree(old_game())), "");
        EXPECT_EQ(close_and_wait(launcher.process, launcher.window, bound_ms), 0u);
        DeleteFileW(image.c_str());
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Background work on the screen
// -----------------------------------------------------------------------------

TEST(FrameLoop, InstallProgressAndItsEndReachTheScreenWithoutInput)
{
    const float scale = expected_scale();
    const std::wstring program = isolated_launcher(L"progress");
    const std::wstring folder = parent_path(program);
    std::vector<tree_item> tree = {tree_file("default.xex", "new game")};
    for (int i = 0; i < 6; ++i) {
        tree_item filler;
        filler.name = "filler" + std::to_string(i) + ".bin";
        filler.zero_size = 512ull << 20;
        tree.push_back(filler);
    }
    const std::wstring image = path_join(folder, L"progress.iso");
    ASSERT_EQ(write_tree_image_file(image, tree), "");
    open_launcher launcher;
    open_window(launcher, program, L"--page install");
    ASSERT_NE(launcher.window, nullptr);
    ASSERT_EQ(choose_image_in_launcher(launcher.process, launcher.window, image, scale, bound_ms), "");

    // From here on nothing is sent to the window: only the install's own
    // reports can make it draw.
    const std::wstring game_xex = path_join(folder, L"game\\default.xex");
    int first_fill = 0;
    ASSERT_TRUE(wait_until(bound_ms, [&] {
        first_fill = progress_fill_width(capture_client(launcher.window), scale);
        return first_fill > 0 || path_exists(game_xex);
    }));
    ASSERT_GT(first_fill, 0) << "the install ended before its progress was seen";
    int later_fill = first_fill;
    EXPECT_TRUE(wait_until(bound_ms, [&] {
        later_fill = progress_fill_width(capture_client(launcher.window), scale);
        return later_fill > first_fill || path_exists(game_xex);
    }));
    EXPECT_GT(later_fill, first_fill) << "the progress bar did not move on by itself";

    ASSERT_TRUE(wait_until(bound_ms, [&] { return path_exists(game_xex); })) << "the install did not finish";
    screen_pixels pixels;
    EXPECT_TRUE(wait_until(bound_ms, [&] {
        pixels = capture_client(launcher.window);
        return highlighted_page(pixels, scale) == 0;
    })) << "the finished install did not bring the Home page up by itself";
    save_artifact(pixels, L"progress-finished-home.bmp");
    EXPECT_EQ(close_and_wait(launcher.process, launcher.window, bound_ms), 0u);
    DeleteFileW(image.c_str());
}
