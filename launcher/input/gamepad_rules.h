// The gamepad service's rules, free of SDL and of Windows: one tick's
// readings of every open controller in, the merged snapshot and the
// controller that claims the family in use out; the family-in-use step and
// the description text. The service (gamepad_service.h) reads SDL into these
// records and publishes what they give.
//
// Pure functions, callable from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The merged input of all open controllers; fields and widths as XInput's
// XINPUT_GAMEPAD. Sticks: right and up are positive.
struct GamepadSnapshot {
    uint16_t buttons = 0;  // pad_button bits, OR over all controllers
    uint8_t left_trigger = 0;
    uint8_t right_trigger = 0;
    int16_t left_x = 0;
    int16_t left_y = 0;
    int16_t right_x = 0;
    int16_t right_y = 0;
};

[[nodiscard]] bool operator==(const GamepadSnapshot& a, const GamepadSnapshot& b);
[[nodiscard]] inline bool operator!=(const GamepadSnapshot& a, const GamepadSnapshot& b)
{
    return !(a == b);
}

// The bits of GamepadSnapshot::buttons. 0x0800 is never set.
namespace pad_button {
constexpr uint16_t dpad_up = 0x0001;
constexpr uint16_t dpad_down = 0x0002;
constexpr uint16_t dpad_left = 0x0004;
constexpr uint16_t dpad_right = 0x0008;
constexpr uint16_t start = 0x0010;
constexpr uint16_t back = 0x0020;  // also a PlayStation pad's touchpad
constexpr uint16_t left_stick = 0x0040;
constexpr uint16_t right_stick = 0x0080;
constexpr uint16_t left_shoulder = 0x0100;
constexpr uint16_t right_shoulder = 0x0200;
constexpr uint16_t guide = 0x0400;
constexpr uint16_t south = 0x1000;  // A, cross
constexpr uint16_t east = 0x2000;   // B, circle
constexpr uint16_t west = 0x4000;   // X, square
constexpr uint16_t north = 0x8000;  // Y, triangle
}  // namespace pad_button

// The kind of controller, for the button glyphs.
enum GamepadFamily : int32_t {
    family_none = 0,  // no controller used yet, or none open
    family_xbox = 1,
    family_playstation = 2,
    family_nintendo = 3,
    family_other = 4,
};

// One controller as SDL reports it in one tick: the buttons already as
// pad_button bits, triggers and axes raw (y down positive, as SDL gives it).
struct PadReading {
    uint16_t buttons = 0;
    int16_t left_trigger = 0;
    int16_t right_trigger = 0;
    int16_t left_x = 0;
    int16_t left_y = 0;
    int16_t right_x = 0;
    int16_t right_y = 0;
};

constexpr int trigger_active_above = 8352;  // raw trigger value
constexpr int stick_active_above = 16000;   // magnitude of one stick value

// A raw trigger as a byte: floor(max(t, 0) * 255 / 32767).
[[nodiscard]] uint8_t trigger_byte(int16_t raw);
// SDL's y (down positive) as the snapshot's (up positive); -32768 gives 32767.
[[nodiscard]] int16_t negated_axis(int16_t raw);
// One controller's reading in snapshot values.
[[nodiscard]] GamepadSnapshot pad_state(const PadReading& reading);
// Any button, a raw trigger above 8352 or a stick value beyond 16000.
[[nodiscard]] bool pad_is_active(const PadReading& reading);

struct TickOutcome {
    GamepadSnapshot merged;
    int candidate = -1;  // index of the controller that claims the family in use; -1: none
};

// One tick over the open controllers in the order they were opened.
// previous holds each controller's state of the last tick and becomes this
// tick's; it has one entry per reading.
[[nodiscard]] TickOutcome merge_tick(const std::vector<PadReading>& readings, std::vector<GamepadSnapshot>& previous);

// The family in use after a tick: the candidate's family when there is one;
// else, after a change of the controller set with some open and none in use
// yet, the first controller's; none once no controller is open.
[[nodiscard]] GamepadFamily next_family_in_use(GamepadFamily current, int candidate,
                                               const std::vector<GamepadFamily>& families, bool set_changed);

// How a controller is connected, as SDL tells it.
enum class PadLink { unknown, wired, wireless };

struct PadName {
    std::string name;
    PadLink link = PadLink::unknown;
};

// "Name (USB), Other (Bluetooth)": each name with its link, joined by ", ".
[[nodiscard]] std::string pads_description(const std::vector<PadName>& pads);
