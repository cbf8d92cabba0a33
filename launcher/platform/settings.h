// settings.ini beside the launcher: the options of the launcher and of the
// game, which reads the same file when it starts.
//
// Loading, editing and saving happen on the main thread, which owns
// launcher_settings. The file goes through the Windows profile functions
// only, so sections and keys the launcher does not know (the game's own) stay
// as they are. A missing or unreadable file reads as the defaults; a failed
// write is told by try_save_settings, and the caller words it.
#pragma once

#include <string>

struct LauncherSettings {
    bool fullscreen = false;    // [display] fullscreen
    bool vsync = false;         // [display] vsync
    float window_scale = 1.0f;  // [display] window_scale, times 1280x720, 0.5 - 3.0
    int volume = 100;           // [audio] volume, percent
    bool follow_fps = true;     // [audio] follow_fps
    bool close_on_play = true;  // [launcher] close_on_play
    bool check_updates = true;  // [launcher] check_updates
    bool auto_update = true;    // [launcher] auto_update
    int language = 0;           // [general] language: 0 automatic, 1 Portuguese, 2 English
    int icons = 0;              // [input] icons: 0 automatic, 1 Xbox, 2 PlayStation
    bool merge_pads = true;     // [input] merge_pads
};

// The process-wide record: loaded at start-up, edited in place by the Options
// page, saved in every frame with a change. Main thread only.
extern LauncherSettings launcher_settings;

// Reads settings_file_path() (or the given file) into a fresh record, values
// clamped to their ranges, and sets language_choice to its language.
[[nodiscard]] LauncherSettings load_settings();
[[nodiscard]] LauncherSettings load_settings(const std::wstring& settings_file);

// Writes all eleven keys, creating the file if needed, each value brought
// into the range loading keeps (a volume of 250 is written as 100), then sets
// language_choice to the record's language.
void save_settings(const LauncherSettings& settings);
void save_settings(const LauncherSettings& settings, const std::wstring& settings_file);

// The same, telling whether every key reached the file: false when the file
// is not named by a full path or a write failed (a read-only file or folder).
// The language changes either way.
[[nodiscard]] bool try_save_settings(const LauncherSettings& settings);
[[nodiscard]] bool try_save_settings(const LauncherSettings& settings, const std::wstring& settings_file);
// The same, with failure set to what Windows said at the first key that did
// not reach the file (a record of write_failure_rules.h), or cleared.
[[nodiscard]] bool try_save_settings(const LauncherSettings& settings, const std::wstring& settings_file,
                                     std::string& failure);
[[nodiscard]] bool try_save_settings_telling(const LauncherSettings& settings, std::string& failure);

// [SECTION] The window's place
// The main window's place between runs, in settings.ini's [window] section:
// the outer rectangle of its normal (not maximised) state in screen
// coordinates, and whether it was maximised. known is false when the file
// holds no whole place (a first run, or keys missing or not numbers).
struct WindowPlace {
    bool known = false;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool maximised = false;
};
[[nodiscard]] WindowPlace load_window_place(const std::wstring& settings_file);
// Writes the five keys; failures are not told (the next run opens centred).
void save_window_place(const WindowPlace& place, const std::wstring& settings_file);
