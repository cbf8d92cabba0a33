// What the test doubles share: each one appends a line about itself to the
// record file a test names in an environment variable, and can be held until
// a test sets a named event. Header only; each double is one small program.
//
// Record line: tab-separated key=value fields, UTF-8, ended by a line feed:
//   role=... pid=... parent=... program=... cwd=... command=...
#pragma once

#include <string>
#include <windows.h>
#include <tlhelp32.h>

inline std::wstring environment_text(const wchar_t* name)
{
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0)
        return std::wstring();
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, &value[0], needed);
    value.resize(length < needed ? length : 0);
    return value;
}

inline std::string utf8_of(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string bytes(length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &bytes[0], length, nullptr, nullptr);
    return bytes;
}

inline DWORD parent_process_id()
{
    DWORD parent = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == GetCurrentProcessId())
            parent = entry.th32ParentProcessID;
    CloseHandle(snapshot);
    return parent;
}

// One whole line per write, so lines of processes sharing a file never mix.
inline void append_record(const wchar_t* record_variable, const std::string& fields)
{
    const std::wstring path = environment_text(record_variable);
    if (path.empty())
        return;
    // Another process may hold the file for a moment; a lost line would
    // look like a process that never started.
    HANDLE file = INVALID_HANDLE_VALUE;
    const ULONGLONG deadline = GetTickCount64() + 10000;
    for (;;) {
        file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION || GetTickCount64() > deadline)
            break;
        Sleep(1);
    }
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::string line = fields + "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), (DWORD)line.size(), &written, nullptr);
    CloseHandle(file);
}

// The start record of this process: who it is, where it runs, how it was called.
inline void record_start(const wchar_t* record_variable, const char* role)
{
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    append_record(record_variable, std::string("role=") + role + "\tpid=" + std::to_string(GetCurrentProcessId()) +
                                       "\tparent=" + std::to_string(parent_process_id()) +
                                       "\tprogram=" + utf8_of(program) + "\tcwd=" + utf8_of(folder) +
                                       "\tcommand=" + utf8_of(GetCommandLineW()));
}

// Waits, at most a minute, for the named event a test holds this process with.
inline void hold_while_asked(const wchar_t* hold_variable)
{
    const std::wstring name = environment_text(hold_variable);
    if (name.empty())
        return;
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
    if (event == nullptr)
        return;
    WaitForSingleObject(event, 60000);
    CloseHandle(event);
}

// The exit code a test asks for, as a signed decimal number; otherwise 0.
inline int scripted_exit_code(const wchar_t* exit_variable)
{
    const std::wstring value = environment_text(exit_variable);
    return value.empty() ? 0 : (int)wcstol(value.c_str(), nullptr, 10);
}
