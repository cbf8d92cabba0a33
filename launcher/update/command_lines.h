// The command lines of the launcher's child processes, assembled from fixed
// pieces with double quotes around paths (quoted_path, platform/path_rules).
//
// Pure logic over wide text: no Windows calls, callable from any thread.
#pragma once

#include <string>

// "{git}" -c credential.interactive=false {arguments}
[[nodiscard]] std::wstring git_command_line(const std::wstring& git_path, const std::wstring& arguments);

// The source checkout's own build: its setup.ps1 with -InstallPrereqs.
[[nodiscard]] std::wstring checkout_setup_command_line(const std::wstring& checkout_root);

// The written rebuild script with its four arguments, and -OnlyThisCommit
// when only the launcher's own commit may be built (update/rebuild_script.h).
[[nodiscard]] std::wstring rebuild_script_command_line(const std::wstring& script_path, const std::wstring& dir,
                                                       const std::wstring& repo, const std::wstring& commit,
                                                       const std::wstring& game_dir, bool only_this_commit);
