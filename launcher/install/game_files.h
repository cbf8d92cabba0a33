// Verify and Repair of the installed game files against their manifest.
//
// Verify checks every file the manifest lists (missing, wrong size, wrong
// digest, unreadable); files it does not list (the build's outputs, mods)
// are never looked at. Repair verifies, then re-extracts only the damaged
// and missing files from the disc image the manifest names, or from the one
// the player chose, once its fingerprint matches: each file is written
// aside, its digest checked, then renamed over its place, so a cancel or a
// kill leaves every file as it was or repaired.
//
// A game folder without a manifest is checked against the image the player
// gives, and the manifest written from that image, only when the folder is that image's install (its default.xex byte for byte
// the image's, most other files at the image's sizes); otherwise the image
// is refused and nothing changes. Verify and Repair first delete what a
// killed repair left aside.
//
// Threads: verify_game_files and repair_game_files run on the calling thread
// (a job's worker, or the main thread in the command-line modes) and hash on
// up to 8 threads of their own, one file each at a time. The job functions
// belong to the interface thread; the job publishes with one store of
// status, after its result.
#pragma once

#include "install/game_manifest_rules.h"
#include "platform/job_state.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

enum class GameFilesWork : uint8_t { Verify, Repair };

// What is wrong with one listed file.
enum class FileDamage : uint8_t { Missing, WrongSize, WrongContent, Unreadable, FolderInTheWay };

struct damaged_file {
    std::string relative_path;  // below the game folder
    FileDamage damage = FileDamage::Missing;
};

// Why the work could not be done; None once it ran to its end.
enum class GameFilesProblem : uint8_t {
    None,
    NoManifest,   // no manifest and no image given: the player must choose the image
    ImageNeeded,  // Repair: the manifest's image is gone or is another one: the player must choose it
    WrongImage,   // the chosen image is not the one the game was installed from
    Failed,       // error_text says why
};

// The start of an error text whose rest is what reading the disc image said.
constexpr const char disc_image_unreadable_prefix[] = "cannot read the disc image: ";

struct GameFilesResult {
    GameFilesProblem problem = GameFilesProblem::None;
    std::string error_text;             // English; for Failed, and what the image reading said
    uint64_t files_listed = 0;          // files in the manifest
    std::vector<damaged_file> damaged;  // after Repair: those it could not repair
    uint64_t repaired = 0;
    bool manifest_written = false;  // the manifest was made from the chosen image
    std::string image_path;         // UTF-8: the image the manifest names
    std::string repair_failure;     // Repair: what Windows said at the first file it could not write, or empty
};

// Shared with the interface: counters of the current phase, and the cancel.
struct game_files_progress {
    std::atomic<bool> repairing{false};  // false: checking
    std::atomic<uint64_t> files_done{0};
    std::atomic<uint64_t> files_total{0};
    std::atomic<uint64_t> bytes_done{0};
    std::atomic<uint64_t> bytes_total{0};
    std::atomic<bool> cancel_requested{false};
};

// Checks game_folder (the folder holding default.xex and the manifest). With
// image_path empty a missing manifest ends with NoManifest. Returns false
// when cancelled.
[[nodiscard]] bool verify_game_files(const std::wstring& game_folder, const std::wstring& image_path,
                                     game_files_progress* progress, GameFilesResult& result);

// Verifies, then repairs what is damaged from image_path, or from the
// manifest's image when image_path is empty. False when cancelled.
[[nodiscard]] bool repair_game_files(const std::wstring& game_folder, const std::wstring& image_path,
                                     game_files_progress* progress, GameFilesResult& result);

// The English summary of a result, one line, as the problem report and the
// command-line modes give it: "verify: all 384 game files intact", ... It
// names game files only, never a folder of the player's.
[[nodiscard]] std::string game_files_summary(GameFilesWork work, const GameFilesResult& result, bool cancelled);

// The last finished check of game_folder, as written beside its manifest
// (with the UTC time it ended); empty when none was made.
[[nodiscard]] std::string last_game_files_check(const std::wstring& game_folder);

// [SECTION] The job

struct game_files_job : game_files_progress {
    GameFilesWork work = GameFilesWork::Verify;
    std::atomic<JobState> status{JobState::NotStarted};
    GameFilesResult result;  // written before status leaves Running
    std::wstring game_folder;
    std::wstring image_path;
};

// Starts the work on a detached thread with a fresh record; refused (false)
// while one runs. A thread that cannot start ends the record as Failed.
[[nodiscard]] bool start_game_files_job(GameFilesWork work, const std::wstring& game_folder,
                                        const std::wstring& image_path);
game_files_job* current_game_files_job();
[[nodiscard]] bool game_files_job_running();
// Destroys an ended record once its outcome was taken.
void destroy_game_files_job();
// At exit: cancels a running job and waits in 20 ms steps for it to end.
void cancel_game_files_job_and_wait();
