// The Windows language and the language choice; the decision rules live in
// localization_rules.
#include "platform/localization.h"

#include "platform/folders.h"
#include "platform/localization_rules.h"
#include "platform/path_rules.h"

#include <windows.h>

std::atomic<int32_t> language_choice{-1};

int read_stored_language(const std::wstring& settings_file)
{
    // Only a full path names the file beside the launcher: the profile
    // functions look for a bare or relative name in the Windows folder.
    if (!is_absolute_path(settings_file))
        return 0;
    return (int)GetPrivateProfileIntW(L"general", L"language", 0, settings_file.c_str());
}

bool windows_language_portuguese()
{
    // A function-local static is initialised once, even under concurrent calls.
    static const bool portuguese = windows_language_is_portuguese(GetUserDefaultUILanguage(), GetUserDefaultLCID());
    return portuguese;
}

bool use_portuguese()
{
    const bool windows_portuguese = windows_language_portuguese();
    int32_t choice = language_choice.load(std::memory_order_relaxed);
    if (choice < 0) {
        const int32_t stored = read_stored_language(settings_file_path());
        // A load or save that stored a value meanwhile wins over this raw read.
        if (language_choice.compare_exchange_strong(choice, stored, std::memory_order_relaxed))
            choice = stored;
    }
    return portuguese_for_choice(choice, windows_portuguese);
}

const char* tr(const char* english, const char* portuguese)
{
    return use_portuguese() ? portuguese : english;
}

const wchar_t* tr(const wchar_t* english, const wchar_t* portuguese)
{
    return use_portuguese() ? portuguese : english;
}
