// The Report page in the real window: typing a description (longer than the
// box holds), creating the report, and what lands on the Desktop; and the
// window while a long report is being made: the button disabled, the
// "Creating the report..." line shown, and the window answering messages.
#include "host/window.h"
#include "job_gate.h"
#include "launcher_window.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "report/problem_report.h"
#include "test_files.h"
#include "zip_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

const DWORD timeout_ms = 60000;

std::set<std::wstring> zips_on_desktop()
{
    std::set<std::wstring> found;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(path_join(desktop_folder(), L"*.zip").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return found;
    do
        found.insert(path_join(desktop_folder(), data.cFileName));
    while (FindNextFileW(find, &data));
    FindClose(find);
    return found;
}

// Centre of the tallest white run in a column of the content area: the
// description box.
bool find_text_box(const screen_pixels& pixels, int column, int& y)
{
    int best_start = -1, best_length = 0, start = -1;
    for (int row = 0; row <= pixels.height; ++row) {
        const bool white = row < pixels.height && (pixels.at(column, row) & 0xFFFFFF) == 0xFFFFFF;
        if (white && start < 0)
            start = row;
        if (!white && start >= 0) {
            if (row - start > best_length) {
                best_length = row - start;
                best_start = start;
            }
            start = -1;
        }
    }
    y = best_start + best_length / 2;
    return best_length > 100;
}

// The accent red drawn disabled: faded towards the page's grey.
bool is_disabled_accent(uint32_t pixel)
{
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r >= 215 && r <= 240 && g >= 95 && g <= 130 && b >= 100 && b <= 135;
}

long disabled_accent_pixels(const screen_pixels& pixels)
{
    long count = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = pixels.width / 3; x < pixels.width; ++x)
            if (is_disabled_accent(pixels.at(x, y)))
                count += 1;
    return count;
}

// The accent-red pixels right of the sidebar: the "Create report" button.
struct red_area {
    long count = 0;
    int x = 0;
    int y = 0;
    int bottom = 0;
};

red_area accent_button(const screen_pixels& pixels)
{
    red_area area;
    long sum_x = 0, sum_y = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = pixels.width / 3; x < pixels.width; ++x)
            if (is_accent_red(pixels.at(x, y))) {
                sum_x += x;
                sum_y += y;
                area.count += 1;
                area.bottom = std::max(area.bottom, y);
            }
    if (area.count > 0) {
        area.x = (int)(sum_x / area.count);
        area.y = (int)(sum_y / area.count);
    }
    return area;
}

// Pixels that differ between two pictures in a band of rows right of the sidebar.
long changed_pixels(const screen_pixels& a, const screen_pixels& b, int top, int bottom, int left = -1)
{
    long changed = 0;
    for (int y = std::max(0, top); y < std::min({bottom, a.height, b.height}); ++y)
        for (int x = left >= 0 ? left : a.width / 3; x < std::min(a.width, b.width); ++x)
            if ((a.at(x, y) & 0xFFFFFF) != (b.at(x, y) & 0xFFFFFF))
                changed += 1;
    return changed;
}

// The centre of the lowest filled accent-red button right of the sidebar:
// rows with a run of at least 100 red pixels, which no line of red text has,
// taken together across the rows of its white label.
red_area filled_button(const screen_pixels& pixels)
{
    red_area area;
    int top = -1, bottom = -1;
    long sum_x = 0, runs = 0;
    for (int y = 0; y < pixels.height; ++y) {
        int run = 0, longest = 0, longest_end = 0;
        for (int x = pixels.width / 3; x < pixels.width; ++x) {
            run = is_accent_red(pixels.at(x, y)) ? run + 1 : 0;
            if (run > longest) {
                longest = run;
                longest_end = x;
            }
        }
        if (longest < 100)
            continue;
        if (bottom < 0 || y - bottom > 40) {  // another button below the one before
            top = y;
            sum_x = runs = 0;
        }
        bottom = y;
        sum_x += longest_end - longest / 2;
        runs += 1;
    }
    if (runs > 0) {
        area.count = runs;
        area.x = (int)(sum_x / runs);
        area.y = (top + bottom) / 2;
        area.bottom = bottom;
    }
    return area;
}

}  // namespace

TEST(ReportPage, TypedDescriptionReachesTheArchive)
{
    const std::wstring program = isolated_launcher(L"report-page");
    started_process launcher = start_program(program, L"--page report", parent_path(program));
    const HWND window = wait_for_launcher_window(launcher.id, timeout_ms);
    ASSERT_NE(window, nullptr);
    screen_pixels pixels;
    ASSERT_TRUE(wait_for_drawn_client(window, timeout_ms, pixels));
    // The accent-red "Create report" button right of the sidebar, found before
    // the typing: the box does not grow, so the button stays where it is.
    const red_area create = accent_button(pixels);
    ASSERT_GT(create.count, 100) << "no \"Create report\" button";
    const int column = pixels.width * 2 / 3;
    int box_y = 0;
    ASSERT_TRUE(find_text_box(pixels, column, box_y)) << "no description box";
    click_client(window, column, box_y);
    // More than the box holds: 2-byte characters up to 4094 bytes, then ASCII.
    std::wstring typed(2047, L'\u00e7');
    typed += L"abcdef";
    for (wchar_t c : typed)
        PostMessageW(window, WM_CHAR, c, 0);

    const std::set<std::wstring> before = zips_on_desktop();
    // What was typed is more than the box holds: the page says so below the
    // box, and what lies below moves down. The button is looked for again
    // once that note is drawn (the button moved) and the page stands still.
    red_area moved = create;
    screen_pixels last = pixels;
    for (const ULONGLONG until = GetTickCount64() + timeout_ms; GetTickCount64() < until;) {
        Sleep(100);
        const screen_pixels now = capture_client(window);
        const red_area found = filled_button(now);
        const bool still = now.bgra == last.bgra;
        last = now;
        if (found.count > 0 && found.y > create.y && still) {
            moved = found;
            break;
        }
    }
    ASSERT_GT(moved.y, create.y) << "no note that the description is full moved the button";
    click_client(window, moved.x, moved.y);
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    std::set<std::wstring> after = before;
    while (after == before && GetTickCount64() < deadline) {
        Sleep(50);
        after = zips_on_desktop();
    }
    ASSERT_NE(after, before) << "no report appeared on the Desktop";
    EXPECT_EQ(close_and_wait(launcher, window, timeout_ms), 0u);

    std::wstring archive;
    for (const std::wstring& path : after)
        if (before.count(path) == 0)
            archive = path;
    const zip_reading reading = read_zip_on_host(archive);
    ASSERT_EQ(reading.error, "");
    ASSERT_FALSE(reading.entries.empty());
    EXPECT_EQ(reading.entries[0].name, "descricao.txt");
    // The box stops at 4095 bytes: 2047 two-byte characters and one "a".
    std::string expected_text;
    for (int i = 0; i < 2047; ++i)
        expected_text += "\xc3\xa7";
    expected_text += "a";
    EXPECT_NE(reading.entries[0].data.find(expected_text), std::string::npos);
    EXPECT_EQ(reading.entries[0].data.find(expected_text + "b"), std::string::npos);
    DeleteFileW(archive.c_str());
}

// An emoji typed into the real window arrives as two WM_CHAR messages, its
// UTF-16 halves: they are joined into one character, which reaches
// descricao.txt as its four UTF-8 bytes.
TEST(ReportPage, AnEmojiTypedReachesTheArchiveWhole)
{
    const std::wstring program = isolated_launcher(L"report-page-emoji");
    started_process launcher = start_program(program, L"--page report", parent_path(program));
    const HWND window = wait_for_launcher_window(launcher.id, timeout_ms);
    ASSERT_NE(window, nullptr);
    screen_pixels pixels;
    ASSERT_TRUE(wait_for_drawn_client(window, timeout_ms, pixels));
    const red_area create = accent_button(pixels);
    ASSERT_GT(create.count, 100) << "no \"Create report\" button";
    const int column = pixels.width * 2 / 3;
    int box_y = 0;
    ASSERT_TRUE(find_text_box(pixels, column, box_y)) << "no description box";
    click_client(window, column, box_y);
    for (const wchar_t c : std::wstring(L"Boss \U0001F600 froze \U0001F3AE."))
        PostMessageW(window, WM_CHAR, c, 0);

    const std::set<std::wstring> before = zips_on_desktop();
    click_client(window, create.x, create.y);
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    std::set<std::wstring> after = before;
    while (after == before && GetTickCount64() < deadline) {
        Sleep(50);
        after = zips_on_desktop();
    }
    ASSERT_NE(after, before) << "no report appeared on the Desktop";
    EXPECT_EQ(close_and_wait(launcher, window, timeout_ms), 0u);
    std::wstring archive;
    for (const std::wstring& path : after)
        if (before.count(path) == 0)
            archive = path;
    const zip_reading reading = read_zip_on_host(archive);
    ASSERT_EQ(reading.error, "");
    ASSERT_FALSE(reading.entries.empty());
    EXPECT_EQ(reading.entries[0].name, "descricao.txt");
    EXPECT_NE(reading.entries[0].data.find("Boss \xF0\x9F\x98\x80 froze \xF0\x9F\x8E\xAE."), std::string::npos)
        << reading.entries[0].data;
    EXPECT_EQ(reading.entries[0].data.find("\xEF\xBF\xBD"), std::string::npos) << "a character became U+FFFD";
    DeleteFileW(archive.c_str());
}

// A report of three files of the largest size taken (sparse, 2 GiB less one
// byte each), held at its start by the launcher's job gate until the test has
// seen it: the page shows it is running and takes no second request, and the
// window keeps answering. Everything waits
// with a bound and says what did not happen.
TEST(ReportPage, TheWindowAnswersWhileTheReportIsCreated)
{
    const std::wstring program = isolated_launcher(L"report-page-running");
    const std::wstring game_root = parent_path(program);
    ASSERT_TRUE(write_file_making_folders(path_join(game_root, L"game\\default.xex"), "xex"));
    const int64_t largest = 0x7FFFFFFF;
    ASSERT_TRUE(CreateDirectoryW(path_join(game_root, L"logs").c_str(), nullptr));
    for (const wchar_t* name : {L"logs\\torvane_1.log", L"logs\\torvane_2.log", L"logs\\torvane_2.dmp"})
        ASSERT_TRUE(make_sparse_file(path_join(game_root, name), largest)) << narrow(name);

    launcher_job_gate gate;
    ASSERT_TRUE(gate.ok) << "the gate file could not be written";
    started_process launcher = start_program(program, L"--page report", game_root);
    const HWND window = wait_for_launcher_window(launcher.id, timeout_ms);
    ASSERT_NE(window, nullptr);
    screen_pixels before;
    ASSERT_TRUE(wait_for_drawn_client(window, timeout_ms, before));
    const red_area idle = accent_button(before);
    ASSERT_GT(idle.count, 100) << "no \"Create report\" button";
    const std::set<std::wstring> archives_before = zips_on_desktop();
    // A description first: a blank one is asked for before any report is made.
    const int column = before.width * 2 / 3;
    int box_y = 0;
    ASSERT_TRUE(find_text_box(before, column, box_y)) << "no description box";
    click_client(window, column, box_y);
    for (const wchar_t c : std::wstring(L"The logs are huge."))
        PostMessageW(window, WM_CHAR, c, 0);

    click_client(window, idle.x, idle.y);
    // The button turns from accent red (or its pressed shade) to its disabled one.
    screen_pixels running;
    bool seen_running = false;
    ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (!seen_running && GetTickCount64() < deadline) {
        running = capture_client(window);
        seen_running = disabled_accent_pixels(running) > idle.count / 2;
        if (!seen_running)
            Sleep(10);
    }
    ASSERT_TRUE(seen_running) << "the button was not disabled within " << timeout_ms << " ms";
    ASSERT_EQ(zips_on_desktop(), archives_before) << "the report was finished before the page could be seen making it";
    const std::wstring artifacts = path_join(launcher_folder(), L"artifacts");
    CreateDirectoryW(artifacts.c_str(), nullptr);
    save_bmp(running, path_join(artifacts, L"report-page-running.bmp"));
    // "Creating the report..." beside the button, where nothing was before.
    const float scale = (float)before.width / 1104.0f;
    EXPECT_GT(changed_pixels(before, running, idle.y - (int)(20 * scale), idle.y + (int)(20 * scale),
                             idle.x + (int)(140 * scale)),
              50)
        << "no line of text beside the button";

    // The window procedure answers at once while the report is made.
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer), 0)
        << "the window did not answer within 5 s";
    // A press on the disabled button asks for nothing.
    click_client(window, idle.x, idle.y);
    EXPECT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer), 0);

    // Then the archive appears and the button comes back.
    gate.let_go();
    std::set<std::wstring> archives_after = archives_before;
    deadline = GetTickCount64() + 4 * timeout_ms;
    bool enabled_again = false;
    while (GetTickCount64() < deadline) {
        archives_after = zips_on_desktop();
        enabled_again = accent_button(capture_client(window)).count > idle.count / 2;
        if (archives_after != archives_before && enabled_again)
            break;
        Sleep(50);
    }
    ASSERT_NE(archives_after, archives_before) << "no report appeared within " << 4 * timeout_ms << " ms";
    EXPECT_TRUE(enabled_again) << "the button did not come back after the report";
    EXPECT_EQ(close_and_wait(launcher, window, timeout_ms), 0u);

    std::vector<std::wstring> made;
    for (const std::wstring& path : archives_after)
        if (archives_before.count(path) == 0)
            made.push_back(path);
    ASSERT_EQ(made.size(), 1u) << "the press on the disabled button made another report";
    const zip_listing listing = list_zip_on_host(made[0], false);
    DeleteFileW(made[0].c_str());
    ASSERT_EQ(listing.error, "");
    std::vector<std::string> names;
    for (const zip_entry_listed& entry : listing.entries) {
        names.push_back(entry.name);
        if (entry.name.compare(0, 5, "logs/") == 0) {
            EXPECT_EQ(entry.size, (uint64_t)largest) << entry.name;
        }
    }
    const std::vector<std::string> expected = {"descricao.txt", "logs/torvane_2.log", "logs/torvane_2.dmp",
                                               "logs/torvane_1.log"};
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4), expected);
}

// Closing the window while a report is written (held at its start by the
// launcher's job gate): the window stays, closing, until the report is whole
// on the Desktop, and the launcher then ends by itself with 0. A close that
// cut the report off would leave no archive, or half of one.
TEST(ReportPage, ClosingTheWindowWaitsForTheReport)
{
    const std::wstring program = isolated_launcher(L"report-page-closing");
    const std::wstring game_root = parent_path(program);
    ASSERT_TRUE(write_file_making_folders(path_join(game_root, L"game\\default.xex"), "xex"));
    ASSERT_TRUE(write_file_making_folders(path_join(game_root, L"logs\\torvane_1.log"), pattern_bytes(3u << 20, 9)));

    launcher_job_gate gate;
    ASSERT_TRUE(gate.ok) << "the gate file could not be written";
    started_process launcher = start_program(program, L"--page report", game_root);
    const HWND window = wait_for_launcher_window(launcher.id, timeout_ms);
    ASSERT_NE(window, nullptr);
    screen_pixels before;
    ASSERT_TRUE(wait_for_drawn_client(window, timeout_ms, before));
    const red_area idle = accent_button(before);
    ASSERT_GT(idle.count, 100) << "no \"Create report\" button";
    const std::set<std::wstring> archives_before = zips_on_desktop();
    const int column = before.width * 2 / 3;
    int box_y = 0;
    ASSERT_TRUE(find_text_box(before, column, box_y)) << "no description box";
    click_client(window, column, box_y);
    for (const wchar_t c : std::wstring(L"Closed while writing."))
        PostMessageW(window, WM_CHAR, c, 0);
    click_client(window, idle.x, idle.y);
    bool seen_running = false;
    ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (!seen_running && GetTickCount64() < deadline) {
        seen_running = disabled_accent_pixels(capture_client(window)) > idle.count / 2;
        if (!seen_running)
            Sleep(10);
    }
    ASSERT_TRUE(seen_running) << "the report did not start within " << timeout_ms << " ms";

    // The user closes the window: it says it is closing, and stays.
    PostMessageW(window, WM_CLOSE, 0, 0);
    deadline = GetTickCount64() + timeout_ms;
    while (!window_is_closing(window) && IsWindow(window) && GetTickCount64() < deadline)
        Sleep(10);
    ASSERT_TRUE(IsWindow(window)) << "the window went while the report was being written";
    EXPECT_EQ(WaitForSingleObject(launcher.process, 0), (DWORD)WAIT_TIMEOUT) << "the launcher ended";
    EXPECT_EQ(zips_on_desktop(), archives_before) << "the report was finished before the close could be seen";
    save_artifact(capture_client(window), L"report-closing.bmp");

    gate.let_go();
    DWORD exit_code = 999;
    ASSERT_TRUE(wait_for_exit(launcher, 4 * timeout_ms, exit_code)) << "the launcher did not end after the report";
    EXPECT_EQ(exit_code, 0u);
    std::vector<std::wstring> made;
    for (const std::wstring& path : zips_on_desktop())
        if (archives_before.count(path) == 0)
            made.push_back(path);
    ASSERT_EQ(made.size(), 1u) << "no whole report on the Desktop";
    const zip_listing listing = list_zip_on_host(made[0], false);
    DeleteFileW(made[0].c_str());
    EXPECT_EQ(listing.error, "");
    bool has_log = false;
    for (const zip_entry_listed& entry : listing.entries)
        has_log = has_log || entry.name == "logs/torvane_1.log";
    EXPECT_TRUE(has_log) << "the log is missing from the archive";
    end_process(launcher);
}
