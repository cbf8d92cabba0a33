/*
 * Starts a child process from a launch record and returns its handles, or the error code of the
 * step that failed. The steps are tied together: startup data and any handle list come first, then
 * creation, then joining the job, and only then may the child run. Each failure path releases what
 * was set up before it.
 */
#include "platform/processes.h"

#include <vector>

StartedProcess start_process(const ProcessLaunch& launch)
{
    StartedProcess started;
    std::wstring command_line = launch.command_line;
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    if (launch.standard_handles) {
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = launch.input;
        startup.StartupInfo.hStdOutput = launch.output;
        startup.StartupInfo.hStdError = launch.error;
    }
    // A child that is to join a job must not run before it has joined.
    DWORD flags = launch.job != nullptr ? launch.flags | CREATE_SUSPENDED : launch.flags;
    // The one handle to inherit, named in an attribute list.
    std::vector<unsigned char> attributes;
    HANDLE inherited = launch.inherited;
    const bool inherit_one = !launch.standard_handles && inherited != nullptr;
    if (inherit_one) {
        SIZE_T size = 0;
        // This first call only asks for the size the list needs and is expected to fail, so its
        // result is ignored.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes.resize(size);
        startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        if (size == 0 || !InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size)) {
            started.error = GetLastError();
            return started;
        }
        // The list keeps a pointer to inherited, not its value, so that variable must outlive the
        // CreateProcessW call.
        if (!UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &inherited,
                                       sizeof inherited, nullptr, nullptr)) {
            started.error = GetLastError();
            DeleteProcThreadAttributeList(startup.lpAttributeList);
            return started;
        }
        // The larger size and the flag belong together: they tell Windows that an attribute list
        // follows the plain startup data.
        startup.StartupInfo.cb = sizeof startup;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION process = {};
    const BOOL created = CreateProcessW(launch.program, &command_line[0], nullptr, nullptr,
                                        launch.standard_handles || inherit_one ? TRUE : FALSE, flags, nullptr,
                                        launch.working_folder, &startup.StartupInfo, &process);
    // Read before the cleanup below, which could overwrite the thread's last error.
    const DWORD error = GetLastError();
    if (inherit_one)
        DeleteProcThreadAttributeList(startup.lpAttributeList);
    if (!created) {
        started.error = error;
        return started;
    }
    started.process.reset(process.hProcess);
    started.thread.reset(process.hThread);
    if (launch.job == nullptr)
        return started;

    // Joined while suspended, so nothing it starts can run outside the job.
    if (!AssignProcessToJobObject(launch.job, started.process.get())) {
        started.error = GetLastError();
        TerminateProcess(started.process.get(), 1);
        started.process.reset();
        started.thread.reset();
        return started;
    }
    // A caller that asked for a suspended child resumes it itself.
    if ((launch.flags & CREATE_SUSPENDED) == 0)
        ResumeThread(started.thread.get());
    return started;
}
