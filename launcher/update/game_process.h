// Whether the built game is running: a look through the process list for
// an executable named Torvane.exe, which the automatic update and rebuild
// wait for.
//
// Any thread; keeps no state.
#pragma once

#include <string>

// True when a running process has the executable name, compared without
// regard to case. A process list that cannot be read counts as no match.
[[nodiscard]] bool process_with_name_running(const wchar_t* executable_name);

// The same for "Torvane.exe".
[[nodiscard]] bool game_process_running();
