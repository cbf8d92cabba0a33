/*
 * Walks a snapshot of the process list, comparing executable names until one matches.
 */
#include "update/game_process.h"

#include "platform/handles.h"

#include <windows.h>
#include <tlhelp32.h>
#include <wchar.h>

bool process_with_name_running(const wchar_t* executable_name)
{
    unique_handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return false;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless dwSize is set first.
    entry.dwSize = sizeof entry;
    // szExeFile holds the file name without its folder, so executable_name must too.
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        if (_wcsicmp(entry.szExeFile, executable_name) == 0)
            return true;
    return false;
}

bool game_process_running()
{
    return process_with_name_running(L"Torvane.exe");
}
