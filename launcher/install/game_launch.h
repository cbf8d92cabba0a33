// PLAY: starts the built game, Torvane.exe from the launcher folder, as an
// independent process with the game root as its working directory, and says
// what happened; the frame's outcome step words it and closes the launcher.
//
// Main thread only. Keeps no handle of the game and waits for nothing.
#pragma once

#include <string>

enum class PlayOutcome {
    NotCompiled,   // the built game's files are missing
    BuildRunning,  // nothing started while the game is being built
    StartFailed,   // CreateProcess refused; error_text says why
    Started,
};

struct PlayResult {
    PlayOutcome outcome = PlayOutcome::NotCompiled;
    std::string error_text;  // the system's message when StartFailed
};

// build_running: whether a build of the game runs now (the caller polls the
// build slot; the install jobs know nothing of the update side).
[[nodiscard]] PlayResult play_game(bool build_running);

// The same with the launcher folder and the game root given; an empty game
// root stands for the launcher folder.
[[nodiscard]] PlayResult play_game_in(const std::wstring& launcher_folder, const std::wstring& game_root,
                                      bool build_running);
