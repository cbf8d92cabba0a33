// The gamepad feed with synthetic snapshots, into a library context of its
// own: key events only on change, the left stick's analog values, the Start
// and B edges for one frame, the gamepad flag, and a window in the background
// seeing nothing pressed.
#include "screens/screen.h"
#include "shell/gamepad_feed.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Drives feed_gamepad_snapshot with made-up pad states and checks what comes out at both ends: the
// events in the library's input queue, and the PadFrame the call returns. take_events drains that
// queue into fed_event lists, which find and count_of then search. The feed remembers its last
// snapshot between calls and between tests, so the fixture resets it, and each expected event
// depends on what was fed before. Anything fed but not of interest must be drained before the step
// under test, or it shows up in the next list.
struct fed_event {
    ImGuiKey key;
    bool down;
    // For the stick keys, 0 at rest and 1 fully pushed. A small push such as 0.060 arrives with
    // down still false, so the two are checked separately.
    float analog;
};

bool stick_key(ImGuiKey key)
{
    return key == ImGuiKey_GamepadLStickLeft || key == ImGuiKey_GamepadLStickRight || key == ImGuiKey_GamepadLStickUp ||
           key == ImGuiKey_GamepadLStickDown;
}

// The key events the library queued since the last call (it drops repeats
// of a key's last state, so the stick keys, fed every frame, show only when
// they change), and the queue emptied. buttons_only leaves the stick out.
std::vector<fed_event> take_events(bool buttons_only = false)
{
    std::vector<fed_event> events;
    // The queue belongs to the library's current context, so the fixture's context has to be the
    // current one here.
    ImGuiContext& g = *GImGui;
    for (const ImGuiInputEvent& e : g.InputEventsQueue) {
        // Other event types are not reported, but they go too when the queue is emptied below.
        if (e.Type != ImGuiInputEventType_Key)
            continue;
        // The filter only affects the returned list. Stick events left out of it still update the
        // key state below, so a later unfiltered call does not see them as fresh changes.
        if (!(buttons_only && stick_key(e.Key.Key)))
            events.push_back(fed_event{e.Key.Key, e.Key.Down, e.Key.AnalogValue});
        // As the next NewFrame would take it: the library compares new events with this.
        ImGuiKeyData* key = ImGui::GetKeyData(e.Key.Key);
        key->Down = e.Key.Down;
        key->AnalogValue = e.Key.AnalogValue;
    }
    // Without this the next call would return the same events again.
    g.InputEventsQueue.resize(0);
    return events;
}

int count_of(const std::vector<fed_event>& events, ImGuiKey key)
{
    int n = 0;
    for (const fed_event& e : events)
        n += e.key == key;
    return n;
}

// Returns the first match, or null when the key had no event. The pointer points into the vector,
// so it must not be kept once that vector is assigned again.
const fed_event* find(const std::vector<fed_event>& events, ImGuiKey key)
{
    for (const fed_event& e : events)
        if (e.key == key)
            return &e;
    return nullptr;
}

// Only the buttons are set; the sticks keep the snapshot's defaults.
GamepadSnapshot with_buttons(uint16_t buttons)
{
    GamepadSnapshot s;
    s.buttons = buttons;
    return s;
}

class GamepadFeed : public testing::Test {
protected:
    void SetUp() override
    {
        // CreateContext makes the new context current only when no other one is, so this relies on
        // TearDown having destroyed the last test's context.
        context = ImGui::CreateContext();
        feed_gamepad_snapshot(GamepadSnapshot(), false, true);  // what the last test fed is forgotten
        // The reset may itself queue events; they must not count as the test's own.
        take_events();
    }
    void TearDown() override { ImGui::DestroyContext(context); }
    ImGuiContext* context = nullptr;
};

}  // namespace

TEST_F(GamepadFeed, ButtonEventsOnlyOnChange)
{
    // Two buttons in one snapshot must give two separate events, with the stick keys filtered out
    // so that the size check counts buttons only.
    feed_gamepad_snapshot(with_buttons(pad_button::south | pad_button::dpad_left), true, true);
    std::vector<fed_event> events = take_events(true);
    ASSERT_NE(find(events, ImGuiKey_GamepadFaceDown), nullptr);
    EXPECT_TRUE(find(events, ImGuiKey_GamepadFaceDown)->down);
    EXPECT_TRUE(find(events, ImGuiKey_GamepadDpadLeft)->down);
    EXPECT_EQ(find(events, ImGuiKey_GamepadFaceRight), nullptr) << "an unchanged button was fed";
    EXPECT_EQ(events.size(), 2u) << "only the two buttons pressed";

    // The same snapshot a second time: both buttons are held, so no event may appear.
    feed_gamepad_snapshot(with_buttons(pad_button::south | pad_button::dpad_left), true, true);
    events = take_events(true);
    EXPECT_EQ(count_of(events, ImGuiKey_GamepadFaceDown), 0) << "held: fed again";
    EXPECT_EQ(events.size(), 0u);

    // Every fed bit, and the ones never fed.
    struct bit_case {
        uint16_t bit;
        ImGuiKey key;  // ImGuiKey_None: not fed
    };
    // South and D-pad left are missing here because the steps above cover them.
    const bit_case bits[] = {
        {pad_button::east, ImGuiKey_GamepadFaceRight},
        {pad_button::west, ImGuiKey_GamepadFaceLeft},
        {pad_button::north, ImGuiKey_GamepadFaceUp},
        {pad_button::dpad_up, ImGuiKey_GamepadDpadUp},
        {pad_button::dpad_down, ImGuiKey_GamepadDpadDown},
        {pad_button::dpad_right, ImGuiKey_GamepadDpadRight},
        {pad_button::start, ImGuiKey_GamepadStart},
        {pad_button::back, ImGuiKey_GamepadBack},
        {pad_button::left_shoulder, ImGuiKey_GamepadL1},
        {pad_button::right_shoulder, ImGuiKey_GamepadR1},
        {pad_button::left_stick, ImGuiKey_None},
        {pad_button::right_stick, ImGuiKey_None},
        {pad_button::guide, ImGuiKey_None},
    };
    // Releases the two buttons still held from above. Otherwise the first case would see three
    // events, two releases and its own press, instead of one.
    feed_gamepad_snapshot(GamepadSnapshot(), true, true);
    take_events();
    for (const bit_case& c : bits) {
        SCOPED_TRACE(c.bit);
        feed_gamepad_snapshot(with_buttons(c.bit), true, true);
        events = take_events(true);
        if (c.key != ImGuiKey_None) {
            ASSERT_NE(find(events, c.key), nullptr);
            EXPECT_TRUE(find(events, c.key)->down);
        }
        // Exactly one event for a fed bit shows that it maps to no second key; a bit that is not
        // fed must give none.
        EXPECT_EQ(events.size(), c.key != ImGuiKey_None ? 1u : 0u);
        // The release is checked like the press, and leaves every button up for the next case.
        feed_gamepad_snapshot(GamepadSnapshot(), true, true);
        events = take_events(true);
        if (c.key != ImGuiKey_None) {
            ASSERT_NE(find(events, c.key), nullptr);
            EXPECT_FALSE(find(events, c.key)->down);
        }
        EXPECT_EQ(events.size(), c.key != ImGuiKey_None ? 1u : 0u);
    }
}

TEST_F(GamepadFeed, LeftStickAnalogKeys)
{
    struct stick_case {
        const char* name;
        int16_t x, y;
        // The key to look at, which need not be the direction pushed: at 9000 it is the left key,
        // going back to 0.
        ImGuiKey key;
        float value;
        bool down;
    };
    const ImGuiKey stick_order[] = {ImGuiKey_GamepadLStickLeft, ImGuiKey_GamepadLStickRight, ImGuiKey_GamepadLStickUp,
                                    ImGuiKey_GamepadLStickDown};
    // Positive y is up. The values 0.060 at 11000 and 0.333 at 16384 lie on a line that reaches 0
    // near 9800, which is why 9000 gives 0. Both -32768 and -32767 must give a full 1.0.
    const stick_case cases[] = {
        {"half right", 16384, 0, ImGuiKey_GamepadLStickRight, 0.333f, true},
        {"a little right", 11000, 0, ImGuiKey_GamepadLStickRight, 0.060f, false},
        {"inside the rest: the key pushed away goes back to 0", 9000, 0, ImGuiKey_GamepadLStickLeft, 0.0f, false},
        {"fully left", -32768, 0, ImGuiKey_GamepadLStickLeft, 1.0f, true},
        {"half up", 0, 16384, ImGuiKey_GamepadLStickUp, 0.333f, true},
        {"fully down", 0, -32767, ImGuiKey_GamepadLStickDown, 1.0f, true},
    };
    for (const stick_case& c : cases) {
        SCOPED_TRACE(c.name);
        // From a stick pushed the other ways, so that every key changes.
        GamepadSnapshot away;
        // For x = 9000 the stick starts fully left, so the left key drops from 1 to 0 and has an
        // event to find. From the centre nothing would change and the list would be empty. An axis
        // the case leaves at 0 stays at 0 here too.
        away.left_x = c.x > 0 ? -32768 : c.x < 0 ? 32767 : 0;
        away.left_y = c.y > 0 ? -32768 : c.y < 0 ? 32767 : 0;
        feed_gamepad_snapshot(away, true, true);
        take_events();
        GamepadSnapshot s;
        s.left_x = c.x;
        s.left_y = c.y;
        feed_gamepad_snapshot(s, true, true);
        const std::vector<fed_event> events = take_events();
        ASSERT_FALSE(events.empty());
        // Comparing neighbours with a strict less-than also rules out the same key twice. A case
        // with a single event passes without a comparison.
        for (size_t i = 1; i < events.size(); ++i)
            EXPECT_LT(std::find(std::begin(stick_order), std::end(stick_order), events[i - 1].key),
                      std::find(std::begin(stick_order), std::end(stick_order), events[i].key))
                << "the order: left, right, up, down";
        const fed_event* e = find(events, c.key);
        ASSERT_NE(e, nullptr);
        // The tolerance covers the three-decimal rounding of the table.
        EXPECT_NEAR(e->analog, c.value, 0.002f);
        EXPECT_EQ(e->down, c.down);
        feed_gamepad_snapshot(GamepadSnapshot(), true, true);
        take_events();
    }
}

TEST_F(GamepadFeed, EdgesForOneFrame)
{
    // Edges are read from the returned PadFrame, so this test never needs to drain the event
    // queue.
    PadFrame pad = feed_gamepad_snapshot(with_buttons(pad_button::start), true, true);
    EXPECT_TRUE(pad.start_pressed);
    EXPECT_FALSE(pad.back_pressed);
    pad = feed_gamepad_snapshot(with_buttons(pad_button::start), true, true);
    EXPECT_FALSE(pad.start_pressed) << "held Start pressed twice";
    // back_pressed follows the east button, not pad_button::back. Start is still held here, so a
    // new press of one button must not repeat the edge of the other.
    pad = feed_gamepad_snapshot(with_buttons(pad_button::start | pad_button::east), true, true);
    EXPECT_TRUE(pad.back_pressed);
    EXPECT_FALSE(pad.start_pressed);
    pad = feed_gamepad_snapshot(GamepadSnapshot(), true, true);
    EXPECT_FALSE(pad.back_pressed);
    EXPECT_TRUE(gamepad_input_held() == false);
    feed_gamepad_snapshot(with_buttons(pad_button::dpad_down), true, true);
    EXPECT_TRUE(gamepad_input_held()) << "a held D-pad needs frames for its repeat";
}

TEST_F(GamepadFeed, BackgroundWindowSeesNothingPressed)
{
    // Two buttons and the stick are first fed in front, so that the move to the background has
    // something to release.
    GamepadSnapshot held = with_buttons(pad_button::south | pad_button::start);
    held.left_x = 32767;
    EXPECT_TRUE(feed_gamepad_snapshot(held, true, true).start_pressed);
    take_events();

    // The window goes behind another: everything is released.
    feed_gamepad_snapshot(held, true, false);
    std::vector<fed_event> events = take_events();
    ASSERT_NE(find(events, ImGuiKey_GamepadFaceDown), nullptr);
    EXPECT_FALSE(find(events, ImGuiKey_GamepadFaceDown)->down);
    EXPECT_FALSE(find(events, ImGuiKey_GamepadStart)->down);
    // The snapshot still holds the stick fully right, yet the key must read 0.
    EXPECT_EQ(find(events, ImGuiKey_GamepadLStickRight)->analog, 0.0f);
    EXPECT_TRUE((ImGui::GetIO().BackendFlags & ImGuiBackendFlags_HasGamepad) != 0)
        << "a connected pad stays declared in the background";
    // Buttons still down in the snapshot do not count as held while the window is behind.
    EXPECT_FALSE(gamepad_input_held());

    // Start pressed while behind does nothing; back in front, held Start is no new press.
    GamepadSnapshot start_only = with_buttons(pad_button::start);
    EXPECT_FALSE(feed_gamepad_snapshot(start_only, true, false).start_pressed);
    // The feed in the background counted as nothing pressed, so the first one in front sees Start
    // go from up to down and reports the edge, although the button never moved.
    EXPECT_TRUE(feed_gamepad_snapshot(start_only, true, true).start_pressed)
        << "in front again, the held button is seen as it is";

    // Only disconnecting clears the gamepad flag; going to the background above left it set.
    const PadFrame gone = feed_gamepad_snapshot(GamepadSnapshot(), false, true);
    EXPECT_TRUE((ImGui::GetIO().BackendFlags & ImGuiBackendFlags_HasGamepad) == 0);
    EXPECT_FALSE(gone.connected);
}
