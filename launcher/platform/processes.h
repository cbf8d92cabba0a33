// Starting a child process, with every handle it gives back owned.
//
// Callable from any thread. start_process owns nothing after it returns: the
// caller holds the process and its first thread in the record it gets back.
#pragma once

#include "platform/handles.h"

#include <string>

#include <windows.h>

// What to start and how.
struct ProcessLaunch {
    // The two texts are read during the call only; the caller keeps them.
    const wchar_t* program = nullptr;         // the image to run; null: the command line's first word, searched for
    const wchar_t* working_folder = nullptr;  // null: this process's current folder
    std::wstring command_line;                // copied, since CreateProcessW may write into it
    DWORD flags = 0;                          // creation flags (CREATE_NEW_CONSOLE, CREATE_NO_WINDOW, ...)
    // With standard_handles set, the child gets these three as its standard
    // input, output and error and inherits every inheritable handle; without,
    // it inherits nothing.
    bool standard_handles = false;
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
    // When set, the child starts suspended, joins this job and only then
    // runs, so every process it starts belongs to the job too. One that
    // cannot join is ended and counts as not started.
    HANDLE job = nullptr;
    // Without standard_handles: a handle the child inherits, as the only one
    // (an inheritable handle, passed with PROC_THREAD_ATTRIBUTE_HANDLE_LIST
    // so that no other inheritable handle of this process goes along).
    HANDLE inherited = nullptr;
};

// The started child; both owners empty and error set when it did not start.
struct StartedProcess {
    unique_handle process;
    unique_handle thread;  // its first thread
    DWORD error = 0;       // GetLastError() of the step that failed; 0 when started

    explicit operator bool() const noexcept { return static_cast<bool>(process); }
};

[[nodiscard]] StartedProcess start_process(const ProcessLaunch& launch);
