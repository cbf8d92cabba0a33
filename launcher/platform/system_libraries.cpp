// Delay-loaded system libraries, from System32 alone (see the header).
#include "platform/system_libraries.h"

#include "platform/localization.h"

#include <cwchar>
#include <string>
#include <windows.h>
#include <delayimp.h>

// Called by the delay-load helper when a library or one of its functions is
// missing from System32: no fallback to another folder, and no crash at a
// random call either. The process ends, saying which library it was.
static FARPROC WINAPI delayed_library_missing(unsigned notification, PDelayLoadInfo info)
{
    if (notification != dliFailLoadLib && notification != dliFailGetProc)
        return nullptr;
    wchar_t name[MAX_PATH] = {};
    if (info != nullptr && info->szDll != nullptr)
        MultiByteToWideChar(CP_ACP, 0, info->szDll, -1, name, MAX_PATH - 1);
    const std::wstring text = std::wstring(tr(L"The Windows library ", L"A biblioteca do Windows ")) + name +
                              tr(L" could not be loaded from the system folder. Repair or update Windows, "
                                 L"then start the launcher again.",
                                 L" não pôde ser carregada da pasta do sistema. Repare ou atualize o Windows "
                                 L"e abra o launcher de novo.");
    MessageBoxW(nullptr, text.c_str(), L"Project Quillmar", MB_ICONERROR);
    ExitProcess(1);
}

// The delay-loaded libraries, loaded at once from System32 in this order, so
// that none of them arrives later as a dependency of another library instead:
// Windows looks for a dependency where its dependent was looked for, but Wine
// looks in the program's folder first (its crypt32, which its winhttp
// imports, imports bcrypt). The handles stay for the life of the process; the
// delay-load helper finds each library already loaded.
static const wchar_t* const delayed_libraries[] = {L"bcrypt.dll",         L"VERSION.dll", L"WINMM.dll",  L"dwmapi.dll",
                                                   L"D3DCOMPILER_47.dll", L"d3d11.dll",   L"WINHTTP.dll"};

bool load_system_libraries_from_system32_only()
{
    __pfnDliFailureHook2 = delayed_library_missing;
    const bool limited = SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
    // One that fails to load here is reported by the hook at its first call.
    for (const wchar_t* name : delayed_libraries)
        (void)LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return limited;
}
