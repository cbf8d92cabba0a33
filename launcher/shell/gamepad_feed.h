// The gamepad feed: once per frame, between the backends' new-frame calls and
// ImGui::NewFrame, the gamepad service's snapshot becomes the interface
// library's gamepad input (key events on change, the left stick's analog
// keys every frame), and the frame gets the record of what the pad did
// (screens/screen.h's PadFrame). The frame loop also learns here whether the
// pad needs a frame.
//
// Main thread only.
#pragma once

#include "input/gamepad_rules.h"
#include "screens/screen.h"

// The frame loop's step: the service's snapshot, zeroed while the launcher's
// window is not the foreground window. The record the frame is drawn with.
[[nodiscard]] PadFrame feed_gamepad_input();

// The step once the snapshot and the foreground are known (the page tests
// feed their frames through it, having no window).
PadFrame feed_gamepad_snapshot(GamepadSnapshot snapshot, bool connected, bool in_front);

// Tells the gamepad service whether the window is in front and not minimised,
// so it samples quickly only while a press can reach the user; the loop
// calls it every turn (a change of the foreground always brings messages).
void pace_gamepad_service();

// What the service published since the last call that the frame loop must
// draw: none, a change that shows (connected, family, description: drawn as
// background work), or input while the window is in front (drawn as input).
enum class PadNews { none, shown, input };
[[nodiscard]] PadNews take_gamepad_news();

// The input fed last holds a button or the stick: the library's key repeat
// needs frames while it lasts.
[[nodiscard]] bool gamepad_input_held();
