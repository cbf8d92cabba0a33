// Fuzz target: the value rules of settings.ini. The input is the text of a
// value as the profile functions hand it over; its first four bytes also serve
// as an integer for the clamps and as a float for the formatting, and its
// first 17 bytes as a whole settings record.
//
// Asserts: parse_decimal agrees with the C library's strtod on the number it
// reads (wherever both hold an ordinary double), skips leading blanks, and is
// 0 without a digit; window_scale always lands in 0.5 - 3.0 and is written as
// "D.DD" that reads back to within 0.005; the clamps land in their ranges and
// keep values already inside them. The record is written as its eleven keys,
// in their order, each a value loading keeps as it is; read back (through a
// model of the profile functions over the written keys) it is the record
// within its ranges, window_scale to within 0.005, and written again it gives
// the same keys. A file without the keys reads as the defaults, and one whose
// every key holds the input's text reads within the ranges.
#include "platform/settings_rules.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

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

// [SECTION] The whole record

using Keys = std::map<std::pair<std::string, std::string>, std::string>;

// The profile functions over a file holding keys: a number is the value's
// leading decimal number (with a sign), a missing key gives the fallback.
static SettingsReader reader_of(const Keys& keys)
{
    SettingsReader reader;
    reader.read_int = [&keys](const char* section, const char* key, int fallback) {
        const auto found = keys.find({section, key});
        if (found == keys.end())
            return fallback;
        const std::string& text = found->second;
        size_t i = 0;
        const bool negative = !text.empty() && text[0] == '-';
        if (!text.empty() && (text[0] == '-' || text[0] == '+'))
            ++i;
        long long value = 0;
        for (; i < text.size() && is_digit(text[i]) && value < 1000000000000LL; ++i)
            value = value * 10 + (text[i] - '0');
        value = negative ? -value : value;
        return (int)(value > 2147483647LL ? 2147483647LL : value < -2147483647LL ? -2147483647LL : value);
    };
    reader.read_text = [&keys](const char* section, const char* key, const char* fallback) {
        const auto found = keys.find({section, key});
        return found == keys.end() ? std::string(fallback) : found->second.substr(0, 31);
    };
    return reader;
}

static std::string describe(const LauncherSettings& s)
{
    char text[200];
    snprintf(text, sizeof text, "%d %d %.9g %d %d %d %d %d %d %d %d", s.fullscreen, s.vsync, (double)s.window_scale,
             s.volume, s.follow_fps, s.close_on_play, s.check_updates, s.auto_update, s.language, s.icons,
             s.merge_pads);
    return text;
}

static bool same_record(const LauncherSettings& a, const LauncherSettings& b, float scale_tolerance)
{
    return a.fullscreen == b.fullscreen && a.vsync == b.vsync &&
           std::fabs(a.window_scale - b.window_scale) <= scale_tolerance && a.volume == b.volume &&
           a.follow_fps == b.follow_fps && a.close_on_play == b.close_on_play && a.check_updates == b.check_updates &&
           a.auto_update == b.auto_update && a.language == b.language && a.icons == b.icons &&
           a.merge_pads == b.merge_pads;
}

static void check_record(const uint8_t* data, size_t size, const std::string& text)
{
    if (size < 17)
        return;
    LauncherSettings record;
    const uint8_t flags = data[0];
    record.fullscreen = flags & 1;
    record.vsync = flags & 2;
    record.follow_fps = flags & 4;
    record.close_on_play = flags & 8;
    record.check_updates = flags & 16;
    record.auto_update = flags & 32;
    record.merge_pads = flags & 64;
    memcpy(&record.window_scale, data + 1, 4);
    memcpy(&record.volume, data + 5, 4);
    memcpy(&record.language, data + 9, 4);
    memcpy(&record.icons, data + 13, 4);

    static const char* const order[11][2] = {
        {"display", "fullscreen"},     {"display", "vsync"},        {"display", "window_scale"},
        {"audio", "volume"},           {"audio", "follow_fps"},     {"launcher", "close_on_play"},
        {"launcher", "check_updates"}, {"launcher", "auto_update"}, {"input", "icons"},
        {"input", "merge_pads"},       {"general", "language"},
    };
    const std::vector<SettingText> written = settings_texts(record);
    if (written.size() != 11)
        fail("not eleven keys written", describe(record));
    Keys keys;
    for (size_t i = 0; i < written.size(); ++i) {
        const SettingText& key = written[i];
        if (strcmp(key.section, order[i][0]) != 0 || strcmp(key.key, order[i][1]) != 0)
            fail(std::string("key ") + std::to_string(i) + " is " + key.section + "/" + key.key, describe(record));
        keys[{key.section, key.key}] = key.value;
    }
    const LauncherSettings ranged = settings_within_ranges(record);
    const LauncherSettings loaded = settings_from(reader_of(keys));
    if (!same_record(loaded, ranged, 0.005f + 1e-6f))
        fail("written and read back it is " + describe(loaded) + ", not", describe(ranged));
    if (!same_record(settings_within_ranges(loaded), loaded, 0.0f))
        fail("a written value that loading brings into its range", describe(loaded));
    const std::vector<SettingText> again = settings_texts(loaded);
    for (size_t i = 0; i < again.size(); ++i)
        if (again[i].value != written[i].value)
            fail(std::string("written again, ") + written[i].key + " is \"" + again[i].value + "\"", written[i].value);

    if (!same_record(settings_from(reader_of(Keys())), LauncherSettings(), 0.0f))
        fail("a file without keys does not read as the defaults", describe(settings_from(reader_of(Keys()))));
    Keys any;
    for (const auto& key : order)
        any[{key[0], key[1]}] = text;
    const LauncherSettings from_any = settings_from(reader_of(any));
    if (!same_record(settings_within_ranges(from_any), from_any, 0.0f))
        fail("a file of any text reads outside the ranges", text);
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
    check_record(data, size, text);
    return 0;
}
