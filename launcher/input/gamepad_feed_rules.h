// What the interface library is fed from a gamepad snapshot, as pure rules:
// which buttons it sees, the curve of the left stick's four analog keys, and
// the Start and B edges. The frame loop's feed (shell/gamepad_feed.h) applies
// them; the gamepad service uses them to tell a change the interface would
// see from one it would not (a stick's jitter near the centre).
//
// Pure functions, callable from any thread.
#pragma once

#include "input/gamepad_rules.h"

#include <cstdint>

// The buttons fed as key events: the face buttons, the D-pad, Start, Back
// and the shoulders.
constexpr uint16_t fed_buttons = pad_button::south | pad_button::east | pad_button::west | pad_button::north |
                                 pad_button::dpad_up | pad_button::dpad_down | pad_button::dpad_left |
                                 pad_button::dpad_right | pad_button::start | pad_button::back |
                                 pad_button::left_shoulder | pad_button::right_shoulder;

// An analog key's value for a signed stick value s (already negated where
// the key points the other way): (s / 32767 - 0.3) / 0.6, clamped to 0..1.
[[nodiscard]] float stick_key_value(int32_t s);
// The key counts as down above this value.
constexpr float stick_key_down_above = 0.1f;

// The left stick's four keys in feeding order: left, right, up, down.
struct StickKeys {
    float value[4] = {0, 0, 0, 0};
};
[[nodiscard]] StickKeys left_stick_keys(const GamepadSnapshot& snapshot);

// Whether two snapshots feed the interface the same events and values.
[[nodiscard]] bool same_for_interface(const GamepadSnapshot& a, const GamepadSnapshot& b);

// A fed button held or the left stick out of its rest: the library's key
// repeat and stick navigation need frames while it lasts.
[[nodiscard]] bool holds_input(const GamepadSnapshot& snapshot);

struct PadEdges {
    bool start_pressed = false;  // Start went down
    bool back_pressed = false;   // B (circle) went down
};
[[nodiscard]] PadEdges pad_edges(const GamepadSnapshot& previous, const GamepadSnapshot& now);
