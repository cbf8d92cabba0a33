// Inspection of the installed and built game: where the game root is, whether
// its default.xex is the USA release, whether the game has been built here,
// and from which source commit.
//
// Main thread: refresh_game_state and everything it calls; installed_game
// (the game root, game_compiled and built_commit) is written and read there
// only. The USA
// check runs on a detached thread that owns a copy of its path and touches
// nothing but game_state, with atomic stores made under usa_check_mutex
// together with the generation of the refresh that started it.
#pragma once

#include "install/game_folder_rules.h"
#include "platform/build_constants.h"

#include <atomic>
#include <string>
#include <vector>

// [SECTION] Published state
// [SECTION] Inspection
// [SECTION] Forms over given folders

// -----------------------------------------------------------------------------
// [SECTION] Published state
// -----------------------------------------------------------------------------

// Process-wide: what the last refresh found, read by the pages, the outcome
// step and the rebuild decision.
// Read by the interface every frame.
extern std::atomic<GameState> game_state;

// The rest of the refresh's answers, which travel together. Main thread only.
struct InstalledGame {
    // Absolute folder holding game\default.xex; empty when not_installed.
    std::wstring game_root;
    bool game_compiled = false;
    // Commit named in game_build.txt, or empty.
    std::string built_commit;
};
extern InstalledGame installed_game;

// The SHA-256 of default.xex that the newest USA check computed, 64
// upper-case hexadecimal digits; empty while it runs, when no game root was
// found or when the file could not be hashed. Any thread.
[[nodiscard]] std::string game_xex_digest();

// -----------------------------------------------------------------------------
// [SECTION] Inspection
// -----------------------------------------------------------------------------

// Recomputes all four answers; with a game root found, starts the USA check
// and returns without waiting for it.
void refresh_game_state();

// The current directory, the launcher folder and its parent, in that order;
// the first is empty when the current directory cannot be read.
[[nodiscard]] std::vector<std::wstring> game_root_candidates();
// The same with the launcher folder given.
[[nodiscard]] std::vector<std::wstring> game_root_candidates_in(const std::wstring& launcher_folder);

// The first candidate holding game\default.xex, made absolute; or empty.
[[nodiscard]] std::wstring find_game_root();

// Stores checking, then hashes xex_path on a detached thread that stores
// usa_confirmed or not_usa, unless a later refresh or check has stored a
// state meanwhile: only the newest one's verdict is kept. Without a thread,
// or without memory to hash, the verdict is not_usa.
void start_usa_check(const std::wstring& xex_path, const std::string& expected_digest = expected_usa_digest);

// For tests: the hash each USA check computes (the file's SHA-256 as
// sha256_file_hex gives it); null puts back sha256_file_hex.
using FileDigestFunction = std::string (*)(const std::wstring& path);
void set_usa_check_digest_for_testing(FileDigestFunction digest);

// -----------------------------------------------------------------------------
// [SECTION] Forms over given folders
// -----------------------------------------------------------------------------

// The inspection with the root candidates, the launcher folder and the
// expected digest given; refresh_game_state passes the real ones.
void refresh_game_state_in(const std::vector<std::wstring>& root_candidates, const std::wstring& launcher_folder,
                           const std::string& expected_digest);
[[nodiscard]] std::wstring find_game_root_in(const std::vector<std::wstring>& candidates);
[[nodiscard]] bool is_game_compiled_in(const std::wstring& launcher_folder);
// The commit of game_build.txt in the launcher folder, or empty.
[[nodiscard]] std::string read_built_commit_in(const std::wstring& launcher_folder);
