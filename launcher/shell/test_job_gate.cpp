#include "shell/test_job_gate.h"

#include "install/game_files.h"
#include "install/install_job.h"
#include "install/read_pacing.h"
#include "report/report_job.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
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

// The file's number, or false when the file is gone.
bool read_gate(uint64_t& allowance)
{
    FILE* file = _wfopen(gate_path.c_str(), L"rb");
    if (file == nullptr)
        return GetFileAttributesW(gate_path.c_str()) != INVALID_FILE_ATTRIBUTES;  // held while it exists
    char text[32] = {};
    const size_t length = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    allowance = 0;
    for (size_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        allowance = allowance * 10 + (uint64_t)(text[i] - '0');
    return true;
}

bool cancel_asked()
{
    const install_job* install = current_install_job();
    if (install != nullptr && install->install_status.load() == JobState::Running && install->cancel_requested.load())
        return true;
    const game_files_job* check = current_game_files_job();
    return check != nullptr && check->status.load() == JobState::Running && check->cancel_requested.load();
}

void wait_at_gate(bool reads)
{
    while (!gate_gone.load()) {
        if (reads && (pass_one() || cancel_asked()))
            return;
        uint64_t allowance = 0;
        if (!read_gate(allowance)) {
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
}
