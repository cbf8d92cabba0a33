// The gamepad service: a background thread, "quillmar gamepad", owns SDL's
// gamepad subsystem. It opens every controller SDL announces, samples all of
// them (every 4 ms while one is in use, less often while the interface is
// quiet or cannot be seen: input/gamepad_pacing.h) and publishes one merged
// snapshot, whether any controller is open, the family of the controller used
// last and a line naming the open controllers. When what it publishes changes
// it wakes the interface thread (platform/interface_wake.h), so an idle
// launcher draws nothing while a pad is connected and still answers a button
// at once.
//
// Any thread may call these; the published items are copied under the
// service mutex. The thread is started like every job's (platform/job_thread.h)
// and never joined: it runs until the process ends, or ends early when SDL
// cannot start. When the thread cannot be started or SDL fails, the launcher
// runs without controllers and the description holds the reason.
#pragma once

#include "input/gamepad_rules.h"

#include <cstdint>
#include <string>

// Sets SDL's hints the service starts SDL with (the service thread calls it
// before SDL_Init; exposed for the benchmark, which starts SDL by itself).
void apply_gamepad_hints();

// Turns off SDL's events the service never reads (motion, buttons, touchpad,
// sensors), so SDL does not queue one per change of a controller's state;
// the add and remove events stay. The service thread calls it after SDL_Init.
void keep_only_device_events();

// Starts the thread the first time; later calls do nothing, also after a
// failure to start it.
void start_gamepad_service();

// The interface tells whether what it is fed reaches the user (its window in
// front and not minimised); the service samples quickly only then, and a
// change to true wakes it at once. False until told.
void set_gamepad_interface_in_front(bool in_front);

// True once the service has ended without controllers for this run (its
// thread could not start, or SDL failed); gamepad_description tells why.
[[nodiscard]] bool gamepad_service_failed();

// For tests: the service's start of SDL fails with this error text (kept as
// given: a literal), as SDL_Init would; null puts it back.
void refuse_sdl_start_for_testing(const char* error);

// The merged snapshot; the result tells whether a controller is open. Starts
// the service when it is not running yet.
[[nodiscard]] bool get_gamepad_snapshot(GamepadSnapshot& snapshot);

// The family of the controller used last (family_none: none open or none used).
[[nodiscard]] GamepadFamily gamepad_family_in_use();

// The open controllers, "Name (USB), Name (Bluetooth)", or why the service failed.
[[nodiscard]] std::string gamepad_description();

// Counters of what the service has published, for the frame loop to tell a
// wake-up of its own: input counts changes the interface would be fed
// (buttons it reads, the left stick's keys); shown counts changes of the
// connected flag, the family in use and the description; ticks counts the
// service's samplings (for its benchmark).
struct GamepadNews {
    uint32_t input = 0;
    uint32_t shown = 0;
    uint32_t ticks = 0;
};
[[nodiscard]] GamepadNews gamepad_news();

// True once SDL's gamepad subsystem runs on the service thread.
[[nodiscard]] bool gamepad_service_ready();
