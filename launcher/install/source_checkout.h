// Recognises a developer's source checkout around the running launcher: the
// launcher runs from a folder whose name begins with "build", and the folder
// above holds .git, launcher\main.cpp and tools\scripts\update.ps1.
//
// Main thread (the game inspection and the rebuild); keeps no state.
#pragma once

#include <string>

// The checkout root above the given launcher folder, or empty.
[[nodiscard]] std::wstring find_source_checkout_in(const std::wstring& launcher_folder);
