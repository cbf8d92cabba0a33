// The launcher driven by a pad alone, on headless frames of the real
// interface fed from the real gamepad service with SDL virtual pads: from the
// first frame without a game to an install started from the ISO list, the
// D-pad between the sidebar and the page, B back to Home, the hint bar, the
// controller line, and the glyph style following the pad in use, checked
// through the colours the frame draws.
#include "input/gamepad_service.h"
#include "host/imgui_access.h"
#include "install/iso_search.h"
#include "page_frames.h"
#include "platform/settings.h"
#include "screens/pages.h"
#include "virtual_pads.h"

#include <set>

#include <knownfolders.h>
#include <shlobj.h>

using namespace page_frames;

namespace {

// The snapshot's content is dropped here. The return value alone says whether a pad is open, and
// attach() and TearDown() poll it.
bool connected_now()
{
    GamepadSnapshot s;
    return get_gamepad_snapshot(s);
}

// Every vertex colour of the last frame.
std::set<ImU32> drawn_colours()
{
    std::set<ImU32> colours;
    const ImDrawData* data = ImGui::GetDrawData();
    // GetDrawData() returns null until a frame has been rendered, and the set then stays empty, so
    // every wanted colour counts as missing.
    for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            colours.insert(v.col);
    return colours;
}

// Returns "" when every wanted colour was drawn, so a test compares with "" and a failure prints
// the absent ones. The lowest byte is red: IM_COL32(84, 170, 60, 255) comes out as "84/170/60 ".
// Alpha is compared but not printed.
std::string missing_colours(const std::vector<ImU32>& wanted, const std::set<ImU32>& drawn)
{
    std::string missing;
    for (ImU32 c : wanted)
        if (drawn.count(c) == 0)
            missing += std::to_string(c & 0xFF) + "/" + std::to_string((c >> 8) & 0xFF) + "/" +
                       std::to_string((c >> 16) & 0xFF) + " ";
    return missing;
}

// The order matters: the tests take index 0 as the A button and index 1 as B.
const std::vector<ImU32> xbox_colours = {IM_COL32(84, 170, 60, 255), IM_COL32(222, 58, 48, 255),
                                         IM_COL32(48, 118, 222, 255), IM_COL32(236, 180, 30, 255),
                                         IM_COL32(40, 40, 46, 255)};
// Index 1 is the cross, which a test looks up by itself to see that no PlayStation glyph is left.
// The shades must differ from the Xbox ones, or the checks could not tell the two styles apart.
const std::vector<ImU32> playstation_colours = {IM_COL32(28, 32, 44, 255),   IM_COL32(146, 156, 220, 255),
                                                IM_COL32(234, 86, 96, 255),  IM_COL32(230, 116, 168, 255),
                                                IM_COL32(40, 200, 176, 255), IM_COL32(182, 200, 222, 255)};

// The window of the item that has the focus in the last frame, or "".
std::string focused_window(const frame_record& frame)
{
    // An ID of 0 means that nothing has the focus. The test for it in the loop keeps an item
    // recorded with ID 0 from passing as the focused one.
    const ImGuiID focus = focused_item_id();
    for (const recorded_item& item : frame.items)
        if (item.id == focus && focus != 0)
            return item.window;
    return "";
}

// Like focused_window(), but gives the label. With no focus it is "", in which find() of any text
// gives npos, so the tests fail on a lost focus too.
std::string focused_label(const frame_record& frame)
{
    const ImGuiID focus = focused_item_id();
    for (const recorded_item& item : frame.items)
        if (item.id == focus && focus != 0)
            return item.label;
    return "";
}

// Each test starts with the gamepad service running, its input fed into the frames, and the glyph
// setting at 0, where the glyphs follow the pad in use. Pads are added by attach() and driven by
// press().
class PadFrames : public PageFrames {
protected:
    void SetUp() override
    {
        PageFrames::SetUp();
        // An empty string means success; otherwise the text is the reason, and the assertion
        // prints it.
        ASSERT_EQ(start_service_for_pads(), "");
        feed_gamepad_in_frames(true);
        saved_icons = launcher_settings.icons;
        launcher_settings.icons = 0;
        // A page switch in the first frame, as at start-up.
        run_frame();
    }
    void TearDown() override
    {
        // The feed is stopped and the setting put back before the pads go, so the frame run below
        // no longer gets pad input.
        feed_gamepad_in_frames(false);
        launcher_settings.icons = saved_icons;
        for (auto& pad : pads)
            pad->detach();
        // Detaching is noticed by the service some time later. Without this wait the next test
        // could begin with a pad still connected, which would spoil its checks for "no controller"
        // and its count in attach().
        EXPECT_TRUE(wait_until([] { return !connected_now(); })) << "a pad is still open";
        run_frame();
        PageFrames::TearDown();
    }

    // Plugs in a virtual pad and returns once the service has opened it. The reference stays valid
    // when more pads are attached, because the vector holds pointers and the pads themselves do
    // not move.
    virtual_pad& attach(const pad_kind& kind)
    {
        pads.push_back(std::make_unique<virtual_pad>(kind));
        const size_t count = pads.size();
        // The description separates pads with commas, so two pads give one comma, and 1 + 1 == 2.
        // An empty description would also count as one pad, which is why connected_now() is asked
        // as well.
        EXPECT_TRUE(wait_until([count] {
            const std::string d = gamepad_description();
            return connected_now() && (size_t)std::count(d.begin(), d.end(), ',') + 1 == count;
        })) << "the pad was never opened";
        return *pads.back();
    }

    // A press and a release as the service samples them, with the frames between.
    frame_record press(virtual_pad& pad, SDL_GamepadButton button)
    {
        pad.button(button, true);
        // Any button in the snapshot ends the wait, so no button may be held when press() is
        // called.
        EXPECT_TRUE(wait_until([] {
            GamepadSnapshot s;
            static_cast<void>(get_gamepad_snapshot(s));
            return s.buttons != 0;
        })) << "the press never reached the snapshot";
        // This frame runs while the button is down. Without it the press could come and go between
        // two frames and the interface would never see it.
        run_frame();
        pad.button(button, false);
        EXPECT_TRUE(wait_until([] {
            GamepadSnapshot s;
            static_cast<void>(get_gamepad_snapshot(s));
            return s.buttons == 0;
        }));
        // The first frame after the release takes in the button going up; the second is the one
        // returned, so callers look at a settled interface.
        run_frame();
        return run_frame();
    }

    // Kept until the fixture is destroyed, so TearDown() can still detach each pad after the test
    // body has ended.
    std::vector<std::unique_ptr<virtual_pad>> pads;
    int saved_icons = 0;
};

}  // namespace

TEST_F(PadFrames, FromTheFirstFrameThePadInstallsAnIsoFromTheList)
{
    const std::wstring downloads = downloads_folder();
    ASSERT_FALSE(downloads.empty());
    ASSERT_TRUE(create_directories(extended_length_path(downloads)));
    // The full path is kept because the job's image_path is compared with it after the press.
    const std::wstring image = large_game_image(downloads, L"Quillmar pad test.iso");
    ASSERT_FALSE(image.empty());
    virtual_pad& pad = attach(dualsense_pad);
    job_gate gate(held_install_bytes);  // the install holds until its cancel below

    current_page = Install;  // no game: the start page
    ASSERT_TRUE(run_frames_until([](const frame_record& f) { return f.shows("Quillmar pad test.iso"); }, 20000))
        << last_frame().describe();
    frame_record frame = run_frame();
    EXPECT_TRUE(frame.shows("Disc images found on this PC")) << frame.describe();
    // The focus must already be on the image with no button pressed, since the A press below is
    // the first input of the test.
    EXPECT_NE(focused_label(frame).find("Quillmar pad test.iso"), std::string::npos)
        << "the focus is on \"" << focused_label(frame) << "\"";
    EXPECT_TRUE(focus_ring_shown()) << "the focus ring is hidden";

    frame = press(pad, SDL_GAMEPAD_BUTTON_SOUTH);
    const install_job* job = current_install_job();
    // Must be fatal: the job is dereferenced on the next line.
    ASSERT_NE(job, nullptr) << "A started nothing:\n" << frame.describe();
    EXPECT_EQ(job->image_path, image);
    EXPECT_TRUE(run_frames_until([](const frame_record& f) { return f.shows(" MB"); }, 20000))
        << "no progress shown:\n"
        << last_frame().describe();
    // The job is ended before its image is deleted, as the held install may still be using the
    // file.
    cancel_install_and_wait();
    run_frame();
    remove_completely(image);
}

TEST_F(PadFrames, FocusOnAnImageThatGoesAwayMovesToChooseTheIso)
{
    const std::wstring downloads = downloads_folder();
    ASSERT_FALSE(downloads.empty());
    ASSERT_TRUE(create_directories(extended_length_path(downloads)));
    const std::wstring image = large_game_image(downloads, L"Quillmar vanishing image.iso");
    ASSERT_FALSE(image.empty());
    // No button is pressed in this test; the pad just has to be connected.
    attach(xbox_one_pad);
    current_page = Install;
    ASSERT_TRUE(run_frames_until([](const frame_record& f) { return f.shows("Quillmar vanishing image.iso"); }, 20000))
        << last_frame().describe();
    frame_record frame = run_frame();
    // A precondition: if the focus were elsewhere, removing the image would prove nothing about
    // where the focus goes.
    ASSERT_NE(focused_label(frame).find("Quillmar vanishing image.iso"), std::string::npos)
        << "the focus is on \"" << focused_label(frame) << "\"";

    // The next search no longer finds it, and the list goes under the focus.
    remove_completely(image);
    start_iso_search();
    ASSERT_TRUE(run_frames_until([](const frame_record& f) { return !f.shows("Quillmar vanishing image.iso"); }, 20000))
        << last_frame().describe();
    frame = run_frame();
    EXPECT_NE(focused_label(frame).find("Choose the ISO..."), std::string::npos)
        << "the focus is on \"" << focused_label(frame) << "\"";
    EXPECT_TRUE(focus_ring_shown()) << "the focus ring is hidden";
}

TEST_F(PadFrames, DpadMovesBetweenSidebarAndPage)
{
    virtual_pad& pad = attach(xbox_one_pad);
    current_page = Install;
    frame_record frame = run_frames(3);
    EXPECT_NE(focused_window(frame).find("/page"), std::string::npos)
        << "the page's main action does not have the focus: \"" << focused_label(frame) << "\"";

    // Each press starts from where the last one left the focus: page, sidebar, further down the
    // sidebar, then page again.
    frame = press(pad, SDL_GAMEPAD_BUTTON_DPAD_LEFT);
    EXPECT_NE(focused_window(frame).find("/side"), std::string::npos)
        << "left did not reach the sidebar: \"" << focused_label(frame) << "\" in " << focused_window(frame);
    frame = press(pad, SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    EXPECT_NE(focused_window(frame).find("/side"), std::string::npos) << "down left the sidebar";
    frame = press(pad, SDL_GAMEPAD_BUTTON_DPAD_RIGHT);
    EXPECT_NE(focused_window(frame).find("/page"), std::string::npos)
        << "right did not reach the page: \"" << focused_label(frame) << "\" in " << focused_window(frame);
}

TEST_F(PadFrames, BReturnsHomeFromAnyPage)
{
    virtual_pad& pad = attach(dualshock4_pad);
    for (Page page : {Install, Options, Report}) {
        SCOPED_TRACE(page);
        current_page = page;
        // Gives B a message to clear, so that the empty status checked below is the result of the
        // press.
        set_status("a message of the page", false);
        run_frames(2);
        press(pad, SDL_GAMEPAD_BUTTON_EAST);
        EXPECT_EQ(current_page, Home);
        EXPECT_EQ(status_text, "") << "B keeps the status line";
    }
}

TEST_F(PadFrames, HintBarControllerLineAndGlyphStyle)
{
    // This must come before any attach(), as it checks the interface with no pad connected.
    frame_record frame = run_frames(2);
    EXPECT_FALSE(frame.shows("Select")) << "a hint bar without a pad";
    EXPECT_TRUE(frame.shows("No controller connected")) << frame.describe();

    virtual_pad& xbox = attach(xbox_one_pad);
    frame = run_frames(2);
    EXPECT_TRUE(frame.shows("Select")) << frame.describe();
    EXPECT_TRUE(frame.shows("Back"));
    EXPECT_FALSE(frame.shows("Play")) << "Play without a game to play";
    EXPECT_TRUE(frame.shows("Controller: " + xbox.sdl_name())) << frame.describe();
    // Two colours are enough here, as the hint bar shows just A and B. The full sets are checked
    // on the Options page, whose preview draws the other buttons.
    EXPECT_EQ(missing_colours({xbox_colours[0], xbox_colours[1]}, drawn_colours()), "") << "the hint bar's A and B";

    // A DualSense used: PlayStation glyphs from the next frame, in the bar and the preview.
    virtual_pad& ps = attach(dualsense_pad);
    // Connecting the second pad is not what is tested; the press makes it the one in use.
    press(ps, SDL_GAMEPAD_BUTTON_SOUTH);
    ASSERT_EQ(gamepad_family_in_use(), family_playstation);
    current_page = Options;
    frame = run_frames(2);
    EXPECT_TRUE(frame.shows("Now:")) << frame.describe();
    std::set<ImU32> drawn = drawn_colours();
    EXPECT_EQ(missing_colours(playstation_colours, drawn), "") << "PlayStation glyphs";
    // missing_colours() reports absent colours but not extra ones, so a leftover glyph of the
    // other style needs its own check.
    EXPECT_EQ(drawn.count(xbox_colours[0]), 0u) << "an Xbox A is still drawn";
    EXPECT_TRUE(frame.shows("OPTIONS")) << "the preview's Start";

    // The Xbox pad used again: back to Xbox glyphs.
    press(xbox, SDL_GAMEPAD_BUTTON_SOUTH);
    frame = run_frames(2);
    drawn = drawn_colours();
    EXPECT_EQ(missing_colours(xbox_colours, drawn), "") << "Xbox glyphs";
    EXPECT_EQ(drawn.count(playstation_colours[1]), 0u) << "a PlayStation cross is still drawn";
    EXPECT_TRUE(frame.shows("START"));

    // The setting wins over the pad in use.
    launcher_settings.icons = 2;
    // The Xbox pad was pressed last, so PlayStation glyphs can come from the setting alone.
    run_frame();
    EXPECT_EQ(missing_colours(playstation_colours, drawn_colours()), "") << "icons = 2";
    launcher_settings.icons = 1;
    // Now the opposite case: the DualSense becomes the pad in use while the setting asks for Xbox
    // glyphs.
    press(ps, SDL_GAMEPAD_BUTTON_SOUTH);
    run_frame();
    EXPECT_EQ(missing_colours(xbox_colours, drawn_colours()), "") << "icons = 1 with a DualSense in use";
}

TEST_F(PadFrames, ThePadAnswersTheReplaceQuestion)
{
    struct pad_answer_case {
        const char* name;
        std::vector<SDL_GamepadButton> presses;
        bool replaced;
    };
    // The replacing case comes last, so both cases that keep the game run against the first
    // install.
    const pad_answer_case cases[] = {
        {"A on the first focus keeps", {SDL_GAMEPAD_BUTTON_SOUTH}, false},
        {"B keeps", {SDL_GAMEPAD_BUTTON_EAST}, false},
        {"left, then A replaces", {SDL_GAMEPAD_BUTTON_DPAD_LEFT, SDL_GAMEPAD_BUTTON_SOUTH}, true},
    };
    virtual_pad& pad = attach(xbox_one_pad);
    const std::wstring folder = launcher_folder_of_test(L"pad-replace");
    // The question needs a game to replace, so one is installed and its follow-up check awaited
    // before the cases start.
    install_confirmed(small_game_image(folder, L"first.iso"), folder);
    ASSERT_TRUE(wait_for_job_end());
    run_frame();
    ASSERT_TRUE(wait_for_usa_check());
    for (const pad_answer_case& c : cases) {
        SCOPED_TRACE(c.name);
        current_page = Install;
        run_frames(2);
        request_install(small_game_image(folder, L"second.iso"), folder);
        frame_record frame = run_frames(2);
        ASSERT_TRUE(install_replace_waiting());
        EXPECT_TRUE(frame.shows("Replace the installed game?")) << frame.describe();
        // The focus starts on the harmless answer. This is why A alone keeps the game, and why the
        // replacing case has to press left first.
        EXPECT_EQ(focused_label(frame), "Keep the installed game");
        EXPECT_TRUE(focus_ring_shown()) << "the focus ring is hidden";
        for (const SDL_GamepadButton button : c.presses)
            frame = press(pad, button);
        frame = run_frame();
        EXPECT_FALSE(install_replace_waiting());
        EXPECT_EQ(current_page, Install) << "B went back to Home instead of answering the question";
        // A job exists exactly when the answer was to replace; after either way of keeping the
        // game there must be none.
        EXPECT_EQ(current_install_job() != nullptr, c.replaced);
        if (c.replaced) {
            // The replacing install is awaited so that no job is left running when the test ends.
            ASSERT_TRUE(wait_for_job_end());
            run_frame();
            ASSERT_TRUE(wait_for_usa_check());
        }
    }
}

TEST_F(PadFrames, RightEntersTheOptionsPageWhereverItIsScrolled)
{
    stop_page_harness();
    // Starts the harness again with a small client area, so that the Options page is taller than
    // its window. The scroll_max_y check below guards this.
    ASSERT_EQ(start_page_harness(1.0f, client_size(ImVec2(900, 600), 1.0f)), "");
    feed_gamepad_in_frames(true);
    virtual_pad& pad = attach(xbox_one_pad);
    current_page = Home;
    frame_record frame = run_frames(3);
    // To the sidebar, down to Options, and A on it, as a player does.
    frame = press(pad, SDL_GAMEPAD_BUTTON_DPAD_LEFT);
    // Stops as soon as Options has the focus. The limit of six presses keeps a sidebar that never
    // gets there from looping forever; the assertion after it then fails.
    for (int i = 0; i < 6 && focused_label(frame) != "Options"; ++i)
        frame = press(pad, SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    ASSERT_EQ(focused_label(frame), "Options") << "the pad never reached the sidebar's Options";
    frame = press(pad, SDL_GAMEPAD_BUTTON_SOUTH);
    ASSERT_EQ(current_page, Options);
    // The first pass of the loop presses Right straight away, so the focus must still be in the
    // sidebar here.
    ASSERT_NE(focused_window(frame).find("/side"), std::string::npos) << "A on Options left the sidebar";
    // The unscrolled pass must come first: it leaves the focus on the page, and the second pass
    // begins by going left from there.
    for (const bool scrolled : {false, true}) {
        SCOPED_TRACE(scrolled ? "the page scrolled to its end" : "the page at its top");
        if (scrolled) {
            // The sidebar again, with the page scrolled away from its first control.
            frame = press(pad, SDL_GAMEPAD_BUTTON_DPAD_LEFT);
            ASSERT_NE(focused_window(frame).find("/side"), std::string::npos);
            const recorded_window* body = frame.window("body");
            ASSERT_NE(body, nullptr);
            ASSERT_GT(body->scroll_max_y, 0.0f) << "the page fits: nothing to scroll at 900 x 600";
            frame = scroll_window_to("body", body->scroll_max_y);
            // Either form counts as out of view: the control was not recorded at all, or it was
            // recorded but not visible.
            const recorded_item* language = body_item(frame, "##language");
            ASSERT_TRUE(language == nullptr || !language->visible) << "the first control is still in view";
        }
        frame = press(pad, SDL_GAMEPAD_BUTTON_DPAD_RIGHT);
        // One more frame after the press, so that the focus and the scrolling that brings it into
        // view are both in the record being checked.
        frame = run_frame();
        const recorded_item* language = body_item(frame, "##language");
        ASSERT_NE(language, nullptr) << frame.describe();
        // Compared by ID, because the expected target is this one control and not just some item
        // in the page's window.
        EXPECT_EQ(focused_item_id(), language->id)
            << "Right went to \"" << focused_label(frame) << "\" in " << focused_window(frame);
        EXPECT_TRUE(language->visible) << "the focused control is out of view";
        EXPECT_TRUE(focus_ring_shown());
    }
}
