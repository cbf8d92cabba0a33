// The frame's outcome step for the install job: whatever page is open, an
// install that has ended is turned into its status text (and, after a
// success, the refreshed game state and the switch to Home) in the first
// frame that sees it.
//
// Main thread only: the frame loop calls take_install_outcome once per frame,
// beside check_build_outcome, before the screen is drawn.
#pragma once

// Destroys an ended install record and reports its outcome: success text and
// Home; "cancelled" as the cancel text; any other error as "Install failed: ".
// Does nothing while the install runs or when there is none.
void take_install_outcome();
