// The interface's side of the launcher's self-update: the one action behind
// "Update now" / "View on GitHub" and the automatic update, and the frame
// step that restarts into an installed update.
//
// Main thread only.
#pragma once

// Downloads the released launcher when the update record offers it; in a
// source checkout hands the job to its update.ps1 and quits; otherwise opens
// the repository's commit list in the browser.
void update_launcher();

#include "update/update_check.h"

#include <string>

// Once per frame, before the update triggers: once per installed update,
// when the new launcher is in place, starts it and quits (at once, or once
// the new one says it is up, while the window says it is starting), or says
// on the status line that the launcher must be opened again. It waits, and
// says so once, while the restart would end a job that still runs
// (may_hand_over).
void finish_installed_update();

// Once per frame with the other jobs' outcomes: quits once the new launcher
// is up, and words on the status line a new version that was refused, did
// not start, or could not be installed.
void take_launcher_update_outcome();

// The sentence for an update record that failed for a named version
// (Error with latest_short), in the interface language.
[[nodiscard]] std::string launcher_update_failure_text(const UpdateStatus& update);

// Whether a failed update of this record may be tried again ("Try again"):
// a failed download of the offer the last check verified; not one refused
// for its signature, nor one that did not start.
[[nodiscard]] bool launcher_update_can_retry(const UpdateStatus& update);

// For tests of the restart: whether it was tried for the installed update,
// and setting that.
[[nodiscard]] bool restart_attempted_for_test();
void set_restart_attempted_for_test(bool attempted);
