#include "platform/settings_rules.h"

#include <charconv>
#include <cmath>

int clamp_volume(int value)
{
    if (value < 1)
        return 0;
    return value > 100 ? 100 : value;
}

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
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, (double)value, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}
