/*
 * Turns raw controller readings into one merged snapshot. merge_tick converts each reading,
 * compares it with that controller's entry in previous, then folds it into the result; its
 * candidate index feeds next_family_in_use. No state is kept here between calls: the caller owns
 * previous and must keep it in the order of the readings.
 */
#include "input/gamepad_rules.h"

bool operator==(const GamepadSnapshot& a, const GamepadSnapshot& b)
{
    return a.buttons == b.buttons && a.left_trigger == b.left_trigger && a.right_trigger == b.right_trigger &&
           a.left_x == b.left_x && a.left_y == b.left_y && a.right_x == b.right_x && a.right_y == b.right_y;
}

uint8_t trigger_byte(int16_t raw)
{
    const int32_t t = raw > 0 ? raw : 0;
    return (uint8_t)(t * 255 / 32767);
}

int16_t negated_axis(int16_t raw)
{
    // 32768 does not fit int16_t, so the lowest value is capped instead of negated.
    return raw == -32768 ? (int16_t)32767 : (int16_t)-raw;
}

GamepadSnapshot pad_state(const PadReading& reading)
{
    GamepadSnapshot state;
    state.buttons = (uint16_t)(reading.buttons & ~0x0800u);
    state.left_trigger = trigger_byte(reading.left_trigger);
    state.right_trigger = trigger_byte(reading.right_trigger);
    state.left_x = reading.left_x;
    state.left_y = negated_axis(reading.left_y);
    state.right_x = reading.right_x;
    state.right_y = negated_axis(reading.right_y);
    return state;
}

static bool beyond(int16_t value, int limit)
{
    const int32_t v = value;
    return (v < 0 ? -v : v) > limit;
}

bool pad_is_active(const PadReading& reading)
{
    const GamepadSnapshot state = pad_state(reading);
    // Triggers are compared raw: 8352 still scales to byte 64, 8353 to 65.
    return state.buttons != 0 || reading.left_trigger > trigger_active_above ||
           reading.right_trigger > trigger_active_above || beyond(state.left_x, stick_active_above) ||
           beyond(state.left_y, stick_active_above) || beyond(state.right_x, stick_active_above) ||
           beyond(state.right_y, stick_active_above);
}

static uint32_t stick_length(int16_t x, int16_t y)
{
    // At most 2 * 32768^2 = 2^31: fits unsigned 32-bit.
    return (uint32_t)((int32_t)x * x) + (uint32_t)((int32_t)y * y);
}

TickOutcome merge_tick(const std::vector<PadReading>& readings, std::vector<GamepadSnapshot>& previous)
{
    // Fixes only the count: when a controller leaves, the caller must erase its own entry, or
    // later ones are compared with another's state.
    previous.resize(readings.size());
    TickOutcome outcome;
    GamepadSnapshot& merged = outcome.merged;
    for (size_t i = 0; i < readings.size(); ++i) {
        const GamepadSnapshot state = pad_state(readings[i]);
        // A button held unchanged or a return to rest claims nothing; if several controllers
        // qualify, the last in order wins.
        if (pad_is_active(readings[i]) && state != previous[i])
            outcome.candidate = (int)i;
        previous[i] = state;
        merged.buttons |= state.buttons;
        if (state.left_trigger > merged.left_trigger)
            merged.left_trigger = state.left_trigger;
        if (state.right_trigger > merged.right_trigger)
            merged.right_trigger = state.right_trigger;
        // Both axes come from the controller with the longer stick, so directions never mix:
        // (15000, 15000) beats (20000, 0), 450 million against 400 million squared. A tie keeps
        // the earlier one.
        if (stick_length(state.left_x, state.left_y) > stick_length(merged.left_x, merged.left_y)) {
            merged.left_x = state.left_x;
            merged.left_y = state.left_y;
        }
        if (stick_length(state.right_x, state.right_y) > stick_length(merged.right_x, merged.right_y)) {
            merged.right_x = state.right_x;
            merged.right_y = state.right_y;
        }
    }
    return outcome;
}

GamepadFamily next_family_in_use(GamepadFamily current, int candidate, const std::vector<GamepadFamily>& families,
                                 bool set_changed)
{
    GamepadFamily family = current;
    // An index outside families is ignored.
    if (candidate >= 0 && (size_t)candidate < families.size())
        family = families[(size_t)candidate];
    else if (set_changed && !families.empty() && current == family_none)
        family = families.front();
    // Comes last so that removing the last controller clears the family carried over from current.
    if (set_changed && families.empty())
        family = family_none;
    return family;
}

std::string pads_description(const std::vector<PadName>& pads)
{
    std::string text;
    for (const PadName& pad : pads) {
        if (!text.empty())
            text += ", ";
        text += pad.name;
        if (pad.link == PadLink::wired)
            text += " (USB)";
        else if (pad.link == PadLink::wireless)
            text += " (Bluetooth)";
    }
    return text;
}
