/*
 * Joins each command line by plain concatenation, so the spaces that separate arguments sit inside
 * the literals.
 */
#include "update/command_lines.h"

#include "platform/path_rules.h"

// -File stays last because PowerShell hands everything after the script path to the script as its
// own parameters.
static const wchar_t powershell_file[] = L"powershell.exe -NoProfile -ExecutionPolicy Bypass -File ";

std::wstring git_command_line(const std::wstring& git_path, const std::wstring& arguments)
{
    // git takes -c only before its subcommand, so arguments must follow it; they go in as given,
    // and a path with spaces must already be quoted there.
    return quoted_path(git_path) + L" -c credential.interactive=false " + arguments;
}

std::wstring checkout_setup_command_line(const std::wstring& checkout_root)
{
    return powershell_file + quoted_path(path_join(checkout_root, L"tools\\scripts\\setup.ps1")) + L" -InstallPrereqs";
}

std::wstring rebuild_script_command_line(const std::wstring& script_path, const std::wstring& dir,
                                         const std::wstring& repo, const std::wstring& commit,
                                         const std::wstring& game_dir, bool only_this_commit)
{
    return powershell_file + quoted_path(script_path) + L" -Dir " + quoted_path(dir) + L" -Repo " + quoted_path(repo) +
           L" -Commit " + quoted_path(commit) + L" -GameDir " + quoted_path(game_dir) +
           (only_this_commit ? L" -OnlyThisCommit" : L"");
}
