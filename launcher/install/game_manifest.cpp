/*
 * Writes a game folder's manifest to disk and reads it back, leaving the text format itself to the
 * formatter and parser it calls. Writing goes to a partial file that is flushed, closed and then
 * renamed over the final name, after which the files under the earlier names are deleted. Reading
 * tries the current name, then the earlier one, and sorts the outcome into found, missing or
 * damaged. The functions share no mutable state; failures come back as the return value with an
 * error text.
 */
#include "install/game_manifest.h"

#include "platform/folders.h"
#include "platform/handles.h"
#include "platform/path_rules.h"
#include "platform/windows_error.h"
#include "platform/write_failure.h"

#include <windows.h>

const char manifest_missing_text[] = "the game folder has no manifest of its files";

// The path is made absolute first because Windows does not resolve relative parts in
// extended-length paths. If that yields nothing, the path is used as given.
static std::wstring extended(const std::wstring& path)
{
    const std::wstring full = absolute_path(path);
    return extended_length_path(full.empty() ? path : full);
}

// The manifest's own name holds a character made to be no file of the game's:
// a failure names the folder it goes into.
static std::string manifest_failure_text(const std::wstring& folder, unsigned long code, uint64_t bytes_needed)
{
    const std::wstring full = absolute_path(folder);
    return write_failure_text(WriteTarget::InFolder, full.empty() ? folder : full, code, bytes_needed, std::wstring());
}

bool write_game_manifest(const std::wstring& folder, const GameManifest& manifest, std::string& error_text)
{
    const std::string text = format_manifest(manifest);
    const std::wstring partial = extended(path_join(folder, game_manifest_partial_name));
    const std::wstring final_path = extended(path_join(folder, game_manifest_name));
    {
        // Share mode 0 keeps others from opening the file while it is written, and would also
        // block the rename, so this block closes the handle before MoveFileExW runs.
        const unique_handle file(
            CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            error_text = manifest_failure_text(folder, GetLastError(), text.size());
            return false;
        }
        size_t done = 0;
        while (done < text.size()) {
            // At most 16 MiB go into one call, so the size fits a DWORD: 20,000,000 bytes are
            // written as 16,777,216 and then 3,222,784.
            const DWORD part = text.size() - done > 0x1000000 ? 0x1000000 : (DWORD)(text.size() - done);
            DWORD written = 0;
            if (!WriteFile(file.get(), text.data() + done, part, &written, nullptr) || written != part) {
                const DWORD code = GetLastError();
                // A short write can count as success and leave no error code; it is then reported
                // as a full disk, with the bytes still unwritten as the space needed.
                error_text = manifest_failure_text(folder, code == 0 ? ERROR_DISK_FULL : code, text.size() - done);
                return false;
            }
            done += part;
        }
        // Flushed before the rename, so that the final name does not come to stand for data still
        // in the cache.
        if (!FlushFileBuffers(file.get())) {
            error_text = manifest_failure_text(folder, GetLastError(), text.size());
            return false;
        }
    }
    if (!MoveFileExW(partial.c_str(), final_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // The error code is taken before DeleteFileW, which may overwrite it.
        error_text = manifest_failure_text(folder, GetLastError(), 0);
        DeleteFileW(partial.c_str());
        return false;
    }
    // An earlier launcher's manifest under the earlier name is replaced by this one.
    DeleteFileW(extended(path_join(folder, earlier_game_manifest_name)).c_str());
    // Both deletions wait for the rename, so a failed write leaves an earlier manifest in place.
    // Their results are ignored, as the files may not exist.
    DeleteFileW(extended(path_join(folder, earlier_game_manifest_partial_name)).c_str());
    return true;
}

ManifestRead read_game_manifest(const std::wstring& folder, GameManifest& manifest, std::string& error_text)
{
    // Cleared first, so that a return before parsing leaves no entries from a previous read.
    manifest = GameManifest();
    const std::wstring path = extended(path_join(folder, game_manifest_name));
    unique_handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    DWORD code = file ? ERROR_SUCCESS : GetLastError();
    // Only an absent file leads to the earlier name; one that exists but cannot be opened, such as
    // on denied access, ends as Damaged.
    if (!file && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)) {
        // An install of an earlier launcher keeps it under the earlier name.
        const std::wstring earlier = extended(path_join(folder, earlier_game_manifest_name));
        file.reset(CreateFileW(earlier.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file)
            code = GetLastError();
    }
    if (!file) {
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            error_text = manifest_missing_text;
            return ManifestRead::Missing;
        }
        error_text = "cannot read the manifest of the game files: " + windows_error_text(code);
        return ManifestRead::Damaged;
    }
    LARGE_INTEGER size = {};
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || (uint64_t)size.QuadPart > manifest_max_bytes) {
        error_text = manifest_damaged_text;
        return ManifestRead::Damaged;
    }
    std::string text((size_t)size.QuadPart, '\0');
    size_t done = 0;
    while (done < text.size()) {
        DWORD got = 0;
        // Zero bytes read means the file ended before its reported size; without this test the
        // loop would never finish.
        if (!ReadFile(file.get(), &text[done], (DWORD)(text.size() - done), &got, nullptr) || got == 0) {
            error_text = "cannot read the manifest of the game files: " + windows_error_text(GetLastError());
            return ManifestRead::Damaged;
        }
        done += got;
    }
    if (is_earlier_manifest_format(text)) {
        // Its digests follow a rule this launcher no longer checks: the
        // player is asked for the image once, and a new one is made.
        error_text = manifest_missing_text;
        return ManifestRead::Missing;
    }
    if (!parse_manifest(text, manifest, error_text))
        return ManifestRead::Damaged;
    return ManifestRead::Found;
}
