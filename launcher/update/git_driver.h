// The git driver: runs one git command to completion, without a window and
// without any way to ask the user for anything, capturing all it writes, and
// kills git together with every process it started when the time limit runs
// out.
//
// Called on the update checker's worker thread, which it blocks. Each call
// owns its pipe, job, process and one watchdog thread, and closes them all
// before it returns. The caller sets GIT_TERMINAL_PROMPT=0 and
// GCM_INTERACTIVE=never in the process environment before the first call.
#pragma once

#include <cstdint>
#include <string>

// git.exe from the search path, else under %ProgramFiles%\Git\cmd, else under
// %LOCALAPPDATA%\Programs\Git\cmd; empty when none exists. Looked up anew on
// every call.
[[nodiscard]] std::wstring find_git();

// Runs "{git}" -c credential.interactive=false {arguments} in working_folder
// (empty: the current directory) and returns its exit code, with standard
// output and error interleaved in output. -1 when git cannot be run (output
// "git not found" or "could not start git") or when its output does not fit
// in memory (git is ended, output "out of memory"); 1 when the time limit
// killed it or its exit code cannot be read.
[[nodiscard]] int32_t run_git(const std::wstring& working_folder, const std::wstring& arguments, std::string& output,
                              uint32_t timeout_ms);
