// Folders that get cleaned automatically.
#include "platform/temporary_folder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <windows.h>

// Each row gives is_temporary_folder_in the folder together with the temporary folder to compare
// it with, so the result does not depend on the machine; AsksTheSystem covers the one-argument
// form, which has to find that folder itself.
TEST(TemporaryFolder, Rule)
{
    struct folder_case {
        const char* name;
        std::wstring folder;
        std::wstring temporary_folder;
        bool temporary;
    };
    const std::vector<folder_case> cases = {
        // markers
        {"inside the user's temporary folder", L"C:\\Users\\Ana\\AppData\\Local\\Temp\\Rar$EXa1.234\\", L"", true},
        {"any letter case", L"C:\\USERS\\ANA\\APPDATA\\LOCAL\\TEMP\\x", L"", true},
        {"forward slashes", L"C:/Users/Ana/AppData/Local/Temp/Rar$EXa1.234", L"", true},
        {"scoped_dir with a closing separator", L"C:\\x\\scoped_dir12345_678\\", L"", true},
        {"scoped_dir without one", L"C:\\x\\scoped_dir12345_678", L"", true},
        {"the system's temporary folder", L"C:\\Windows\\SystemTemp", L"", true},
        {"below it", L"C:\\Windows\\SystemTemp\\abc\\def", L"", true},
        {"a browser cache", L"C:\\Users\\Ana\\AppData\\Local\\Microsoft\\Windows\\INetCache\\IE\\X1", L"", true},
        // the temporary folder itself
        {"D:\\Temp itself", L"D:\\Temp", L"D:\\Temp\\", true},
        {"below D:\\Temp", L"D:\\Temp\\sub\\folder", L"D:\\Temp\\", true},
        {"D:\\Temporary is another folder", L"D:\\Temporary", L"D:\\Temp\\", false},
        {"a temporary folder given without its backslash", L"d:\\temp\\x", L"D:\\TEMP", true},
        // not temporary
        {"a games folder", L"C:\\Games\\Quillmar", L"D:\\Temp\\", false},
        {"an empty path", L"", L"D:\\Temp\\", false},
        {"only markers decide without a temporary folder", L"D:\\Temp\\x", L"", false},
        {"a folder named temp elsewhere", L"C:\\Games\\Temp\\", L"D:\\Temp\\", false},
    };
    for (const folder_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_temporary_folder_in(c.folder, c.temporary_folder), c.temporary);
    }
}

TEST(TemporaryFolder, AsksTheSystem)
{
    // GetTempPathW ends its path with a backslash, which is why the folder name is appended below
    // without a separator. The last check needs a machine whose temporary folder does not contain
    // C:\Games\Quillmar.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    EXPECT_TRUE(is_temporary_folder(std::wstring(temp) + L"downloaded\\ProjectQuillmar"));
    EXPECT_FALSE(is_temporary_folder(L"C:\\Games\\Quillmar"));
}
