/*
 * Finds where the launcher and the shell's folders are, and creates or deletes folder trees. The
 * settings path is built from the launcher folder, which comes from the running image's path with
 * any update suffix taken off. Lookups that fail give an empty string instead of an error, so
 * callers test for empty. Deletion first turns its path into a full, extended-length one, while
 * creation expects that form from its caller. Nothing is kept between calls.
 */
#include "platform/folders.h"

#include "platform/handles.h"
#include "platform/path_rules.h"

#include <windows.h>
#include <shlobj.h>

#include <cwchar>

std::wstring running_image_path()
{
    wchar_t path[MAX_PATH];
    // On truncation the call returns the buffer size itself, so a length of MAX_PATH already means
    // the path was cut.
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path cut to the buffer would name another file.
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    return std::wstring(path, length);
}

std::wstring launcher_executable_path()
{
    const std::wstring image = running_image_path();
    for (const wchar_t* suffix : {L".exe.new", L".exe.old"}) {
        const size_t length = wcslen(suffix);
        // Dropping 4 units removes just the last suffix: "Launcher.exe.new" (16 units) becomes
        // "Launcher.exe" (12). The comparison ignores case, and an empty image path matches
        // neither suffix and is returned as it is.
        if (image.size() > length && _wcsicmp(image.c_str() + image.size() - length, suffix) == 0)
            return image.substr(0, image.size() - 4);
    }
    return image;
}

std::wstring launcher_folder()
{
    const std::wstring executable = launcher_executable_path();
    if (executable.empty())
        return std::wstring();
    return parent_path(executable);
}

std::wstring known_folder_path(const GUID& folder_id)
{
    // Freed whatever the outcome: the shell may hand out memory even on failure.
    unique_co_task_text path;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(folder_id, 0, nullptr, path.put())) && path)
        folder = path.get();
    return folder;
}

std::wstring settings_file_path()
{
    return path_join(launcher_folder(), L"settings.ini");
}

bool path_exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring absolute_path(const std::wstring& path)
{
    if (path.empty())
        return std::wstring();
    // With no buffer the call returns the size including the terminating null; the second call
    // returns the length without it. For "C:\a" that is 5, then 4, so a second answer of 5 or more
    // means the path grew in between.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return std::wstring();
    std::wstring result(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, &result[0], nullptr);
    if (length == 0 || length >= needed)
        return std::wstring();
    result.resize(length);
    return result;
}

static bool is_directory(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool create_directories(const std::wstring& extended_path)
{
    std::wstring refused_in;
    unsigned long code = 0;
    return create_directories(extended_path, refused_in, code);
}

bool create_directories(const std::wstring& extended_path, std::wstring& refused_in, unsigned long& code)
{
    refused_in.clear();
    code = 0;
    std::wstring path = extended_path;
    while (path.size() > path_root_length(path) && is_path_separator(path.back()))
        path.pop_back();
    if (is_directory(path))
        return true;
    // Create each component below the root in turn; existing ones are fine.
    const size_t root = path_root_length(path);
    // Running on to i == path.size() creates the last component, which has no separator after it.
    // With a root of 7 units, "\\?\C:\a\b" gives "\\?\C:\a" at i = 8 and the whole path at i = 10.
    for (size_t i = root; i <= path.size(); ++i) {
        if (i != path.size() && !is_path_separator(path[i]))
            continue;
        if (i == root)
            continue;
        const std::wstring prefix = path.substr(0, i);
        if (!CreateDirectoryW(prefix.c_str(), nullptr)) {
            // Read before is_directory, whose own Windows call can overwrite the last error.
            const DWORD refused = GetLastError();
            // Any other refusal is still fine if the folder is there, as when access is denied on
            // an existing parent.
            if (refused != ERROR_ALREADY_EXISTS && !is_directory(prefix)) {
                refused_in = parent_path(prefix);
                code = refused;
                return false;
            }
        }
    }
    return is_directory(path);
}

static void remove_extended(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    // Windows refuses to delete a file marked read-only, so the mark goes first.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(path.c_str());  // a link to a file goes as the link itself
        return;
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW data;
        // Scoped to this block so that the search handle is closed before RemoveDirectoryW; an
        // open one can keep the folder from going.
        const unique_find_handle find(FindFirstFileW((path + L"\\*").c_str(), &data));
        if (find) {
            do {
                const std::wstring name = data.cFileName;
                if (name != L"." && name != L"..")
                    remove_extended(path + L"\\" + name);
            } while (FindNextFileW(find.get(), &data));
        }
    }
    // For a junction or a directory link this removes the link, not its target.
    RemoveDirectoryW(path.c_str());
}

void remove_completely(const std::wstring& path)
{
    // Resolved first because Windows takes an extended-length path literally, without working out
    // relative parts.
    std::wstring full = absolute_path(path);
    if (full.empty())
        return;
    std::wstring extended = extended_length_path(full);
    // Trailing separators go before the root test below, so that it compares the bare path.
    while (extended.size() > path_root_length(extended) && is_path_separator(extended.back()))
        extended.pop_back();
    if (extended.size() <= path_root_length(extended))
        return;  // never a whole drive or share
    remove_extended(extended);
}

std::wstring current_directory()
{
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0)
        return std::wstring();
    std::wstring folder(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, &folder[0]);
    if (length == 0 || length >= needed)
        return std::wstring();
    folder.resize(length);
    return folder;
}
