// The language decision as pure rules over the values Windows reports and the
// stored choice. No Windows calls; callable from any thread.
#pragma once

#include <cstdint>

// True when the primary language (the low 10 bits) of a LANGID or LCID is
// Portuguese (0x16), Brazil and Portugal alike.
[[nodiscard]] bool is_portuguese_language(uint32_t language_or_locale);

// The Windows language: the user interface language first, then the default
// locale (regional format); either one in Portuguese is enough.
[[nodiscard]] bool windows_language_is_portuguese(uint32_t ui_language, uint32_t default_lcid);

// 1 is Portuguese, 2 is English; 0 and any other value follow Windows.
[[nodiscard]] bool portuguese_for_choice(int32_t choice, bool windows_portuguese);
