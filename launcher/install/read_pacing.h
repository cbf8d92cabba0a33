// A seam for the tests that must watch a job while it runs (the install's
// progress, a cancel midway, the check's progress): the install's extraction
// and the game files' check and repair call pace_job_read before each piece
// they read, with the bytes of the job's source read so far, and a pacing a
// test has set may hold them there until the test has seen what it needs.
// Without one a call costs one atomic load.
//
// Any thread. The pacing is called on the job's threads; it must return once
// the test lets the job go, whatever the job is doing.
#pragma once

#include <cstdint>
#include <functional>

using ReadPacing = std::function<void(uint64_t bytes_read)>;

// Sets the pacing (an empty one ends it). Calls already inside the old one
// finish there.
void set_read_pacing_for_testing(ReadPacing pacing);

// Called by the jobs before each piece they read.
void pace_job_read(uint64_t bytes_read);

// Whether the running install's or game files check's cancel was asked for:
// a pacing that holds a read lets it pass then, so that the job sees the
// cancel. A running record is never destroyed, so the job's own thread may
// look at it.
[[nodiscard]] bool paced_job_cancel_asked();

// The same for the install's start, for the tests that must watch an install
// before its first step (the clearing of what an earlier run left): the
// install calls the hold a test has set before it clears the leftovers, and
// the hold may keep it there, cancelled or not, until the test lets it go.
using StartHold = std::function<void()>;
void set_install_start_hold_for_testing(StartHold hold);
void hold_install_start();
