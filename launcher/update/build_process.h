// The build process slot: the one long-running child, the PowerShell window
// in which the game is built, watched without ever waiting for it.
//
// Shared by the main thread's frame loop, pages and game launch (which poll)
// and the rebuild start (which fills it); every access holds build_mutex,
// and nothing waits while holding it.
#pragma once

#include "platform/handles.h"

#include <cstdint>
#include <mutex>

enum BuildState : int32_t {
    None = 0,       // no build started since the launcher started
    Running = 1,
    Succeeded = 2,  // the build process ended with exit code 0
    Failed = 3,     // it ended with any other exit code
};

struct BuildProcessSlot {
    BuildState state = None;
    unique_handle process;    // of the running build
    int32_t exit_code = 0;    // of the last build that ended
};

extern std::mutex build_mutex;
// Guarded by build_mutex; the rebuild start and poll_build_process write it.
extern BuildProcessSlot build_process_slot;

// Notices, without waiting, a build that has ended; returns the state and,
// when asked, the exit code of the last build that ended (0 before any).
BuildState poll_build_process(int32_t* exit_code_out = nullptr);
