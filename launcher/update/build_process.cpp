/*
 * Keeps one child process in a slot that both functions reach under the same mutex.
 * start_build_process fills the slot, and poll_build_process notices the end and records the
 * result. Only a poll moves the slot out of Running, so a caller that wants another build polls
 * first.
 */
#include "update/build_process.h"

#include "platform/handles.h"
#include "platform/processes.h"
#include "platform/thread_safety.h"

#include <windows.h>

namespace {

struct BuildProcessSlot {
    JobState state = JobState::NotStarted;
    unique_handle process;  // of the running build
    int32_t exit_code = 0;  // of the last build that ended
};

annotated_mutex build_mutex;
BuildProcessSlot build_process_slot QUILLMAR_GUARDED_BY(build_mutex);

}  // namespace

JobState poll_build_process(int32_t* exit_code_out)
{
    mutex_lock lock(build_mutex);
    BuildProcessSlot& slot = build_process_slot;
    // The zero timeout only tests the process, so the lock is held briefly.
    if (slot.state == JobState::Running && slot.process &&
        WaitForSingleObject(slot.process.get(), 0) == WAIT_OBJECT_0) {
        DWORD code = 1;
        // An unreadable exit code becomes 1, which counts as Failed.
        if (!GetExitCodeProcess(slot.process.get(), &code))
            code = 1;
        // With the handle gone, later polls answer from the stored state and code.
        slot.process.reset();
        slot.exit_code = (int32_t)code;
        slot.state = code == 0 ? JobState::Succeeded : JobState::Failed;
    }
    // While a build runs, this is still the code of the one before it.
    if (exit_code_out != nullptr)
        *exit_code_out = slot.exit_code;
    return slot.state;
}

bool start_build_process(const std::function<std::wstring(std::string& error_out)>& make_command_line,
                         const std::wstring& working_folder, std::string& error_out)
{
    // Held throughout, so a poll never sees a half-started build.
    mutex_lock lock(build_mutex);
    BuildProcessSlot& slot = build_process_slot;
    if (slot.state == JobState::Running)
        return true;

    ProcessLaunch launch;
    launch.command_line = make_command_line(error_out);
    // An empty line is how make_command_line reports failure; error_out then holds whatever it
    // wrote there.
    if (launch.command_line.empty())
        return false;
    launch.working_folder = working_folder.c_str();
    launch.flags = CREATE_NEW_CONSOLE;
    StartedProcess started = start_process(launch);
    if (!started) {
        error_out = "CreateProcess failed (" + std::to_string((unsigned long)started.error) + ")";
        return false;
    }
    slot.process = std::move(started.process);
    slot.state = JobState::Running;
    return true;
}
