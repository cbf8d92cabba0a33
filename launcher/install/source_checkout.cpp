/*
 * Judges the folder by its name first; only when that passes are the parent's three entries looked
 * up.
 */
#include "install/source_checkout.h"

#include "platform/path_rules.h"

#include <filesystem>
#include <system_error>

// Scans back to a separator or the root: C:\src\build2 gives build2, while a trailing backslash
// gives an empty name, which fails the prefix test.
static std::wstring last_component(const std::wstring& folder)
{
    const size_t root = path_root_length(folder);
    size_t start = folder.size();
    while (start > root && !is_path_separator(folder[start - 1]))
        --start;
    return folder.substr(start);
}

// Follows links; any failure counts as absent.
static bool entry_exists(const std::wstring& path)
{
    std::error_code error;
    // Passing error keeps a failed lookup from throwing.
    return std::filesystem::exists(std::filesystem::status(std::filesystem::path(path), error));
}

std::wstring find_source_checkout_in(const std::wstring& launcher_folder)
{
    // Case-sensitive: build, build-release and build2 qualify, Build does not.
    if (last_component(launcher_folder).compare(0, 5, L"build") != 0)
        return std::wstring();
    const std::wstring candidate = parent_path(launcher_folder);
    // Only existence counts, so .git may also be a file, as in a git worktree.
    if (entry_exists(path_join(candidate, L".git")) && entry_exists(path_join(candidate, L"launcher\\main.cpp")) &&
        entry_exists(path_join(candidate, L"tools\\scripts\\update.ps1")))
        return candidate;
    return std::wstring();
}
