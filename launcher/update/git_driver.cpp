#include "update/git_driver.h"

#include "platform/handles.h"
#include "platform/path_rules.h"
#include "platform/processes.h"
#include "update/command_lines.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <windows.h>

// [SECTION] Finding git
// [SECTION] Starting git
// [SECTION] Watchdog
// [SECTION] Reading and the exit code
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
// [SECTION] Starting git
// -----------------------------------------------------------------------------

static SECURITY_ATTRIBUTES inheritable_attributes()
{
    SECURITY_ATTRIBUTES inheritable = {};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    return inheritable;
}

// The pipe git writes its output and errors into.
struct output_pipe {
    unique_handle read_end;   // stays here
    unique_handle write_end;  // inherited by git
};

static bool open_output_pipe(output_pipe& pipe)
{
    SECURITY_ATTRIBUTES inheritable = inheritable_attributes();
    if (!CreatePipe(pipe.read_end.put(), pipe.write_end.put(), &inheritable, 0))
        return false;
    // Only the write end reaches the child.
    SetHandleInformation(pipe.read_end.get(), HANDLE_FLAG_INHERIT, 0);
    return true;
}

// A child that reads its input sees end of file instead of waiting.
static unique_handle open_null_input()
{
    SECURITY_ATTRIBUTES inheritable = inheritable_attributes();
    return unique_handle(
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr));
}

// A job that ends everything in it when its last handle closes; empty when
// it cannot be made so.
static unique_handle make_kill_on_close_job()
{
    unique_handle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job && !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        job.reset();
    return job;
}

// The handles one running git needs until it has ended.
struct git_run {
    output_pipe pipe;
    unique_handle job;           // kill-on-close: anything git left running ends with it
    unique_handle reading_done;  // set once the pipe has no writer left
    unique_handle process;
};

// Starts git in the job (suspended until it is in it). False, with git
// ended, when any of that failed.
static bool start_git_in_job(const std::wstring& command_line, const std::wstring& working_folder, git_run& run)
{
    unique_handle null_input = open_null_input();

    // Without the job and its reading-done signal the time limit could not
    // end git's helpers, so git is not started at all.
    run.job = make_kill_on_close_job();
    run.reading_done.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));

    StartedProcess started;
    if (run.job && run.reading_done) {
        ProcessLaunch launch;
        launch.command_line = command_line;
        launch.working_folder = working_folder.empty() ? nullptr : working_folder.c_str();
        launch.flags = CREATE_NO_WINDOW;
        launch.standard_handles = true;
        launch.input = null_input.get();
        launch.output = run.pipe.write_end.get();
        launch.error = run.pipe.write_end.get();
        // In the job before it runs, so every process git starts is in it too.
        launch.job = run.job.get();
        started = start_process(launch);
    }
    // From here on the read end sees end of file once the last writer is gone.
    run.pipe.write_end.reset();
    null_input.reset();
    if (!started)
        return false;
    run.process = std::move(started.process);
    return true;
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
    bool git_killed;  // git itself outlived the limit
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

static unique_handle start_watchdog(git_watch& watch)
{
    unique_handle watchdog(CreateThread(nullptr, 0, watch_git, &watch, 0, nullptr));
    if (!watchdog) {
        // No watchdog, no limit: end git now rather than wait without bound.
        watch.git_killed = true;
        TerminateJobObject(watch.job, 1);
    }
    return watchdog;
}

// -----------------------------------------------------------------------------
// [SECTION] Reading and the exit code
// -----------------------------------------------------------------------------

// Reads until the pipe has no writer left. False when the output no longer
// fits in memory; git is then ended, since it would wait on the full pipe.
static bool read_output(HANDLE read_end, HANDLE job, std::string& output) noexcept
{
    char chunk[4096];
    DWORD got = 0;
    try {
        while (ReadFile(read_end, chunk, sizeof chunk, &got, nullptr) && got > 0)
            output.append(chunk, got);
    } catch (...) {
        TerminateJobObject(job, 1);
        return false;
    }
    return true;
}

// 1 when the watchdog ended git or the code cannot be read.
static DWORD exit_code_of(HANDLE process, bool git_killed)
{
    DWORD exit_code = 1;
    if (git_killed || !GetExitCodeProcess(process, &exit_code))
        exit_code = 1;
    return exit_code;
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
    const std::wstring command_line = git_command_line(git, arguments);

    // Under load, Wine's process start now and then fails at once (an internal
    // error, nothing started): git's commands here only read or fetch, so
    // a start is tried a few times before git counts as not startable.
    git_run run;
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0)
            Sleep(50);
        run = git_run();
        if (!open_output_pipe(run.pipe))
            return -1;
        started = start_git_in_job(command_line, working_folder, run);
    }
    if (!started) {
        output = "could not start git";
        return -1;
    }

    // The watchdog uses watch in this frame: nothing may leave it before the
    // watchdog has been joined, not even output that no longer fits in memory.
    git_watch watch = {run.process.get(), run.job.get(), run.reading_done.get(), timeout_ms, false};
    unique_handle watchdog = start_watchdog(watch);
    const bool output_kept = read_output(run.pipe.read_end.get(), run.job.get(), output);
    SetEvent(run.reading_done.get());
    if (watchdog)
        WaitForSingleObject(watchdog.get(), INFINITE);
    watchdog.reset();

    const DWORD exit_code = exit_code_of(run.process.get(), watch.git_killed);
    run.process.reset();
    run.pipe.read_end.reset();
    // Kill-on-close: anything git left running ends with the job.
    run.job.reset();
    run.reading_done.reset();
    if (!output_kept) {
        std::string().swap(output);  // gives the memory back
        output = "out of memory";    // short enough to need no allocation
        return -1;
    }
    return (int32_t)exit_code;
}
