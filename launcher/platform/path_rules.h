// Pure path rules on wide Windows paths: join, parent, extended-length form,
// quoting for a command line.
//
// No Windows calls here, so the rules can be compiled and tested anywhere.
// Separators are backslashes; a forward slash is read as a separator too.
#pragma once

#include <string>

[[nodiscard]] bool is_path_separator(wchar_t c);

// Length of the root at the start of a path: "C:\" is 3, "C:" is 2,
// "\\server\share\" counts whole, "\\?\C:\" counts whole, "\x" is 1, "x" is 0.
size_t path_root_length(const std::wstring& path);

// True for "C:\...", "\\server\..." and "\\?\..." paths.
[[nodiscard]] bool is_absolute_path(const std::wstring& path);

// Appends right to left with one backslash between them, unless left is empty,
// ends in a separator or is a bare drive ("C:"). An absolute right replaces left.
[[nodiscard]] std::wstring path_join(const std::wstring& left, const std::wstring& right);

// Drops the last component and the separators before it; a root is kept whole,
// so the parent of "D:\app.exe" and of "D:\" is "D:\".
[[nodiscard]] std::wstring parent_path(const std::wstring& path);

// The "\\?\" form of an absolute path ("\\?\UNC\..." for a share), which
// Windows passes to the file system unparsed: no MAX_PATH limit and no device
// names such as CON. Forward slashes become backslashes. Already-extended
// paths come back as they are.
[[nodiscard]] std::wstring extended_length_path(const std::wstring& absolute_path);

// A path between double quotes. Backslashes that end the path are doubled,
// so that the closing quote still closes it ("D:\" stays D:\ for the child
// instead of turning into a quote character).
[[nodiscard]] std::wstring quoted_path(const std::wstring& path);
