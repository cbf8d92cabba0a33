// The Windows language and the language choice; the decision rules live in
// localization_rules.
#include "shell/localization.h"

#include "platform/folders.h"
#include "platform/settings.h"
#include "shell/localization_rules.h"

#include <windows.h>

std::atomic<int32_t> language_choice{-1};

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
