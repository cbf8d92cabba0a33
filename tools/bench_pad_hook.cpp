// Linked into bin/bench_pad/ProjectQuillmar.exe only, never into the product:
// gives that launcher one virtual Xbox controller, attached as soon as its
// gamepad service has SDL running and kept, held still, until the process
// ends. SDL's virtual controllers exist only inside the process that attaches
// them, so this is how tools/bench_cpu.sh measures the launcher idle with a
// controller connected. A thread started before wWinMain waits for the
// service (every 20 ms; the windowless modes never start it) and ends once
// the controller is attached.
#include "input/gamepad_service.h"
#include "virtual_pads.h"

#include <windows.h>

namespace {

DWORD WINAPI attach_when_service_runs(void*)
{
    while (!gamepad_service_ready())
        Sleep(20);
    // Kept for the whole run: detaching it would tell the service it was removed.
    static virtual_pad* const pad = new virtual_pad(xbox_one_pad);
    static_cast<void>(pad);
    return 0;
}

struct start_at_load {
    start_at_load()
    {
        HANDLE thread = CreateThread(nullptr, 0, attach_when_service_runs, nullptr, 0, nullptr);
        if (thread != nullptr)
            CloseHandle(thread);
    }
} const started;

}  // namespace
