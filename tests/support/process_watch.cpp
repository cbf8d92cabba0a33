/*
 * Starts a program and polls until it ends, closing the dialogs it shows on the way. Both
 * enumeration callbacks hand their result back through the LPARAM they are given: one a search
 * record, the other the text being collected. A program that outlives the time bound is ended, so
 * the caller gets a result either way.
 */
#include "process_watch.h"

#include <windows.h>

namespace {

struct dialog_search {
    DWORD process_id;
    HWND found;
};

// Returning FALSE ends the enumeration, so the first match is the one kept.
BOOL CALLBACK find_process_dialog(HWND window, LPARAM context)
{
    dialog_search* search = reinterpret_cast<dialog_search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t class_name[64] = {};
    GetClassNameW(window, class_name, 64);
    if (owner == search->process_id && IsWindowVisible(window) && std::wstring(class_name) == L"#32770") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK collect_static_text(HWND child, LPARAM context)
{
    std::wstring* longest = reinterpret_cast<std::wstring*>(context);
    wchar_t class_name[64] = {};
    GetClassNameW(child, class_name, 64);
    // The icon of a message box is a static control too; keeping the longest text picks the
    // message.
    if (_wcsicmp(class_name, L"Static") == 0) {
        wchar_t text[2048] = {};
        GetWindowTextW(child, text, 2048);
        if (wcslen(text) > longest->size())
            *longest = text;
    }
    return TRUE;
}

}  // namespace

void* find_dialog_of_process(unsigned long process_id)
{
    dialog_search search = {process_id, nullptr};
    EnumWindows(find_process_dialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

watched_run run_and_close_boxes(const std::wstring& program, const std::wstring& command_line, unsigned long timeout_ms)
{
    watched_run run;
    // CreateProcessW may write into its command line buffer, so it gets a copy that can be
    // changed.
    std::wstring writable = command_line;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), &writable[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return run;
    run.started = true;
    HWND last_closed = nullptr;
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (GetTickCount64() < deadline) {
        // The wait is also the pause between two looks for a dialog.
        if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) {
            run.finished = true;
            break;
        }
        dialog_search search = {process.dwProcessId, static_cast<HWND>(find_dialog_of_process(process.dwProcessId))};
        // A box can still be visible on the next round after its OK was posted; comparing handles
        // keeps it from being recorded twice.
        if (search.found != nullptr && search.found != last_closed) {
            message_box_seen box;
            wchar_t caption[256] = {};
            GetWindowTextW(search.found, caption, 256);
            box.caption = caption;
            EnumChildWindows(search.found, collect_static_text, reinterpret_cast<LPARAM>(&box.text));
            run.boxes.push_back(box);
            // Posted rather than sent, so this loop doesn't wait on the other program's handling
            // of the message.
            PostMessageW(search.found, WM_COMMAND, IDOK, 0);
            last_closed = search.found;
        }
    }
    if (!run.finished)
        TerminateProcess(process.hProcess, 99);
    // TerminateProcess returns before the process is gone. Waiting lets the exit code settle,
    // which is 99 for a program ended here.
    WaitForSingleObject(process.hProcess, 5000);
    DWORD exit_code = 0;
    GetExitCodeProcess(process.hProcess, &exit_code);
    run.exit_code = exit_code;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}
