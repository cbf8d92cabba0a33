// Holds the jobs a test watches while they run, in this process: the
// install's extraction and the game files' check and repair (through the
// read pacing seam, install/read_pacing.h) and the problem report (through
// the report job's hold). A read of a job waits at the gate while it would
// read from byte `allowance` of its source on, until the test raises the
// allowance past it, lets go, or the job's own cancel is asked for (the
// current install's or the current check's, as a player's Cancel or a
// fixture's cancel-and-wait asks it). A report waits at its start until the
// test lets go.
//
// Going out of scope lets go and removes the seams, so that a failing test
// leaves no job held; make it a local of the test body, which is gone
// before the fixture's TearDown cancels and waits for the jobs.
#pragma once

#include "child_processes.h"

#include <cstdint>
#include <memory>
#include <string>

class job_gate {
public:
    explicit job_gate(uint64_t allowance = 0);
    job_gate(const job_gate&) = delete;
    job_gate& operator=(const job_gate&) = delete;
    ~job_gate();

    // Reads below this many bytes of the source pass (it never goes down).
    void allow(uint64_t allowance);
    uint64_t allowance() const;
    // Every read and report passes from now on.
    void let_go();
    // A job's read or a report waits at the gate now.
    bool holding() const;
    // Waits, with a bound, until a job waits at the gate; false when the bound passed.
    bool wait_until_holding(unsigned long bound_ms = 60000) const;

    struct shared_state;

private:
    std::shared_ptr<shared_state> state;
};

// The allowance of a job_gate that moves on with the time: from `start`
// bytes on, `bytes_per_second` more for each second since `since_ms`
// (GetTickCount64), never above `cap`.
uint64_t paced_allowance(uint64_t start, uint64_t bytes_per_second, uint64_t since_ms, uint64_t now_ms, uint64_t cap);

// The same for a window test, whose jobs run in the launchers it starts: the
// launcher's own seam (launcher/shell/test_job_gate.h). A gate file of its
// own in the temporary folder, named to the launchers started while this lives through
// QUILLMAR_TEST_JOB_GATE, lets `allowance` reads of a piece (at most 1 MiB;
// the install's, the check's and the repair's, counted together over a
// launcher's run) pass and holds the next, and holds their reports at their
// start; a cancel in the launcher goes through. Going out of scope lets go.
class launcher_job_gate {
public:
    explicit launcher_job_gate(uint64_t allowance = 0);
    launcher_job_gate(const launcher_job_gate&) = delete;
    launcher_job_gate& operator=(const launcher_job_gate&) = delete;
    ~launcher_job_gate();

    // Raises the allowance (reads of a piece); false when the file could not be written.
    bool allow(uint64_t allowance);
    // Holds an install before its first step (the clearing of leftovers),
    // cancelled or not, until this is called again with false.
    bool hold_install_start(bool held);
    // Removes the file: the launchers' jobs go on for the rest of their run.
    void let_go();
    bool ok = false;  // the file was written

private:
    bool write();
    std::wstring path;
    uint64_t allowance_ = 0;
    bool start_held = false;
    scoped_environment environment;
};
