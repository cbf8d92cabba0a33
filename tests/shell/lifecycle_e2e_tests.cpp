// The launcher's life beyond one window end to end under a bare Xvfb (no
// window manager: minimising, covering and raising are Windows-side calls):
// a second start shows the running window or waits for a closing one;
// closing during an install keeps the window up until the clean-up is done;
// what a killed install left is cleared at start-up; and background work
// reaches the screen without any input.
#include "job_gate.h"
#include "launcher_window.h"
#include "process_watch.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "test_files.h"
#include "xdvdfs_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

const DWORD bound_ms = 60000;

bool process_ended(const started_process& process)
{
    return WaitForSingleObject(process.process, 0) == WAIT_OBJECT_0;
}

DWORD exit_code_of(const started_process& process)
{
    DWORD code = 999;
    GetExitCodeProcess(process.process, &code);
    return code;
}

ULONGLONG process_time(const started_process& process, bool exit_time)
{
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    GetProcessTimes(process.process, &created, &exited, &kernel, &user);
    const FILETIME& time = exit_time ? exited : created;
    return ((ULONGLONG)time.dwHighDateTime << 32) | time.dwLowDateTime;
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

// Centre of the sidebar's lowest button (Quit), false when none is seen.
bool quit_button_centre(const screen_pixels& pixels, float scale, int& x, int& y)
{
    x = (int)(24 * scale + 12 * scale);
    int bottom = -1;
    for (int row = pixels.height - 1; row >= 0; --row) {
        const bool grey = is_button_grey(pixels.at(x, row));
        if (grey && bottom < 0)
            bottom = row;
        if (!grey && bottom >= 0) {
            y = (row + 1 + bottom) / 2;
            return true;
        }
    }
    return false;
}

// The cancelling screen: no sidebar (no grey button, no red) and dark text
// in the middle of the window.
bool shows_cancelling_screen(const screen_pixels& pixels, float scale)
{
    if (pixels.width == 0)
        return false;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < (int)(330 * scale) && x < pixels.width; ++x)
            if (is_button_grey(pixels.at(x, y)) || is_accent_red(pixels.at(x, y)))
                return false;
    int dark = 0;
    for (int y = pixels.height / 2 - (int)(30 * scale); y < pixels.height / 2 + (int)(30 * scale); ++y)
        for (int x = pixels.width / 4; x < pixels.width * 3 / 4; ++x)
            dark += (pixels.at(x, y) & 0xFF) < 80 ? 1 : 0;
    return dark > 200;
}

// [SECTION] Games and images

std::vector<tree_item> old_game()
{
    return {tree_file("default.xex", "old game"), tree_directory("media", {tree_file("movie.wmv", "old movie")})};
}

// An install started in the launcher's window while game.partial holds
// twelve thousand leftover files of an earlier run, put there after start-up
// so that the install's own first step has them to remove. The launcher's
// job gate holds the install before that step until the test lets it go
// (gate->hold_install_start(false)): closing the window now leaves the
// clean-up still to do, however fast the machine removes files. The
// previous game is old_game().
struct install_under_way {
    std::unique_ptr<launcher_job_gate> gate;  // first: it outlives the launcher
    std::wstring folder;
    open_launcher launcher;
    std::string error;  // empty when the install waits or runs
};

std::wstring leftovers_of(const install_under_way& run)
{
    return path_join(run.folder, L"game.partial\\left");
}

void start_install_behind_leftovers(install_under_way& run, const std::wstring& name, float scale)
{
    const std::wstring program = isolated_launcher(name);
    run.folder = parent_path(program);
    put_tree(path_join(run.folder, L"game"), old_game());
    const std::wstring image = path_join(run.folder, L"new.iso");
    const std::string written =
        write_tree_image_file(image, {tree_file("default.xex", "new game"), tree_file("data.bin", "new data")});
    if (!written.empty()) {
        run.error = "cannot write the image: " + written;
        return;
    }
    run.gate = std::make_unique<launcher_job_gate>(0);
    if (!run.gate->ok || !run.gate->hold_install_start(true)) {
        run.error = "the gate file could not be written";
        return;
    }
    open_window(run.launcher, program, L"--page install");
    screen_pixels pixels;
    if (run.launcher.window == nullptr || !wait_for_drawn_client(run.launcher.window, bound_ms, pixels)) {
        run.error = "no drawn launcher window";
        return;
    }
    // Filled on the host side: so many files made through Wine would take long.
    create_directories(extended_length_path(leftovers_of(run)));
    const std::string leftovers = unix_path(leftovers_of(run));
    if (leftovers.empty() || !run_host_command("cd " + leftovers + " && seq -f left%g.bin 12000 | xargs touch")) {
        run.error = "cannot make the leftover files";
        return;
    }
    run.error = choose_image_in_launcher(run.launcher.process, run.launcher.window, image, scale, bound_ms);
    if (!run.error.empty())
        return;
    // A game is installed: the launcher asks before replacing it.
    if (!wait_until(bound_ms, [&] { return find_dialog_of_process(run.launcher.process.id) == nullptr; })) {
        run.error = "the file dialog stayed open";
        return;
    }
    run.error = confirm_replace_in_launcher(run.launcher.window, bound_ms);
    if (!run.error.empty())
        return;
    // The dialog goes as the install starts, on the launcher's one thread.
    if (!wait_until(bound_ms, [&] { return find_dialog_of_process(run.launcher.process.id) == nullptr; }))
        run.error = "the file dialog stayed open";
    else if (!path_exists(leftovers_of(run)))
        run.error = "the install cleared the leftovers before it could be closed, held as it was";
}

}  // namespace

// -----------------------------------------------------------------------------
// [SECTION] Second start
// -----------------------------------------------------------------------------

TEST(SecondStart, ShowsTheRunningWindowInFront)
{
    struct hiding_case {
        const char* name;
        bool minimise;  // else: covered by another window in front
    };
    const std::vector<hiding_case> cases = {
        {"covered by another window", false},
        {"minimised", true},
    };
    for (const hiding_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring program = isolated_launcher(L"second-start");
        open_launcher first;
        open_window(first, program);
        ASSERT_NE(first.window, nullptr) << "no first window";
        screen_pixels pixels;
        ASSERT_TRUE(wait_for_drawn_client(first.window, bound_ms, pixels));

        std::unique_ptr<covering_window> cover;
        if (c.minimise) {
            ShowWindow(first.window, SW_MINIMIZE);
            ASSERT_TRUE(wait_until(bound_ms, [&] { return IsIconic(first.window) != 0; })) << "it did not minimise";
        } else {
            RECT area = {};
            GetWindowRect(first.window, &area);
            cover.reset(new covering_window(area));
            ASSERT_NE(cover->window, nullptr);
            ASSERT_TRUE(wait_until(bound_ms, [&] { return GetForegroundWindow() == cover->window; }))
                << "the covering window did not come to the front";
        }

        started_process second = start_program(program, L"--page options", parent_path(program));
        DWORD second_exit = 999;
        EXPECT_TRUE(wait_for_exit(second, bound_ms, second_exit)) << "the second start did not end";
        end_process(second);
        EXPECT_EQ(second_exit, 0u);

        EXPECT_TRUE(
            wait_until(bound_ms, [&] { return IsIconic(first.window) == 0 && GetForegroundWindow() == first.window; }))
            << "the first window is not restored and in front: iconic " << IsIconic(first.window);
        // In front and drawn again, not the cover nor a stale minimised frame.
        EXPECT_TRUE(wait_for_drawn_client(first.window, bound_ms, pixels))
            << "the raised window shows one colour only: " << std::hex << (pixels.bgra.empty() ? 0 : pixels.bgra[0]);
        save_artifact(pixels, c.minimise ? L"second-start-restored.bmp" : L"second-start-uncovered.bmp");
        EXPECT_EQ(highlighted_page(pixels, expected_scale()), 1) << "the second start's --page reached the first";
        EXPECT_EQ(launcher_windows().size(), 1u);
        cover.reset();
        EXPECT_EQ(close_and_wait(first.process, first.window, bound_ms), 0u);
    }
}

TEST(SecondStart, WhileTheFirstClosesAfterACancelledInstallOpensAWindow)
{
    const float scale = expected_scale();
    install_under_way run;
    start_install_behind_leftovers(run, L"second-start-closing", scale);
    ASSERT_EQ(run.error, "");
    started_process& first = run.launcher.process;

    PostMessageW(run.launcher.window, WM_CLOSE, 0, 0);
    ASSERT_EQ(answer_yes_in_launcher(run.launcher.window, bound_ms, "Stop the installation?"), "");
    ASSERT_TRUE(wait_until(bound_ms, [&] {
        return shows_cancelling_screen(capture_client(run.launcher.window), scale) || process_ended(first);
    }));
    ASSERT_FALSE(process_ended(first)) << "the first launcher ended before the second start could be made";

    const std::wstring program = path_join(run.folder, L"ProjectQuillmar.exe");
    open_launcher second;
    second.process = start_program(program, L"", run.folder);
    ASSERT_NE(second.process.process, nullptr);
    // Started while the first is still closing: now its clean-up may run.
    ASSERT_TRUE(run.gate->hold_install_start(false));
    second.window = wait_for_launcher_window(second.process.id, bound_ms);
    ASSERT_NE(second.window, nullptr) << "the second start opened no window; it ended with "
                                      << (process_ended(second.process) ? exit_code_of(second.process) : 999);
    EXPECT_TRUE(process_ended(first)) << "the second window opened beside the closing first one";
    EXPECT_EQ(exit_code_of(first), 0u);
    // The premise: the first was still closing when the second was started.
    EXPECT_GT(process_time(first, true), process_time(second.process, false));
    EXPECT_EQ(launcher_windows().size(), 1u);
    EXPECT_EQ(tree_difference(list_tree(path_join(run.folder, L"game")), expected_tree(old_game())), "");
    EXPECT_EQ(close_and_wait(second.process, second.window, bound_ms), 0u);
}

// -----------------------------------------------------------------------------
// [SECTION] Closing during an install
// -----------------------------------------------------------------------------

TEST(ClosingDuringAnInstall, ShowsTheCancellingScreenUntilTheCleanUpIsDone)
{
    struct closing_case {
        const char* name;
        bool quit_button;  // else: WM_CLOSE, as the close box or Alt+F4 send it
    };
    const std::vector<closing_case> cases = {
        {"closing the window", false},
        {"the Quit button", true},
    };
    const float scale = expected_scale();
    for (const closing_case& c : cases) {
        SCOPED_TRACE(c.name);
        install_under_way run;
        start_install_behind_leftovers(run, L"closing-install", scale);
        ASSERT_EQ(run.error, "");
        const HWND window = run.launcher.window;
        const std::wstring staging = path_join(run.folder, L"game.partial");

        if (c.quit_button) {
            const screen_pixels pixels = capture_client(window);
            int x = 0, y = 0;
            ASSERT_TRUE(quit_button_centre(pixels, scale, x, y)) << "no Quit button in the sidebar";
            click_client(window, x, y);
        } else {
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
        // Asked first; "Stop and close" stops the install.
        ASSERT_EQ(answer_yes_in_launcher(window, bound_ms, "Stop the installation?"), "");

        // The window stays and says so while game.partial is being removed.
        screen_pixels cancelling;
        bool seen_while_cleaning = false;
        bool gone_before_clean = false;
        ASSERT_TRUE(wait_until(bound_ms, [&] {
            // The window first, then the folder: once the window is gone,
            // game.partial must be gone too.
            if (!IsWindow(window) || !IsWindowVisible(window)) {
                gone_before_clean = gone_before_clean || path_exists(staging);
                return true;
            }
            const bool staged = path_exists(staging);
            if (!seen_while_cleaning && staged) {
                const screen_pixels pixels = capture_client(window);
                if (shows_cancelling_screen(pixels, scale) && path_exists(staging)) {
                    seen_while_cleaning = true;
                    cancelling = pixels;
                    run.gate->hold_install_start(false);  // seen: the clean-up may run
                }
            }
            return false;
        })) << "the window did not close within the bound";
        if (seen_while_cleaning)
            save_artifact(cancelling, L"closing-cancelling-screen.bmp");
        EXPECT_TRUE(seen_while_cleaning) << "the cancelling screen was never shown while game.partial was removed";
        EXPECT_FALSE(gone_before_clean) << "the window went while game.partial was still there";

        DWORD exit_code = 999;
        EXPECT_TRUE(wait_for_exit(run.launcher.process, bound_ms, exit_code)) << "the launcher did not end";
        EXPECT_EQ(exit_code, 0u);
        EXPECT_EQ(tree_difference(list_tree(path_join(run.folder, L"game")), expected_tree(old_game())), "");
        EXPECT_FALSE(path_exists(staging));
        EXPECT_FALSE(path_exists(path_join(run.folder, L"game.old")));
    }
}

// The window dimmed behind a question: its white corner greyed.
bool window_dimmed(HWND window)
{
    const screen_pixels pixels = capture_client(window);
    if (pixels.width <= 4 || pixels.height <= 4)
        return false;
    const uint32_t corner = pixels.at(2, 2);
    return (corner & 0xFF) < 225 && ((corner >> 8) & 0xFF) < 225 && ((corner >> 16) & 0xFF) < 225;
}

TEST(ClosingDuringAnInstall, KeepInstallingLeavesTheInstallToFinish)
{
    const float scale = expected_scale();
    install_under_way run;
    start_install_behind_leftovers(run, L"closing-keep", scale);
    ASSERT_EQ(run.error, "");
    const HWND window = run.launcher.window;
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(wait_until(bound_ms, [&] { return window_dimmed(window) || process_ended(run.launcher.process); }));
    ASSERT_FALSE(process_ended(run.launcher.process)) << "closing during the install asked nothing";
    // Escape answers "Keep installing", as its focused button does.
    PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageW(window, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    ASSERT_TRUE(wait_until(bound_ms, [&] { return !window_dimmed(window); })) << "the question stayed";
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetPropW(window, L"ProjectQuillmarClosing"), nullptr) << "the window is closing all the same";
    EXPECT_FALSE(shows_cancelling_screen(capture_client(window), scale));
    // The install goes on to the end: the new game is in place.
    run.gate->let_go();
    std::string xex;
    EXPECT_TRUE(wait_until(bound_ms, [&] {
        return read_whole_file(path_join(run.folder, L"game\\default.xex"), xex) && xex == "new game";
    })) << "the kept install did not install the new game";
    EXPECT_FALSE(process_ended(run.launcher.process));
    // With nothing running, closing asks nothing.
    EXPECT_EQ(close_and_wait(run.launcher.process, window, bound_ms), 0u);
}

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
            // A real install in a process of its own, killed hard while copying:
            // the runner holds its copy after its first pieces.
            ASSERT_EQ(write_tree_image_file(image, slow_copy_tree()), "");
            started_process runner =
                start_program(path_join(launcher_folder(), L"install_runner.exe"),
                              L"\"" + image + L"\" \"" + folder + L"\" " + std::to_wstring(runner_hold_after_bytes));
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
    // The install holds after its first 256 MiB (pieces of 1 MiB), then after
    // 1 GiB, until the progress seen there lets it go: the bar is seen, and
    // seen moving, however fast the machine copies.
    launcher_job_gate gate(256);
    ASSERT_TRUE(gate.ok) << "the gate file could not be written";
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
    ASSERT_TRUE(gate.allow(1024));
    int later_fill = first_fill;
    EXPECT_TRUE(wait_until(bound_ms, [&] {
        later_fill = progress_fill_width(capture_client(launcher.window), scale);
        return later_fill > first_fill || path_exists(game_xex);
    }));
    EXPECT_GT(later_fill, first_fill) << "the progress bar did not move on by itself";
    gate.let_go();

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
