/*
 * Stops a running job at a chosen point and lets it go on when the test says so. job_gate puts in
 * two callbacks, one for paced reads and one for the start of a report, which block their caller
 * on a condition variable; allow and let_go change the shared state under its lock and wake the
 * waiters. launcher_job_gate steers another process, so it keeps its allowance in a file whose
 * path reaches the launcher through the environment, and a launcher must be started after the gate
 * is made.
 */
#include "job_gate.h"

#include "install/game_files.h"
#include "platform/path_rules.h"
#include "test_files.h"
#include "install/install_job.h"
#include "install/read_pacing.h"
#include "report/report_job.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <windows.h>

// The gate and both callbacks share ownership, so a callback that outlives the gate still has a
// lock to wait on.
struct job_gate::shared_state {
    std::mutex lock;
    std::condition_variable moved;
    uint64_t allowance = 0;
    bool released = false;
    int waiting = 0;
};

namespace {

// With an allowance of 4096, a read at byte 4095 passes and one at 4096 waits until the allowance
// is at least 4097.
void wait_at(job_gate::shared_state& state, bool reads, uint64_t bytes_read)
{
    std::unique_lock<std::mutex> guard(state.lock);
    ++state.waiting;
    // The cancel is a flag of the job, not a call to the gate: looked at often.
    while (!state.released && (!reads || bytes_read >= state.allowance) && !(reads && paced_job_cancel_asked()))
        state.moved.wait_for(guard, std::chrono::milliseconds(5));
    --state.waiting;
}

}  // namespace

job_gate::job_gate(uint64_t allowance) : state(std::make_shared<shared_state>())
{
    state->allowance = allowance;
    std::shared_ptr<shared_state> shared = state;
    set_read_pacing_for_testing([shared](uint64_t bytes_read) {
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            if (shared->released || bytes_read < shared->allowance)
                return;
        }
        // The guard above has ended, as wait_at locks the same mutex; it tests the condition
        // again, so an allow in between is not missed.
        wait_at(*shared, true, bytes_read);
    });
    set_report_job_hold_for_testing([shared] { wait_at(*shared, false, 0); });
}

job_gate::~job_gate()
{
    // Taking the callbacks out would not wake a job already waiting inside one, so the waiters are
    // released first.
    let_go();
    set_read_pacing_for_testing(nullptr);
    set_report_job_hold_for_testing(nullptr);
}

void job_gate::allow(uint64_t allowance)
{
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->allowance = std::max(state->allowance, allowance);
    }
    state->moved.notify_all();
}

uint64_t job_gate::allowance() const
{
    std::lock_guard<std::mutex> guard(state->lock);
    return state->allowance;
}

void job_gate::let_go()
{
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->released = true;
    }
    state->moved.notify_all();
}

bool job_gate::holding() const
{
    std::lock_guard<std::mutex> guard(state->lock);
    return state->waiting > 0;
}

bool job_gate::wait_until_holding(unsigned long bound_ms) const
{
    const ULONGLONG deadline = GetTickCount64() + bound_ms;
    while (!holding()) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(1);
    }
    return true;
}

uint64_t paced_allowance(uint64_t start, uint64_t bytes_per_second, uint64_t since_ms, uint64_t now_ms, uint64_t cap)
{
    const uint64_t elapsed = now_ms > since_ms ? now_ms - since_ms : 0;
    // The division comes first: 1500 bytes per second count as 1 per millisecond, and a rate below
    // 1000 adds nothing. From 100 at 5000 per second, 20 ms give 200.
    return std::min(cap, start + bytes_per_second / 1000 * elapsed);
}

launcher_job_gate::launcher_job_gate(uint64_t allowance)
{
    static int count = 0;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    path = path_join(temp, L"quillmar-job-gate-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(++count) + L".txt");
    allowance_ = allowance;
    // The file is written before its name goes into the environment.
    ok = write();
    environment.set(L"QUILLMAR_TEST_JOB_GATE", path);
}

launcher_job_gate::~launcher_job_gate()
{
    let_go();
}

bool launcher_job_gate::allow(uint64_t allowance)
{
    allowance_ = std::max(allowance_, allowance);
    return write();
}

bool launcher_job_gate::hold_install_start(bool held)
{
    start_held = held;
    return write();
}

bool launcher_job_gate::write()
{
    // Written aside and moved over the gate, so that the launcher never
    // finds it missing or half written. The launcher reads it shared for
    // deleting; a refusal all the same is tried again, with a bound.
    const std::wstring written = path + L".new";
    // An allowance of 3 is written as "3", or as "3 start" while installs are held.
    if (!write_whole_file(written, std::to_string(allowance_) + (start_held ? " start" : "")))
        return false;
    return wait_until(
        10000, [&] { return MoveFileExW(written.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0; }, 5);
}

void launcher_job_gate::let_go()
{
    // Gone for sure: a removal refused while the launcher reads it is tried again.
    wait_until(
        10000, [&] { return DeleteFileW(path.c_str()) || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES; },
        5);
}
