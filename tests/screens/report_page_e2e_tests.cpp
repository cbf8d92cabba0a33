// The Report page in the real window: typing a description (longer than the
// box holds), creating the report, and what lands on the Desktop.
#include "launcher_window.h"
#include "platform/path_rules.h"
#include "report/problem_report.h"
#include "test_files.h"
#include "zip_reading.h"

#include <gtest/gtest.h>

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

}  // namespace

TEST(ReportPage, TypedDescriptionReachesTheArchive)
{
    const std::wstring program = isolated_launcher(L"report-page");
    started_process launcher = start_program(program, L"--page report", parent_path(program));
    const HWND window = wait_for_launcher_window(launcher.id, timeout_ms);
    ASSERT_NE(window, nullptr);
    screen_pixels pixels;
    ASSERT_TRUE(wait_for_drawn_client(window, timeout_ms, pixels));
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
    // The accent-red "Create report" button right of the sidebar.
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    std::set<std::wstring> after = before;
    bool clicked = false;
    while (after == before && GetTickCount64() < deadline) {
        if (!clicked) {
            Sleep(500);  // let the typed characters arrive first
            pixels = capture_client(window);
            long sum_x = 0, sum_y = 0, count = 0;
            for (int y = 0; y < pixels.height; ++y)
                for (int x = pixels.width / 3; x < pixels.width; ++x)
                    if (is_accent_red(pixels.at(x, y))) {
                        sum_x += x;
                        sum_y += y;
                        ++count;
                    }
            ASSERT_GT(count, 100) << "no \"Create report\" button";
            click_client(window, (int)(sum_x / count), (int)(sum_y / count));
            clicked = true;
        }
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
