// Installing the game from a disc image through a staging folder.
//
// The image is extracted into "game.partial" beside the launcher, checked, and
// only then swapped in as "game"; the previous game folder waits as
// "game.old" until the swap has succeeded, so at every moment one complete
// game folder exists. The saves ("userdata") and "logs" are never touched.
//
// Threads: start_install, the current-record functions and
// cancel_install_and_wait belong to the interface (main) thread. The job runs
// on a detached thread that holds a pointer to the record and publishes its
// outcome with one atomic store of install_status, after result_text.
#pragma once

#include "install/disc_image.h"
#include "platform/job_state.h"
#include "platform/thread_safety.h"

#include <atomic>
#include <string>

// The failure texts of the job itself, as the record's result_text shows them.
extern const char launcher_path_too_long_text[];
extern const char install_thread_refused_text[];

// One record per install run. The progress fields come first, so the job
// hands the record itself to the extractor.
struct install_job : extract_progress {
    // Cancelled when the user's cancel ended the extraction; result_text then
    // holds the extractor's own text.
    std::atomic<JobState> install_status{JobState::NotStarted};
    std::string result_text;  // written before install_status leaves Running
    // Written with result_text: the run failed, a game was installed before
    // it, and that game folder is still in place as it was.
    bool previous_game_kept = false;
    std::wstring image_path;

    // The image's default.xex is not the USA release's: before anything is
    // written, the job waits for answer_disc_question (or a cancel). Set by
    // the job, read by the interface every frame.
    std::atomic<bool> disc_question_waiting{false};
    // Written with result_text: the player chose another image at that
    // question, so the run ended as Cancelled before anything was written.
    bool other_image_chosen = false;
    annotated_mutex question_lock;
    mutex_condition question_answered;
    int question_answer QUILLMAR_GUARDED_BY(question_lock) = 0;  // 0 none yet, 1 install anyway, 2 another image
};

// The answer to the question of a default.xex that is not the USA release's:
// true installs it anyway, false ends the run before anything is written.
// Main thread.
void answer_disc_question(install_job* job, bool install_anyway);

// Asks the job to stop after its current piece, and wakes it when it waits
// for an answer. Main thread.
void request_install_cancel(install_job* job);

// The USA digest the install compares default.xex with before writing, for
// the tests (empty: the build's own again).
void set_install_usa_digest_for_testing(const std::string& digest);

// Whether an install asks before writing an image whose default.xex hashes
// to xex_digest: it differs from the USA digest. A build that names no digest
// (the placeholder of zeros, which no file hashes to) would ask of every
// disc, so it asks of none; its game check after the install still tells.
[[nodiscard]] bool asks_about_disc(const std::string& xex_digest, const std::string& usa_digest);

// Creates a fresh record for image_path, makes it the current one (destroying
// the previous one) and starts the job thread, which installs into
// base_folder (empty: the launcher folder). Refused (false) while the current
// record is still running, since its thread still uses it. A thread that
// cannot be started ends the new record as failed with
// install_thread_refused_text.
[[nodiscard]] bool start_install(const std::wstring& image_path, const std::wstring& base_folder = std::wstring());

// The current record, or none.
install_job* current_install_job();

// Destroys the current record once its outcome was taken; a running record
// is kept.
void destroy_install_job();

// At exit: cancels a running install and waits in 20 ms steps for its thread
// to finish its chunk and clean up.
void cancel_install_and_wait();

// What an interrupted install left in base_folder: a game left only in
// "game.old" (the run died between its two renames) goes back to "game", then
// "game.partial" and "game.old" are removed completely. The install's first
// step; one run at a time, and a run waits for the start-up's to end. Any
// thread.
void clear_install_leftovers(const std::wstring& base_folder);

// At start-up, before the first look at the game folder: puts a game left in
// "game.old" back at once and removes the leftovers on a detached thread.
// Nothing at all with an empty base_folder (no launcher folder). Main thread.
void start_clearing_install_leftovers(const std::wstring& base_folder);

// The start-up's clearing of leftovers still runs; it wakes the interface
// when it ends. Any thread.
[[nodiscard]] bool install_leftovers_clearing();

// The whole install into base_folder (the launcher folder). progress may be
// none. On failure error_text holds one message and a complete game folder
// (the previous one) is still in place wherever one was before. An empty
// base_folder is refused with launcher_path_too_long_text, touching nothing.
// previous_game_kept, when given, tells after a failure whether a game was
// installed before the run and is still in place unchanged (false when
// none was, or when the new one replaced it).
// check, when given, is asked about the image's default.xex before anything
// is written (extract_disc_image).
[[nodiscard]] bool install_game_from_image(const std::wstring& image_path, const std::wstring& base_folder,
                                           extract_progress* progress, std::string& error_text,
                                           bool* previous_game_kept = nullptr, const DiscCheck* check = nullptr);
