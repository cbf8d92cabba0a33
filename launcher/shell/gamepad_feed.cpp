/*
 * Turns pad snapshots into ImGui key events by comparing each with the one fed before, and tells
 * the frame loop whether the pad calls for a frame. The loop paces the service and takes the news
 * in each turn that reaches the draw decision, but feeds a snapshot only in a turn that draws. So
 * previous_pad holds what the last drawn frame was given, which may be older than the service's
 * latest state.
 */
#include "shell/gamepad_feed.h"

#include "input/gamepad_feed_rules.h"
#include "input/gamepad_service.h"
#include "screens/screen.h"
#include "host/window.h"

#include <imgui.h>

static GamepadSnapshot previous_pad;  // the snapshot fed in the previous frame
static GamepadNews news_seen;

struct KeyOfBit {
    uint16_t bit;
    ImGuiKey key;
};

// In feeding order.
static const KeyOfBit button_keys[] = {
    {pad_button::south, ImGuiKey_GamepadFaceDown},     {pad_button::east, ImGuiKey_GamepadFaceRight},
    {pad_button::west, ImGuiKey_GamepadFaceLeft},      {pad_button::north, ImGuiKey_GamepadFaceUp},
    {pad_button::dpad_up, ImGuiKey_GamepadDpadUp},     {pad_button::dpad_down, ImGuiKey_GamepadDpadDown},
    {pad_button::dpad_left, ImGuiKey_GamepadDpadLeft}, {pad_button::dpad_right, ImGuiKey_GamepadDpadRight},
    {pad_button::start, ImGuiKey_GamepadStart},        {pad_button::back, ImGuiKey_GamepadBack},
    {pad_button::left_shoulder, ImGuiKey_GamepadL1},   {pad_button::right_shoulder, ImGuiKey_GamepadR1},
};

static const ImGuiKey stick_keys[4] = {ImGuiKey_GamepadLStickLeft, ImGuiKey_GamepadLStickRight,
                                       ImGuiKey_GamepadLStickUp, ImGuiKey_GamepadLStickDown};

static bool window_in_front()
{
    // GetForegroundWindow can return null, so without the first test a missing window would count
    // as being in front.
    return main_window != nullptr && GetForegroundWindow() == main_window;
}

PadFrame feed_gamepad_snapshot(GamepadSnapshot snapshot, bool connected, bool in_front)
{
    PadFrame pad;
    // Zeros rather than an early return: a button held when the window goes behind differs from
    // previous_pad below and gets its release event, so no key stays down.
    if (!in_front)
        snapshot = GamepadSnapshot();
    ImGuiIO& io = ImGui::GetIO();
    if (connected)
        io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
    else
        io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
    // B closes an open popup within the library's NewFrame: the shortcut
    // must know the popup was open before that.
    pad.popup_open_before = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    for (const KeyOfBit& entry : button_keys) {
        const bool down = (snapshot.buttons & entry.bit) != 0;
        if (down != ((previous_pad.buttons & entry.bit) != 0))
            io.AddKeyEvent(entry.key, down);
    }
    const StickKeys stick = left_stick_keys(snapshot);
    for (int i = 0; i < 4; ++i)
        io.AddKeyAnalogEvent(stick_keys[i], stick.value[i] > stick_key_down_above, stick.value[i]);
    // Must come before previous_pad is overwritten, or both snapshots would be equal and no press
    // would be found.
    const PadEdges edges = pad_edges(previous_pad, snapshot);
    pad.start_pressed = edges.start_pressed;
    pad.back_pressed = edges.back_pressed;
    pad.connected = connected;
    previous_pad = snapshot;
    return pad;
}

PadFrame feed_gamepad_input()
{
    GamepadSnapshot snapshot;
    const bool connected = get_gamepad_snapshot(snapshot);
    return feed_gamepad_snapshot(snapshot, connected, window_in_front());
}

void pace_gamepad_service()
{
    set_gamepad_interface_in_front(window_in_front() && IsIconic(main_window) == 0);
}

PadNews take_gamepad_news()
{
    const GamepadNews news = gamepad_news();
    PadNews result = PadNews::none;
    // When both counters moved, the input test below runs last and its result wins.
    if (news.shown != news_seen.shown)
        result = PadNews::shown;
    // Input for a window behind another is fed as zeros: nothing to draw.
    if (news.input != news_seen.input && window_in_front())
        result = PadNews::input;
    // Stored even when the window is behind, so a press made there is not reported once the window
    // comes to the front.
    news_seen = news;
    return result;
}

bool gamepad_input_held()
{
    return holds_input(previous_pad);
}
