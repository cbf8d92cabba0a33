// The update check: whether a newer launcher exists. In a developer's source
// checkout git is asked (fetch origin main, compare); everywhere else the
// release's version.txt is read and its commit compared with this build's.
// One shared record, update_status, also carries the state of the launcher
// download and swap (self_update.h), so one state machine tells everything
// about the launcher's own version.
//
// Threads: start_update_check runs on the main thread and starts a detached
// worker; the record is read through update_snapshot from any thread and
// written only under update_mutex. network_busy lets at most one check or
// download run at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

enum class UpdateState : int32_t {
    NotChecked = 0,       // no check since the launcher started
    Checking = 1,         // a check runs
    UpToDate = 2,         // the last check found nothing newer
    UpdateAvailable = 3,  // the last check found a newer launcher
    Error = 4,            // the last check or download failed: error_text
    Downloading = 5,      // the new launcher is downloaded and swapped in
    Installed = 6,        // swapped in on disk, waiting for the restart
};

struct UpdateStatus {
    UpdateState state = UpdateState::NotChecked;
    std::string latest_short;                  // first 7 characters of the newest commit
    int32_t change_count = -1;                 // commits since the compared one; -1 unknown
    std::vector<std::string> change_subjects;  // up to 8 newest non-merge subjects (checkouts)
    std::string error_text;                    // English: why the last check or download failed
    uint64_t finished_at = 0;                  // GetTickCount64 when the last check or download ended
    std::string launcher_sha256;               // the released executable's digest, upper case
};

// Process-wide. The lock guards the record beside it and is held only to copy
// or change fields, never during network or process work.
extern std::mutex update_mutex;
extern UpdateStatus update_status;  // guarded by update_mutex
// Set while a check or a launcher download runs; the one who changes it from
// clear to set owns it, and its worker clears it as the last step.
extern std::atomic<bool> network_busy;
// The digest of a release that was installed and did not start (then this
// launcher was put back): it is not offered again in this run. Guarded by
// update_mutex.
extern std::string kept_back_sha256;

// Starts a check unless a check or download runs, or a new launcher is
// installed and waits for the restart (then does nothing).
void start_update_check();

// A copy of update_status taken under update_mutex.
[[nodiscard]] UpdateStatus update_snapshot();

// A newer launcher can be downloaded from the release: UpdateAvailable, a
// digest known, not in a source checkout, and this process's executable not
// already moved aside by an update (launcher_image_moved_aside).
[[nodiscard]] bool can_download_update();

// The launcher download's failure: Error with the text, finished now.
void report_update_error(const std::string& text);

// A failed launcher download, offered again as the check found it (the
// failure keeps the version and its digest): UpdateAvailable once more.
// False when the record holds no failed download.
[[nodiscard]] bool offer_failed_update_again();

// What a check compares with and asks. run_update_check_in does the whole
// check with them and returns the record it would publish; nothing shared is
// touched.
struct UpdateCheckSources {
    std::wstring checkout_root;  // a source checkout's root: git is asked; empty: the release
    std::string compared_commit;
    std::wstring host;
    uint16_t port = 443;
    std::wstring version_path;  // the release's version.txt on host
    // The keys a release must be signed with, as trusted_release_keys holds
    // them (update/release_signature.h); empty: releases are taken unsigned.
    std::string trusted_keys;
    std::string kept_back_sha256;  // a release with this digest is not offered
};
[[nodiscard]] UpdateStatus run_update_check_in(const UpdateCheckSources& sources);
// start_update_check with the sources given instead of this launcher's.
void start_update_check_in(const UpdateCheckSources& sources);

// This build's commit, unless QUILLMAR_UPDATE_TEST_COMMIT holds a text of 1 to
// 63 characters, which then replaces it (for trying the update path). Read
// anew on every call.
[[nodiscard]] std::string compared_commit();

// The digest of a release not to offer: the one that did not start in this
// run, else that of the executable's .failed file (one that did not start in
// an earlier run); empty when there is none.
[[nodiscard]] std::string kept_back_release_digest();

// The release's asset paths on the repository host.
[[nodiscard]] std::wstring release_asset_path(const wchar_t* asset_name);
