// Reading and writing settings.ini through the profile functions. The value
// rules (clamps, window_scale text) and the keys in their order live in
// settings_rules.
#include "platform/settings.h"

#include "platform/folders.h"
#include "platform/localization.h"
#include "platform/path_rules.h"
#include "platform/settings_rules.h"
#include "platform/text.h"
#include "platform/write_failure.h"

#include <windows.h>

LauncherSettings launcher_settings;

// The profile functions look for a bare or relative name in the Windows
// folder; only a full path can name the file beside the launcher (an empty
// launcher folder, from a module path too long to read, would lead there).
// A path of MAX_PATH or more is beyond the profile functions of a program
// that is not long-path aware.
static bool usable_settings_file(const std::wstring& settings_file)
{
    return is_absolute_path(settings_file) && settings_file.size() < MAX_PATH;
}

LauncherSettings load_settings(const std::wstring& settings_file)
{
    LauncherSettings settings;
    if (usable_settings_file(settings_file)) {
        SettingsReader reader;
        reader.read_int = [&settings_file](const char* section, const char* key, int fallback) {
            return (int)GetPrivateProfileIntW(utf8_to_wide(section).c_str(), utf8_to_wide(key).c_str(), fallback,
                                              settings_file.c_str());
        };
        reader.read_text = [&settings_file](const char* section, const char* key, const char* fallback) {
            wchar_t text[32] = {};
            const DWORD length =
                GetPrivateProfileStringW(utf8_to_wide(section).c_str(), utf8_to_wide(key).c_str(),
                                         utf8_to_wide(fallback).c_str(), text, 32, settings_file.c_str());
            return wide_to_utf8(text, length);
        };
        settings = settings_from(reader);
    }
    language_choice.store(settings.language);
    return settings;
}

LauncherSettings load_settings()
{
    return load_settings(settings_file_path());
}

bool try_save_settings(const LauncherSettings& settings, const std::wstring& settings_file)
{
    std::string failure;
    return try_save_settings(settings, settings_file, failure);
}

bool try_save_settings(const LauncherSettings& settings, const std::wstring& settings_file, std::string& failure)
{
    failure.clear();
    bool written = false;
    if (usable_settings_file(settings_file)) {
        // Every key is tried, even after one failed: what can be written is.
        written = true;
        unsigned long first_code = 0;
        for (const SettingText& setting : settings_texts(settings)) {
            const bool key_written =
                WritePrivateProfileStringW(utf8_to_wide(setting.section).c_str(), utf8_to_wide(setting.key).c_str(),
                                           utf8_to_wide(setting.value).c_str(), settings_file.c_str()) != FALSE;
            if (!key_written && first_code == 0)
                first_code = GetLastError();
            written &= key_written;
        }
        if (!written)
            failure = write_failure_text(WriteTarget::File, settings_file,
                                         first_code == 0 ? ERROR_WRITE_FAULT : first_code, 4096,
                                         parent_path(settings_file));
    } else {
        failure = write_failure_text(WriteTarget::File, settings_file.empty() ? L"settings.ini" : settings_file,
                                     ERROR_FILENAME_EXCED_RANGE, 0,
                                     is_absolute_path(settings_file) ? parent_path(settings_file) : std::wstring());
    }
    language_choice.store(settings_within_ranges(settings).language);
    return written;
}

bool try_save_settings(const LauncherSettings& settings)
{
    return try_save_settings(settings, settings_file_path());
}

bool try_save_settings_telling(const LauncherSettings& settings, std::string& failure)
{
    return try_save_settings(settings, settings_file_path(), failure);
}

void save_settings(const LauncherSettings& settings, const std::wstring& settings_file)
{
    (void)try_save_settings(settings, settings_file);
}

void save_settings(const LauncherSettings& settings)
{
    save_settings(settings, settings_file_path());
}

// -----------------------------------------------------------------------------
// [SECTION] The window's place
// -----------------------------------------------------------------------------

// Read as text: GetPrivateProfileIntW reads a negative number as 0, and a
// window on a screen left of or above the primary one has negative coordinates.
static bool read_place_number(const wchar_t* key, const std::wstring& settings_file, int& value)
{
    wchar_t text[32] = {};
    GetPrivateProfileStringW(L"window", key, L"", text, 32, settings_file.c_str());
    wchar_t* end = nullptr;
    const long number = wcstol(text, &end, 10);
    if (end == text || *end != 0 || number < -1000000 || number > 1000000)
        return false;
    value = (int)number;
    return true;
}

WindowPlace load_window_place(const std::wstring& settings_file)
{
    WindowPlace place;
    if (!usable_settings_file(settings_file))
        return place;
    int maximised = 0;
    place.known = read_place_number(L"left", settings_file, place.left) &&
                  read_place_number(L"top", settings_file, place.top) &&
                  read_place_number(L"width", settings_file, place.width) &&
                  read_place_number(L"height", settings_file, place.height) &&
                  read_place_number(L"maximised", settings_file, maximised) && place.width > 0 && place.height > 0;
    place.maximised = maximised != 0;
    return place;
}

void save_window_place(const WindowPlace& place, const std::wstring& settings_file)
{
    if (!usable_settings_file(settings_file))
        return;
    const struct {
        const wchar_t* key;
        int value;
    } keys[] = {{L"left", place.left},
                {L"top", place.top},
                {L"width", place.width},
                {L"height", place.height},
                {L"maximised", place.maximised ? 1 : 0}};
    for (const auto& key : keys)
        WritePrivateProfileStringW(L"window", key.key, std::to_wstring(key.value).c_str(), settings_file.c_str());
}
