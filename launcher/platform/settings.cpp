// Reading and writing settings.ini through the profile functions. The value
// rules (clamps, window_scale text) live in settings_rules.
#include "platform/settings.h"

#include "platform/folders.h"
#include "platform/localization.h"
#include "platform/path_rules.h"
#include "platform/settings_rules.h"
#include "platform/text.h"

#include <windows.h>

LauncherSettings launcher_settings;

// The profile functions look for a bare or relative name in the Windows
// folder; only a full path can name the file beside the launcher (an empty
// launcher folder, from a module path too long to read, would lead there).
static bool usable_settings_file(const std::wstring& settings_file)
{
    return is_absolute_path(settings_file);
}

static int read_int(const std::wstring& file, const wchar_t* section, const wchar_t* key, int fallback)
{
    return (int)GetPrivateProfileIntW(section, key, fallback, file.c_str());
}

static bool read_bool(const std::wstring& file, const wchar_t* section, const wchar_t* key, bool fallback)
{
    return read_int(file, section, key, fallback ? 1 : 0) != 0;
}

static float read_window_scale(const std::wstring& file)
{
    wchar_t text[32] = {};
    const DWORD length = GetPrivateProfileStringW(L"display", L"window_scale", L"1.0", text, 32, file.c_str());
    return clamp_window_scale(parse_decimal(wide_to_utf8(text, length)));
}

LauncherSettings load_settings(const std::wstring& settings_file)
{
    LauncherSettings settings;
    if (usable_settings_file(settings_file)) {
        const std::wstring& f = settings_file;
        settings.fullscreen = read_bool(f, L"display", L"fullscreen", settings.fullscreen);
        settings.vsync = read_bool(f, L"display", L"vsync", settings.vsync);
        settings.window_scale = read_window_scale(f);
        settings.volume = clamp_volume(read_int(f, L"audio", L"volume", settings.volume));
        settings.follow_fps = read_bool(f, L"audio", L"follow_fps", settings.follow_fps);
        settings.close_on_play = read_bool(f, L"launcher", L"close_on_play", settings.close_on_play);
        settings.check_updates = read_bool(f, L"launcher", L"check_updates", settings.check_updates);
        settings.auto_update = read_bool(f, L"launcher", L"auto_update", settings.auto_update);
        settings.icons = clamp_choice(read_int(f, L"input", L"icons", settings.icons));
        settings.merge_pads = read_bool(f, L"input", L"merge_pads", settings.merge_pads);
        settings.language = clamp_choice(read_int(f, L"general", L"language", settings.language));
    }
    language_choice.store(settings.language);
    return settings;
}

LauncherSettings load_settings()
{
    return load_settings(settings_file_path());
}

static bool write_text(const std::wstring& file, const wchar_t* section, const wchar_t* key, const std::wstring& value)
{
    return WritePrivateProfileStringW(section, key, value.c_str(), file.c_str()) != FALSE;
}

static bool write_bool(const std::wstring& file, const wchar_t* section, const wchar_t* key, bool value)
{
    return write_text(file, section, key, value ? L"1" : L"0");
}

bool try_save_settings(const LauncherSettings& settings, const std::wstring& settings_file)
{
    bool written = false;
    if (usable_settings_file(settings_file)) {
        const std::wstring& f = settings_file;
        // Every key is tried, even after one failed: what can be written is.
        written = true;
        written &= write_bool(f, L"display", L"fullscreen", settings.fullscreen);
        written &= write_bool(f, L"display", L"vsync", settings.vsync);
        written &= write_text(f, L"display", L"window_scale", utf8_to_wide(format_window_scale(settings.window_scale)));
        written &= write_text(f, L"audio", L"volume", std::to_wstring(settings.volume));
        written &= write_bool(f, L"audio", L"follow_fps", settings.follow_fps);
        written &= write_bool(f, L"launcher", L"close_on_play", settings.close_on_play);
        written &= write_bool(f, L"launcher", L"check_updates", settings.check_updates);
        written &= write_bool(f, L"launcher", L"auto_update", settings.auto_update);
        written &= write_text(f, L"input", L"icons", std::to_wstring(settings.icons));
        written &= write_bool(f, L"input", L"merge_pads", settings.merge_pads);
        written &= write_text(f, L"general", L"language", std::to_wstring(settings.language));
    }
    language_choice.store(settings.language);
    return written;
}

bool try_save_settings(const LauncherSettings& settings)
{
    return try_save_settings(settings, settings_file_path());
}

void save_settings(const LauncherSettings& settings, const std::wstring& settings_file)
{
    (void)try_save_settings(settings, settings_file);
}

void save_settings(const LauncherSettings& settings)
{
    save_settings(settings, settings_file_path());
}
