// SDL virtual gamepads for tests of the gamepad service in the test process:
// attached while the record lives, with the vendor and product ids of real
// controllers so that SDL gives them their real type, and their light bar
// caught. The service must run (gamepad_service_ready) before one is made.
#pragma once

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct pad_kind {
    const char* name;
    uint16_t vendor, product;
};
extern const pad_kind xbox_one_pad;
extern const pad_kind dualshock4_pad;
extern const pad_kind dualsense_pad;

struct virtual_pad {
    explicit virtual_pad(const pad_kind& kind);
    ~virtual_pad();
    virtual_pad(const virtual_pad&) = delete;
    virtual_pad& operator=(const virtual_pad&) = delete;

    void detach();
    void button(SDL_GamepadButton b, bool down);
    void axis(SDL_GamepadAxis a, int16_t value);
    // The light bar's colour as 0x1RRGGBB, 0 when it was never set.
    [[nodiscard]] uint32_t light_bar() const { return light->load(); }
    // SDL's name for it, as the service describes it.
    [[nodiscard]] std::string sdl_name() const;

    std::unique_ptr<std::atomic<uint32_t>> light = std::make_unique<std::atomic<uint32_t>>(0);
    SDL_JoystickID id = 0;
    SDL_Joystick* joystick = nullptr;
};

// Polls done() every 2 ms until it holds, for at most bound_ms; false when the bound passed.
bool wait_until(const std::function<bool()>& done, unsigned long bound_ms = 5000);

// Starts the gamepad service and waits for SDL; empty text, or why not.
[[nodiscard]] std::string start_service_for_pads();
