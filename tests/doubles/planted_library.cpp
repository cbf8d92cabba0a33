// A DLL of ours that a test plants beside a program under the name of one of
// Windows' own libraries (copies named d3d11.dll, bcrypt.dll, ...). Loaded
// into a process, it appends its own file name and a line feed to
// planted_libraries_loaded.txt in its folder, and does nothing else: it
// exports nothing, so a program that really used it would fail at its first
// call. Its absence from the record shows that the program took the system's
// library instead.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return TRUE;
    char name[MAX_PATH * 3] = {};
    const wchar_t* base = path;
    for (const wchar_t* at = path; *at != L'\0'; ++at)
        if (*at == L'\\' || *at == L'/')
            base = at + 1;
    const int name_length = WideCharToMultiByte(CP_UTF8, 0, base, -1, name, (int)sizeof name - 2, nullptr, nullptr);
    if (name_length <= 0)
        return TRUE;
    name[name_length - 1] = '\n';
    wchar_t record[MAX_PATH + 40] = {};
    lstrcpynW(record, path, (int)(base - path) + 1);
    lstrcatW(record, L"planted_libraries_loaded.txt");
    HANDLE file = CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, name, (DWORD)name_length, &written, nullptr);
        CloseHandle(file);
    }
    return TRUE;
}
