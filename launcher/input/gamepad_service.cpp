// The service thread: SDL's events and sampling, the pure rules of
// gamepad_rules applied to what SDL reads, publishing under the service mutex.
#include "input/gamepad_service.h"

#include "input/gamepad_feed_rules.h"
#include "input/gamepad_pacing.h"
#include "platform/handles.h"
#include "platform/interface_wake.h"
#include "platform/job_thread.h"
#include "platform/thread_safety.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <mutex>
#include <vector>
#include <windows.h>

// [SECTION] Published state
// [SECTION] Controllers
// [SECTION] Thread
// [SECTION] Interface

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// -----------------------------------------------------------------------------
// [SECTION] Published state
// -----------------------------------------------------------------------------

struct PublishedPads {
    GamepadSnapshot snapshot;
    bool connected = false;
    GamepadFamily family_in_use = family_none;
    std::string description;
    bool failed = false;  // the service ended without controllers; description tells why
    GamepadNews news;
};

static annotated_mutex service_mutex;
static PublishedPads published QUILLMAR_GUARDED_BY(service_mutex);

static std::atomic<bool> service_started{false};
static std::atomic<bool> service_ready{false};
static std::once_flag service_once;

// Whether what the service publishes reaches the user, as the interface last
// told; and the event that wakes the service's wait when it comes to the front.
static std::atomic<bool> interface_in_front{false};
static std::atomic<HANDLE> service_wake{nullptr};  // auto-reset; made before the thread, never closed

static std::atomic<const char*> sdl_start_refusal{nullptr};  // for tests: SDL's start fails with this

// -----------------------------------------------------------------------------
// [SECTION] Controllers
// -----------------------------------------------------------------------------

// One open controller; the thread's own.
struct PadRecord {
    SDL_Gamepad* handle = nullptr;
    SDL_JoystickID instance_id = 0;
    GamepadFamily family = family_none;
    std::string name;
};

static GamepadFamily family_of(SDL_GamepadType type)
{
    switch (type) {
    case SDL_GAMEPAD_TYPE_XBOX360:
    case SDL_GAMEPAD_TYPE_XBOXONE:
        return family_xbox;
    case SDL_GAMEPAD_TYPE_PS3:
    case SDL_GAMEPAD_TYPE_PS4:
    case SDL_GAMEPAD_TYPE_PS5:
        return family_playstation;
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
        return family_nintendo;
    default:
        return family_other;
    }
}

struct ButtonBit {
    SDL_GamepadButton button;
    uint16_t bit;
};

static const ButtonBit button_bits[] = {
    {SDL_GAMEPAD_BUTTON_DPAD_UP, pad_button::dpad_up},
    {SDL_GAMEPAD_BUTTON_DPAD_DOWN, pad_button::dpad_down},
    {SDL_GAMEPAD_BUTTON_DPAD_LEFT, pad_button::dpad_left},
    {SDL_GAMEPAD_BUTTON_DPAD_RIGHT, pad_button::dpad_right},
    {SDL_GAMEPAD_BUTTON_START, pad_button::start},
    {SDL_GAMEPAD_BUTTON_BACK, pad_button::back},
    {SDL_GAMEPAD_BUTTON_TOUCHPAD, pad_button::back},
    {SDL_GAMEPAD_BUTTON_LEFT_STICK, pad_button::left_stick},
    {SDL_GAMEPAD_BUTTON_RIGHT_STICK, pad_button::right_stick},
    {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, pad_button::left_shoulder},
    {SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, pad_button::right_shoulder},
    {SDL_GAMEPAD_BUTTON_GUIDE, pad_button::guide},
    {SDL_GAMEPAD_BUTTON_SOUTH, pad_button::south},
    {SDL_GAMEPAD_BUTTON_EAST, pad_button::east},
    {SDL_GAMEPAD_BUTTON_WEST, pad_button::west},
    {SDL_GAMEPAD_BUTTON_NORTH, pad_button::north},
};

static PadReading read_pad(SDL_Gamepad* pad)
{
    PadReading reading;
    for (const ButtonBit& entry : button_bits)
        if (SDL_GetGamepadButton(pad, entry.button))
            reading.buttons |= entry.bit;
    reading.left_trigger = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER);
    reading.right_trigger = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER);
    reading.left_x = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTX);
    reading.left_y = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTY);
    reading.right_x = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHTX);
    reading.right_y = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHTY);
    return reading;
}

static PadLink link_of(SDL_Gamepad* pad)
{
    switch (SDL_GetGamepadConnectionState(pad)) {
    case SDL_JOYSTICK_CONNECTION_WIRED:
        return PadLink::wired;
    case SDL_JOYSTICK_CONNECTION_WIRELESS:
        return PadLink::wireless;
    default:
        return PadLink::unknown;
    }
}

// The thread's controllers, in the order they were opened, with their
// states of the previous tick (one per record).
struct OpenPads {
    std::vector<PadRecord> records;
    std::vector<GamepadSnapshot> previous;
    std::vector<GamepadFamily> families;
};

// Drains SDL's queue (which also refreshes the controllers' state); true when
// the set of open controllers changed.
static bool take_events(OpenPads& pads)
{
    bool changed = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_EVENT_GAMEPAD_ADDED) {
            // SDL may announce a pad again (its mapping changed): it stays one record.
            bool open = false;
            for (const PadRecord& record : pads.records)
                open = open || record.instance_id == event.gdevice.which;
            if (open)
                continue;
            SDL_Gamepad* handle = SDL_OpenGamepad(event.gdevice.which);
            if (handle == nullptr)
                continue;  // announced again when it can be opened
            PadRecord record;
            record.handle = handle;
            record.instance_id = event.gdevice.which;
            record.family = family_of(SDL_GetGamepadType(handle));
            const char* name = SDL_GetGamepadName(handle);
            record.name = name != nullptr ? name : "Controller";
            if (record.family == family_playstation)
                static_cast<void>(SDL_SetGamepadLED(handle, 215, 25, 32));  // a pad without a light bar refuses
            pads.records.push_back(record);
            pads.previous.push_back(GamepadSnapshot());
            pads.families.push_back(record.family);
            changed = true;
        } else if (event.type == SDL_EVENT_GAMEPAD_REMOVED) {
            for (size_t i = 0; i < pads.records.size(); ++i) {
                if (pads.records[i].instance_id != event.gdevice.which)
                    continue;
                SDL_CloseGamepad(pads.records[i].handle);
                pads.records.erase(pads.records.begin() + (ptrdiff_t)i);
                pads.previous.erase(pads.previous.begin() + (ptrdiff_t)i);
                pads.families.erase(pads.families.begin() + (ptrdiff_t)i);
                changed = true;
                break;
            }
        }
    }
    return changed;
}

// -----------------------------------------------------------------------------
// [SECTION] Thread
// -----------------------------------------------------------------------------

static void name_this_thread()
{
    // Looked up at run time: older Windows versions lack it.
    using set_description_fn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto set_description = kernel != nullptr ? reinterpret_cast<set_description_fn>(reinterpret_cast<void*>(
                                                   GetProcAddress(kernel, "SetThreadDescription")))
                                             : nullptr;
    if (set_description != nullptr)
        set_description(GetCurrentThread(), L"quillmar gamepad");
}

// Publishes one tick; wakes the interface thread when what it shows or is fed
// changed. True when the input the interface is fed changed.
static bool publish(const OpenPads& pads, const TickOutcome& tick, bool set_changed)
{
    bool wake = false;
    bool input_changed = false;
    {
        mutex_lock guard(service_mutex);
        ++published.news.ticks;
        const bool connected = !pads.records.empty();
        if (!same_for_interface(published.snapshot, tick.merged)) {
            ++published.news.input;
            wake = true;
            input_changed = true;
        }
        published.snapshot = tick.merged;
        const GamepadFamily family =
            next_family_in_use(published.family_in_use, tick.candidate, pads.families, set_changed);
        if (connected != published.connected || family != published.family_in_use) {
            ++published.news.shown;
            wake = true;
        }
        published.connected = connected;
        published.family_in_use = family;
        if (set_changed) {
            std::vector<PadName> names;
            for (const PadRecord& record : pads.records)
                names.push_back(PadName{record.name, link_of(record.handle)});
            std::string description = pads_description(names);
            if (description != published.description) {
                published.description = std::move(description);
                ++published.news.shown;
                wake = true;
            }
        }
    }
    // Input is waited for even while a frame is held back; what only shows is not.
    if (input_changed)
        wake_interface_for_input();
    else if (wake)
        wake_interface();
    return input_changed;
}

// Records that the service ended without controllers, and why. Never throws:
// with no memory left for the text, the failure is still recorded.
static void publish_failure(const char* reason, const char* detail = "") noexcept
{
    {
        mutex_lock guard(service_mutex);
        published.failed = true;
        published.snapshot = GamepadSnapshot();
        published.connected = false;
        published.family_in_use = family_none;
        ++published.news.shown;
        try {
            published.description = std::string(reason) + detail;
        } catch (...) {
            published.description.clear();
        }
    }
    wake_interface();
}

// Waits for the next tick, or less when the interface comes to the front. The
// high-resolution timer keeps short ticks short on Windows, where a timed
// wait alone is rounded up to the system's 15.6 ms tick.
static void wait_for_tick(HANDLE timer, uint32_t tick_ms)
{
    HANDLE handles[2];
    DWORD count = 0;
    LARGE_INTEGER due;
    due.QuadPart = -(LONGLONG)tick_ms * 10000;  // relative, in 100 ns units
    const bool timed = timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
    if (timed)
        handles[count++] = timer;
    if (HANDLE wake = service_wake.load())
        handles[count++] = wake;
    if (count == 0)
        Sleep(tick_ms);
    else
        WaitForMultipleObjects(count, handles, FALSE, timed ? gamepad_wait_bound_ms(tick_ms) : tick_ms);
}

void apply_gamepad_hints()
{
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS4", "1");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5", "1");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5_PLAYER_LED", "1");
}

void keep_only_device_events()
{
    // Input is read from the controllers' state each tick; SDL still queues
    // the add and remove events the thread takes.
    static const SDL_EventType unread[] = {
        SDL_EVENT_JOYSTICK_AXIS_MOTION,     SDL_EVENT_JOYSTICK_BALL_MOTION,
        SDL_EVENT_JOYSTICK_HAT_MOTION,      SDL_EVENT_JOYSTICK_BUTTON_DOWN,
        SDL_EVENT_JOYSTICK_BUTTON_UP,       SDL_EVENT_JOYSTICK_BATTERY_UPDATED,
        SDL_EVENT_JOYSTICK_UPDATE_COMPLETE, SDL_EVENT_GAMEPAD_AXIS_MOTION,
        SDL_EVENT_GAMEPAD_BUTTON_DOWN,      SDL_EVENT_GAMEPAD_BUTTON_UP,
        SDL_EVENT_GAMEPAD_TOUCHPAD_DOWN,    SDL_EVENT_GAMEPAD_TOUCHPAD_MOTION,
        SDL_EVENT_GAMEPAD_TOUCHPAD_UP,      SDL_EVENT_GAMEPAD_SENSOR_UPDATE,
        SDL_EVENT_GAMEPAD_UPDATE_COMPLETE,  SDL_EVENT_SENSOR_UPDATE,
    };
    for (const SDL_EventType type : unread)
        SDL_SetEventEnabled(type, false);
}

static void gamepad_thread()
{
    name_this_thread();
    apply_gamepad_hints();
    const char* refusal = sdl_start_refusal.load();
    // SDL_SetError gives false, as a failed SDL_Init does.
    const bool sdl_started = refusal != nullptr ? SDL_SetError("%s", refusal) : SDL_Init(SDL_INIT_GAMEPAD);
    if (!sdl_started) {
        publish_failure("controllers: SDL init failed: ", SDL_GetError());
        return;
    }
    keep_only_device_events();
    service_ready.store(true);
    // Without a timer the ticks are paced by the wait's timeout alone.
    const unique_handle timer(
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));

    OpenPads pads;
    std::vector<PadReading> readings;
    bool set_changed = true;  // the first tick publishes a description
    ULONGLONG input_at = 0;
    bool had_input = false;
    for (;;) {
        if (take_events(pads))
            set_changed = true;
        readings.clear();
        for (const PadRecord& record : pads.records)
            readings.push_back(read_pad(record.handle));
        const TickOutcome tick = merge_tick(readings, pads.previous);
        const ULONGLONG now = GetTickCount64();
        if (publish(pads, tick, set_changed)) {
            had_input = true;
            input_at = now;
        }
        set_changed = false;

        PadPaceFacts facts;
        facts.controllers_open = !pads.records.empty();
        facts.interface_in_front = interface_in_front.load();
        facts.input_held = holds_input(tick.merged);
        facts.ms_since_input = had_input ? now - input_at : pad_no_input_yet;
        wait_for_tick(timer.get(), gamepad_tick_ms(facts));
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Interface
// -----------------------------------------------------------------------------

void start_gamepad_service()
{
    std::call_once(service_once, [] {
        service_wake.store(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        // Without its thread the launcher runs without controllers; nothing else stops.
        const bool started = start_detached_thread([] {
            try {
                gamepad_thread();
            } catch (...) {
                // What escapes the service ends it alone, as a failure.
                publish_failure("controllers: ", current_exception_text().c_str());
            }
        });
        if (!started)
            publish_failure("controllers: could not start the gamepad thread");
        service_started.store(true);
    });
}

void set_gamepad_interface_in_front(bool in_front)
{
    if (interface_in_front.exchange(in_front) == in_front || !in_front)
        return;
    if (HANDLE wake = service_wake.load())
        SetEvent(wake);
}

void refuse_sdl_start_for_testing(const char* error)
{
    sdl_start_refusal.store(error);
}

bool gamepad_service_failed()
{
    mutex_lock guard(service_mutex);
    return published.failed;
}

bool get_gamepad_snapshot(GamepadSnapshot& snapshot)
{
    if (!service_started.load())
        start_gamepad_service();
    mutex_lock guard(service_mutex);
    snapshot = published.snapshot;
    return published.connected;
}

GamepadFamily gamepad_family_in_use()
{
    mutex_lock guard(service_mutex);
    return published.family_in_use;
}

std::string gamepad_description()
{
    mutex_lock guard(service_mutex);
    return published.description;
}

GamepadNews gamepad_news()
{
    mutex_lock guard(service_mutex);
    return published.news;
}

bool gamepad_service_ready()
{
    return service_ready.load();
}
