/*
 * Starts a child process and, when a job is given, puts it into that job before its first
 * instruction runs. If either step fails, the record comes back with both owners empty and the
 * error of that step.
 */
#include "platform/processes.h"

StartedProcess start_process(const ProcessLaunch& launch)
{
    StartedProcess started;
    std::wstring command_line = launch.command_line;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (launch.standard_handles) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = launch.input;
        startup.hStdOutput = launch.output;
        startup.hStdError = launch.error;
    }
    const DWORD flags = launch.job != nullptr ? launch.flags | CREATE_SUSPENDED : launch.flags;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(launch.program, &command_line[0], nullptr, nullptr, launch.standard_handles ? TRUE : FALSE,
                        flags, nullptr, launch.working_folder, &startup, &process)) {
        started.error = GetLastError();
        return started;
    }
    started.process.reset(process.hProcess);
    started.thread.reset(process.hThread);
    if (launch.job == nullptr)
        return started;

    // Joined while suspended, so nothing it starts can run outside the job.
    if (!AssignProcessToJobObject(launch.job, started.process.get())) {
        // Read before the clean-up, as TerminateProcess may overwrite the thread's last error.
        started.error = GetLastError();
        TerminateProcess(started.process.get(), 1);
        // An empty process owner is what makes the record test false, so the caller sees a failed
        // start.
        started.process.reset();
        started.thread.reset();
        return started;
    }
    // A caller that asked for a suspended child resumes it itself.
    if ((launch.flags & CREATE_SUSPENDED) == 0)
        ResumeThread(started.thread.get());
    return started;
}
