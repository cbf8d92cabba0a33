/*
 * Cuts and joins Windows paths as plain text, without asking whether anything exists and without
 * resolving . or .. components. path_root_length marks the part that parent_path must never cut
 * into, and is_absolute_path decides when path_join drops its left side.
 */
#include "platform/path_rules.h"

bool is_path_separator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

static bool is_drive_letter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

size_t path_root_length(const std::wstring& path)
{
    const size_t n = path.size();
    if (n >= 2 && is_path_separator(path[0]) && is_path_separator(path[1])) {
        // "\\?\C:\..." or "\\server\share\...": the prefix, then two components.
        size_t i = 2;
        if (n >= 4 && (path[2] == L'?' || path[2] == L'.') && is_path_separator(path[3])) {
            i = 4;
            if (n >= i + 3 && is_drive_letter(path[i]) && path[i + 1] == L':' && is_path_separator(path[i + 2]))
                return i + 3;
            if (path.compare(i, 4, L"UNC\\") == 0)
                i += 4;
        }
        // Steps over server and share, each with its separator: "\\server\share\x" gives 15. A
        // path that ends early gives its full length.
        for (int component = 0; component < 2; ++component) {
            while (i < n && !is_path_separator(path[i]))
                ++i;
            if (i < n)
                ++i;
        }
        return i;
    }
    if (n >= 2 && is_drive_letter(path[0]) && path[1] == L':')
        return (n >= 3 && is_path_separator(path[2])) ? 3 : 2;
    if (n >= 1 && is_path_separator(path[0]))
        return 1;
    return 0;
}

bool is_absolute_path(const std::wstring& path)
{
    const size_t n = path.size();
    if (n >= 2 && is_path_separator(path[0]) && is_path_separator(path[1]))
        return true;
    return n >= 3 && is_drive_letter(path[0]) && path[1] == L':' && is_path_separator(path[2]);
}

std::wstring path_join(const std::wstring& left, const std::wstring& right)
{
    if (is_absolute_path(right) || left.empty())
        return right;
    if (right.empty())
        return left;
    // "C:" joined with "x" must give "C:x", relative to that drive's current folder; a backslash
    // would move it to the root of the drive.
    const bool bare_drive = left.size() == 2 && is_drive_letter(left[0]) && left[1] == L':';
    if (is_path_separator(left.back()) || bare_drive)
        return left + right;
    return left + L'\\' + right;
}

std::wstring parent_path(const std::wstring& path)
{
    const size_t root = path_root_length(path);
    size_t end = path.size();
    // From "D:\games\app.exe" end falls from 16 to 9, then past the separator to 8, leaving
    // "D:\games"; root, here 3, stops both loops.
    while (end > root && !is_path_separator(path[end - 1]))
        --end;  // the file name
    while (end > root && is_path_separator(path[end - 1]))
        --end;  // the separators before it
    return path.substr(0, end);
}

std::wstring extended_length_path(const std::wstring& absolute_path)
{
    std::wstring path = absolute_path;
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    // Has to come before the two tests below, which look for backslashes only, so that
    // "//server/share" is seen as a share too.
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    if (path.compare(0, 4, L"\\\\.\\") == 0)
        return path;  // a device path is left to the caller
    if (path.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

std::wstring quoted_path(const std::wstring& path)
{
    size_t trailing = 0;
    while (trailing < path.size() && path[path.size() - 1 - trailing] == L'\\')
        ++trailing;
    return L"\"" + path + std::wstring(trailing, L'\\') + L"\"";
}
