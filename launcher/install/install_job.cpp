#include "install/install_job.h"

#include "install/game_manifest.h"
#include "install/read_pacing.h"
#include "platform/folders.h"
#include "platform/interface_wake.h"
#include "platform/job_thread.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "platform/thread_safety.h"
#include "platform/windows_error.h"
#include "platform/build_constants.h"
#include "platform/write_failure.h"

#include <memory>
#include <thread>
#include <windows.h>

// [SECTION] File-system steps
// [SECTION] Leftovers of an interrupted install
// [SECTION] The install
// [SECTION] The job record

// -----------------------------------------------------------------------------
// [SECTION] File-system steps
// -----------------------------------------------------------------------------

static bool rename_path(const std::wstring& from, const std::wstring& to, DWORD& error_code)
{
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        error_code = 0;
        return true;
    }
    error_code = GetLastError();
    return false;
}

// Exists when the attributes can be read. Codes that only say "no such path"
// leave error_code at 0; any other failure keeps its code.
static bool exists_with_code(const std::wstring& path, DWORD& error_code)
{
    error_code = 0;
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const DWORD code = GetLastError();
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
        break;
    default:
        error_code = code;
        break;
    }
    return false;
}

// -----------------------------------------------------------------------------
// [SECTION] Leftovers of an interrupted install
// -----------------------------------------------------------------------------

// One run of the rule at a time. background_clearing is set, under the lock,
// before the start-up's thread starts and cleared when it is done, so an
// install begun meanwhile waits for it instead of having its own staging
// folder removed under it.
static annotated_mutex leftovers_mutex;
static mutex_condition leftovers_cleared;
static bool background_clearing QUILLMAR_GUARDED_BY(leftovers_mutex) = false;

// A run that died between moving "game" aside and moving the new folder in
// leaves the only copy of the game in "game.old": put it back.
static void put_back_game_left_in_backup(const std::wstring& base_folder)
{
    const std::wstring game = path_join(base_folder, L"game");
    const std::wstring old = path_join(base_folder, L"game.old");
    DWORD code = 0;
    if (!exists_with_code(game, code) && path_exists(path_join(old, L"default.xex")))
        rename_path(old, game, code);
}

// The rule itself; leftovers_mutex is held.
static void clear_leftovers_locked(const std::wstring& base_folder) QUILLMAR_REQUIRES(leftovers_mutex)
{
    put_back_game_left_in_backup(base_folder);
    remove_completely(path_join(base_folder, L"game.partial"));
    remove_completely(path_join(base_folder, L"game.old"));
}

void clear_install_leftovers(const std::wstring& base_folder)
{
    mutex_lock lock(leftovers_mutex);
    while (background_clearing)
        leftovers_cleared.wait(lock);
    clear_leftovers_locked(base_folder);
}

void start_clearing_install_leftovers(const std::wstring& base_folder)
{
    // No launcher folder (a path of 260 characters or more): the folders
    // would be relative to the current directory, which is not ours.
    if (base_folder.empty())
        return;
    mutex_lock lock(leftovers_mutex);
    if (background_clearing)
        return;
    // The rename is quick and the first look at the game folder follows it.
    put_back_game_left_in_backup(base_folder);
    const std::wstring partial = path_join(base_folder, L"game.partial");
    const std::wstring old = path_join(base_folder, L"game.old");
    if (!path_exists(partial) && !path_exists(old))
        return;
    background_clearing = start_detached_thread([base_folder] {
        // Notified under the lock: once a waiter runs on (and the process
        // may end), this thread touches none of the shared state again.
        mutex_lock lock(leftovers_mutex);
        clear_leftovers_locked(base_folder);
        background_clearing = false;
        leftovers_cleared.notify_all();
        wake_interface();
    });
    // Without a thread the leftovers wait for the next install, which clears them.
}

bool install_leftovers_clearing()
{
    mutex_lock lock(leftovers_mutex);
    return background_clearing;
}

// -----------------------------------------------------------------------------
// [SECTION] The install
// -----------------------------------------------------------------------------

bool install_game_from_image(const std::wstring& image_path, const std::wstring& base_folder,
                             extract_progress* progress, std::string& error_text, bool* previous_game_kept,
                             const DiscCheck* check)
{
    bool unused_kept = false;
    bool& kept = previous_game_kept != nullptr ? *previous_game_kept : unused_kept;
    kept = false;
    // An empty base (the module path did not fit MAX_PATH) would put every
    // folder below, and every removal, relative to the current directory.
    if (base_folder.empty()) {
        error_text = launcher_path_too_long_text;
        return false;
    }

    const std::wstring partial = path_join(base_folder, L"game.partial");
    const std::wstring game = path_join(base_folder, L"game");
    const std::wstring old = path_join(base_folder, L"game.old");
    DWORD code = 0;

    hold_install_start();  // a test seam: nothing unless a test set a hold
    clear_install_leftovers(base_folder);
    // Until the swap moves it, a game found here stays as it is.
    const bool had_game = path_exists(path_join(game, L"default.xex"));
    kept = had_game;

    // The manifest goes into the staging folder before the swap, so that it
    // moves in with the files it describes.
    GameManifest manifest;
    if (!extract_disc_image(image_path, partial, progress, error_text, &manifest, check) ||
        !write_game_manifest(partial, manifest, error_text)) {
        error_text = mark_launcher_home(error_text, base_folder);
        remove_completely(partial);
        return false;
    }

    if (progress != nullptr) {
        mutex_lock guard(progress->lock);
        progress->current_file = "...";
    }

    if (!path_exists(path_join(partial, L"default.xex"))) {
        error_text =
            "the extracted files disappeared from " + wide_to_utf8(base_folder) + " (temporary folder cleaned?)";
        return false;
    }

    bool old_moved = false;
    if (exists_with_code(game, code)) {
        if (!rename_path(game, old, code)) {
            error_text = write_failure_text(WriteTarget::Move, game, code, 0, base_folder);
            remove_completely(partial);
            return false;
        }
        old_moved = true;
    }

    if (!rename_path(partial, game, code)) {
        error_text = write_failure_text(WriteTarget::Move, partial, code, 0, base_folder);
        DWORD back_code = 0;
        if (old_moved)
            kept = rename_path(old, game, back_code) && had_game;
        return false;
    }

    if (exists_with_code(path_join(game, L"default.xex"), code)) {
        if (old_moved)
            remove_completely(old);
        kept = false;
        return true;
    }
    error_text = "cannot rename game.partial to game: " + windows_error_text(code);
    kept = false;  // the new folder took the old one's place
    if (old_moved)
        rename_path(old, game, code);  // succeeds only if "game" has gone
    return false;
}

// -----------------------------------------------------------------------------
// [SECTION] The job record
// -----------------------------------------------------------------------------

// Owned by the interface thread.
static std::unique_ptr<install_job> current_install;

const char launcher_path_too_long_text[] =
    "the launcher's folder path is too long (260 characters or more); move the launcher to a shorter folder";
const char install_thread_refused_text[] = "could not start the install (no thread could be created)";

static annotated_mutex test_digest_mutex;
static std::string test_usa_digest QUILLMAR_GUARDED_BY(test_digest_mutex);

void set_install_usa_digest_for_testing(const std::string& digest)
{
    mutex_lock guard(test_digest_mutex);
    test_usa_digest = digest;
}

static std::string install_usa_digest()
{
    mutex_lock guard(test_digest_mutex);
    return test_usa_digest.empty() ? std::string(expected_usa_digest) : test_usa_digest;
}

bool asks_about_disc(const std::string& xex_digest, const std::string& usa_digest)
{
    if (usa_digest.find_first_not_of('0') == std::string::npos)
        return false;
    return xex_digest != usa_digest;
}

// The job's side of the question: publishes it and waits for the answer or a
// cancel. True installs.
static bool ask_about_disc(install_job* job, const std::string& xex_digest, std::string& error_text)
{
    if (!asks_about_disc(xex_digest, install_usa_digest()))
        return true;
    int answer = 0;
    {
        mutex_lock guard(job->question_lock);
        job->disc_question_waiting.store(true);
        wake_interface();
        while (job->question_answer == 0 && !job->cancel_requested.load())
            job->question_answered.wait(guard);
        answer = job->question_answer;
        job->disc_question_waiting.store(false);
    }
    if (answer == 1 && !job->cancel_requested.load())
        return true;
    if (answer == 2)
        job->other_image_chosen = true;
    job->cancel_requested.store(true);  // nothing was written: the run ends as cancelled
    error_text = "cancelled";
    return false;
}

void answer_disc_question(install_job* job, bool install_anyway)
{
    if (job == nullptr)
        return;
    {
        mutex_lock guard(job->question_lock);
        if (job->question_answer == 0)
            job->question_answer = install_anyway ? 1 : 2;
        // Answered: the interface puts the question no more, even before the job wakes.
        job->disc_question_waiting.store(false);
    }
    job->question_answered.notify_all();
}

void request_install_cancel(install_job* job)
{
    if (job == nullptr)
        return;
    job->cancel_requested.exchange(true);
    // Taken and let go, so that a job about to wait sees the flag.
    {
        mutex_lock guard(job->question_lock);
    }
    job->question_answered.notify_all();
}

// Ends the record as failed with text; the record is not touched after this.
static void fail_install_job(install_job* job, const char* text) noexcept
{
    try {
        job->result_text = text;
    } catch (...) {
        // No memory even for the text: the failure still shows, without it.
    }
    job->install_status.exchange(JobState::Failed);
}

static void run_install_job(install_job* job, const std::wstring& base_folder) noexcept
{
    // Whatever escapes the install (out of memory, a failed thread start
    // inside a library) ends this job, never the process.
    try {
        std::string error_text;
        bool kept = false;
        const DiscCheck check = [job](const std::string& xex_digest, std::string& text) {
            return ask_about_disc(job, xex_digest, text);
        };
        const bool ok = install_game_from_image(job->image_path, base_folder, job, error_text, &kept, &check);
        job->result_text = error_text;
        job->previous_game_kept = kept;
        // The extractor stops at its next piece once cancel_requested is set
        // and says so in ended_by_cancel; any other failure stays a failure.
        const bool cancelled = !ok && job->ended_by_cancel;
        const JobState ended = ok ? JobState::Succeeded : cancelled ? JobState::Cancelled : JobState::Failed;
        job->install_status.exchange(ended);  // the record is not touched after this
    } catch (...) {
        const std::string text = current_exception_text();
        fail_install_job(job, text.c_str());
    }
    wake_interface();
}

bool start_install(const std::wstring& image_path, const std::wstring& base_folder)
{
    if (current_install && current_install->install_status.load() == JobState::Running)
        return false;
    std::unique_ptr<install_job> job(new install_job());
    job->image_path = image_path;
    current_install = std::move(job);
    current_install->install_status.store(JobState::Running);
    install_job* started = current_install.get();
    bool thread_started = false;
    try {
        const std::wstring base = base_folder.empty() ? launcher_folder() : base_folder;
        thread_started = start_detached_thread([started, base]() { run_install_job(started, base); });
    } catch (...) {
        // Copying the path for the thread ran out of memory: no thread either.
    }
    if (!thread_started)
        fail_install_job(started, install_thread_refused_text);
    return true;
}

install_job* current_install_job()
{
    return current_install.get();
}

void destroy_install_job()
{
    if (current_install && current_install->install_status.load() != JobState::Running)
        current_install.reset();
}

void cancel_install_and_wait()
{
    if (!current_install || current_install->install_status.load() != JobState::Running)
        return;
    request_install_cancel(current_install.get());
    while (current_install->install_status.load() == JobState::Running)
        Sleep(20);
}
