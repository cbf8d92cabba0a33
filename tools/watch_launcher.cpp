// Runs the launcher for the run script without a user:
//
//   watch_launcher.exe TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]
//       runs a windowless mode to its end, printing and closing every message
//       box it shows; exits with the program's exit code, 99 past the bound.
//   watch_launcher.exe --screenshot SECONDS IMAGE.bmp PROGRAM
//       opens the launcher window, saves its client area after SECONDS,
//       closes the window and exits with the launcher's exit code.
#include "launcher_window.h"
#include "platform/text.h"
#include "process_watch.h"

#include <cstdio>
#include <string>
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

static int screenshot_run(unsigned long seconds, const wchar_t* image, const wchar_t* program)
{
    started_process launcher = start_program(program, L"");
    const HWND window = wait_for_launcher_window(launcher.id, 60000);
    if (window == nullptr) {
        fprintf(stderr, "watch_launcher: no launcher window appeared within 60 s\n");
        end_process(launcher);
        return 99;
    }
    Sleep(seconds * 1000);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(launcher.process, &memory, sizeof memory))
        printf("working set after start-up: %.1f MiB (peak %.1f MiB)\n", memory.WorkingSetSize / 1048576.0,
               memory.PeakWorkingSetSize / 1048576.0);
    screen_pixels pixels;
    if (!wait_for_drawn_client(window, 30000, pixels) || !save_bmp(pixels, image))
        fprintf(stderr, "watch_launcher: could not save the window's picture\n");
    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD exit_code = 99;
    if (!wait_for_exit(launcher, 60000, exit_code))
        fprintf(stderr, "watch_launcher: the launcher did not end within 60 s after closing its window\n");
    end_process(launcher);
    return (int)exit_code;
}

int wmain()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments != nullptr && count >= 5 && std::wstring(arguments[1]) == L"--screenshot")
        return screenshot_run(wcstoul(arguments[2], nullptr, 10), arguments[3], arguments[4]);
    if (arguments == nullptr || count < 3) {
        fprintf(stderr, "usage: watch_launcher TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]\n"
                        "       watch_launcher --screenshot SECONDS IMAGE.bmp PROGRAM\n");
        return 2;
    }
    const unsigned long timeout_ms = wcstoul(arguments[1], nullptr, 10) * 1000;
    std::wstring command_line = L"\"" + std::wstring(arguments[2]) + L"\"";
    for (int i = 3; i < count; ++i)
        command_line += L" \"" + std::wstring(arguments[i]) + L"\"";
    const watched_run run = run_and_close_boxes(arguments[2], command_line, timeout_ms);
    if (!run.started) {
        fprintf(stderr, "watch_launcher: cannot start the program\n");
        return 2;
    }
    for (const message_box_seen& box : run.boxes)
        printf("message box \"%s\": %s\n", wide_to_utf8(box.caption).c_str(), wide_to_utf8(box.text).c_str());
    if (!run.finished)
        fprintf(stderr, "watch_launcher: the program did not end within %lu s and was stopped\n", timeout_ms / 1000);
    fflush(stdout);
    return (int)run.exit_code;
}
