// The build process slot: the one long-running child, the PowerShell window
// in which the game is built, watched without ever waiting for it.
//
// Any thread: the main thread's frame loop, pages and game launch poll it,
// the rebuild start fills it. The slot and the mutex guarding it are this
// file's own; nothing waits while holding the mutex.
#pragma once

#include "platform/job_state.h"

#include <cstdint>
#include <functional>
#include <string>

// Notices, without waiting, a build that has ended; returns the state
// (NotStarted before any build, Succeeded for exit code 0, Failed for any
// other) and, when asked, the exit code of the last build that ended (0
// before any).
JobState poll_build_process(int32_t* exit_code_out = nullptr);

// Makes the build's command line with make_command_line and starts it in its
// own console in working_folder, all under the slot's mutex so a poll never
// sees a half-started build. A running build counts as success and nothing
// is made. On failure error_out says why and the slot is unchanged.
[[nodiscard]] bool start_build_process(const std::function<std::wstring(std::string& error_out)>& make_command_line,
                                       const std::wstring& working_folder, std::string& error_out);
