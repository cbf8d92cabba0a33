// The language decision, the language choice kept by the settings, and the
// Windows language of a real process under a Portuguese Unix locale.
#include "kept_language.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "platform/localization.h"
#include "platform/localization_rules.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <windows.h>

namespace {

// Keeps language_choice as the test found it.
class LanguageChoice : public ::testing::Test {
protected:
    // As a member it lives exactly as long as one test, so the choice is put back even when an
    // ASSERT leaves the test early.
    kept_language_choice language;
};

}  // namespace

TEST(LanguageRules, WindowsLanguage)
{
    struct windows_case {
        const char* name;
        uint32_t ui_language;
        uint32_t default_lcid;
        bool portuguese;
    };
    // Either value is enough to choose Portuguese, and only the low 10 bits, the primary language,
    // count. 0x0416 and 0x0816 both give 0x16 there, and so does 0x00010416, whose sort order lies
    // above bit 15. In the last row 0x1609 gives 0x209 and 0x0116 gives 0x116, so neither is
    // Portuguese, though a look at the low byte alone would take the second for it.
    const std::vector<windows_case> cases = {
        {"Portuguese (Brazil) interface", 0x0416, 0x0409, true},
        {"English interface, regional format Portuguese (Brazil)", 0x0409, 0x0416, true},
        {"Portugal", 0x0816, 0x0816, true},
        {"Portugal interface, English format", 0x0816, 0x0409, true},
        {"neither", 0x0409, 0x0409, false},
        {"Spanish everywhere", 0x0C0A, 0x040A, false},
        {"a locale with a sort order", 0x0409, 0x00010416, true},
        {"0x16 outside the primary language bits", 0x1609, 0x0116, false},
    };
    for (const windows_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(windows_language_is_portuguese(c.ui_language, c.default_lcid), c.portuguese);
    }
}

TEST(LanguageRules, Choice)
{
    struct choice_case {
        int32_t choice;
        bool on_english_windows;
        bool on_portuguese_windows;
    };
    // Only 1 and 2 overrule Windows; every other number, negative ones included, follows it.
    const std::vector<choice_case> cases = {
        {0, false, true},   // automatic
        {1, true, true},    // Portuguese
        {2, false, false},  // English
        {7, false, true},   // an unclamped value read straight from the file
        {-1, false, true},
    };
    for (const choice_case& c : cases) {
        SCOPED_TRACE("choice " + std::to_string(c.choice));
        EXPECT_EQ(portuguese_for_choice(c.choice, false), c.on_english_windows);
        EXPECT_EQ(portuguese_for_choice(c.choice, true), c.on_portuguese_windows);
    }
}

TEST_F(LanguageChoice, TextPairsFollowEachLoadAndSave)
{
    const std::wstring file = make_scratch_folder(L"language") + L"\\settings.ini";
    ASSERT_TRUE(write_whole_file(file, "[general]\r\nlanguage=7\r\n"));
    // Loading clamps 7 to 2. The raw read tested further down keeps the 7, which then means
    // automatic, so the same file can give another language before the first load.
    EXPECT_EQ(load_settings(file).language, 2);
    EXPECT_EQ(language_choice.load(), 2);  // clamped: English, not automatic
    EXPECT_FALSE(use_portuguese());
    EXPECT_STREQ(tr("Language", "Idioma"), "Language");

    LauncherSettings s;
    s.language = 1;
    save_settings(s, file);
    // Saving alone updates the running choice; nothing is loaded in between.
    EXPECT_EQ(language_choice.load(), 1);
    EXPECT_TRUE(use_portuguese());
    EXPECT_STREQ(tr("Language", "Idioma"), "Idioma");
    // The literals are UTF-8 and UTF-16, accents included.
    EXPECT_STREQ(tr("Could not start Direct3D.", "Não foi possível iniciar o Direct3D."),
                 "N\xc3\xa3o foi poss\xc3\xadvel iniciar o Direct3D.");
    // The expected text is spelled with escapes, so it stays right even if the compiler reads the
    // accents of this source in the wrong encoding, and the comparison then fails.
    EXPECT_STREQ(tr(L"Could not start Direct3D.", L"Não foi possível iniciar o Direct3D."),
                 L"N\u00e3o foi poss\u00edvel iniciar o Direct3D.");

    s.language = 2;
    save_settings(s, file);
    EXPECT_FALSE(use_portuguese());
    EXPECT_STREQ(tr(L"Language", L"Idioma"), L"Language");

    s.language = 0;
    save_settings(s, file);
    // With 0 the answer depends on the machine, so it is compared with the Windows language and
    // not with a fixed value.
    EXPECT_EQ(use_portuguese(), windows_language_portuguese());
}

// Before any load or save, use_portuguese reads the settings.ini beside the
// running program itself, as the command-line modes do.
class StoredLanguage : public LanguageChoice {
protected:
    void SetUp() override
    {
        // This is the real file beside the test program, not one in a scratch folder, so its
        // contents are taken before a test changes it.
        file = settings_file_path();
        had_file = read_whole_file(file, saved_contents);
    }
    void TearDown() override
    {
        // A file that was there gets its bytes back; one that was not is removed, so later tests
        // do not find the last row's settings.
        if (had_file)
            write_whole_file(file, saved_contents);
        else
            DeleteFileW(file.c_str());
    }
    std::wstring file;
    bool had_file = false;
    std::string saved_contents;
};

TEST_F(StoredLanguage, IsReadRawOnce)
{
    // The expected result of each row that leaves the decision to Windows.
    const bool windows = windows_language_portuguese();
    struct stored_case {
        const char* name;
        const char* contents;  // nullptr: no settings.ini
        // The number as it stands in the file, before any clamping.
        int32_t choice;
        bool portuguese;
    };
    const std::vector<stored_case> cases = {
        {"no settings.ini", nullptr, 0, windows},
        {"automatic", "[general]\r\nlanguage=0\r\n", 0, windows},
        {"Portuguese", "[general]\r\nlanguage=1\r\n", 1, true},
        {"English", "[general]\r\nlanguage=2\r\n", 2, false},
        {"7 is kept as read and means automatic", "[general]\r\nlanguage=7\r\n", 7, windows},
        {"text reads as 0", "[general]\r\nlanguage=pt\r\n", 0, windows},
        {"other sections do not count", "[input]\r\nlanguage=1\r\n", 0, windows},
    };
    for (const stored_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the row before wrote, so that the row without a file really has none.
        DeleteFileW(file.c_str());
        if (c.contents != nullptr) {
            ASSERT_TRUE(write_whole_file(file, c.contents)) << narrow(file);
        }
        // -1 stands for "not read yet" and makes the next use_portuguese read the file. Without it
        // each row would get the answer of the row before.
        language_choice.store(-1);
        EXPECT_EQ(use_portuguese(), c.portuguese);
        EXPECT_EQ(language_choice.load(), c.choice);
        // Read once: a later change of the file waits for the next load.
        ASSERT_TRUE(
            write_whole_file(file, c.portuguese ? "[general]\r\nlanguage=2\r\n" : "[general]\r\nlanguage=1\r\n"));
        // The file now asks for the other language: 2 after a Portuguese answer, 1 after any
        // other. A second read would therefore show as a changed result.
        EXPECT_EQ(use_portuguese(), c.portuguese);
    }
}

// Run by CTest in processes started under a given Unix locale, which Wine
// turns into the Windows language; those entries say what to expect.
TEST_F(LanguageChoice, RealProcessLocale)
{
    const char* expected_language = getenv("QUILLMAR_EXPECTED_WINDOWS_LANGUAGE");
    const char* expected_texts = getenv("QUILLMAR_EXPECTED_TEXTS");
    if (expected_language == nullptr || expected_texts == nullptr)
        GTEST_SKIP() << "runs only in a process started under a chosen locale (the quillmar_tests_locale_* entries)";
    // Read as hexadecimal, so "0416" means 0x416.
    const unsigned long language = strtoul(expected_language, nullptr, 16);
    const bool portuguese = std::string(expected_texts) == "portuguese";
    // A misspelt expectation stops the test here; otherwise it would count as English.
    ASSERT_TRUE(portuguese || std::string(expected_texts) == "english") << expected_texts;

    EXPECT_EQ(GetUserDefaultUILanguage(), language)
        << "interface language of this process; is its Unix locale generated (tools/setup.sh)?";
    // The mask drops the sort order above the 16 bits of the language.
    EXPECT_EQ(GetUserDefaultLCID() & 0xFFFF, language) << "default locale of this process";
    EXPECT_EQ(windows_language_portuguese(), portuguese);
    // Automatic, set directly, so no settings.ini can influence the answer.
    language_choice.store(0);
    EXPECT_EQ(use_portuguese(), portuguese);
    EXPECT_STREQ(tr("Language", "Idioma"), portuguese ? "Idioma" : "Language");
    // An explicit English choice has to win under a Portuguese locale too.
    language_choice.store(2);
    EXPECT_FALSE(use_portuguese());
}
