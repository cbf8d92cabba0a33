// Recognises folders that Windows or the browser clean by themselves (the
// temporary folder, browser caches, the insides of an opened .zip), where a
// game folder and saves next to the launcher would vanish.
//
// No state; callable from any thread. The system's temporary folder is asked
// for on every call.
#pragma once

#include <string>

[[nodiscard]] bool is_temporary_folder(const std::wstring& folder);

// The rule itself, with the system's temporary folder given (empty when it
// could not be read, so that only the markers decide).
[[nodiscard]] bool is_temporary_folder_in(const std::wstring& folder, const std::wstring& temporary_folder);
