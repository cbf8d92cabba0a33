#include "update/build_process.h"

#include <windows.h>

std::mutex build_mutex;
BuildProcessSlot build_process_slot;

BuildState poll_build_process(int32_t* exit_code_out)
{
    std::lock_guard<std::mutex> lock(build_mutex);
    BuildProcessSlot& slot = build_process_slot;
    if (slot.state == Running && slot.process && WaitForSingleObject(slot.process.get(), 0) == WAIT_OBJECT_0) {
        DWORD code = 1;
        if (!GetExitCodeProcess(slot.process.get(), &code))
            code = 1;
        slot.process.reset();
        slot.exit_code = (int32_t)code;
        slot.state = code == 0 ? Succeeded : Failed;
    }
    if (exit_code_out != nullptr)
        *exit_code_out = slot.exit_code;
    return slot.state;
}
