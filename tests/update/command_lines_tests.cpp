// The child processes' command lines, exactly as built and as Windows splits
// them again into arguments (CommandLineToArgvW, the rule the C runtime and
// PowerShell follow).
#include "update/command_lines.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

namespace {

// CommandLineToArgvW returns one block holding both the pointer array and the texts, so each
// argument is copied into the result before the single LocalFree. When the split fails the list
// comes back empty, which matches no expected argument list and so fails the comparison instead of
// reading through a null pointer.
std::vector<std::wstring> split_like_windows(const std::wstring& command_line)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(command_line.c_str(), &count);
    std::vector<std::wstring> result;
    if (arguments == nullptr)
        return result;
    for (int i = 0; i < count; ++i)
        result.push_back(arguments[i]);
    LocalFree(arguments);
    return result;
}

// Expected and actual arguments go through the same conversion, so lists of std::string are
// compared and a failed check prints readable text.
std::vector<std::string> narrow_all(const std::vector<std::wstring>& texts)
{
    std::vector<std::string> result;
    for (const std::wstring& text : texts)
        result.push_back(narrow(text));
    return result;
}

}  // namespace

TEST(CommandLines, GitCommandLine)
{
    // Only the path of git.exe is quoted, because of its blank. The arguments are passed on as
    // they stand, so that rev-parse and origin/main stay two arguments. The -c setting stands
    // before the subcommand, where git takes options of its own.
    EXPECT_EQ(narrow(git_command_line(L"C:\\Program Files\\Git\\cmd\\git.exe", L"rev-parse origin/main")),
              "\"C:\\Program Files\\Git\\cmd\\git.exe\" -c credential.interactive=false rev-parse origin/main");
}

TEST(CommandLines, BuildCommandLines)
{
    const std::wstring commit = L"0123456789abcdef0123456789abcdef01234567";
    const std::wstring repo = L"https://github.com/owner/name.git";
    // The last member has a default, so only the row that wants the switch has to name it.
    struct script_case {
        const char* name;
        std::wstring script, dir, game_dir;
        std::string command_line;
        bool only_this_commit = false;
    };
    const std::vector<script_case> cases = {
        {"plain folders", L"C:\\Temp\\quillmar_rebuild.ps1", L"C:\\Games\\Quillmar", L"C:\\Games\\Quillmar\\game",
         "powershell.exe -NoProfile -ExecutionPolicy Bypass -File \"C:\\Temp\\quillmar_rebuild.ps1\" -Dir "
         "\"C:\\Games\\Quillmar\" -Repo \"https://github.com/owner/name.git\" -Commit "
         "\"0123456789abcdef0123456789abcdef01234567\" -GameDir \"C:\\Games\\Quillmar\\game\""},
        {"blanks and accents", L"C:\\Users\\Zé Silva\\Temp\\quillmar_rebuild.ps1", L"D:\\Meus Jogos\\Quillmar",
         L"D:\\Meus Jogos\\game",
         "powershell.exe -NoProfile -ExecutionPolicy Bypass -File \"C:\\Users\\Zé Silva\\Temp\\quillmar_rebuild.ps1\" "
         "-Dir \"D:\\Meus Jogos\\Quillmar\" -Repo \"https://github.com/owner/name.git\" -Commit "
         "\"0123456789abcdef0123456789abcdef01234567\" -GameDir \"D:\\Meus Jogos\\game\""},
        // A launcher at the root of a drive: its folder ends in a separator,
        // which must not swallow the closing quote.
        {"launcher at a drive root", L"C:\\Temp\\quillmar_rebuild.ps1", L"D:\\", L"D:\\game",
         "powershell.exe -NoProfile -ExecutionPolicy Bypass -File \"C:\\Temp\\quillmar_rebuild.ps1\" -Dir \"D:\\\\\" "
         "-Repo \"https://github.com/owner/name.git\" -Commit \"0123456789abcdef0123456789abcdef01234567\" -GameDir "
         "\"D:\\game\""},
        // A launcher that trusts release keys builds only its own commit.
        {"only the launcher's own commit", L"C:\\Temp\\quillmar_rebuild.ps1", L"D:\\", L"D:\\game",
         "powershell.exe -NoProfile -ExecutionPolicy Bypass -File \"C:\\Temp\\quillmar_rebuild.ps1\" -Dir \"D:\\\\\" "
         "-Repo \"https://github.com/owner/name.git\" -Commit \"0123456789abcdef0123456789abcdef01234567\" -GameDir "
         "\"D:\\game\" -OnlyThisCommit",
         true},
    };
    // Each row is checked twice: the exact text catches a change in order or quoting, and the
    // split shows that a child process gets the values back unchanged.
    for (const script_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring line =
            rebuild_script_command_line(c.script, c.dir, repo, commit, c.game_dir, c.only_this_commit);
        EXPECT_EQ(narrow(line), c.command_line);
        std::vector<std::wstring> expected = {
            L"powershell.exe", L"-NoProfile", L"-ExecutionPolicy", L"Bypass", L"-File",    c.script,  L"-Dir", c.dir,
            L"-Repo",          repo,          L"-Commit",          commit,    L"-GameDir", c.game_dir};
        // The switch takes no value and stands last, so the expected list grows by exactly one
        // argument.
        if (c.only_this_commit)
            expected.push_back(L"-OnlyThisCommit");
        EXPECT_EQ(narrow_all(split_like_windows(line)), narrow_all(expected));
    }

    // The caller gives only the checkout's root, and the path of setup.ps1 is put together from
    // it. The blank in the folder's name makes the quotes necessary, and the switch has to stay
    // outside them.
    const std::wstring checkout = checkout_setup_command_line(L"C:\\src\\Project Quillmar");
    EXPECT_EQ(narrow(checkout),
              "powershell.exe -NoProfile -ExecutionPolicy Bypass -File "
              "\"C:\\src\\Project Quillmar\\tools\\scripts\\setup.ps1\" -InstallPrereqs");
    EXPECT_EQ(narrow_all(split_like_windows(checkout)),
              narrow_all({L"powershell.exe", L"-NoProfile", L"-ExecutionPolicy", L"Bypass", L"-File",
                          L"C:\\src\\Project Quillmar\\tools\\scripts\\setup.ps1", L"-InstallPrereqs"}));
}
