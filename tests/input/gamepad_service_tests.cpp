// The gamepad service in this process, driven through SDL's virtual
// joysticks with the vendor and product ids of an Xbox controller, a
// DualShock 4 and a DualSense: what it publishes as pads come and go and as
// their buttons, sticks and triggers move, the family in use, the light bar,
// and the wake-up of the interface thread.
#include "input/gamepad_service.h"
#include "platform/interface_wake.h"
#include "virtual_pads.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace {

GamepadSnapshot snapshot_now(bool* connected = nullptr)
{
    GamepadSnapshot s;
    const bool c = get_gamepad_snapshot(s);
    if (connected != nullptr)
        *connected = c;
    return s;
}

class GamepadService : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(start_service_for_pads(), "");
        // As the frame loop tells it while the window is in front.
        set_gamepad_interface_in_front(true);
    }
    void TearDown() override
    {
        set_gamepad_interface_in_front(true);
        bool connected = true;
        EXPECT_TRUE(wait_until([&] {
            snapshot_now(&connected);
            return !connected;
        })) << "a pad of this test is still open";
    }
};

}  // namespace

TEST_F(GamepadService, NoController)
{
    bool connected = true;
    const GamepadSnapshot s = snapshot_now(&connected);
    EXPECT_FALSE(connected);
    EXPECT_EQ(s, GamepadSnapshot());
    EXPECT_EQ(gamepad_family_in_use(), family_none);
    EXPECT_EQ(gamepad_description(), "");
}

TEST_F(GamepadService, KindDescriptionAndLightBar)
{
    struct kind_case {
        const pad_kind& kind;
        GamepadFamily family;
        uint32_t light_bar;  // 0x1RRGGBB; 0: left alone
    };
    const kind_case cases[] = {
        {xbox_one_pad, family_xbox, 0},
        {dualshock4_pad, family_playstation, 0x1D71920},
        {dualsense_pad, family_playstation, 0x1D71920},
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.kind.name);
        virtual_pad pad(c.kind);
        ASSERT_NE(pad.id, 0u) << SDL_GetError();
        ASSERT_TRUE(wait_until([] { return !gamepad_description().empty(); })) << "the pad was never opened";
        EXPECT_EQ(gamepad_description(), pad.sdl_name());
        EXPECT_EQ(gamepad_family_in_use(), c.family) << "the first pad claims the family before any input";
        EXPECT_EQ(pad.light_bar(), c.light_bar);
        pad.detach();
        ASSERT_TRUE(wait_until([] { return gamepad_family_in_use() == family_none; }))
            << "the last pad removed leaves a family in use";
        EXPECT_EQ(gamepad_description(), "");
    }
}

TEST_F(GamepadService, TwoPadsMerged)
{
    virtual_pad first(xbox_one_pad);
    virtual_pad second(dualsense_pad);
    ASSERT_TRUE(wait_until([&] { return gamepad_description() == first.sdl_name() + ", " + second.sdl_name(); }))
        << "described as \"" << gamepad_description() << "\"";

    // buttons OR-ed
    first.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    second.button(SDL_GAMEPAD_BUTTON_EAST, true);
    EXPECT_TRUE(wait_until([] { return snapshot_now().buttons == 0x3000; })) << snapshot_now().buttons;
    first.button(SDL_GAMEPAD_BUTTON_SOUTH, false);
    second.button(SDL_GAMEPAD_BUTTON_EAST, false);
    // the touchpad is Back
    second.button(SDL_GAMEPAD_BUTTON_TOUCHPAD, true);
    EXPECT_TRUE(wait_until([] { return snapshot_now().buttons == 0x0020; })) << snapshot_now().buttons;
    second.button(SDL_GAMEPAD_BUTTON_TOUCHPAD, false);

    // the stick deflected furthest, taken whole
    first.axis(SDL_GAMEPAD_AXIS_LEFTX, 10000);
    second.axis(SDL_GAMEPAD_AXIS_LEFTY, -20000);
    EXPECT_TRUE(wait_until([] {
        const GamepadSnapshot s = snapshot_now();
        return s.left_x == 0 && s.left_y == 20000;
    })) << snapshot_now().left_x
        << ", " << snapshot_now().left_y;
    // equal lengths: the earlier pad's stays
    first.axis(SDL_GAMEPAD_AXIS_LEFTX, 0);
    first.axis(SDL_GAMEPAD_AXIS_LEFTY, -15000);
    second.axis(SDL_GAMEPAD_AXIS_LEFTY, 0);
    second.axis(SDL_GAMEPAD_AXIS_LEFTX, 15000);
    EXPECT_TRUE(wait_until([] {
        const GamepadSnapshot s = snapshot_now();
        return s.left_x == 0 && s.left_y == 15000;
    })) << snapshot_now().left_x
        << ", " << snapshot_now().left_y;

    // removing one keeps the other
    first.detach();
    EXPECT_TRUE(wait_until([&] { return gamepad_description() == second.sdl_name(); }))
        << "described as \"" << gamepad_description() << "\"";
    bool connected = false;
    snapshot_now(&connected);
    EXPECT_TRUE(connected);
}

TEST_F(GamepadService, AxisAndTriggerConversions)
{
    virtual_pad pad(dualsense_pad);
    ASSERT_TRUE(wait_until([] { return !gamepad_description().empty(); }));
    struct row {
        const char* name;
        SDL_GamepadAxis axis;
        int16_t virtual_value;
        int expected;
        int (*field)(const GamepadSnapshot&);
    };
    auto left_x = [](const GamepadSnapshot& s) { return (int)s.left_x; };
    auto left_y = [](const GamepadSnapshot& s) { return (int)s.left_y; };
    auto right_x = [](const GamepadSnapshot& s) { return (int)s.right_x; };
    auto right_y = [](const GamepadSnapshot& s) { return (int)s.right_y; };
    auto left_trigger = [](const GamepadSnapshot& s) { return (int)s.left_trigger; };
    auto right_trigger = [](const GamepadSnapshot& s) { return (int)s.right_trigger; };
    const row rows[] = {
        // sticks: x as read, y negated
        {"left x right", SDL_GAMEPAD_AXIS_LEFTX, 12345, 12345, left_x},
        {"left y fully up", SDL_GAMEPAD_AXIS_LEFTY, -32768, 32767, left_y},
        {"left y fully down", SDL_GAMEPAD_AXIS_LEFTY, 32767, -32767, left_y},
        {"right x left", SDL_GAMEPAD_AXIS_RIGHTX, -20000, -20000, right_x},
        {"right y up", SDL_GAMEPAD_AXIS_RIGHTY, -32768, 32767, right_y},
        // triggers: SDL maps the virtual range onto 0..32767, then a byte
        {"left trigger full", SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767, 255, left_trigger},
        {"left trigger at rest", SDL_GAMEPAD_AXIS_LEFT_TRIGGER, -32768, 0, left_trigger},
        {"right trigger half way", SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0, 127, right_trigger},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pad.axis(r.axis, r.virtual_value);
        EXPECT_TRUE(wait_until([&] { return r.field(snapshot_now()) == r.expected; }))
            << "the snapshot holds " << r.field(snapshot_now());
        const bool trigger = r.axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || r.axis == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER;
        pad.axis(r.axis, trigger ? -32768 : 0);
        EXPECT_TRUE(wait_until([] { return snapshot_now() == GamepadSnapshot(); })) << "the pad did not come to rest";
    }
}

TEST_F(GamepadService, FamilyFollowsThePadLastUsed)
{
    virtual_pad xbox(xbox_one_pad);
    ASSERT_TRUE(wait_until([] { return gamepad_family_in_use() == family_xbox; }))
        << "the first pad does not claim the family at once";
    virtual_pad ps(dualsense_pad);
    ASSERT_TRUE(wait_until([&] { return gamepad_description().find(", ") != std::string::npos; }));
    EXPECT_EQ(gamepad_family_in_use(), family_xbox) << "a second pad claims it before it is used";

    ps.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_TRUE(wait_until([] { return gamepad_family_in_use() == family_playstation; }));
    ps.button(SDL_GAMEPAD_BUTTON_SOUTH, false);
    // A small push on the Xbox pad is no use; a full one is.
    xbox.axis(SDL_GAMEPAD_AXIS_LEFTX, 12000);
    EXPECT_TRUE(wait_until([] { return snapshot_now().left_x == 12000; }));
    EXPECT_EQ(gamepad_family_in_use(), family_playstation);
    xbox.axis(SDL_GAMEPAD_AXIS_LEFTX, 32767);
    EXPECT_TRUE(wait_until([] { return gamepad_family_in_use() == family_xbox; }));
    xbox.axis(SDL_GAMEPAD_AXIS_LEFTX, 0);

    // Removing the pad in use leaves the family; removing the last clears it.
    xbox.detach();
    EXPECT_TRUE(wait_until([&] { return gamepad_description() == ps.sdl_name(); }));
    EXPECT_EQ(gamepad_family_in_use(), family_xbox);
    ps.detach();
    EXPECT_TRUE(wait_until([] { return gamepad_family_in_use() == family_none; }));
}

TEST_F(GamepadService, BehindTheWindowItStillFollowsThePads)
{
    // Sampled rarely, but pads still come and go and their state is published.
    set_gamepad_interface_in_front(false);
    virtual_pad pad(dualshock4_pad);
    ASSERT_TRUE(wait_until([&] { return gamepad_description() == pad.sdl_name(); }))
        << "described as \"" << gamepad_description() << "\"";
    pad.button(SDL_GAMEPAD_BUTTON_NORTH, true);
    EXPECT_TRUE(wait_until([] { return snapshot_now().buttons == pad_button::north; })) << snapshot_now().buttons;
    pad.button(SDL_GAMEPAD_BUTTON_NORTH, false);
    EXPECT_TRUE(wait_until([] { return snapshot_now().buttons == 0; }));

    // Back in front, presses reach the snapshot as before.
    set_gamepad_interface_in_front(true);
    pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_TRUE(wait_until([] { return snapshot_now().buttons == pad_button::south; })) << snapshot_now().buttons;
    pad.button(SDL_GAMEPAD_BUTTON_SOUTH, false);
    pad.detach();
    EXPECT_TRUE(wait_until([] { return gamepad_description().empty(); }));
    EXPECT_FALSE(gamepad_service_failed());
}

TEST_F(GamepadService, WakesTheInterfaceOnlyForWhatItShows)
{
    // Arrivals wake the background wake-up; presses the input one, which the
    // frame loop waits on even while its rate cap holds a frame back.
    HANDLE wake = interface_wake_event();
    HANDLE input = interface_input_event();
    ASSERT_NE(wake, nullptr);
    ASSERT_NE(input, nullptr);
    virtual_pad pad(xbox_one_pad);
    ASSERT_EQ(WaitForSingleObject(wake, 5000), (DWORD)WAIT_OBJECT_0) << "a pad arriving woke nothing";
    ASSERT_TRUE(wait_until([] { return !gamepad_description().empty(); }));
    Sleep(50);
    WaitForSingleObject(wake, 0);  // taken: the events reset
    WaitForSingleObject(input, 0);

    // Jitter near the centre, and the right stick and triggers, are never fed.
    const GamepadNews before = gamepad_news();
    pad.axis(SDL_GAMEPAD_AXIS_LEFTX, 900);
    ASSERT_TRUE(wait_until([] { return snapshot_now().left_x == 900; }));
    pad.axis(SDL_GAMEPAD_AXIS_LEFTX, -1200);
    pad.axis(SDL_GAMEPAD_AXIS_RIGHTX, 30000);
    pad.axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767);
    ASSERT_TRUE(wait_until([] { return snapshot_now().left_x == -1200 && snapshot_now().left_trigger == 255; }));
    EXPECT_EQ(gamepad_news().input, before.input);
    EXPECT_EQ(WaitForSingleObject(wake, 0), (DWORD)WAIT_TIMEOUT) << "an unfed change woke the interface";
    EXPECT_EQ(WaitForSingleObject(input, 0), (DWORD)WAIT_TIMEOUT) << "an unfed change woke the interface for input";

    pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_EQ(WaitForSingleObject(input, 5000), (DWORD)WAIT_OBJECT_0) << "a press woke nothing";
    EXPECT_NE(gamepad_news().input, before.input);
    pad.button(SDL_GAMEPAD_BUTTON_SOUTH, false);
    pad.axis(SDL_GAMEPAD_AXIS_LEFTX, 0);
    pad.axis(SDL_GAMEPAD_AXIS_RIGHTX, 0);
    pad.axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, -32768);
}
