#include "install/game_folder.h"

#include "install/file_digest.h"
#include "install/source_checkout.h"
#include "platform/folders.h"
#include "platform/job_thread.h"
#include "platform/interface_wake.h"
#include "platform/path_rules.h"
#include "platform/thread_safety.h"

#include <cstdint>
#include <fstream>
#include <windows.h>

// [SECTION] Published state
// [SECTION] USA check
// [SECTION] Game root
// [SECTION] Build record
// [SECTION] Refresh

// -----------------------------------------------------------------------------
// [SECTION] Published state
// -----------------------------------------------------------------------------

std::atomic<GameState> game_state{not_installed};
InstalledGame installed_game;

// -----------------------------------------------------------------------------
// [SECTION] USA check
// -----------------------------------------------------------------------------

// Every store into game_state goes through this lock together with the
// generation, so that a check started by an earlier refresh, still hashing
// when a newer refresh runs, cannot store its verdict over the newer one.
static annotated_mutex usa_check_mutex;
static uint64_t usa_check_generation QUILLMAR_GUARDED_BY(usa_check_mutex) = 0;   // one per refresh
static std::string usa_check_digest_found QUILLMAR_GUARDED_BY(usa_check_mutex);  // the newest verdict's

static std::atomic<FileDigestFunction> usa_check_digest{nullptr};

void set_usa_check_digest_for_testing(FileDigestFunction digest)
{
    usa_check_digest.store(digest);
}

// A new generation with its first state; the checks of older ones may no
// longer store.
static uint64_t begin_generation(GameState state)
{
    mutex_lock guard(usa_check_mutex);
    game_state.store(state);
    usa_check_digest_found.clear();
    return ++usa_check_generation;
}

// The digest travels with the verdict; when it cannot be kept (no memory),
// the verdict still is.
static void store_if_newest(uint64_t generation, GameState state, const std::string& digest = std::string()) noexcept
{
    mutex_lock guard(usa_check_mutex);
    if (generation != usa_check_generation)
        return;
    try {
        usa_check_digest_found = digest;
    } catch (...) {
        usa_check_digest_found.clear();
    }
    game_state.store(state);
}

std::string game_xex_digest()
{
    mutex_lock guard(usa_check_mutex);
    return usa_check_digest_found;
}

static void run_usa_check(uint64_t generation, const std::wstring& xex_path,
                          const std::string& expected_digest) noexcept
{
    GameState verdict = not_usa;
    std::string computed;
    try {
        const FileDigestFunction digest = usa_check_digest.load();
        computed = digest != nullptr ? digest(xex_path) : sha256_file_hex(xex_path);
        verdict = usa_check_outcome(computed, expected_digest);
    } catch (...) {
        // Out of memory for the buffer or the text: the file could not be
        // hashed, which counts as not the USA version.
        computed.clear();
    }
    store_if_newest(generation, verdict, computed);
    wake_interface();
}

void start_usa_check(const std::wstring& xex_path, const std::string& expected_digest)
{
    const uint64_t generation = begin_generation(checking);
    bool started = false;
    try {
        started = start_detached_thread(
            [generation, xex_path, expected_digest]() { run_usa_check(generation, xex_path, expected_digest); });
    } catch (...) {
        // Copying the path for the thread ran out of memory: no thread either.
    }
    // No thread, no hash: the file counts as not checked rather than leaving
    // the interface in "checking" for good.
    if (!started)
        store_if_newest(generation, not_usa);
}

// -----------------------------------------------------------------------------
// [SECTION] Game root
// -----------------------------------------------------------------------------

static std::wstring default_xex_below(const std::wstring& root)
{
    return path_join(path_join(root, L"game"), L"default.xex");
}

std::vector<std::wstring> game_root_candidates_in(const std::wstring& launcher_folder)
{
    return {current_directory(), launcher_folder, parent_path(launcher_folder)};
}

std::vector<std::wstring> game_root_candidates()
{
    return game_root_candidates_in(launcher_folder());
}

std::wstring find_game_root_in(const std::vector<std::wstring>& candidates)
{
    for (const std::wstring& candidate : candidates)
        if (!candidate.empty() && path_exists(default_xex_below(candidate)))
            return absolute_path(candidate);
    return std::wstring();
}

std::wstring find_game_root()
{
    return find_game_root_in(game_root_candidates());
}

// -----------------------------------------------------------------------------
// [SECTION] Build record
// -----------------------------------------------------------------------------

bool is_game_compiled_in(const std::wstring& launcher_folder)
{
    // In a source checkout the game is built into the checkout's build folder
    // and its shaders stay in the checkout.
    const std::wstring checkout = find_source_checkout_in(launcher_folder);
    const std::wstring build_folder = checkout.empty() ? launcher_folder : path_join(checkout, L"build");
    const std::wstring source_folder = checkout.empty() ? launcher_folder : checkout;
    return path_exists(path_join(build_folder, L"Torvane.exe")) &&
           path_exists(path_join(build_folder, L"dxcompiler.dll")) &&
           path_exists(path_join(source_folder, L"shaders_pc\\shader_common.h"));
}

std::string read_built_commit_in(const std::wstring& launcher_folder)
{
    std::ifstream record(path_join(launcher_folder, L"game_build.txt").c_str());
    if (!record.is_open())
        return std::string();
    return commit_from_build_record(record);
}

// -----------------------------------------------------------------------------
// [SECTION] Refresh
// -----------------------------------------------------------------------------

void refresh_game_state_in(const std::vector<std::wstring>& root_candidates, const std::wstring& launcher_folder,
                           const std::string& expected_digest)
{
    installed_game.game_compiled = is_game_compiled_in(launcher_folder);
    installed_game.built_commit = read_built_commit_in(launcher_folder);
    installed_game.game_root = find_game_root_in(root_candidates);
    if (installed_game.game_root.empty()) {
        begin_generation(not_installed);
        return;
    }
    start_usa_check(default_xex_below(installed_game.game_root), expected_digest);
}

void refresh_game_state()
{
    refresh_game_state_in(game_root_candidates(), launcher_folder(), expected_usa_digest);
}
