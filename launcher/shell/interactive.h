// The interactive mode: start-up, the frame loop and the shutdown.
// Main thread only; returns the process exit code.
#pragma once

#include "platform/job_state.h"
#include "shell/taskbar_rules.h"

[[nodiscard]] int run_interactive_mode(int argument_count, wchar_t** arguments);

// The frame's facts for the taskbar button: the install or the build that
// runs (the build as poll_build_process reports it), the failure the status
// line tells of, whether the window is in front.
[[nodiscard]] TaskbarFacts taskbar_facts(JobState build);
