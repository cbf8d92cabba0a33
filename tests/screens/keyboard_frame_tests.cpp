// The launcher driven by the keyboard alone, on headless frames of the real
// interface: Escape goes back to Home as the pad's B does (not out of an
// open list or a text box), with the focus shown on Home's main action; Tab
// moves a visible focus on after Escape and after a combo's item is chosen
// with Enter; Home without a game leads to the Install page; every page
// opens at its top.
#include "page_frames.h"
#include "host/imgui_access.h"
#include "platform/settings.h"
#include "screens/pages.h"
#include "screens/screen.h"
#include "update/update_check.h"

using namespace page_frames;

namespace {

const recorded_item* focused_item(const frame_record& frame)
{
    const ImGuiID focus = focused_item_id();
    for (const recorded_item& item : frame.items)
        if (item.id == focus && focus != 0)
            return &item;
    return nullptr;
}

std::string focused_label(const frame_record& frame)
{
    const recorded_item* item = focused_item(frame);
    return item == nullptr ? std::string("<none>") : item->submitted;
}

// The focus ring is drawn: the library's cursor is shown on an item drawn this frame.
bool ring_shown(const frame_record& frame)
{
    return focus_ring_shown() && focused_item_drawn() && focused_item(frame) != nullptr;
}

class Keys : public PageFrames {
protected:
    void SetUp() override
    {
        PageFrames::SetUp();
        // Stands for a running download: no check can start from a test.
        kept.take(kept_launcher_state::language::english, kept_launcher_state::update_state::left);
        if (HasFatalFailure())
            return;
        had_file = read_whole_file(settings_file_path(), saved_file);
        folder = launcher_folder_of_test(L"keys");
    }

    void TearDown() override
    {
        kept.put_back();
        DeleteFileW(settings_file_path().c_str());
        if (had_file)
            write_whole_file(settings_file_path(), saved_file);
        PageFrames::TearDown();
    }

    // Tab until the body's item submitted as label has the focus; its record, or none.
    const recorded_item* tab_to(const char* label)
    {
        for (int i = 0; i < 40; ++i) {
            const frame_record& frame = press_key(ImGuiKey_Tab);
            const recorded_item* item = body_item(last_frame(), label);
            if (item != nullptr && item->id == focused_item_id())
                return item;
            static_cast<void>(frame);
        }
        return nullptr;
    }

    kept_launcher_state kept;
    bool had_file = false;
    std::string saved_file;
    std::wstring folder;
};

}  // namespace

TEST_F(Keys, EscapeGoesHomeWithTheFocusOnItsMainAction)
{
    struct escape_case {
        const char* name;
        Page page;
        bool portuguese;
        GameState state;
        bool compiled;
        const char* main_action;
    };
    const escape_case cases[] = {
        {"from Install, no game", Install, false, not_installed, false, "INSTALL THE GAME"},
        {"from Options, no game", Options, false, not_installed, false, "INSTALL THE GAME"},
        {"from Report, a game to build", Report, false, usa_confirmed, false, "BUILD THE GAME"},
        {"from Options, a game to play, Portuguese", Options, true, usa_confirmed, true, "JOGAR"},
        {"from Install, a game to build, Portuguese", Install, true, usa_confirmed, false, "RECOMPILAR O JOGO"},
    };
    for (const escape_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        game_state.store(c.state);
        installed_game.game_compiled = c.compiled;
        installed_game.game_root = c.state == not_installed ? std::wstring() : folder;
        installed_game.built_commit = launcher_commit;
        current_page = c.page;
        set_status("a message of the page", false);
        run_frames(3);
        press_key(ImGuiKey_Tab);
        frame_record frame = press_key(ImGuiKey_Escape);
        frame = run_frames(2);
        EXPECT_EQ(current_page, Home);
        EXPECT_EQ(status_text, "") << "Escape kept the status line, as the navigation does not";
        EXPECT_EQ(focused_label(frame), c.main_action) << frame.describe();
        EXPECT_TRUE(ring_shown(frame)) << "the focus on Home's main action is not shown";
        // Tab moves the shown focus on from there, at once.
        const ImGuiID before = focused_item_id();
        frame = press_key(ImGuiKey_Tab);
        EXPECT_NE(focused_item_id(), before) << "Tab did not move the focus";
        EXPECT_TRUE(ring_shown(frame)) << "Tab moved to \"" << focused_label(frame) << "\" but shows no focus";
        // Escape on Home leaves the focus where it is, shown.
        const ImGuiID on_home = focused_item_id();
        frame = press_key(ImGuiKey_Escape);
        frame = run_frame();
        EXPECT_EQ(current_page, Home);
        EXPECT_EQ(focused_item_id(), on_home);
        frame = press_key(ImGuiKey_Tab);
        EXPECT_TRUE(ring_shown(frame)) << "after Escape on Home, Tab shows no focus";
    }
}

TEST_F(Keys, EscapeFirstLeavesAListOrATextBox)
{
    current_page = Options;
    frame_record frame = run_frames(3);
    // An open list: Escape closes it and the page stays.
    ASSERT_NE(tab_to("##language"), nullptr) << "Tab never reached the language combo\n" << last_frame().describe();
    press_key(ImGuiKey_Enter);
    run_frame();
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) << "Enter did not open the list";
    press_key(ImGuiKey_Escape);
    frame = run_frames(2);
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    EXPECT_EQ(current_page, Options) << "Escape closed the list and left the page";
    EXPECT_TRUE(ring_shown(frame)) << "no focus shown after the list closed";

    // The description box: the first Escape leaves the box with the text, the second goes Home.
    current_page = Report;
    report_page_fields().description[0] = 0;
    frame = run_frames(3);
    ASSERT_EQ(click_item("##desc", frame), "");
    type_text("The duel froze.");
    run_frame();
    press_key(ImGuiKey_Escape);
    run_frames(2);
    EXPECT_EQ(current_page, Report) << "Escape in the text box left the page";
    EXPECT_EQ(std::string(report_page_fields().description), "The duel froze.");
    press_key(ImGuiKey_Escape);
    run_frames(2);
    EXPECT_EQ(current_page, Home);
    report_page_fields().description[0] = 0;
}

TEST_F(Keys, TabShowsTheFocusAfterAComboChoice)
{
    struct choice_case {
        const char* name;
        const char* combo;
        int moves;            // Down presses in the open list
        const char* after;    // what Tab reaches next
        int language_before;  // the setting, before and after the choice
        int language_after;
    };
    const choice_case cases[] = {
        // the language changes, and with it every label on the page
        {"the language, to Portuguese", "##language", 1, "Tela cheia", 0, 1},
        {"the window size", "##window_size", 1, "##volume", 2, 2},
    };
    for (const choice_case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher_settings.language = c.language_before;
        language_choice.store(2);
        current_page = Home;
        run_frame();
        current_page = Options;
        run_frames(3);
        const recorded_item* combo = tab_to(c.combo);
        ASSERT_NE(combo, nullptr) << "Tab never reached " << c.combo << "\n" << last_frame().describe();
        const ImGuiID combo_id = combo->id;
        press_key(ImGuiKey_Enter);
        run_frame();
        ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) << "Enter did not open the list";
        for (int i = 0; i < c.moves; ++i)
            press_key(ImGuiKey_DownArrow);
        press_key(ImGuiKey_Enter);
        frame_record frame = run_frames(2);
        ASSERT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) << "Enter did not choose";
        EXPECT_EQ(launcher_settings.language, c.language_after);
        EXPECT_EQ(focused_item_id(), combo_id) << "the focus left the combo it chose in";
        frame = press_key(ImGuiKey_Tab);
        EXPECT_TRUE(ring_shown(frame)) << "Tab after the choice shows no focus (on \"" << focused_label(frame) << "\")";
        EXPECT_EQ(focused_label(frame), c.after) << frame.describe();
    }
}

TEST_F(Keys, HomeWithoutAGameLeadsToTheInstallPage)
{
    struct lead_case {
        const char* name;
        bool portuguese;
        bool by_key;
        const char* label;
        const char* install_title;
    };
    const lead_case cases[] = {
        {"mouse", false, false, "INSTALL THE GAME", "Install the game"},
        {"Enter on the focused button", false, true, "INSTALL THE GAME", "Install the game"},
        {"Enter, Portuguese", true, true, "INSTALAR O JOGO", "Instalar o jogo"},
    };
    for (const lead_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        current_page = Install;
        run_frame();
        current_page = Home;
        frame_record frame = run_frames(2);
        const recorded_item* button = frame.item(c.label);
        ASSERT_NE(button, nullptr) << frame.describe();
        EXPECT_TRUE(button->enabled);
        EXPECT_EQ(focused_label(frame), c.label) << "Home's main action does not have the focus";
        EXPECT_EQ(frame.item(c.portuguese ? "JOGAR" : "PLAY"), nullptr) << "a disabled PLAY is still offered";
        if (c.by_key)
            frame = press_key(ImGuiKey_Enter);
        else
            ASSERT_EQ(click_item(c.label, frame), "");
        frame = run_frames(2);
        EXPECT_EQ(current_page, Install);
        EXPECT_TRUE(frame.shows(c.install_title)) << frame.describe();
    }
}

TEST_F(Keys, EveryPageOpensAtItsTop)
{
    // Short enough that every page scrolls.
    stop_page_harness();
    ASSERT_EQ(start_page_harness(1.0f, ImVec2(884, 561)), "");
    game_state.store(usa_confirmed);
    installed_game.game_compiled = false;
    installed_game.game_root = folder;
    int scrolled = 0;
    for (const Page page : {Home, Install, Options, Report}) {
        SCOPED_TRACE(page);
        current_page = page;
        frame_record frame = run_frames(3);
        const recorded_window* body = frame.window("body");
        ASSERT_NE(body, nullptr);
        if (body->scroll_max_y <= 0)
            continue;  // fits: nothing to keep
        ++scrolled;
        scroll_window_to("body", body->scroll_max_y);
        const Page other = page == Options ? Report : Options;
        current_page = other;
        run_frames(2);
        current_page = page;
        frame = run_frames(2);
        body = frame.window("body");
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->scroll_y, 0.0f) << "the page opened where it was scrolled to";
    }
    EXPECT_GE(scrolled, 2) << "too few pages scroll at this size: the test shows little";
}
