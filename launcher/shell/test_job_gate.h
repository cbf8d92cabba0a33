// A test seam of the launcher, read once at start-up: with the environment
// variable QUILLMAR_TEST_JOB_GATE naming a file, the jobs the window tests
// watch while they run wait at that file for as long as it exists. The jobs'
// reads of a piece (at most 1 MiB: the install's extraction, the game files'
// check and repair, counted together over the run) pass while fewer than N
// have passed, N being the decimal number the file holds (none or an empty
// file: 0); the next waits until N is raised or the job's cancel is asked
// for. A problem report waits at its start. When the number is followed by
// the word "start", an install also waits before its first step (the
// clearing of leftovers), cancelled or not, until the word is gone. The
// file's removal lets every job go for the rest of the run. Without the variable nothing is set and
// the jobs pay one atomic load per piece.
//
// Main thread, before any job starts.
#pragma once

void hold_jobs_at_test_gate_from_environment();
