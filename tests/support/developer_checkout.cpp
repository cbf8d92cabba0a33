/*
 * Builds a small source checkout on disk, scripts the git double's answers for it, and then points
 * the doubles at their files through the environment. Every path is derived from root or folder,
 * so both must be set before the layout begins.
 */
#include "developer_checkout.h"

#include "platform/build_constants.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "test_files.h"

#include <windows.h>

developer_checkout::developer_checkout(const std::wstring& root_folder, bool check_updates)
    : root(root_folder), folder(path_join(root_folder, L"build-auto"))
{
    // CreateDirectoryW makes one level only, so root must exist already, and folder is made before
    // the launcher and its settings go in. The chain stops at the first failure and leaves ok
    // false.
    ok = CreateDirectoryW(path_join(root, L".git").c_str(), nullptr) &&
         write_file_making_folders(path_join(root, L"launcher\\main.cpp"), "int main();\n") &&
         write_file_making_folders(path_join(root, L"tools\\scripts\\update.ps1"), "# update\n") &&
         CreateDirectoryW(folder.c_str(), nullptr) &&
         CopyFileW(path_join(launcher_folder(), L"ProjectQuillmar.exe").c_str(), program().c_str(), FALSE) &&
         write_whole_file(path_join(folder, L"settings.ini"), std::string("[launcher]\r\ncheck_updates=") +
                                                                  (check_updates ? "1" : "0") +
                                                                  "\r\nauto_update=1\r\n[general]\r\nlanguage=2\r\n");
    const std::string newest(40, '1');
    const std::string range = std::string(launcher_commit) + "..origin/main";
    // A line holds the git arguments, a tab and the scripted result. The doubled backslashes write
    // a literal \n into the file for the double's output, while the single ones end the line. The
    // count of 2 matches the two subjects, Second and First.
    ok = ok && write_whole_file(answers(),
                                "fetch --quiet --no-tags origin main\texit=0\n"
                                "rev-parse origin/main\tout=" +
                                    newest + "\\n\nrev-list --count " + range + "\tout=2\\n\n" +
                                    "log --no-merges -n 8 --format=%s " + range + "\tout=Second\\nFirst\\n\n");
    environment.set(L"QUILLMAR_GIT_ANSWERS", answers());
    environment.set(L"QUILLMAR_GIT_RECORD", git_record());
    environment.set(L"QUILLMAR_POWERSHELL_RECORD", powershell_record());
}

std::wstring developer_checkout::answers() const
{
    return path_join(root, L"answers.txt");
}

std::wstring developer_checkout::git_record() const
{
    return path_join(root, L"git-record.txt");
}

std::wstring developer_checkout::powershell_record() const
{
    return path_join(root, L"powershell-record.txt");
}

std::wstring developer_checkout::program() const
{
    return path_join(folder, L"ProjectQuillmar.exe");
}
