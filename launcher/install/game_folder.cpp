#include "install/game_folder.h"

#include "install/file_digest.h"
#include "platform/folders.h"
#include "platform/interface_wake.h"
#include "platform/path_rules.h"
#include "update/source_checkout.h"

#include <fstream>
#include <system_error>
#include <thread>
#include <windows.h>

// [SECTION] Published state
// [SECTION] USA check
// [SECTION] Game root
// [SECTION] Build record
// [SECTION] Refresh

// -----------------------------------------------------------------------------
// [SECTION] Published state
// -----------------------------------------------------------------------------

#ifndef QUILLMAR_USA_DIGEST
#error "QUILLMAR_USA_DIGEST is set by the build (CMake cache variable of the same name)"
#endif
const char expected_usa_digest[] = QUILLMAR_USA_DIGEST;
static_assert(sizeof(expected_usa_digest) == 65, "QUILLMAR_USA_DIGEST must hold 64 hexadecimal digits");

std::atomic<int> game_state{not_installed};
std::wstring game_root;
bool game_compiled = false;
std::string built_commit;

// -----------------------------------------------------------------------------
// [SECTION] USA check
// -----------------------------------------------------------------------------

static void run_usa_check(std::wstring xex_path, std::string expected_digest)
{
    game_state.store(usa_check_outcome(sha256_file_hex(xex_path), expected_digest));
    wake_interface();
}

void start_usa_check(const std::wstring& xex_path, const std::string& expected_digest)
{
    game_state.store(checking);
    try {
        std::thread(run_usa_check, xex_path, expected_digest).detach();
    } catch (const std::system_error&) {
        // No thread, no hash: the file counts as not checked rather than
        // leaving the interface in "checking" for good.
        game_state.store(not_usa);
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Game root
// -----------------------------------------------------------------------------

static std::wstring current_directory()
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

static std::wstring default_xex_below(const std::wstring& root)
{
    return path_join(path_join(root, L"game"), L"default.xex");
}

std::vector<std::wstring> game_root_candidates_for(const std::wstring& launcher_folder)
{
    return {current_directory(), launcher_folder, parent_path(launcher_folder)};
}

std::vector<std::wstring> game_root_candidates()
{
    return game_root_candidates_for(launcher_folder());
}

std::wstring find_game_root_among(const std::vector<std::wstring>& candidates)
{
    for (const std::wstring& candidate : candidates)
        if (!candidate.empty() && path_exists(default_xex_below(candidate)))
            return absolute_path(candidate);
    return std::wstring();
}

std::wstring find_game_root()
{
    return find_game_root_among(game_root_candidates());
}

// -----------------------------------------------------------------------------
// [SECTION] Build record
// -----------------------------------------------------------------------------

bool is_game_compiled_in(const std::wstring& launcher_folder)
{
    // In a source checkout the game is built into the checkout's build folder
    // and its shaders stay in the checkout.
    const std::wstring checkout = find_source_checkout_from(launcher_folder);
    const std::wstring build_folder = checkout.empty() ? launcher_folder : path_join(checkout, L"build");
    const std::wstring source_folder = checkout.empty() ? launcher_folder : checkout;
    return path_exists(path_join(build_folder, L"Torvane.exe")) &&
           path_exists(path_join(build_folder, L"dxcompiler.dll")) &&
           path_exists(path_join(source_folder, L"shaders_pc\\shader_common.h"));
}

bool is_game_compiled()
{
    return is_game_compiled_in(launcher_folder());
}

std::string read_built_commit_in(const std::wstring& launcher_folder)
{
    std::ifstream record(path_join(launcher_folder, L"game_build.txt").c_str());
    if (!record.is_open())
        return std::string();
    return commit_from_build_record(record);
}

std::string read_built_commit()
{
    return read_built_commit_in(launcher_folder());
}

// -----------------------------------------------------------------------------
// [SECTION] Refresh
// -----------------------------------------------------------------------------

void refresh_game_state_in(const std::vector<std::wstring>& root_candidates, const std::wstring& launcher_folder,
                           const std::string& expected_digest)
{
    game_compiled = is_game_compiled_in(launcher_folder);
    built_commit = read_built_commit_in(launcher_folder);
    game_root = find_game_root_among(root_candidates);
    if (game_root.empty()) {
        game_state.store(not_installed);
        return;
    }
    start_usa_check(default_xex_below(game_root), expected_digest);
}

void refresh_game_state()
{
    refresh_game_state_in(game_root_candidates(), launcher_folder(), expected_usa_digest);
}
