/*
 * Turns a stored choice, or failing one the languages Windows reports, into a yes or no for
 * Portuguese; 0x0416 and 0x0816 both mask to 0x16.
 */
#include "platform/localization_rules.h"

bool is_portuguese_language(uint32_t language_or_locale)
{
    return (language_or_locale & 0x3FF) == 0x16;
}

bool windows_language_is_portuguese(uint32_t ui_language, uint32_t default_lcid)
{
    return is_portuguese_language(ui_language) || is_portuguese_language(default_lcid);
}

bool portuguese_for_choice(int32_t choice, bool windows_portuguese)
{
    if (choice == 1)
        return true;
    if (choice == 2)
        return false;
    return windows_portuguese;
}
