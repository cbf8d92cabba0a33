/*
 * Turns gamepad snapshots into what the interface reacts to: four stick directions as key
 * strengths, and button changes. The comparison and the held-input test both go through
 * left_stick_keys, so they agree on the dead zone.
 */
#include "input/gamepad_feed_rules.h"

float stick_key_value(int32_t s)
{
    // Up to 30% of full travel gives 0, from 90% it gives 1, linear between: 19660 is about 0.6
    // and gives about 0.5.
    const float v = ((float)s / 32767.0f - 0.3f) / 0.6f;
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

StickKeys left_stick_keys(const GamepadSnapshot& snapshot)
{
    // Negated on the integer: -32768 becomes 32768.
    StickKeys keys;
    keys.value[0] = stick_key_value(-(int32_t)snapshot.left_x);
    keys.value[1] = stick_key_value(snapshot.left_x);
    keys.value[2] = stick_key_value(snapshot.left_y);
    keys.value[3] = stick_key_value(-(int32_t)snapshot.left_y);
    return keys;
}

bool same_for_interface(const GamepadSnapshot& a, const GamepadSnapshot& b)
{
    if ((a.buttons & fed_buttons) != (b.buttons & fed_buttons))
        return false;
    const StickKeys ka = left_stick_keys(a);
    const StickKeys kb = left_stick_keys(b);
    // Compared after clamping, so jitter inside the dead zone is no change.
    for (int i = 0; i < 4; ++i)
        if (ka.value[i] != kb.value[i])
            return false;
    return true;
}

bool holds_input(const GamepadSnapshot& snapshot)
{
    if ((snapshot.buttons & fed_buttons) != 0)
        return true;
    const StickKeys keys = left_stick_keys(snapshot);
    for (float value : keys.value)
        if (value > 0.0f)
            return true;
    return false;
}

PadEdges pad_edges(const GamepadSnapshot& previous, const GamepadSnapshot& now)
{
    PadEdges edges;
    // True only in the snapshot where the button goes down, not while held.
    edges.start_pressed = (now.buttons & pad_button::start) != 0 && (previous.buttons & pad_button::start) == 0;
    edges.back_pressed = (now.buttons & pad_button::east) != 0 && (previous.buttons & pad_button::east) == 0;
    return edges;
}
