// The value rules of settings.ini: range clamps, the locale-independent
// reading and writing of window_scale.
//
// Pure functions with no Windows calls, so they can be compiled and tested
// anywhere; callable from any thread, they own nothing.
#pragma once

#include <string>

// volume in percent: below 1 becomes 0, above 100 becomes 100.
[[nodiscard]] int clamp_volume(int value);

// language and icons: below 1 becomes 0, above 2 becomes 2.
[[nodiscard]] int clamp_choice(int value);

// The leading decimal number of text (optional blanks and sign, digits, an
// optional "." with more digits), whatever the C locale says; no number is 0.
// Exponents, "inf", "nan" and hexadecimal forms are not numbers here.
double parse_decimal(const std::string& text);

// window_scale kept within 0.5 - 3.0.
float clamp_window_scale(double value);

// window_scale as "%.2f" with "." as decimal point: 1.25 is "1.25", 2 is "2.00".
[[nodiscard]] std::string format_window_scale(float value);
