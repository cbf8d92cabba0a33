// The frame step of the automatic update and rebuild triggers: gathers what
// the trigger rule (update/update_triggers.h) needs, and carries out what it
// decides (the periodic check, the announcement on the status line, the
// switch to Home, update_launcher, the rebuild).
//
// Main thread only. The frame's outcome step (job_outcomes.h) calls
// run_update_triggers once per turn while check_updates is on, after
// finish_installed_update. The triggers' memory is update_triggers.h's.
#pragma once

#include <cstdint>

void run_update_triggers();

// The GetTickCount64 time at which the triggers want to run again without
// any other reason (a check falling due, the next look for the game, a
// countdown's end); 0 when nothing waits. Only meaningful while
// check_updates is on.
[[nodiscard]] uint64_t update_triggers_due_at();
