// The questions put before the launcher stops or starts a long job on one
// press: closing the window or Quit while an install runs ("Stop the
// installation?"), and BUILD THE GAME before the game was ever built on this
// PC, which first installs the build tools. Main thread only.
#pragma once

// [SECTION] Stopping an install
// The window is to close (Quit or its close box) while an install runs: the
// question is put, and the frame loop closes only on its answer.
void ask_before_stopping_install();
[[nodiscard]] bool stop_install_question_waiting();

enum class StopAnswer {
    None,          // no answer yet, or no question
    Stop,          // "Stop and close": cancel the install, then close
    KeepRunning,   // "Keep installing"
    NothingToStop  // the install ended while asked: the close goes ahead
};
// The answer given since the last call, taken once by the frame loop.
[[nodiscard]] StopAnswer take_stop_install_answer();

// [SECTION] The first build
// BUILD THE GAME pressed: asks first; its yes asks for the build.
void ask_before_first_build();
[[nodiscard]] bool first_build_question_waiting();

// For the page tests: both questions go unanswered, as at start.
void forget_long_job_questions_for_test();

// Both questions as modal popups, once per frame from the screen frame.
void draw_long_job_questions();
