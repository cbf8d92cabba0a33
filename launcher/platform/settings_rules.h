// The value rules of settings.ini: range clamps, the locale-independent
// reading and writing of window_scale, and the whole record as its keys are
// read and written (the profile functions themselves stay in settings.cpp).
//
// Pure functions with no Windows calls, so they can be compiled and tested
// anywhere; callable from any thread, they own nothing.
#pragma once

#include "platform/settings.h"

#include <functional>
#include <string>
#include <vector>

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

// The record within the ranges loading keeps (volume 0 - 100, language and
// icons 0 - 2, window_scale 0.5 - 3.0), so that what is saved loads as it
// was; values already inside stay as they are.
[[nodiscard]] LauncherSettings settings_within_ranges(const LauncherSettings& settings);

// One key of settings.ini and its value as written.
struct SettingText {
    const char* section;
    const char* key;
    std::string value;
};

// The eleven keys in the order they are written, from the record within its
// ranges: "1" or "0" for the booleans, decimal integers, window_scale "%.2f".
[[nodiscard]] std::vector<SettingText> settings_texts(const LauncherSettings& settings);

// How a key is read: as a number (the value's leading decimal number, or
// fallback when the key is missing) or as a text (fallback when missing).
struct SettingsReader {
    std::function<int(const char* section, const char* key, int fallback)> read_int;
    std::function<std::string(const char* section, const char* key, const char* fallback)> read_text;
};

// The record as loading reads it, key by key in the load order, from the
// defaults, each value brought into its range.
[[nodiscard]] LauncherSettings settings_from(const SettingsReader& reader);
