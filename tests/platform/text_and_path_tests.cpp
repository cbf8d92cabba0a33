// Text conversion, the path rules and the launcher folder.
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <windows.h>

// Each row pairs an input with the exact text expected back. Bytes that are not valid UTF-8 become
// U+FFFD and decoding goes on: C3 28 gives U+FFFD and then the bracket, as 28 is no continuation
// byte.
TEST(TextConversion, Utf8ToWide)
{
    struct text_case {
        const char* name;
        std::string utf8;
        std::wstring wide;
    };
    const std::vector<text_case> cases = {
        {"empty", "", L""},
        {"ascii", "game.iso", L"game.iso"},
        {"portuguese letters", "Jogos/A\xc3\xa7\xc3\xa3o \xc3\x89pico", L"Jogos/A\u00e7\u00e3o \u00c9pico"},
        {"outside the basic plane", "\xf0\x9f\x8e\xae", L"\U0001F3AE"},
        {"invalid sequence becomes U+FFFD", "\xc3\x28", L"\ufffd("},
        {"lone continuation byte", "a\x80z", L"a\ufffdz"},
        {"embedded zero kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_to_wide(c.utf8), c.wide);
    }
}

TEST(TextConversion, WideToUtf8)
{
    struct text_case {
        const char* name;
        std::wstring wide;
        std::string utf8;
    };
    // wchar_t holds 16 bits on Windows, so U+1F3AE is two units here and four bytes in UTF-8,
    // while half a pair alone turns into EF BF BD. Two literals are split because a hex escape
    // takes in every hex digit after it: \xb5 followed by es would swallow the e.
    const std::vector<text_case> cases = {
        {"empty", L"", ""},
        {"portuguese letters", L"Configura\u00e7\u00f5es",
         "Configura\xc3\xa7\xc3\xb5"
         "es"},
        {"surrogate pair", L"\U0001F3AE", "\xf0\x9f\x8e\xae"},
        {"unpaired high surrogate", std::wstring(L"a") + (wchar_t)0xD800 + L"b",
         "a\xef\xbf\xbd"
         "b"},
        {"unpaired low surrogate", std::wstring(1, (wchar_t)0xDC00), "\xef\xbf\xbd"},
        {"embedded zero kept", std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wide_to_utf8(c.wide), c.utf8);
    }
}

TEST(TextConversion, NonAsciiFolderSurvivesTheRoundTrip)
{
    // Asking the file system, and not just comparing strings, shows that the text converted back
    // still names the folder that was made.
    const std::wstring folder = make_scratch_folder(L"Jogos \u00c1rea A\u00e7\u00e3o \u00fc\u00df");
    ASSERT_TRUE(path_exists(folder));
    const std::wstring back = utf8_to_wide(wide_to_utf8(folder));
    EXPECT_EQ(back, folder);
    EXPECT_TRUE(path_exists(back));
}

TEST(PathRules, Join)
{
    struct join_case {
        std::wstring left, right, joined;
    };
    // A right side that is absolute replaces the left one. A bare C: gets no backslash, because
    // C:game is relative to the drive's current folder and C:\game is another place.
    const std::vector<join_case> cases = {
        {L"C:\\Games", L"settings.ini", L"C:\\Games\\settings.ini"},
        {L"C:\\Games\\", L"game", L"C:\\Games\\game"},
        {L"C:\\Games/", L"game", L"C:\\Games/game"},
        {L"C:\\", L"game", L"C:\\game"},
        {L"C:", L"game", L"C:game"},
        {L"", L"game", L"game"},
        {L"C:\\Games", L"", L"C:\\Games"},
        {L"C:\\Games", L"D:\\Other", L"D:\\Other"},
        {L"C:\\Games", L"\\\\server\\share", L"\\\\server\\share"},
        {L"\\\\?\\C:\\out", L"media\\intro.wmv", L"\\\\?\\C:\\out\\media\\intro.wmv"},
        {L"relative", L"more", L"relative\\more"},
    };
    for (const join_case& c : cases) {
        SCOPED_TRACE(narrow(c.left + L" + " + c.right));
        EXPECT_EQ(path_join(c.left, c.right), c.joined);
    }
}

TEST(PathRules, Parent)
{
    struct parent_case {
        std::wstring path, parent;
    };
    // A doubled separator is dropped whole, while a drive root or a share keeps its closing
    // backslash: D: alone would mean the drive's current folder. A bare file name gives an empty
    // parent.
    const std::vector<parent_case> cases = {
        {L"C:\\Games\\Quillmar\\ProjectQuillmar.exe", L"C:\\Games\\Quillmar"},
        {L"C:\\Games\\Quillmar", L"C:\\Games"},
        {L"C:\\Games\\\\ProjectQuillmar.exe", L"C:\\Games"},
        {L"D:\\ProjectQuillmar.exe", L"D:\\"},
        {L"D:\\", L"D:\\"},  // a drive root is its own parent
        {L"\\\\server\\share\\ProjectQuillmar.exe", L"\\\\server\\share\\"},
        {L"\\\\server\\share\\", L"\\\\server\\share\\"},
        {L"ProjectQuillmar.exe", L""},
    };
    for (const parent_case& c : cases) {
        SCOPED_TRACE(narrow(c.path));
        EXPECT_EQ(parent_path(c.path), c.parent);
    }
}

TEST(PathRules, ExtendedLength)
{
    struct extended_case {
        std::wstring path, extended;
    };
    const std::vector<extended_case> cases = {
        {L"C:\\Games\\game", L"\\\\?\\C:\\Games\\game"},
        {L"C:/Games/game", L"\\\\?\\C:\\Games\\game"},
        {L"\\\\server\\share\\game", L"\\\\?\\UNC\\server\\share\\game"},
        {L"\\\\?\\C:\\already", L"\\\\?\\C:\\already"},
    };
    for (const extended_case& c : cases) {
        SCOPED_TRACE(narrow(c.path));
        EXPECT_EQ(extended_length_path(c.path), c.extended);
    }
}

TEST(LauncherFolder, IsTheFolderOfTheRunningProgram)
{
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::wstring folder = launcher_folder();
    ASSERT_FALSE(folder.empty());
    // No closing backslash is expected, and the settings path below is compared with the folder
    // plus \settings.ini, which would double it.
    EXPECT_NE(folder.back(), L'\\');
    EXPECT_EQ(path_join(folder, L"quillmar_tests.exe"), std::wstring(module));
    EXPECT_EQ(settings_file_path(), folder + L"\\settings.ini");
}
