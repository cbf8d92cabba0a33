// Linked into bin/release_d/ProjectQuillmar.exe only, never into the product:
// a launcher release that crashes after its first frame. Run from its
// download (a name ending in ".exe.new"), it ends with exit code 3 as soon as
// it has taken the launcher's name, which it does only once its first frame
// was presented and its predecessor has ended: the self-update's tests see
// the way back from a new launcher that died before it proved itself. Run
// under any other name it does nothing.
#include <windows.h>

#include <cwchar>

namespace {

DWORD WINAPI end_once_the_name_is_taken(void*)
{
    wchar_t image[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, image, MAX_PATH);
    if (length < 8 || length >= MAX_PATH || _wcsicmp(image + length - 8, L".exe.new") != 0)
        return 0;
    // The download's file leaves .new when the name is taken.
    while (GetFileAttributesW(image) != INVALID_FILE_ATTRIBUTES)
        Sleep(20);
    TerminateProcess(GetCurrentProcess(), 3);
    return 0;
}

struct watch_from_load {
    watch_from_load()
    {
        HANDLE thread = CreateThread(nullptr, 0, end_once_the_name_is_taken, nullptr, 0, nullptr);
        if (thread != nullptr)
            CloseHandle(thread);
    }
};
const watch_from_load watching;

}  // namespace
