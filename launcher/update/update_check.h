// The update check: whether a newer launcher exists. In a developer's source
// checkout git is asked (fetch origin main, compare); everywhere else the
// release's version.txt is read, its signature checked, and its release
// number compared with this build's (only a higher one is an update).
// One shared record, the update record (kept in update_check.cpp), also
// carries the state of the launcher download and swap (self_update.h), so one
// state machine tells everything about the launcher's own version.
//
// Threads: start_update_check runs on the main thread and starts a detached
// worker; the record is read through update_snapshot from any thread and
// written only under its lock, inside update_check.cpp. The network is held
// by one check or download at a time (claim_network).
#pragma once

#include <cstdint>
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

// Starts a check unless a check or download runs, or a new launcher is
// installed and waits for the restart (then does nothing).
void start_update_check();

// A copy of the update record taken under its lock.
[[nodiscard]] UpdateStatus update_snapshot();

// Whether status's digest is the one the last check verified and offered:
// only that digest is ever downloaded against.
[[nodiscard]] bool offer_was_verified(const UpdateStatus& status);

// A newer launcher can be downloaded from the release: UpdateAvailable, a
// verified digest (offer_was_verified), not in a source checkout, and this process's executable not
// already moved aside by an update (launcher_image_moved_aside).
[[nodiscard]] bool can_download_update();

// The launcher download's failure: Error with the text, finished now.
void report_update_error(const std::string& text);

// A failed launcher download, offered again as the check found it (the
// failure keeps the version and its digest): UpdateAvailable once more.
// False when the record holds no failed download of the offer the last
// check verified.
[[nodiscard]] bool offer_failed_update_again();

// What a check compares with and asks. run_update_check_in does the whole
// check with them and returns the record it would publish; nothing shared is
// touched.
struct UpdateCheckSources {
    std::wstring checkout_root;  // a source checkout's root: git is asked; empty: the release
    std::string compared_commit;
    // This launcher's release number: only a release numbered above it is
    // offered (an older one served again is no update).
    uint64_t release_number = 0;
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

// [SECTION] The launcher download's side of the record

// The network for one check or download: true for the caller that finds it
// free, who then holds it until release_network (its worker's last step).
[[nodiscard]] bool claim_network();
void release_network();
// A check or a download holds the network now.
[[nodiscard]] bool network_claimed();

// A download taken from the record: NotOffered unless it is UpdateAvailable
// with a digest and the executable was not moved aside; Busy when the
// network is held; Claimed: the network is now the caller's and the record
// says Downloading. commit and sha256 are the offered ones unless NotOffered.
enum class DownloadClaim { NotOffered, Busy, Claimed };
struct DownloadOffer {
    DownloadClaim claim = DownloadClaim::NotOffered;
    std::string commit;  // the offered short commit
    std::string sha256;  // its executable's digest
};
[[nodiscard]] DownloadOffer claim_offered_download(bool image_moved_aside);

// The download was swapped in: Installed, finished now.
void report_update_installed();
// The installed release did not start and this launcher is back: Error with
// the text, and its digest is not offered again in this run.
void report_new_version_kept_back(const std::string& text);

// For tests that lay out the update record or the digest kept back. A
// record laid out as UpdateAvailable counts as a verified offer; one laid
// out as NotChecked forgets the offer; any other keeps what was verified.
void set_update_status_for_test(const UpdateStatus& status);
void set_kept_back_digest_for_test(const std::string& sha256);
