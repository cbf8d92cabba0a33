// The window's placement and the start-page option.
#include "host/page.h"
#include "host/window_rules.h"

#include <gtest/gtest.h>

// Checks two rules through tables of cases: where a window lands in a work area at a given scale,
// and which page the command line selects. Each loop hands one row to the rule and compares the
// result, with the row's name in the trace so that a failure shows which case broke.
TEST(WindowPlacement, CentredInTheWorkArea)
{
    struct placement_case {
        const char* name;
        RECT work_area;
        float scale;
        RECT expected;
    };
    // The expected rectangles come from a size of 1120 by 700 times the scale. At 1.25 that is
    // 1400 by 875, so the top margin is (1080 - 875) / 2 = 102.5, cut to 102, and the bottom is
    // 102 + 875 = 977. A work area that is too small gives negative margins, (1024 - 1120) / 2 =
    // -48, not a smaller window.
    const std::vector<placement_case> cases = {
        {"96 dpi", {0, 0, 1920, 1040}, 1.0f, {400, 170, 1520, 870}},
        {"150 percent", {0, 0, 2560, 1400}, 1.5f, {440, 175, 2120, 1225}},
        {"work area with an offset", {100, 40, 2020, 1080}, 1.0f, {500, 210, 1620, 910}},
        {"a work area smaller than the window", {0, 0, 1024, 600}, 1.0f, {-48, -50, 1072, 650}},
        {"sizes are truncated", {0, 0, 1920, 1080}, 1.25f, {260, 102, 1660, 977}},
    };
    for (const placement_case& c : cases) {
        SCOPED_TRACE(c.name);
        const RECT rect = centred_window_rect(c.work_area, c.scale);
        EXPECT_EQ(rect.left, c.expected.left);
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.right, c.expected.right);
        EXPECT_EQ(rect.bottom, c.expected.bottom);
    }
}

TEST(StartPage, PageOption)
{
    struct option_case {
        const char* name;
        std::vector<std::wstring> arguments;
        // -1 means that no page was asked for, which differs from Home, the answer to an unknown
        // word.
        int page;
    };
    const std::vector<option_case> cases = {
        {"none", {L"launcher.exe"}, -1},
        {"install", {L"launcher.exe", L"--page", L"install"}, Install},
        {"options", {L"launcher.exe", L"--page", L"options"}, Options},
        {"report", {L"launcher.exe", L"--page", L"report"}, Report},
        {"Options with a capital O is Home", {L"launcher.exe", L"--page", L"Options"}, Home},
        {"anything else is Home", {L"launcher.exe", L"--page", L"settings"}, Home},
        {"last position is ignored", {L"launcher.exe", L"--page"}, -1},
        {"the last one wins", {L"launcher.exe", L"--page", L"install", L"--page", L"report"}, Report},
        {"a trailing one does not undo an earlier one", {L"launcher.exe", L"--page", L"report", L"--page"}, Report},
        {"after other options", {L"launcher.exe", L"--wait-pid", L"12", L"--page", L"install"}, Install},
        {"argument 0 is the program", {L"--page", L"install"}, -1},
        {"the word compared whole", {L"launcher.exe", L"--pages", L"install"}, -1},
    };
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page_option(c.arguments), c.page);
    }
}
