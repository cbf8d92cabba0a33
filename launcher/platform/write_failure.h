// Write failures as Windows reports them: the record of a failed create,
// write or move (write_failure_rules.h gives its form and wording), and the
// probe that tells whether a folder takes new files and folders at all.
//
// Callable from any thread; nothing here keeps state.
#pragma once

#include "platform/write_failure_rules.h"

#include <cstdint>
#include <string>

// The record for a failure with Windows' code at path. A full disk also
// tells bytes_needed and what the disk holding path has free. A path in
// launcher_home (the folder the caller treats as the launcher's; empty for
// none) is marked as such. An extended-length path is named in its plain form.
[[nodiscard]] std::string write_failure_text(WriteTarget target, const std::wstring& path, unsigned long code,
                                             uint64_t bytes_needed, const std::wstring& launcher_home);

// The record for a file that could not be made or written at file: a full
// disk, a read-only drive and a refusal to make a new file there name the
// folder it goes into; anything else (a refused file already there, a folder
// in its place, a file open elsewhere) names the file.
[[nodiscard]] std::string file_write_failure_text(const std::wstring& file, unsigned long code, uint64_t bytes_needed,
                                                  const std::wstring& launcher_home);

// The same record marked as lying in launcher_home when its path does; any
// other text comes back unchanged.
[[nodiscard]] std::string mark_launcher_home(const std::string& text, const std::wstring& launcher_home);

// Whether path is folder or lies below it, compared as Windows compares names.
[[nodiscard]] bool path_is_within(const std::wstring& path, const std::wstring& folder);

// Whether a new file and a new folder can be made, written and removed in
// folder. writable is false with failure set (a record, folder marked as the
// launcher's when it is launcher_home) when any step fails; nothing the probe
// made is left behind, whatever step failed.
struct FolderProbe {
    bool writable = true;
    std::string failure;
};
[[nodiscard]] FolderProbe probe_folder(const std::wstring& folder, const std::wstring& launcher_home);

// The names the probe makes in the folder, for tests that look for leftovers.
extern const wchar_t probe_file_name[];
extern const wchar_t probe_folder_name[];
