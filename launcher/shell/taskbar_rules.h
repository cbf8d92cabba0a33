// What the launcher's taskbar button shows while the long jobs run (the
// install's fraction, a build as going on, a failure in red), and when the
// button flashes: once, when a long job ends while the window is behind.
//
// Pure rule over the frame's facts: no Windows calls, no state of its own;
// the caller keeps one TaskbarMemory and feeds it once per frame.
#pragma once

#include <cstdint>

enum class TaskbarProgress { none, fraction, indeterminate, error };

// A job that ran at least this long is worth a flash when it ends unseen.
constexpr uint64_t long_job_ms = 10000;

struct TaskbarFacts {
    bool install_running = false;
    uint64_t bytes_done = 0;   // the install's, as it publishes them
    uint64_t bytes_total = 0;  // 0 while the image is inspected
    bool build_running = false;
    bool failure_shown = false;  // the status line tells of a failed install or build
    bool in_front = false;       // the launcher's window is the foreground window
    uint64_t now_ms = 0;         // GetTickCount64
};

// What was last sent to the taskbar, and the job seen running.
struct TaskbarMemory {
    bool sent = false;  // nothing was sent yet (or the button was made again)
    TaskbarProgress shown = TaskbarProgress::none;
    uint32_t permille = 0;
    bool job_running = false;
    uint64_t job_started_ms = 0;
};

// The calls to make this frame; none when nothing changed.
struct TaskbarStep {
    bool set_progress = false;
    TaskbarProgress progress = TaskbarProgress::none;
    bool set_value = false;
    uint32_t permille = 0;  // of the bar: the fraction, or all of it for an error
    bool flash = false;
};

[[nodiscard]] TaskbarStep taskbar_step(const TaskbarFacts& facts, TaskbarMemory& memory);
