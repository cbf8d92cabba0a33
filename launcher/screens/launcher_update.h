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

// Once per frame, before the update triggers: once per run, when the new
// launcher is in place, starts it and quits, or says on the status line that
// the launcher must be opened again. It waits, and says so once, while the
// restart would end a job that still runs (may_hand_over).
void finish_installed_update();
