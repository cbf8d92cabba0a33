// Fuzz target: the interface language decision over any values Windows can
// report and any choice the settings file can hold (read unclamped by the
// command-line modes). The input is the user interface language, the default
// locale and the stored choice, four bytes each (little-endian); what is
// missing reads as 0.
//
// Asserts, against the rule written out again here: a language or locale is
// Portuguese exactly when its primary language (the low 10 bits) is 0x16,
// whatever its sublanguage and sort bits; Windows counts as Portuguese when
// either one is; the choice 1 is Portuguese and 2 English, whatever Windows
// says, and every other value follows Windows.
#include "platform/localization_rules.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

[[noreturn]] static void fail(const char* what, uint32_t ui, uint32_t lcid, int32_t choice)
{
    fprintf(stderr, "localization rules: %s: interface 0x%08X, locale 0x%08X, choice %d\n", what, ui, lcid, choice);
    abort();
}

static bool portuguese_primary(uint32_t value)
{
    return value % 1024 == 22;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t bytes[12] = {};
    memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    uint32_t ui = 0, lcid = 0;
    int32_t choice = 0;
    memcpy(&ui, bytes, 4);
    memcpy(&lcid, bytes + 4, 4);
    memcpy(&choice, bytes + 8, 4);

    if (is_portuguese_language(ui) != portuguese_primary(ui))
        fail("the interface language's primary language misread", ui, lcid, choice);
    if (is_portuguese_language(lcid) != portuguese_primary(lcid))
        fail("the locale's primary language misread", ui, lcid, choice);
    const bool windows = windows_language_is_portuguese(ui, lcid);
    if (windows != (portuguese_primary(ui) || portuguese_primary(lcid)))
        fail("the Windows language is not Portuguese exactly when one of the two is", ui, lcid, choice);
    // Only the low 10 bits count: Brazil (0x0416) and Portugal (0x0816) alike.
    if (windows_language_is_portuguese(ui & 0x3FF, lcid & 0x3FF) != windows ||
        windows_language_is_portuguese(lcid, ui) != windows)
        fail("the sublanguage, the sort bits or the order changed the decision", ui, lcid, choice);

    const bool chosen = portuguese_for_choice(choice, windows);
    const bool expected = choice == 1 ? true : choice == 2 ? false : windows;
    if (chosen != expected)
        fail("the choice decided otherwise", ui, lcid, choice);
    return 0;
}
