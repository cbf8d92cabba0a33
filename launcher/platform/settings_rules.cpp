/*
 * Converts between the settings record and the texts of settings.ini without touching the file
 * itself. settings_from pulls the values through the reader's two callbacks and brings the numbers
 * into range; settings_texts does the same before it lists the texts to write, so both directions
 * keep the same ranges. The scale has its own parser and formatter, which do not depend on the
 * locale's decimal sign.
 */
#include "platform/settings_rules.h"

#include <charconv>
#include <cmath>

int clamp_volume(int value)
{
    if (value < 1)
        return 0;
    return value > 100 ? 100 : value;
}

// Out of range goes to the nearer end: 7 becomes 2, not 0, and -1 becomes 0.
int clamp_choice(int value)
{
    if (value < 1)
        return 0;
    return value > 2 ? 2 : value;
}

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the number at the front and ignores the rest: " 1.5x" gives 1.5, while "1,5" and "1e5"
// both give 1. Text without a digit gives 0, which clamp_window_scale then raises to 0.5.
double parse_decimal(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t start = i;
    bool any_digit = false;
    // Tells too large from too small later, since from_chars reports both as the same error and
    // leaves value alone. A 1 with 400 zeros becomes infinity and is clamped to 3.0; "0." with 400
    // zeros and a 1 becomes 0.
    bool nonzero_integer_digit = false;
    while (i < text.size() && is_digit(text[i])) {
        nonzero_integer_digit = nonzero_integer_digit || text[i] != '0';
        any_digit = true;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            any_digit = true;
            ++i;
        }
    }
    if (!any_digit)
        return 0.0;
    // Only digits and one "." reach from_chars, which ignores the C locale.
    double value = 0.0;
    const std::from_chars_result result =
        std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range)
        value = nonzero_integer_digit ? HUGE_VAL : 0.0;  // too many digits, or too small to hold
    else if (result.ec != std::errc())
        value = 0.0;
    return negative ? -value : value;
}

float clamp_window_scale(double value)
{
    if (!(value >= 0.5))
        return 0.5f;  // also catches a NaN
    return value > 3.0 ? 3.0f : (float)value;
}

std::string format_window_scale(float value)
{
    // to_chars in fixed notation is "%.2f" of the C locale, in any locale. A
    // float has at most 39 integer digits, so the buffer always holds it.
    char buffer[64];
    // Only two decimals are stored, so 1.237 is written as "1.24" and loads as 1.24. to_chars adds
    // no ending zero, so result.ptr marks where the text stops.
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, (double)value, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

LauncherSettings settings_within_ranges(const LauncherSettings& settings)
{
    LauncherSettings kept = settings;
    kept.window_scale = clamp_window_scale(settings.window_scale);
    kept.volume = clamp_volume(settings.volume);
    kept.language = clamp_choice(settings.language);
    kept.icons = clamp_choice(settings.icons);
    return kept;
}

std::vector<SettingText> settings_texts(const LauncherSettings& settings)
{
    const LauncherSettings s = settings_within_ranges(settings);
    const auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
    return {
        {"display", "fullscreen", flag(s.fullscreen)},
        {"display", "vsync", flag(s.vsync)},
        {"display", "window_scale", format_window_scale(s.window_scale)},
        {"audio", "volume", std::to_string(s.volume)},
        {"audio", "follow_fps", flag(s.follow_fps)},
        {"launcher", "close_on_play", flag(s.close_on_play)},
        {"launcher", "check_updates", flag(s.check_updates)},
        {"launcher", "auto_update", flag(s.auto_update)},
        {"input", "icons", std::to_string(s.icons)},
        {"input", "merge_pads", flag(s.merge_pads)},
        {"general", "language", std::to_string(s.language)},
    };
}

LauncherSettings settings_from(const SettingsReader& reader)
{
    // A fresh record supplies the fallbacks handed to the reader. The "1.0" for the scale repeats
    // the default of window_scale as text and has to change with it.
    LauncherSettings s;
    const auto flag = [&reader](const char* section, const char* key, bool fallback) {
        // Any number but 0 counts as on, so a stored 2 loads as true and is saved as "1".
        return reader.read_int(section, key, fallback ? 1 : 0) != 0;
    };
    s.fullscreen = flag("display", "fullscreen", s.fullscreen);
    s.vsync = flag("display", "vsync", s.vsync);
    s.window_scale = clamp_window_scale(parse_decimal(reader.read_text("display", "window_scale", "1.0")));
    s.volume = clamp_volume(reader.read_int("audio", "volume", s.volume));
    s.follow_fps = flag("audio", "follow_fps", s.follow_fps);
    s.close_on_play = flag("launcher", "close_on_play", s.close_on_play);
    s.check_updates = flag("launcher", "check_updates", s.check_updates);
    s.auto_update = flag("launcher", "auto_update", s.auto_update);
    s.icons = clamp_choice(reader.read_int("input", "icons", s.icons));
    s.merge_pads = flag("input", "merge_pads", s.merge_pads);
    s.language = clamp_choice(reader.read_int("general", "language", s.language));
    return s;
}
