// Where the focus goes once a question closes, on headless frames of the real
// interface: on the page's main action of that moment, whether the question
// was answered with the keyboard or the mouse, so that Tab, the arrows and
// Enter go on from there. While an install runs that is its Cancel.
#include "install/file_digest.h"
#include "page_frames.h"
#include "host/imgui_access.h"
#include "platform/text.h"
#include "screens/install_confirmation.h"
#include "screens/pages.h"

using namespace page_frames;

namespace {

std::string focused_label(const frame_record& frame)
{
    const ImGuiID focus = focused_item_id();
    for (const recorded_item& item : frame.items)
        if (item.id == focus && focus != 0)
            return item.submitted;
    return "<none>";
}

class FocusAfterQuestion : public PageFrames {
protected:
    void SetUp() override
    {
        PageFrames::SetUp();
        folder = launcher_folder_of_test(L"focus-after-question");
        // A first game, so that the next install asks before replacing it.
        install_confirmed(small_game_image(folder, L"first.iso"), folder);
        ASSERT_TRUE(wait_for_job_end());
        run_frame();
        ASSERT_TRUE(wait_for_usa_check());
        big_image = large_game_image(folder, L"big.iso");
        ASSERT_FALSE(big_image.empty());
    }

    std::wstring folder;
    std::wstring big_image;
};

}  // namespace

TEST_F(FocusAfterQuestion, ReplacingTheGameLeavesTheFocusOnCancel)
{
    enum class answer_by { left_then_enter, click };
    struct focus_case {
        const char* name;
        answer_by answer;
    };
    const focus_case cases[] = {
        {"Left, then Enter on Replace the game", answer_by::left_then_enter},
        {"a click on Replace the game", answer_by::click},
    };
    for (const focus_case& c : cases) {
        SCOPED_TRACE(c.name);
        job_gate gate(held_install_bytes);
        current_page = Install;
        run_frames(2);
        request_install(big_image, folder);
        frame_record frame = run_frames(2);
        ASSERT_TRUE(install_replace_waiting()) << frame.describe();
        if (c.answer == answer_by::click) {
            ASSERT_EQ(click_item("Replace the game", frame), "");
        } else {
            press_key(ImGuiKey_LeftArrow);
            press_key(ImGuiKey_Enter);
        }
        ASSERT_TRUE(gate.wait_until_holding()) << "the install did not start";
        frame = run_frames(3);
        ASSERT_TRUE(install_running());
        EXPECT_EQ(focused_label(frame), "Cancel") << frame.describe();
        if (c.answer == answer_by::click) {
            // After the mouse the ring is hidden: the first Tab shows it where the focus is.
            press_key(ImGuiKey_Tab);
            frame = run_frame();
            EXPECT_EQ(focused_label(frame), "Cancel");
            EXPECT_TRUE(focus_ring_shown());
        }
        // Tab goes on from there, to an item this frame drew.
        frame = press_key(ImGuiKey_Tab);
        frame = run_frame();
        EXPECT_NE(focused_label(frame), "<none>") << "Tab found no focus to move on from";
        EXPECT_NE(focused_label(frame), "Cancel") << "Tab did not move the focus";
        // Shift+Tab comes back, and Enter cancels as a click would.
        ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, true);
        press_key(ImGuiKey_Tab);
        ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, false);
        frame = run_frame();
        EXPECT_EQ(focused_label(frame), "Cancel");
        press_key(ImGuiKey_Enter);
        ASSERT_TRUE(wait_for_job_end()) << "Enter on Cancel did not end the install";
        run_frames(2);
        EXPECT_EQ(current_install_job(), nullptr);
    }
}

TEST_F(FocusAfterQuestion, KeepingTheGameLeavesTheFocusOnThePicker)
{
    current_page = Install;
    run_frames(2);
    request_install(big_image, folder);
    run_frames(2);
    ASSERT_TRUE(install_replace_waiting());
    press_key(ImGuiKey_Enter);  // the first focus keeps the game
    const frame_record frame = run_frames(3);
    EXPECT_FALSE(install_replace_waiting());
    const std::string label = focused_label(frame);
    EXPECT_TRUE(label == "Choose the ISO..." || label.find("##iso0") != std::string::npos) << label;
}

TEST_F(FocusAfterQuestion, InstallingAnotherDiscAnywayLeavesTheFocusOnCancel)
{
    set_install_usa_digest_for_testing(sha256_hex_of_bytes("USA", 3));
    job_gate gate(held_install_bytes);
    current_page = Install;
    run_frames(2);
    install_confirmed(big_image, folder);
    ASSERT_TRUE(run_frames_until([](const frame_record& f) { return f.item("Install it anyway") != nullptr; }, 30000))
        << last_frame().describe();
    press_key(ImGuiKey_LeftArrow);
    press_key(ImGuiKey_Enter);
    const bool held = gate.wait_until_holding();
    const frame_record frame = run_frames(3);
    set_install_usa_digest_for_testing("");
    ASSERT_TRUE(held) << "Install it anyway did not install";
    EXPECT_EQ(focused_label(frame), "Cancel") << frame.describe();
}
