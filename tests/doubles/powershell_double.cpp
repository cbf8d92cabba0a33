// Stands in for powershell.exe when the launcher starts a build: records its
// command line and working folder, waits while a test holds it, and exits
// with the code the test asks for.
//
//   QUILLMAR_POWERSHELL_RECORD  file that receives the start record
//   QUILLMAR_POWERSHELL_HOLD    name of an event to wait for (up to a minute)
//   QUILLMAR_POWERSHELL_EXIT    exit code, signed decimal (default 0)
//   QUILLMAR_POWERSHELL_RUNS    "1": runs the script as far as its log, as the
//                               rebuild script's transcript does: writes
//                               quillmar_rebuild.log beside the -File script
#include "double_common.h"

// The folder of the script named after -File "...", with its closing backslash.
static std::wstring script_folder()
{
    const std::wstring command = GetCommandLineW();
    const size_t start = command.find(L"-File \"");
    if (start == std::wstring::npos)
        return std::wstring();
    const size_t end = command.find(L'"', start + 7);
    const std::wstring script =
        command.substr(start + 7, end == std::wstring::npos ? std::wstring::npos : end - start - 7);
    const size_t slash = script.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : script.substr(0, slash + 1);
}

int wmain()
{
    record_start(L"QUILLMAR_POWERSHELL_RECORD", "powershell");
    if (environment_text(L"QUILLMAR_POWERSHELL_RUNS") == L"1") {
        const std::wstring log = script_folder() + L"quillmar_rebuild.log";
        HANDLE file =
            CreateFileW(log.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, "Transcript started\r\n", 20, &written, nullptr);
            CloseHandle(file);
        }
    }
    hold_while_asked(L"QUILLMAR_POWERSHELL_HOLD");
    return scripted_exit_code(L"QUILLMAR_POWERSHELL_EXIT");
}
