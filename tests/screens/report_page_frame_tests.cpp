// The Report page's description box on headless frames of the real
// interface: leaving the box with Escape or the gamepad's back button keeps
// what was typed.
#include "page_frames.h"
#include "screens/pages.h"

#include <imgui_internal.h>

#include <cstring>

using namespace page_frames;

namespace {

class ReportPage : public PageFrames {
protected:
    void TearDown() override
    {
        report_page_fields().description[0] = 0;
        PageFrames::TearDown();
    }
};

// About 4 KB over many lines, as a long report would be.
std::string long_description()
{
    std::string text;
    for (int line = 0; text.size() < 4000; ++line)
        text += "Line " + std::to_string(line) + ": the duel froze after the second round, again and again.\n";
    return text.substr(0, 4000);
}

}  // namespace

TEST_F(ReportPage, LeavingTheDescriptionKeepsTheText)
{
    struct leave_case {
        const char* name;
        ImGuiKey key;
        bool gamepad;  // the gamepad feed declares a pad
        std::string typed;
    };
    const leave_case cases[] = {
        {"Escape after one line", ImGuiKey_Escape, false, "It crashes in story mode, second battle."},
        {"Escape after 4 KB", ImGuiKey_Escape, false, long_description()},
        {"Escape after accented text", ImGuiKey_Escape, false, "A música some depois da segunda luta."},
        {"gamepad back after one line", ImGuiKey_GamepadFaceRight, true, "The pad stops working in menus."},
        {"gamepad back after 4 KB", ImGuiKey_GamepadFaceRight, true, long_description()},
    };
    current_page = Report;
    for (const leave_case& c : cases) {
        SCOPED_TRACE(c.name);
        report_page_fields().description[0] = 0;
        ImGuiIO& io = ImGui::GetIO();
        if (c.gamepad)
            io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
        else
            io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
        frame_record frame = run_frames(2);
        const recorded_item* box = frame.item("##desc");
        ASSERT_NE(box, nullptr) << frame.describe();
        const ImGuiID box_id = box->id;
        ASSERT_EQ(click_item("##desc", frame), "");
        ASSERT_EQ(ImGui::GetActiveID(), box_id) << "the box did not take focus";
        type_text(c.typed);
        run_frame();
        ASSERT_EQ(std::string(report_page_fields().description), c.typed) << "typing did not reach the box";

        frame = press_key(c.key);
        EXPECT_NE(ImGui::GetActiveID(), box_id) << "the box kept focus";
        EXPECT_EQ(std::string(report_page_fields().description), c.typed) << "the typed text was lost";
        frame = run_frame();
        // The box still shows the text, scrolled to where the typing ended.
        const std::string last_line = c.typed.substr(c.typed.rfind('\n') + 1);
        EXPECT_TRUE(frame.shows(last_line.substr(last_line.size() > 30 ? last_line.size() - 30 : 0)))
            << frame.describe();
        // The box has been left: typing goes nowhere.
        type_text("zz");
        run_frame();
        EXPECT_EQ(std::string(report_page_fields().description), c.typed);
    }
    ImGui::GetIO().BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
}
