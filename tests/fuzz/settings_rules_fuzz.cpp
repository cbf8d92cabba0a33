// Fuzz target: the value rules of settings.ini. The input is the text of a
// value as the profile functions hand it over; its first four bytes also serve
// as an integer for the clamps and as a float for the formatting.
//
// Asserts: parse_decimal agrees with the C library's strtod on the number it
// reads (wherever both hold an ordinary double), skips leading blanks, and is
// 0 without a digit; window_scale always lands in 0.5 - 3.0 and is written as
// "D.DD" that reads back to within 0.005; the clamps land in their ranges and
// keep values already inside them.
#include "platform/settings_rules.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

[[noreturn]] static void fail(const std::string& what, const std::string& text)
{
    fprintf(stderr, "settings rules: %s: \"%s\"\n", what.c_str(), text.c_str());
    abort();
}

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The longest leading "blanks, sign, digits, optional point and digits" and
// whether it holds a digit.
static std::string number_part(const std::string& text, bool& any_digit)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    any_digit = false;
    while (i < text.size() && is_digit(text[i])) {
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
    return text.substr(start, i - start);
}

static void check_window_scale(double value, const std::string& text)
{
    const float scale = clamp_window_scale(value);
    if (!(scale >= 0.5f && scale <= 3.0f))
        fail("window_scale outside 0.5 - 3.0", text);
    if (value >= 0.5 && value <= 3.0 && std::fabs((double)scale - value) > 1e-6)
        fail("window_scale inside the range changed", text);
    const std::string written = format_window_scale(scale);
    if (written.size() != 4 || !is_digit(written[0]) || written[1] != '.' || !is_digit(written[2]) ||
        !is_digit(written[3]))
        fail("window_scale written as \"" + written + "\"", text);
    if (std::fabs(parse_decimal(written) - (double)scale) > 0.005 + 1e-6)
        fail("window_scale \"" + written + "\" reads back as another value", text);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const double value = parse_decimal(text);

    bool any_digit = false;
    const std::string number = number_part(text, any_digit);
    if (!any_digit && value != 0.0)
        fail("a value without digits is not 0", text);
    if (std::isnan(value))
        fail("a NaN", text);
    if (any_digit && number.find('\0') == std::string::npos) {
        errno = 0;
        const double expected = strtod(number.c_str(), nullptr);  // the C locale: "." is the point
        const bool ordinary = std::isfinite(expected) && (expected == 0.0 || std::fabs(expected) >= 1e-300);
        if (ordinary && errno == 0 && value != expected)
            fail("parse_decimal gives " + std::to_string(value) + " where strtod gives " + std::to_string(expected),
                 text);
    }
    if (parse_decimal(" \t" + text) != value && !std::isnan(value))
        fail("leading blanks change the value", text);

    check_window_scale(value, text);

    if (size >= 4) {
        int integer = 0;
        float real = 0;
        memcpy(&integer, data, 4);
        memcpy(&real, data, 4);
        const int volume = clamp_volume(integer);
        if (volume < 0 || volume > 100 || (integer >= 1 && integer <= 100 && volume != integer))
            fail("volume " + std::to_string(integer) + " clamps to " + std::to_string(volume), text);
        const int choice = clamp_choice(integer);
        if (choice < 0 || choice > 2 || (integer >= 1 && integer <= 2 && choice != integer))
            fail("choice " + std::to_string(integer) + " clamps to " + std::to_string(choice), text);
        check_window_scale((double)real, text);
        // Whatever float reaches it, the writing fits and ends.
        const std::string any = format_window_scale(real);
        if (any.empty() || any.size() > 64)
            fail("a float written as \"" + any + "\"", text);
    }
    return 0;
}
