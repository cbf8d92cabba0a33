/*
 * Attaches a virtual controller to SDL, feeds it input through its joystick handle and catches the
 * colours SDL sends back. The colour sits in a heap atomic shared by SDL's callback and the test.
 */
#include "virtual_pads.h"

#include "input/gamepad_service.h"

#include <windows.h>

const pad_kind xbox_one_pad = {"Xbox One", 0x045E, 0x02EA};
const pad_kind dualshock4_pad = {"DualShock 4", 0x054C, 0x09CC};
const pad_kind dualsense_pad = {"DualSense", 0x054C, 0x0CE6};

virtual_pad::virtual_pad(const pad_kind& kind)
{
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.vendor_id = kind.vendor;
    desc.product_id = kind.product;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.userdata = light.get();
    desc.SetLED = [](void* userdata, Uint8 r, Uint8 g, Uint8 b) {
        // Bit 24 marks that a colour was set, so black reads 0x1000000 and not 0; full red alone
        // reads 0x1FF0000.
        static_cast<std::atomic<uint32_t>*>(userdata)->store(0x1000000u | ((uint32_t)r << 16) | ((uint32_t)g << 8) | b);
        return true;
    };
    id = SDL_AttachVirtualJoystick(&desc);
    joystick = id != 0 ? SDL_OpenJoystick(id) : nullptr;
}

virtual_pad::~virtual_pad()
{
    // The members still exist here, so the pad is gone from SDL before the light its callback
    // writes to is freed.
    detach();
}

void virtual_pad::detach()
{
    if (joystick != nullptr)
        SDL_CloseJoystick(joystick);
    // Clearing the handle and the id makes a second detach, such as the destructor's, do nothing.
    joystick = nullptr;
    if (id != 0)
        SDL_DetachVirtualJoystick(id);
    id = 0;
}

void virtual_pad::button(SDL_GamepadButton b, bool down)
{
    SDL_SetJoystickVirtualButton(joystick, b, down);
}

void virtual_pad::axis(SDL_GamepadAxis a, int16_t value)
{
    SDL_SetJoystickVirtualAxis(joystick, a, value);
}

std::string virtual_pad::sdl_name() const
{
    const char* name = SDL_GetGamepadNameForID(id);
    return name != nullptr ? name : "Controller";
}

bool wait_until(const std::function<bool()>& done, unsigned long bound_ms)
{
    const ULONGLONG deadline = GetTickCount64() + bound_ms;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // bound of 0.
    while (!done()) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(2);
    }
    return true;
}

std::string start_service_for_pads()
{
    start_gamepad_service();
    if (!wait_until(gamepad_service_ready, 20000))
        return "SDL did not start within 20 s: " + gamepad_description();
    return std::string();
}
