// Runs one install in a process of its own, so that a test can kill it hard
// in the middle of copying:
//
//   install_runner.exe IMAGE BASE_FOLDER
//
// Exit code 0 when the install succeeded, 1 when it failed.
#include "install/install_job.h"

#include <cstdio>
#include <windows.h>
#include <shellapi.h>

int wmain()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count < 3) {
        fprintf(stderr, "usage: install_runner IMAGE BASE_FOLDER\n");
        return 2;
    }
    std::string error_text;
    ExtractProgress progress;
    if (install_game_from_image(arguments[1], arguments[2], &progress, error_text))
        return 0;
    fprintf(stderr, "install failed: %s\n", error_text.c_str());
    return 1;
}
