// The window's placement and the start-page option.
#include "host/page.h"
#include "host/window_rules.h"

#include <gtest/gtest.h>

// Feeds literal rectangles, scales and argument lists to three rule functions and compares what
// they return. centred_window_rect places a window from the work area and scale alone,
// kept_window_rect decides whether a remembered rectangle may be used again and adjusts its size,
// and page_option picks the start page from the command line. Each test walks its own table, and
// SCOPED_TRACE puts the row's name into a failure message. The tests share no state, so they can
// run in any order.
TEST(WindowPlacement, CentredInTheWorkArea)
{
    struct placement_case {
        const char* name;
        RECT work_area;
        float scale;
        RECT expected;
    };
    // The unscaled window is 1120 by 700. At 1.5 it is 1680 by 1050, so left is (2560 - 1680) / 2
    // = 440 and top (1400 - 1050) / 2 = 175. A window larger than its work area is not shrunk,
    // which gives the negative corner (1024 - 1120) / 2 = -48. At 1.25 the top of 102.5 becomes
    // 102, and the bottom is 102 + 875.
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
        int page;
    };
    // -1 says that no page was asked for, while an unknown word still counts as a request and
    // gives Home. An option without a value after it changes nothing.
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

TEST(WindowPlacement, KeptFromTheLastRunOnlyOnAScreenThatStillExists)
{
    struct kept_case {
        const char* name;
        RECT kept;
        std::vector<RECT> work_areas;
        float scale;
        bool used;
        RECT expected;  // when used
    };
    const RECT primary = {0, 0, 1920, 1040};
    const RECT left_screen = {-1280, 0, 0, 984};
    // The size is settled with the corner held: 400 by 300 grows to 900 by 600 at scale 1, and to
    // 1350 by 900 at 1.5. A window starting at x 1700 still shows 220 pixels of its caption and is
    // kept; at 1870 only 50 remain and it is refused.
    const std::vector<kept_case> cases = {
        // on a screen
        {"where it was", {100, 80, 1200, 780}, {primary}, 1.0f, true, {100, 80, 1200, 780}},
        {"on a screen left of the primary one",
         {-1200, 40, -100, 740},
         {primary, left_screen},
         1.0f,
         true,
         {-1200, 40, -100, 740}},
        {"half off the right edge, its caption still to take",
         {1700, 100, 2820, 800},
         {primary},
         1.0f,
         true,
         {1700, 100, 2820, 800}},
        // the screen is gone, or the caption cannot be reached
        {"the screen it was on is gone", {-1200, 40, -100, 740}, {primary}, 1.0f, false, {}},
        {"far off every screen", {50000, 50000, 51120, 50700}, {primary}, 1.0f, false, {}},
        {"its caption above the top", {100, -200, 1220, 500}, {primary}, 1.0f, false, {}},
        {"only its last pixels on the screen", {1870, 100, 2990, 800}, {primary}, 1.0f, false, {}},
        {"no screen at all", {100, 80, 1200, 780}, {}, 1.0f, false, {}},
        // sizes
        {"smaller than the smallest window grows", {100, 80, 500, 380}, {primary}, 1.0f, true, {100, 80, 1000, 680}},
        {"the smallest at 150 percent", {100, 80, 500, 380}, {primary}, 1.5f, true, {100, 80, 1450, 980}},
        {"larger than the screen shrinks to it", {0, 0, 4000, 3000}, {primary}, 1.0f, true, {0, 0, 1920, 1040}},
    };
    for (const kept_case& c : cases) {
        SCOPED_TRACE(c.name);
        RECT rect = {};
        // The rectangle has a meaning only when the function returns true, so refused rows stop
        // here. A wrong answer ends the whole test, leaving the later rows unrun.
        ASSERT_EQ(kept_window_rect(c.kept, c.work_areas, c.scale, rect), c.used);
        if (!c.used)
            continue;
        EXPECT_EQ(rect.left, c.expected.left);
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.right, c.expected.right);
        EXPECT_EQ(rect.bottom, c.expected.bottom);
    }
}
