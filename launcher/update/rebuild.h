// The rebuild of the game from source: deciding whether the built game has
// fallen behind the launcher, starting the build in its own PowerShell window
// (the source checkout's setup.ps1, or the written quillmar_rebuild.ps1), and
// reporting once how each build ended.
//
// Main thread only. The build process itself lives in the build process slot
// (build_process.h), which start_rebuild fills. Nothing here words the
// status line: the frame's outcome step does.
#pragma once

#include "platform/job_state.h"

#include <cstdint>
#include <string>

// No source checkout around the launcher, and source\.git beside it.
[[nodiscard]] bool has_managed_source();
[[nodiscard]] bool has_managed_source_in(const std::wstring& launcher_folder);

// The built game is older than the launcher and can be rebuilt automatically.
[[nodiscard]] bool rebuild_needed();

// Starts a build unless one runs (which also counts as success); on failure
// error_out says why and the slot is unchanged.
[[nodiscard]] bool start_rebuild(std::string& error_out);
// The same for a given launcher folder.
[[nodiscard]] bool start_rebuild_in(const std::wstring& launcher_folder, std::string& error_out);

// What starting a build came to: started (or one already runs), or not with
// the reason.
struct BuildStart {
    bool started = false;
    std::string error_text;
};

// The BUILD THE GAME / "Rebuild now" action and the automatic rebuild:
// marks this launcher commit as handled (as "Not now" does, update_triggers.h)
// and starts the build.
[[nodiscard]] BuildStart rebuild_game();

// How the last build ended, reported once: ended is true on the first call
// that sees a build ended which the previous call saw running.
struct BuildOutcome {
    bool ended = false;
    JobState state = JobState::NotStarted;  // Succeeded or Failed when ended
    int32_t exit_code = 0;
    // The rebuild script the build ran (quillmar_rebuild.ps1 in the
    // temporary folder); empty for a source checkout's setup.ps1.
    std::wstring script_path;
    // The log that script keeps (quillmar_rebuild.log beside it), when the
    // script wrote it: empty when it did not run, and for a source
    // checkout's setup.ps1, which keeps none.
    std::wstring log_path;
};

// Once per frame: notices, without waiting, a build that has ended since the
// last call.
[[nodiscard]] BuildOutcome check_build_outcome();
