// The frame's outcome step: whatever page is open, it carries out what the
// user asked for in the last frame (PLAY, BUILD THE GAME) and turns every
// background outcome (the build, the install, the report) into status
// texts, page switches and the quit, in the first frame that sees it.
//
// Main thread only: pages record intent while they draw; the frame loop
// calls take_job_outcomes once per frame before the screen is drawn.
#pragma once

#include "install/game_launch.h"
#include "update/rebuild.h"

// Intents, recorded by the pages and carried out by the next step. Each
// wakes the frame loop, so the next frame comes at once.
void request_play();
void request_build();
// "Update now" / "View on GitHub": update_launcher.
void request_launcher_update();

// The starts behind the intents and the automatic triggers. Each asks the
// rule of the activities that meet first and, refused, says why on the
// status line. BUILD THE GAME / "Rebuild now" / the automatic rebuild:
void start_build();
// "Update now" / "View on GitHub" / the automatic update; only a download or
// a source checkout's update (which ends this launcher) is asked about.
void start_launcher_update();

// The step itself: the intents first (PLAY, BUILD, the launcher update),
// then the build's end, the install's end, files dropped on the window, and
// the report's end.
void take_job_outcomes();

// The wording of each outcome, as the step puts it on the status line.
// PLAY that started closes the launcher when the options say so.
void report_play_result(const PlayResult& result);
void report_build_start(const BuildStart& start);
// An ended build also refreshes the game state and goes to Home. Only a
// build that ended with 0 and left a built game succeeded.
void report_build_outcome(const BuildOutcome& outcome);
// Destroys an ended install record and reports its outcome: success text and
// Home; Cancelled as the cancel text; a failure as "Install failed: " and its
// text in the player's words, the refused name of an unsafe image, and
// whether the installed game was kept. Does nothing while the install runs
// or when there is none.
void take_install_outcome();
