// The frame's side of the rule of the activities that meet
// (platform/activity_rules.h): what runs now, gathered from every job's
// published state, and the reason of a refusal in the player's language.
//
// Main thread only. The game is known from the look through the process
// list (update/game_process.h), taken at most every game_scan_interval_ms
// and kept with the update triggers' memory, and from PLAY: a game PLAY started counts as
// running at once, until a later look says otherwise.
#pragma once

#include "platform/activity_rules.h"

// How the game's fact is had: from the last look (taken again when older
// than the scan interval), from a look now (for a start the user just asked
// for), or not at all (the update triggers look for the game themselves).
enum class GameLook { Recent, Now, LeftOut };

// Every activity that runs now: the install job (or the start-up's clearing
// of its leftovers), the report job, the USA check, the build, the update
// check, the launcher download, and the game (unless left out).
[[nodiscard]] ActivitySet running_activities(GameLook look = GameLook::Recent);

// PLAY started the game: it counts as running from now on.
void note_game_started();

// The reason of a refusal as the player reads it; empty for None.
[[nodiscard]] const char* refusal_text(Refusal reason);

// Puts prefix and the reason on the status line, as an error.
void report_refusal(const char* prefix, Refusal reason);

// Whether an install may start now (the game looked for at once); when not,
// the reason is on the status line.
[[nodiscard]] bool install_may_start();
