/*
 * Turns a Windows error code and a path into the text record of a failed write, and tries out a
 * folder by making and removing a file and a subfolder in it. The record functions gather the
 * facts (plain path, cause, free space, system message, whether the path is in the launcher's
 * folder) in a WriteFailure, which write_failure_record turns into text. The probe reports through
 * the same route. Error codes come in as arguments, so callers must read GetLastError before any
 * other call can change it.
 */
#include "platform/write_failure.h"

#include "platform/handles.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "platform/windows_error.h"

#include <windows.h>

// [SECTION] Records
// [SECTION] The probe

// -----------------------------------------------------------------------------
// [SECTION] Records
// -----------------------------------------------------------------------------

// "\\?\C:\x" is shown as "C:\x" and "\\?\UNC\server\share" as "\\server\share".
static std::wstring plain_form(const std::wstring& path)
{
    // The longer prefix goes first: "\\?\" also begins a UNC path, and cutting only that would
    // leave "UNC\server\share".
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path.substr(4);
    return path;
}

bool path_is_within(const std::wstring& path, const std::wstring& folder)
{
    std::wstring inner = plain_form(path);
    std::wstring outer = plain_form(folder);
    // Trailing separators go, so "C:\Games\" and "C:\Games" name the same folder, but the root
    // keeps its own.
    while (outer.size() > (size_t)path_root_length(outer) && is_path_separator(outer.back()))
        outer.pop_back();
    if (outer.empty() || inner.size() < outer.size())
        return false;
    // Only the first outer.size() characters are compared, ignoring case; the size check above
    // guarantees that inner has that many.
    if (CompareStringOrdinal(inner.c_str(), (int)outer.size(), outer.c_str(), (int)outer.size(), TRUE) != CSTR_EQUAL)
        return false;
    // The match has to end at a name boundary: "C:\Games2\x" begins with "C:\Games" but the next
    // character is "2", so it is outside. A folder that still ends in a separator after the
    // trimming has its boundary already.
    return inner.size() == outer.size() || is_path_separator(inner[outer.size()]) ||
           is_path_separator(outer.back());
}

// What the disk holding path has free: asked of the path, else of the
// nearest folder above it that exists. 0 when none answers.
static uint64_t free_bytes_at(const std::wstring& path)
{
    std::wstring at = path;
    // Climbs one parent at a time, since the folder that could not be made may not exist yet; it
    // ends when the parent is the path itself, and after 64 levels at the latest.
    for (int depth = 0; depth < 64 && !at.empty(); ++depth) {
        std::wstring query = at;
        // GetDiskFreeSpaceExW requires the closing backslash on a UNC name.
        if (!is_path_separator(query.back()))
            query += L'\\';
        ULARGE_INTEGER free_bytes = {};
        if (GetDiskFreeSpaceExW(query.c_str(), &free_bytes, nullptr, nullptr))
            return free_bytes.QuadPart;
        const std::wstring parent = parent_path(at);
        if (parent == at)
            break;
        at = parent;
    }
    return 0;
}

std::string write_failure_text(WriteTarget target, const std::wstring& path, unsigned long code,
                               uint64_t bytes_needed, const std::wstring& launcher_home)
{
    WriteFailure failure;
    failure.target = target;
    std::wstring shown = plain_form(path);
    while (shown.size() > path_root_length(shown) && is_path_separator(shown.back()))
        shown.pop_back();
    failure.path = wide_to_utf8(shown);
    failure.cause = write_cause_of(code);
    if (failure.cause == WriteCause::DiskFull) {
        failure.bytes_needed = bytes_needed;
        // Asked with the path as given, not the shortened one, so an extended-length path keeps
        // its prefix for the call.
        failure.bytes_free = free_bytes_at(path);
    } else if (failure.cause == WriteCause::Other) {
        failure.code = code;
        failure.system_text = windows_error_text(code);
    }
    failure.in_launcher_folder = !launcher_home.empty() && path_is_within(path, launcher_home);
    return write_failure_record(failure);
}

std::string file_write_failure_text(const std::wstring& file, unsigned long code, uint64_t bytes_needed,
                                    const std::wstring& launcher_home)
{
    const WriteCause cause = write_cause_of(code);
    // A failed attribute query counts as "not there". Access denied on a missing C:\A\x.bin is
    // thus told as "cannot write in C:\A", while on an existing one it names the file.
    const bool is_there = GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (cause == WriteCause::DiskFull || cause == WriteCause::ReadOnlyDrive ||
        (cause == WriteCause::AccessDenied && !is_there))
        return write_failure_text(WriteTarget::InFolder, parent_path(file), code, bytes_needed, launcher_home);
    return write_failure_text(WriteTarget::File, file, code, bytes_needed, launcher_home);
}

std::string mark_launcher_home(const std::string& text, const std::wstring& launcher_home)
{
    WriteFailure failure;
    // An empty home, a text that is no record and a record already marked all come back as they
    // are, so marking twice adds nothing.
    if (launcher_home.empty() || !parse_write_failure(text, failure) || failure.in_launcher_folder)
        return text;
    if (!path_is_within(utf8_to_wide(failure.path), launcher_home))
        return text;
    failure.in_launcher_folder = true;
    return write_failure_record(failure);
}

// -----------------------------------------------------------------------------
// [SECTION] The probe
// -----------------------------------------------------------------------------

// 0x7F: a name no disc image and no player's file takes.
const wchar_t probe_file_name[] = L"quillmar\x7Fprobe.tmp";
// A \x escape swallows every hexadecimal digit after it, so the word behind it must not begin with
// 0-9 or a-f; the "p" ends it here.
const wchar_t probe_folder_name[] = L"quillmar\x7Fprobe";

FolderProbe probe_folder(const std::wstring& folder, const std::wstring& launcher_home)
{
    FolderProbe probe;
    // No folder given means nothing is tried, and the result stays writable with no failure text.
    if (folder.empty())
        return probe;
    // Later steps still run after a failure, because they also clean up; this keeps their errors
    // from replacing the first.
    const auto fail = [&](WriteTarget target, const std::wstring& path, unsigned long code) {
        if (!probe.writable)
            return;  // the first failure is the one told
        probe.writable = false;
        probe.failure = write_failure_text(target, path, code, 1, launcher_home);
    };
    const std::wstring file = path_join(folder, probe_file_name);
    const std::wstring sub_folder = path_join(folder, probe_folder_name);
    // The launcher's own files there ("ProjectQuillmar.exe.failed" is the
    // longest name) must stay below MAX_PATH: a program that is not
    // long-path aware cannot reach them otherwise.
    const size_t longest_own_name = 26;
    // With one separator added, a folder of 232 characters gives 232 + 1 + 26 = 259 and passes;
    // 233 gives 260 and is refused before anything is created.
    if (path_join(folder, std::wstring(longest_own_name, L'x')).size() >= MAX_PATH) {
        fail(WriteTarget::InFolder, folder, ERROR_FILENAME_EXCED_RANGE);
        return probe;
    }

    {
        // Opened without sharing, so the handle's scope has to end before the delete below.
        // CREATE_ALWAYS also takes over a file left by an earlier run.
        unique_handle handle(
            CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr));
        if (!handle) {
            fail(WriteTarget::InFolder, folder, GetLastError());
        } else {
            DWORD written = 0;
            if (!WriteFile(handle.get(), "q", 1, &written, nullptr) || written != 1)
                fail(WriteTarget::InFolder, folder, GetLastError());
            else if (!FlushFileBuffers(handle.get()))
                fail(WriteTarget::InFolder, folder, GetLastError());
        }
    }
    if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(file.c_str()))
        fail(WriteTarget::InFolder, folder, GetLastError());

    if (!CreateDirectoryW(sub_folder.c_str(), nullptr)) {
        const DWORD code = GetLastError();
        // A leftover folder from an earlier run is no failure; the removal below takes it away.
        if (code != ERROR_ALREADY_EXISTS)
            fail(WriteTarget::InFolder, folder, code);
    }
    if (GetFileAttributesW(sub_folder.c_str()) != INVALID_FILE_ATTRIBUTES && !RemoveDirectoryW(sub_folder.c_str()))
        fail(WriteTarget::InFolder, folder, GetLastError());
    return probe;
}
