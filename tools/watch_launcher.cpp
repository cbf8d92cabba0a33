// Runs a program to its end, printing and closing every message box it shows,
// so that a run without a user never waits on one. Exits with the program's
// exit code, or 99 when the time bound passed.
//
//   watch_launcher.exe TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]
#include "platform/text.h"
#include "process_watch.h"

#include <cstdio>
#include <string>
#include <windows.h>
#include <shellapi.h>

int wmain()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count < 3) {
        fprintf(stderr, "usage: watch_launcher TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]\n");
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
