// The launcher's own path and folder, the shell's known folders, and the
// file-system helpers built on them.
//
// Callable from any thread. Paths are wide; nothing here is cached, since the
// module path cannot change while the process runs.
#pragma once

#include <string>

#include <guiddef.h>

// The launcher's path as the player knows it: the running executable's full
// path (GetModuleFileNameW into MAX_PATH units), except that a launcher run
// from its download or its kept copy during an update (a name ending in
// ".exe.new" or ".exe.old") answers with the name it takes back, without that
// last suffix. Empty when the path does not fit 260 units.
[[nodiscard]] std::wstring launcher_executable_path();

// The running executable's own full path, whatever its name; empty when it
// does not fit 260 units.
[[nodiscard]] std::wstring running_image_path();

// Folder of the running executable; a drive root stays a root. Empty when
// the executable's path is.
[[nodiscard]] std::wstring launcher_folder();

// The path of a known folder (a FOLDERID_ value: Desktop, Downloads, ...);
// empty when the shell gives none.
[[nodiscard]] std::wstring known_folder_path(const GUID& folder_id);

// The launcher folder joined with "settings.ini".
[[nodiscard]] std::wstring settings_file_path();

// A file or folder exists when its attributes can be read.
[[nodiscard]] bool path_exists(const std::wstring& path);

// GetFullPathNameW of a path, relative ones against the current directory;
// empty on failure.
[[nodiscard]] std::wstring absolute_path(const std::wstring& path);

// Deletes a file, or a folder with everything in it, ignoring errors. Works
// through the extended-length form, so names such as CON and deep trees go
// too. A symbolic link or junction, the path itself or anything inside, is
// removed as a link and never followed out of the folder.
void remove_completely(const std::wstring& path);

// Creates a folder and its missing parents. Takes an extended-length path
// ("\\?\C:\..." or "\\?\UNC\..."); true when the folder exists afterwards.
bool create_directories(const std::wstring& extended_path);
// The same, telling on failure the folder that refused the new one and
// Windows' code for the refusal.
bool create_directories(const std::wstring& extended_path, std::wstring& refused_in, unsigned long& code);

// The process's current directory; empty when it cannot be read.
[[nodiscard]] std::wstring current_directory();
