// PLAY: starts the built game, Torvane.exe from the launcher folder, as an
// independent process with the game root as its working directory, then
// closes the launcher or says that the game started.
//
// Main thread only (the message queue it may quit is the main thread's).
// Keeps no handle of the game and waits for nothing.
#pragma once

#include <string>

void play_game();

// The same with the launcher folder and the game root given; an empty game
// root stands for the launcher folder.
void play_game_in(const std::wstring& launcher_folder, const std::wstring& game_root);
