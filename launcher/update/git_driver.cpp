#include "update/git_driver.h"

#include "platform/path_rules.h"
#include "update/command_lines.h"

#include <filesystem>
#include <system_error>
#include <windows.h>

// [SECTION] Finding git
// [SECTION] Watchdog
// [SECTION] Running one command

// -----------------------------------------------------------------------------
// [SECTION] Finding git
// -----------------------------------------------------------------------------

// Follows links; any failure counts as absent.
static bool entry_exists(const std::wstring& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::status(std::filesystem::path(path), error));
}

// A value that does not fit the classic path buffer counts as unset.
static std::wstring environment_folder(const wchar_t* name)
{
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    return std::wstring(value, length);
}

std::wstring find_git()
{
    wchar_t found[MAX_PATH];
    const DWORD length = SearchPathW(nullptr, L"git.exe", nullptr, MAX_PATH, found, nullptr);
    // A longer result does not fit and leaves the buffer unfilled.
    if (length > 0 && length < MAX_PATH)
        return std::wstring(found, length);

    struct install_place {
        const wchar_t* variable;
        const wchar_t* below;
    };
    const install_place places[] = {
        {L"ProgramFiles", L"Git\\cmd\\git.exe"},
        {L"LOCALAPPDATA", L"Programs\\Git\\cmd\\git.exe"},
    };
    for (const install_place& place : places) {
        const std::wstring folder = environment_folder(place.variable);
        if (folder.empty())
            continue;
        const std::wstring candidate = path_join(folder, place.below);
        if (entry_exists(candidate))
            return candidate;
    }
    return std::wstring();
}

// -----------------------------------------------------------------------------
// [SECTION] Watchdog
// -----------------------------------------------------------------------------

// Owned by run_git, which joins the watchdog before any handle goes away.
struct git_watch {
    HANDLE process;
    HANDLE job;
    HANDLE reading_done;  // set by the caller once the pipe has no writer left
    DWORD timeout_ms;
    bool git_killed;      // git itself outlived the limit
};

static DWORD WINAPI watch_git(void* context)
{
    git_watch& watch = *static_cast<git_watch*>(context);
    const ULONGLONG started = GetTickCount64();
    if (WaitForSingleObject(watch.process, watch.timeout_ms) != WAIT_OBJECT_0) {
        watch.git_killed = true;
        TerminateJobObject(watch.job, 1);
        return 0;
    }
    // git ended in time, but a process it left running may still hold the
    // pipe and keep the caller reading: the same limit ends that one too.
    DWORD rest = INFINITE;
    if (watch.timeout_ms != INFINITE) {
        const ULONGLONG elapsed = GetTickCount64() - started;
        rest = elapsed >= watch.timeout_ms ? 0 : (DWORD)(watch.timeout_ms - elapsed);
    }
    if (WaitForSingleObject(watch.reading_done, rest) != WAIT_OBJECT_0)
        TerminateJobObject(watch.job, 1);
    return 0;
}

// -----------------------------------------------------------------------------
// [SECTION] Running one command
// -----------------------------------------------------------------------------

int32_t run_git(const std::wstring& working_folder, const std::wstring& arguments, std::string& output,
                uint32_t timeout_ms)
{
    output.clear();
    const std::wstring git = find_git();
    if (git.empty()) {
        output = "git not found";
        return -1;
    }
    std::wstring command_line = git_command_line(git, arguments);

    SECURITY_ATTRIBUTES inheritable = {};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inheritable, 0))
        return -1;
    // Only the write end reaches the child.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    // A child that reads its input sees end of file instead of waiting.
    HANDLE null_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                    OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;

    // Without the job and its reading-done signal the time limit could not
    // end git's helpers, so git is not started at all.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    const bool job_ready =
        job != nullptr && SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    HANDLE reading_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);

    PROCESS_INFORMATION process = {};
    BOOL started = FALSE;
    if (job_ready && reading_done != nullptr)
        started = CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                                 nullptr, working_folder.empty() ? nullptr : working_folder.c_str(), &startup, &process);
    // From here on the read end sees end of file once the last writer is gone.
    CloseHandle(write_end);
    if (null_input != INVALID_HANDLE_VALUE)
        CloseHandle(null_input);

    // Assigned while suspended, so every process git starts is in the job too.
    if (started && !AssignProcessToJobObject(job, process.hProcess)) {
        TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        started = FALSE;
    }
    if (!started) {
        CloseHandle(read_end);
        if (job != nullptr)
            CloseHandle(job);
        if (reading_done != nullptr)
            CloseHandle(reading_done);
        output = "could not start git";
        return -1;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    git_watch watch = {process.hProcess, job, reading_done, timeout_ms, false};
    HANDLE watchdog = CreateThread(nullptr, 0, watch_git, &watch, 0, nullptr);
    if (watchdog == nullptr) {
        // No watchdog, no limit: end git now rather than wait without bound.
        watch.git_killed = true;
        TerminateJobObject(job, 1);
    }

    // The watchdog uses watch in this frame: nothing may leave it before the
    // watchdog has been joined, not even output that no longer fits in memory.
    bool output_lost = false;
    char chunk[4096];
    DWORD got = 0;
    try {
        while (ReadFile(read_end, chunk, sizeof chunk, &got, nullptr) && got > 0)
            output.append(chunk, got);
    } catch (...) {
        output_lost = true;
        TerminateJobObject(job, 1);  // git would wait on the full pipe otherwise
    }
    SetEvent(reading_done);

    if (watchdog != nullptr) {
        WaitForSingleObject(watchdog, INFINITE);
        CloseHandle(watchdog);
    }
    DWORD exit_code = 1;
    if (watch.git_killed || !GetExitCodeProcess(process.hProcess, &exit_code))
        exit_code = 1;
    CloseHandle(process.hProcess);
    CloseHandle(read_end);
    // Kill-on-close: anything git left running ends with the job.
    CloseHandle(job);
    CloseHandle(reading_done);
    if (output_lost) {
        std::string().swap(output);  // gives the memory back
        output = "out of memory";    // short enough to need no allocation
        return -1;
    }
    return (int32_t)exit_code;
}
