// The frame's outcome step: whatever page is open, it carries out what the
// user asked for in the last frame (PLAY, BUILD THE GAME) and turns every
// background outcome (the build, the install, the report) into status
// texts, page switches and the quit, in the first frame that sees it.
//
// Main thread only: pages record intent while they draw; the frame loop
// calls run_outcome_step once per turn before the screen is drawn.
#pragma once

#include "install/game_launch.h"
#include "update/rebuild.h"

#include <cstdint>

// Intents, recorded by the pages and carried out by the next step. Each
// wakes the frame loop, so the next frame comes at once.
void request_play();
void request_build();
// "Update now" / "View on GitHub": update_launcher.
void request_launcher_update();
// "Try again" on a failed launcher download: the same update offered again.
void request_launcher_update_again();

// The status line tells of a failed install or build (until it is replaced
// or cleared): the taskbar button shows the failure meanwhile.
[[nodiscard]] bool long_job_failure_shown();

// The starts behind the intents and the automatic triggers. Each asks the
// rule of the activities that meet first and, refused, says why on the
// status line. BUILD THE GAME / "Rebuild now" / the automatic rebuild:
void start_build();
// "Update now" / "View on GitHub" / the automatic update; only a download or
// a source checkout's update (which ends this launcher) is asked about.
void start_launcher_update();

// The jobs' share of the step: the intents first (PLAY, BUILD, the launcher
// update), then the build's end, the install's end, files dropped on the
// window, and the report's end.
void take_job_outcomes();

// What the outcome step saw that the frame loop paces by.
struct OutcomeStep {
    JobState build = JobState::NotStarted;  // the build slot after the step
    bool build_changed = false;             // the build started or ended since the last step
};

// The one outcome step of a turn of the frame loop: the installed update's
// restart, the automatic triggers (while check_updates is on), the
// countdowns' seconds and take_job_outcomes. Frames it wants at a time go
// through request_frame_at; a build that started or ended is in the result.
[[nodiscard]] OutcomeStep run_outcome_step();

// The GetTickCount64 time at which the step wants to run again without any
// other reason (a check falling due, the next look for the game, a
// countdown's end); 0 when nothing waits.
[[nodiscard]] uint64_t outcome_step_due_at();

// The wording of each outcome, as the step puts it on the status line.
// PLAY that started closes the launcher when the options say so; while a job
// runs that closing would cut off (an install, a report, a verify, the
// launcher download's swap: what holds the restart into a new launcher), it
// says so and closes once the step finds nothing holding it.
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
