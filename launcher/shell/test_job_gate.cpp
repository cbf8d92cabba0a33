#include "shell/test_job_gate.h"

#include "install/game_files.h"
#include "install/install_job.h"
#include "install/read_pacing.h"
#include "platform/handles.h"
#include "report/report_job.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <windows.h>

namespace {

std::wstring gate_path;                    // written once, before any job starts
std::atomic<bool> gate_gone{false};        // the file was removed: nothing waits any more
std::atomic<uint64_t> known_allowance{0};  // reads of a piece that may pass, as last read
std::atomic<uint64_t> passed{0};           // reads of a piece that passed

// One more read may pass under the allowance; counted when it does.
bool pass_one()
{
    uint64_t count = passed.load();
    while (count < known_allowance.load())
        if (passed.compare_exchange_weak(count, count + 1))
            return true;
    return false;
}

// What the file says: its number, and whether the word "start" follows it.
// False when the file is gone.
bool read_gate(uint64_t& allowance, bool& holds_start)
{
    allowance = 0;
    holds_start = false;
    // Shared for writing and deleting, so that the test's replacing or
    // removing the file is never refused while it is read here.
    const unique_handle file(CreateFileW(gate_path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;  // held while it may exist
    }
    char text[64] = {};
    DWORD length = 0;
    if (!ReadFile(file.get(), text, sizeof text - 1, &length, nullptr))
        length = 0;
    size_t i = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        allowance = allowance * 10 + (uint64_t)(text[i] - '0');
    holds_start = strstr(text + i, "start") != nullptr;
    return true;
}

void wait_at_gate(bool reads)
{
    while (!gate_gone.load()) {
        if (reads && (pass_one() || paced_job_cancel_asked()))
            return;
        uint64_t allowance = 0;
        bool holds_start = false;
        if (!read_gate(allowance, holds_start)) {
            gate_gone.store(true);
            return;
        }
        uint64_t known = known_allowance.load();
        while (allowance > known && !known_allowance.compare_exchange_weak(known, allowance)) {
        }
        if (reads && pass_one())
            return;
        Sleep(10);
    }
}

// The install's start: held while the file says "start".
void wait_at_start()
{
    while (!gate_gone.load()) {
        uint64_t allowance = 0;
        bool holds_start = false;
        if (!read_gate(allowance, holds_start)) {
            gate_gone.store(true);
            return;
        }
        if (!holds_start)
            return;
        Sleep(10);
    }
}

}  // namespace

void hold_jobs_at_test_gate_from_environment()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"QUILLMAR_TEST_JOB_GATE", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    gate_path = path;
    set_read_pacing_for_testing([](uint64_t) { wait_at_gate(true); });
    set_report_job_hold_for_testing([] { wait_at_gate(false); });
    set_install_start_hold_for_testing([] { wait_at_start(); });
}
