// Stands in for the built game, Torvane.exe: records its program path,
// command line and working directory, and waits while a test holds it.
//
//   QUILLMAR_GAME_RECORD  file that receives the start record
//   QUILLMAR_GAME_HOLD    name of an event to wait for (up to a minute)
//   QUILLMAR_GAME_LOCK    a file to keep open without sharing while it waits,
//                         as a running game holds its data; taken before the
//                         start record is written
#include "double_common.h"

int wmain()
{
    const std::wstring lock = environment_text(L"QUILLMAR_GAME_LOCK");
    HANDLE locked = lock.empty() ? INVALID_HANDLE_VALUE
                                 : CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL, nullptr);
    record_start(L"QUILLMAR_GAME_RECORD", locked == INVALID_HANDLE_VALUE ? "game" : "game locking");
    hold_while_asked(L"QUILLMAR_GAME_HOLD");
    if (locked != INVALID_HANDLE_VALUE)
        CloseHandle(locked);
    return 0;
}
