// Whether an already built game has fallen behind the launcher.
//
// Pure logic over given facts: no Windows calls, callable from any thread.
#pragma once

#include <string>

// True when the game was compiled here from the managed source, the build
// record names a commit, the launcher knows its own (7 characters or more),
// and the two differ.
[[nodiscard]] bool rebuild_needed_in(bool game_compiled, bool managed_source, const std::string& built_commit,
                                     const std::string& launcher_commit);
