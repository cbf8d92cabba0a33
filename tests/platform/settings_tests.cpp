// settings.ini: the value rules, loading real files with every kind of
// content, and saving next to sections the launcher does not own.
#include "kept_language.h"
#include "platform/folders.h"
#include "platform/localization.h"
#include "platform/path_rules.h"
#include "platform/settings.h"
#include "platform/settings_rules.h"
#include "platform/text.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

#include <windows.h>

namespace {

// Flattens the whole record into one line of text, so that comparing two records is a string
// comparison and a failure shows each listed value side by side. A field left out here would
// differ unnoticed in the tests below that compare through it.
std::string describe(const LauncherSettings& s)
{
    std::ostringstream out;
    // Nine significant digits are enough to tell any two different floats apart. With the stream's
    // default of six, 1.1f and its nearest neighbours would print the same and compare as equal.
    out.precision(9);
    out << "fullscreen=" << s.fullscreen << " vsync=" << s.vsync << " window_scale=" << s.window_scale
        << " volume=" << s.volume << " follow_fps=" << s.follow_fps << " close_on_play=" << s.close_on_play
        << " check_updates=" << s.check_updates << " auto_update=" << s.auto_update << " language=" << s.language
        << " icons=" << s.icons << " merge_pads=" << s.merge_pads;
    return out.str();
}

// The text stored under a key, or "<missing>".
std::string stored_text(const std::wstring& file, const wchar_t* section, const wchar_t* key)
{
    // Read through the Windows profile function rather than load_settings, so a save is checked
    // independently of the launcher's own reading. A key that is absent gives "<missing>", while a
    // key with an empty value gives an empty string. Values are cut at 255 characters.
    wchar_t text[256] = {};
    const DWORD length = GetPrivateProfileStringW(section, key, L"<missing>", text, 256, file.c_str());
    return narrow(std::wstring(text, length));
}

// Builds a string from a literal with zero bytes in it. The std::string constructor that takes a
// plain pointer would stop at the first zero; here the array length n comes from the type, and n -
// 1 leaves out only the terminator.
template <size_t n>
std::string with_zeros(const char (&literal)[n])
{
    return std::string(literal, n - 1);
}

// Keeps language_choice as the test found it: load and save change it.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the path is made here, not settings.ini itself: a test that does not call write()
        // first starts without a file.
        folder = make_scratch_folder(L"settings");
        file = folder + L"\\settings.ini";
    }
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
    // on.
    void write(const std::string& bytes) { ASSERT_TRUE(write_whole_file(file, bytes)) << narrow(file); }
    // Gives the bytes exactly as stored, for the checks that compare the file itself. It returns a
    // value, so it has to use EXPECT: the ASSERT macros only compile in functions that return
    // void.
    std::string contents()
    {
        std::string bytes;
        EXPECT_TRUE(read_whole_file(file, bytes)) << narrow(file);
        return bytes;
    }

    // Being a member, it is constructed before SetUp and destroyed after TearDown, so it spans
    // every load and save a test makes.
    kept_language_choice language;
    std::wstring folder;
    std::wstring file;
};

}  // namespace

TEST(SettingsRules, ParseDecimal)
{
    struct parse_case {
        const char* name;
        std::string text;
        double value;
    };
    // Parsing stops at the first character that cannot continue the number and keeps what came
    // before: "1,25" gives 1, "1e3" gives 1, and "0x10" gives 0 because the x ends it after the
    // zero. Text without any digits gives 0 instead of an error, which the window scale rules then
    // raise to their minimum.
    const std::vector<parse_case> cases = {
        {"integer", "10", 10.0},
        {"two decimals", "1.25", 1.25},
        {"one decimal", "1.1", 1.1},
        {"no integer digits", ".5", 0.5},
        {"no fraction digits", "2.", 2.0},
        {"leading blanks", "  1.5", 1.5},
        {"plus sign", "+1.5", 1.5},
        {"minus sign", "-5", -5.0},
        {"trailing text ignored", "1.75x", 1.75},
        {"a comma ends the number", "1,25", 1.0},
        {"exponent is not part of the number", "1e3", 1.0},
        {"second point ends the number", "1.2.3", 1.2},
        // no number at all
        {"empty", "", 0.0},
        {"letters", "abc", 0.0},
        {"lone point", ".", 0.0},
        {"lone sign", "-", 0.0},
        {"infinity", "inf", 0.0},
        {"not a number", "nan", 0.0},
        {"hexadecimal", "0x10", 0.0},
    };
    for (const parse_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Allows a difference of four units in the last place, so a fraction built up digit by
        // digit need not be the very double the compiler makes from the literal.
        EXPECT_DOUBLE_EQ(parse_decimal(c.text), c.value) << c.text;
    }
    {
        SCOPED_TRACE("400 digits overflow upwards");
        // 400 nines are far above the largest double, about 1.8e308, so the result is infinity.
        // The next check shows that the clamp turns it into the upper limit, 3.0, like any other
        // value that is too large.
        EXPECT_TRUE(std::isinf(parse_decimal(std::string(400, '9'))));
        EXPECT_EQ(clamp_window_scale(parse_decimal(std::string(400, '9'))), 3.0f);
    }
    {
        SCOPED_TRACE("a value too small to hold reads as zero");
        // The text stands for 1e-401, below the smallest positive double of about 4.9e-324, so it
        // underflows to exactly zero.
        EXPECT_EQ(parse_decimal("0." + std::string(400, '0') + "1"), 0.0);
    }
}

TEST(SettingsRules, FormatWindowScaleIsPrintfOfTheCLocale)
{
    struct format_case {
        float value;
        const char* text;
    };
    // 1.125 has an exact binary form, so it is a true tie between 1.12 and 1.13. Most decimal
    // halves are not ties once stored as floats and round to whichever side the stored value lies
    // on.
    const std::vector<format_case> cases = {
        {1.25f, "1.25"},  {2.0f, "2.00"},
        {1.1f, "1.10"},   {1.125f, "1.12"},  // an exact half rounds to even, as printf does
        {0.005f, "0.00"},                    // the float lies just below 0.005
        {-1.0f, "-1.00"},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_window_scale(c.value), c.text);
    }
    // Every hundredth step of the range, and the halfway points between them.
    ASSERT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    // Steps of 0.005 from 0 to 600 cover 0.00 to 3.00. Even steps are the hundredths, odd steps
    // the points between them: step 250 is 1.25, step 251 about 1.255, where rounding is most
    // easily wrong.
    for (int step = 0; step <= 600; ++step) {
        const float value = 0.0f + step * 0.005f;
        char expected[32];
        // snprintf takes its decimal point from the current locale, which is why the test insists
        // on "C" before using it as the reference.
        snprintf(expected, sizeof expected, "%.2f", (double)value);
        // ASSERT stops at the first wrong value; a general rounding mistake would otherwise report
        // hundreds of steps.
        ASSERT_EQ(format_window_scale(value), expected) << "value " << value;
    }
}

TEST_F(SettingsFile, LoadsEachKindOfContent)
{
    // Each row gives the file and, in expect, only what differs from a default record, so the keys
    // a row does not mention are checked to have kept their defaults.
    struct load_case {
        const char* name;
        bool missing_file;
        std::string contents;
        std::function<void(LauncherSettings&)> expect;  // changes from the defaults
    };
    const auto same = [](LauncherSettings&) {};
    // A missing key keeps its default, but a key that is present without a usable number reads as
    // zero. So an empty window_scale becomes the minimum 0.5 and not the default 1.0,
    // fullscreen=true stays off, and merge_pads=false turns off a setting that is on by default.
    // Any other whole number, -1 included, switches a boolean on. Numbers outside a range go to
    // its nearest end: volume 250 becomes 100, language 7 becomes 2.
    const std::vector<load_case> cases = {
        // no settings at all
        {"no settings.ini", true, "", same},
        {"empty file", false, "", same},
        {"keys without any section", false, "volume=40\r\nfullscreen=1\r\n", same},
        {"keys in the wrong sections", false, "[audio]\r\nfullscreen=1\r\n[display]\r\nvolume=40\r\n", same},
        {"every key changed", false,
         "[display]\r\nfullscreen=1\r\nvsync=1\r\nwindow_scale=1.5\r\n"
         "[audio]\r\nvolume=40\r\nfollow_fps=0\r\n"
         "[launcher]\r\nclose_on_play=0\r\ncheck_updates=0\r\nauto_update=0\r\n"
         "[general]\r\nlanguage=1\r\n[input]\r\nicons=2\r\nmerge_pads=0\r\n",
         [](LauncherSettings& s) {
             s.fullscreen = s.vsync = true;
             s.window_scale = 1.5f;
             s.volume = 40;
             s.follow_fps = s.close_on_play = s.check_updates = s.auto_update = s.merge_pads = false;
             s.language = 1;
             s.icons = 2;
         }},
        // volume
        {"volume 250", false, "[audio]\r\nvolume=250\r\n", [](LauncherSettings& s) { s.volume = 100; }},
        {"volume -5", false, "[audio]\r\nvolume=-5\r\n", [](LauncherSettings& s) { s.volume = 0; }},
        {"volume 0", false, "[audio]\r\nvolume=0\r\n", [](LauncherSettings& s) { s.volume = 0; }},
        {"volume 1", false, "[audio]\r\nvolume=1\r\n", [](LauncherSettings& s) { s.volume = 1; }},
        {"volume 101", false, "[audio]\r\nvolume=101\r\n", [](LauncherSettings& s) { s.volume = 100; }},
        {"volume with a leading number", false, "[audio]\r\nvolume=35%\r\n",
         [](LauncherSettings& s) { s.volume = 35; }},
        // window_scale
        {"window_scale abc", false, "[display]\r\nwindow_scale=abc\r\n",
         [](LauncherSettings& s) { s.window_scale = 0.5f; }},
        {"window_scale 10", false, "[display]\r\nwindow_scale=10\r\n",
         [](LauncherSettings& s) { s.window_scale = 3.0f; }},
        {"window_scale 1.1", false, "[display]\r\nwindow_scale=1.1\r\n",
         [](LauncherSettings& s) { s.window_scale = 1.1f; }},
        {"window_scale empty", false, "[display]\r\nwindow_scale=\r\n",
         [](LauncherSettings& s) { s.window_scale = 0.5f; }},
        {"window_scale 0.49", false, "[display]\r\nwindow_scale=0.49\r\n",
         [](LauncherSettings& s) { s.window_scale = 0.5f; }},
        {"window_scale 3.01", false, "[display]\r\nwindow_scale=3.01\r\n",
         [](LauncherSettings& s) { s.window_scale = 3.0f; }},
        {"window_scale 2.75 kept as it is", false, "[display]\r\nwindow_scale=2.75\r\n",
         [](LauncherSettings& s) { s.window_scale = 2.75f; }},
        {"window_scale with a decimal comma", false, "[display]\r\nwindow_scale=1,5\r\n",
         [](LauncherSettings& s) { s.window_scale = 1.0f; }},
        {"window_scale -2", false, "[display]\r\nwindow_scale=-2\r\n",
         [](LauncherSettings& s) { s.window_scale = 0.5f; }},
        // booleans
        {"fullscreen true", false, "[display]\r\nfullscreen=true\r\n", same},
        {"fullscreen 2", false, "[display]\r\nfullscreen=2\r\n", [](LauncherSettings& s) { s.fullscreen = true; }},
        {"fullscreen -1", false, "[display]\r\nfullscreen=-1\r\n", [](LauncherSettings& s) { s.fullscreen = true; }},
        {"merge_pads false", false, "[input]\r\nmerge_pads=false\r\n",
         [](LauncherSettings& s) { s.merge_pads = false; }},
        // language and icons
        {"language 7", false, "[general]\r\nlanguage=7\r\n", [](LauncherSettings& s) { s.language = 2; }},
        {"language -1", false, "[general]\r\nlanguage=-1\r\n", same},
        {"language 2", false, "[general]\r\nlanguage=2\r\n", [](LauncherSettings& s) { s.language = 2; }},
        {"icons 3", false, "[input]\r\nicons=3\r\n", [](LauncherSettings& s) { s.icons = 2; }},
        {"icons -4", false, "[input]\r\nicons=-4\r\n", same},
        // how INI files are written by hand
        {"blanks, comments and upper case", false,
         "; the launcher's options\r\n[DISPLAY]\r\n  VSync = 1  \r\n[Audio]\r\nVolume=  60\r\n",
         [](LauncherSettings& s) {
             s.vsync = true;
             s.volume = 60;
         }},
        {"Unix line ends", false, "[audio]\nvolume=70\n[display]\nwindow_scale=2.0\n",
         [](LauncherSettings& s) {
             s.volume = 70;
             s.window_scale = 2.0f;
         }},
        {"window_scale longer than the 32-unit buffer", false,
         "[display]\r\nwindow_scale=1.5" + std::string(200, '0') + "\r\n",
         [](LauncherSettings& s) { s.window_scale = 1.5f; }},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous row's file, so that the row without a file really has none. On the
        // first row there is nothing to delete, and the failed call does no harm.
        DeleteFileW(file.c_str());
        if (!c.missing_file)
            write(c.contents);
        LauncherSettings expected;
        c.expect(expected);
        const LauncherSettings loaded = load_settings(file);
        EXPECT_EQ(describe(loaded), describe(expected));
        // Loading also sets the shared language_choice, to the value after clamping: language=7
        // leaves 2 in both places, and a missing file leaves the default.
        EXPECT_EQ(language_choice.load(), loaded.language);
    }
}

TEST_F(SettingsFile, BadInputLoadsWithinRange)
{
    // Only the ranges are checked, since the exact result for such input is not the point. The
    // integers sit around the 32-bit limits: 4294967295 is the largest unsigned value, 2147483648
    // is one above the largest int and -2147483649 one below the smallest. In the row with zero
    // bytes the literal is split after \0 because "\00" would be read as a single octal escape and
    // the digit would be lost.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"huge numbers",
         "[audio]\r\nvolume=99999999999\r\n[general]\r\nlanguage=4294967295\r\n[input]\r\nicons=2147483648\r\n"
         "[display]\r\nwindow_scale=" +
             std::string(400, '9') + "\r\n"},
        {"huge negative numbers",
         "[audio]\r\nvolume=-99999999999\r\n[input]\r\nicons=-2147483649\r\n"
         "[display]\r\nwindow_scale=-1e308\r\n"},
        {"garbage lines", "[[[\r\n]]]=\r\n=\r\n==1\r\n[display\r\nwindow_scale\r\n[audio]]\r\nvolume\r\n"},
        {"zero bytes inside values", with_zeros("[audio]\r\nvolume=4\0"
                                                "0\r\n[display]\r\nwindow_scale=1\0.5\r\n")},
        {"text in the wrong encoding", "\xff\xfe[\0a\0u\0d\0i\0o\0]\0\r\0\n\0volume=\xff\xff\r\n"},
        {"a long line", "[audio]\r\nvolume=" + std::string(100000, '7') + "\r\n"},
    };
    // The seed is part of the row's name, so a failure tells which bytes caused it.
    for (uint32_t seed = 1; seed <= 8; ++seed)
        cases.push_back({"binary bytes, seed " + std::to_string(seed), pattern_bytes(4096, seed)});
    // The readable keys come first so that the binary bytes land in the value of window_scale; in
    // the rows above, there need not be any section or key to find.
    cases.push_back({"binary bytes after the real keys",
                     "[audio]\r\nvolume=40\r\n[display]\r\nwindow_scale=" + pattern_bytes(64, 99) + "\r\n"});
    for (const auto& [name, contents] : cases) {
        SCOPED_TRACE(name);
        write(contents);
        const LauncherSettings s = load_settings(file);
        // Written as two comparisons that must both hold, so a NaN fails as well: it compares
        // false with either limit.
        EXPECT_TRUE(s.window_scale >= 0.5f && s.window_scale <= 3.0f) << describe(s);
        EXPECT_TRUE(s.volume >= 0 && s.volume <= 100) << describe(s);
        EXPECT_TRUE(s.language >= 0 && s.language <= 2) << describe(s);
        EXPECT_TRUE(s.icons >= 0 && s.icons <= 2) << describe(s);
        // A record loaded from anything saves and loads back unchanged.
        save_settings(s, file);
        // The save went into the same damaged file, so this also shows that the saved keys can be
        // found again among whatever bytes were left there.
        EXPECT_EQ(describe(load_settings(file)), describe(s));
    }
}

TEST_F(SettingsFile, SaveWritesEveryKey)
{
    struct key_case {
        const wchar_t* section;
        const wchar_t* key;
        const char* default_text;
        const char* changed_text;
    };
    // The two texts differ in every row. A key that the second save failed to write would still
    // hold its default text and be caught.
    const std::vector<key_case> cases = {
        {L"display", L"fullscreen", "0", "1"},
        {L"display", L"vsync", "0", "1"},
        {L"display", L"window_scale", "1.00", "1.25"},
        {L"audio", L"volume", "100", "40"},
        {L"audio", L"follow_fps", "1", "0"},
        {L"launcher", L"close_on_play", "1", "0"},
        {L"launcher", L"check_updates", "1", "0"},
        {L"launcher", L"auto_update", "1", "0"},
        {L"input", L"icons", "0", "2"},
        {L"input", L"merge_pads", "1", "0"},
        {L"general", L"language", "0", "1"},
    };
    // These values have to agree with the changed_text column above; a new setting needs a row
    // there and a changed value here.
    LauncherSettings changed;
    changed.fullscreen = changed.vsync = true;
    changed.window_scale = 1.25f;
    changed.volume = 40;
    changed.follow_fps = changed.close_on_play = changed.check_updates = changed.auto_update = false;
    changed.icons = 2;
    changed.merge_pads = false;
    changed.language = 1;

    ASSERT_FALSE(path_exists(file));
    save_settings(LauncherSettings(), file);  // the first save creates the file
    ASSERT_TRUE(path_exists(file));
    for (const key_case& c : cases) {
        SCOPED_TRACE(narrow(std::wstring(c.section) + L"/" + c.key) + " default");
        EXPECT_EQ(stored_text(file, c.section, c.key), c.default_text);
    }
    // Saves over the file of the first save, so existing values must be replaced and not merely
    // added when absent.
    save_settings(changed, file);
    for (const key_case& c : cases) {
        SCOPED_TRACE(narrow(std::wstring(c.section) + L"/" + c.key) + " changed");
        EXPECT_EQ(stored_text(file, c.section, c.key), c.changed_text);
    }
    EXPECT_EQ(describe(load_settings(file)), describe(changed));
}

TEST_F(SettingsFile, AValueOutOfRangeIsSavedAsLoadingWouldKeepIt)
{
    struct range_case {
        const char* name;
        std::function<void(LauncherSettings&)> set;
        const wchar_t* section;
        const wchar_t* key;
        const char* stored;
    };
    // The limits 0.50 and 3.00 are exact with two decimals, so a clamped scale comes back from the
    // file unchanged. NaN is neither below the minimum nor above the maximum, so plain comparisons
    // could let it through; it has to be stored as the minimum, "0.50".
    const std::vector<range_case> cases = {
        {"volume 250", [](LauncherSettings& s) { s.volume = 250; }, L"audio", L"volume", "100"},
        {"volume -40", [](LauncherSettings& s) { s.volume = -40; }, L"audio", L"volume", "0"},
        {"language 7", [](LauncherSettings& s) { s.language = 7; }, L"general", L"language", "2"},
        {"icons -1", [](LauncherSettings& s) { s.icons = -1; }, L"input", L"icons", "0"},
        {"window_scale 10", [](LauncherSettings& s) { s.window_scale = 10.0f; }, L"display", L"window_scale", "3.00"},
        {"window_scale 0.1", [](LauncherSettings& s) { s.window_scale = 0.1f; }, L"display", L"window_scale", "0.50"},
        {"window_scale not a number", [](LauncherSettings& s) { s.window_scale = std::nanf(""); }, L"display",
         L"window_scale", "0.50"},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherSettings settings;
        c.set(settings);
        // A value out of range is corrected without counting as a failure: the save still reports
        // success.
        ASSERT_TRUE(try_save_settings(settings, file));
        EXPECT_EQ(stored_text(file, c.section, c.key), c.stored);
        // What was written loads unchanged, and saved again writes the same.
        const LauncherSettings loaded = load_settings(file);
        // settings still holds the value out of range, so it is put through the range rules before
        // the comparison with what was loaded.
        EXPECT_EQ(describe(loaded), describe(settings_within_ranges(settings)));
        // The bytes of the whole file are compared, so a second save may not add lines, reorder
        // keys or change the spacing either.
        const std::string first = contents();
        save_settings(loaded, file);
        EXPECT_EQ(contents(), first);
    }
}

TEST_F(SettingsFile, WindowScaleOfTheFileIsWrittenBackWithTwoDecimals)
{
    write("[display]\r\nwindow_scale=1.1\r\n");
    const LauncherSettings loaded = load_settings(file);
    // Exact equality is intended: the text "1.1" must give the same float as the literal 1.1f,
    // with no error left over from parsing.
    EXPECT_EQ(loaded.window_scale, 1.1f);
    save_settings(loaded, file);
    EXPECT_EQ(stored_text(file, L"display", L"window_scale"), "1.10");
    // The file now says 1.10 instead of 1.1, yet gives the same float, so loading and saving
    // repeatedly does not make the value drift.
    EXPECT_EQ(load_settings(file).window_scale, 1.1f);
}

TEST_F(SettingsFile, KeysOfOthersSurviveASave)
{
    // The last value holds UTF-8 bytes outside ASCII, which would show a save that converts the
    // file to another encoding.
    const std::string game_section =
        "[game]\r\nlast_profile=Duelist 1\r\nhud_scale=0.75\r\nnome=A\xc3\xa7\xc3\xa3o\r\n";
    // resolution_note sits inside [display], a section the launcher also writes to. Replacing that
    // section as a whole would lose it, even with [game] left alone.
    write("; written by the game\r\n" + game_section +
          "\r\n[display]\r\nfullscreen=1\r\nresolution_note=keep me\r\n[audio]\r\nvolume=30\r\n");
    // A save writes all the launcher's keys, so the record has to start from the file: saving a
    // default record with only the volume changed would put fullscreen back to 0.
    LauncherSettings s = load_settings(file);
    s.volume = 80;
    save_settings(s, file);

    const std::string after = contents();
    // Searches for the section as one block, so its key order, line ends and bytes must all be as
    // they were.
    EXPECT_NE(after.find(game_section), std::string::npos) << after;
    EXPECT_NE(after.find("; written by the game"), std::string::npos) << after;
    EXPECT_EQ(stored_text(file, L"display", L"resolution_note"), "keep me");
    EXPECT_EQ(stored_text(file, L"display", L"fullscreen"), "1");
    EXPECT_EQ(stored_text(file, L"audio", L"volume"), "80");
}

// The C runtime in a locale whose decimal point is a comma, as on a Brazilian PC.
class SettingsUnderDecimalComma : public SettingsFile {
protected:
    void SetUp() override
    {
        // The base class makes the folder and the path first. If an ASSERT below fails, the test
        // body is skipped but TearDown still runs, so the locale is already saved by then.
        SettingsFile::SetUp();
        // Copied into a string because setlocale returns a pointer to storage that the next
        // setlocale call may overwrite.
        saved_locale = setlocale(LC_ALL, nullptr);
        ASSERT_NE(setlocale(LC_ALL, "Portuguese_Brazil"), nullptr) << "the C runtime knows no Portuguese_Brazil locale";
        // Without a decimal comma actually in force, the tests of this fixture would pass without
        // proving anything.
        ASSERT_STREQ(localeconv()->decimal_point, ",") << "the locale does not use a decimal comma";
    }
    void TearDown() override
    {
        // The locale belongs to the whole process. Left changed, it would reach later tests, such
        // as the window scale formatting test that requires "C".
        setlocale(LC_ALL, saved_locale.c_str());
        SettingsFile::TearDown();
    }
    std::string saved_locale;
};

TEST_F(SettingsUnderDecimalComma, WindowScaleKeepsItsPoint)
{
    const std::vector<std::pair<float, const char*>> cases = {{1.25f, "1.25"}, {2.0f, "2.00"}, {0.5f, "0.50"}};
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        LauncherSettings s;
        s.window_scale = value;
        save_settings(s, file);
        // Formatting that followed the locale would store "1,25" here.
        EXPECT_EQ(stored_text(file, L"display", L"window_scale"), text);
        // Parsing that followed the locale would stop at the point and give 1.0 for 1.25. The
        // three values are exact as floats, so plain equality is right.
        EXPECT_EQ(load_settings(file).window_scale, value);
    }
    {
        SCOPED_TRACE("a file written elsewhere with a point");
        // Checks the reading alone, on text that no save of the launcher produced.
        write("[display]\r\nwindow_scale=1.25\r\n");
        EXPECT_EQ(load_settings(file).window_scale, 1.25f);
    }
}

// A bare name would make the profile functions use a file in the Windows folder.
TEST_F(SettingsFile, ARelativeNameIsNeverTheWindowsFolder)
{
    wchar_t windows_folder[MAX_PATH];
    ASSERT_NE(GetWindowsDirectoryW(windows_folder, MAX_PATH), 0u);
    // The process id keeps test runs at the same time from sharing the planted file.
    const std::wstring name = L"quillmar-tests-" + std::to_wstring(GetCurrentProcessId()) + L".ini";
    const std::wstring planted = std::wstring(windows_folder) + L"\\" + name;
    const std::string planted_contents = "[audio]\r\nvolume=40\r\n[general]\r\nlanguage=1\r\n";
    ASSERT_TRUE(write_whole_file(planted, planted_contents));
    // Shows that the trap works: given the bare name, the profile function does read 40 from the
    // Windows folder. If it did not, the checks below would pass whatever the launcher did with
    // the name.
    ASSERT_EQ(GetPrivateProfileIntW(L"audio", L"volume", 0, name.c_str()), 40u)
        << "the bare name does not reach the planted file";

    // The planted file says volume 40 and language 1, so the defaults 100 and 0 show that neither
    // function read it.
    EXPECT_EQ(load_settings(name).volume, 100);
    EXPECT_EQ(read_stored_language(name), 0);
    LauncherSettings s;
    s.volume = 7;
    // 7 differs from the planted 40, so a save that reached the Windows folder would change the
    // bytes compared below.
    save_settings(s, name);
    std::string after;
    EXPECT_TRUE(read_whole_file(planted, after));
    EXPECT_EQ(after, planted_contents);
    DeleteFileW(planted.c_str());
}

// A settings file the profile functions of a program that is not long-path
// aware cannot reach: refused as too long, nothing written, said so.
TEST_F(SettingsFile, APathPastTheLimitIsSaidToBeTooLong)
{
    // This folder and the file below hide the fixture's members of the same names; the short path
    // made by SetUp is not used here.
    const std::wstring folder = make_scratch_folder(L"settings-long");
    // folder + "\\" + the name + "\\settings.ini" reaches 260 characters, no name over 250.
    const std::wstring long_folder = folder + L"\\" + std::wstring(250 - (folder.size() > 200 ? 200 : folder.size()), L'q');
    // The folder path alone is already too long for the plain form of the Windows calls, so it is
    // created through its extended-length form.
    ASSERT_TRUE(create_directories(extended_length_path(long_folder)));
    const std::wstring file = path_join(long_folder, L"settings.ini");
    // With a scratch folder of 60 characters the added name has 190, which makes 60 + 1 + 190 =
    // 251, and "\\settings.ini" adds 13 for 264. MAX_PATH, 260, includes the terminating zero, so
    // a path of exactly 260 characters is already too long.
    ASSERT_GE(file.size(), (size_t)MAX_PATH);
    std::string failure;
    EXPECT_FALSE(try_save_settings(LauncherSettings(), file, failure));
    // The message names the path as the user knows it, without the extended-length prefix.
    EXPECT_EQ(failure, "cannot write " + wide_to_utf8(file) + ": the path is too long (the launcher's folder)");
    // Looked up in the extended form, because with the plain path the file could seem absent
    // merely for its length.
    EXPECT_FALSE(path_exists(extended_length_path(file)));
}
