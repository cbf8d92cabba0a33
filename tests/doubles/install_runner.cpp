// Runs one install in a process of its own, so that a test can kill it hard
// in the middle of copying:
//
//   install_runner.exe IMAGE BASE_FOLDER [HOLD_AFTER_BYTES]
//
// With HOLD_AFTER_BYTES the install's reads stop there (through the read
// pacing seam) and the install stays in the middle of its copy until the
// test kills the runner, however fast the machine; after five minutes it
// goes on by itself, so that a runner a test forgot does not stay.
//
// Exit code 0 when the install succeeded, 1 when it failed.
#include "install/install_job.h"
#include "install/read_pacing.h"

#include <cstdio>
#include <cwchar>
#include <windows.h>
#include <shellapi.h>

int wmain()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count < 3) {
        fprintf(stderr, "usage: install_runner IMAGE BASE_FOLDER [HOLD_AFTER_BYTES]\n");
        return 2;
    }
    if (count > 3) {
        const uint64_t hold_after = wcstoull(arguments[3], nullptr, 10);
        const ULONGLONG give_up_at = GetTickCount64() + 5 * 60 * 1000;
        set_read_pacing_for_testing([hold_after, give_up_at](uint64_t bytes_read) {
            while (bytes_read >= hold_after && GetTickCount64() < give_up_at)
                Sleep(10);
        });
    }
    std::string error_text;
    extract_progress progress;
    if (install_game_from_image(arguments[1], arguments[2], &progress, error_text))
        return 0;
    fprintf(stderr, "install failed: %s\n", error_text.c_str());
    return 1;
}
