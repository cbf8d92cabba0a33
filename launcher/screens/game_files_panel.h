// The game files' check and repair, on the Options page: "Verify game
// files", "Repair from the disc image", the progress with Cancel, and the
// outcome in the player's words.
//
// Main thread only. The buttons record intent and start the job
// (install/game_files.h); the frame's outcome step calls
// take_game_files_outcome, which turns an ended job into the status line and
// the page's last-result line, whatever page is open.
#pragma once

#include "install/game_files.h"

#include <string>

void draw_game_files_section();

// Asks the rule of the jobs that meet, then starts the work on the game
// folder of the game root; a refusal goes to the status line.
void request_game_files_work(GameFilesWork work, const std::wstring& image_path);

// Destroys an ended job, refreshes the game state (the work may have found
// default.xex missing, or mended it) and reports the outcome once: in the
// section on the Options page, else on the status line. Nothing while it runs.
void take_game_files_outcome();

// An install replaced the game folder: the last verdict and what it offered
// were of the game before.
void forget_game_files_verdict();

// The sidebar's word for a running check or repair ("Verifying... 42%"), or
// nothing (empty) while none runs.
[[nodiscard]] std::string game_files_sidebar_text();

// The outcome's text as the status line shows it, in the current language.
[[nodiscard]] std::string game_files_outcome_text(GameFilesWork work, JobState state, const GameFilesResult& result);
