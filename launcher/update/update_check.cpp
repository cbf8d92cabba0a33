#include "update/update_check.h"

#include "install/file_digest.h"
#include "install/source_checkout.h"
#include "platform/build_constants.h"
#include "platform/folders.h"
#include "platform/interface_wake.h"
#include "platform/job_thread.h"
#include "platform/signature_check.h"
#include "platform/thread_safety.h"
#include "update/git_driver.h"
#include "update/http_client.h"
#include "update/output_text.h"
#include "update/release_signature.h"
#include "update/self_update.h"
#include "update/version_file.h"

#include <windows.h>

#include <atomic>
#include <memory>

// The update record and its lock, held only to copy or change fields, never
// during network or process work.
static annotated_mutex update_mutex;
static UpdateStatus update_status QUILLMAR_GUARDED_BY(update_mutex);
// The digest of a release that was installed and did not start (then this
// launcher was put back): it is not offered again in this run.
static std::string kept_back_sha256 QUILLMAR_GUARDED_BY(update_mutex);
// The digest of the offer the last check published after verifying its
// signature; empty when the last check offered nothing. Only this digest is
// ever downloaded against, also when a failed download is offered again.
static std::string verified_sha256 QUILLMAR_GUARDED_BY(update_mutex);
// Set while a check or a launcher download runs; the one who changes it from
// clear to set owns it, and its worker clears it as the last step.
static std::atomic<bool> network_busy{false};

// The fetch talks to the remote and gets a minute; the rev-parse, rev-list and log steps read the
// local repository, and each of those calls gets its own 10 seconds.
static const uint32_t fetch_timeout_ms = 60000;
static const uint32_t git_step_timeout_ms = 10000;
static const uint32_t version_timeout_ms = 15000;
static const uint64_t version_max_bytes = 4096;

// The tag in the path is fixed, so the same path leads to whichever release is current. The name
// is appended as it is and must already be fit for a URL.
std::wstring release_asset_path(const wchar_t* asset_name)
{
    return repository_path() + L"/releases/download/launcher-latest/" + asset_name;
}

std::string compared_commit()
{
    char value[64] = {};
    // On success the returned length leaves out the terminator: 63 characters return 63 and are
    // taken, while 64 characters return 65 and are not. An unset variable returns 0.
    const DWORD length = GetEnvironmentVariableA("QUILLMAR_UPDATE_TEST_COMMIT", value, sizeof value);
    // A longer value does not fit (the call then returns the size it needs):
    // it is no override.
    if (length > 0 && length < sizeof value)
        return std::string(value, length);
    return launcher_commit;
}

// Leading decimal digits; 0 without any.
static int32_t leading_number(const std::string& text)
{
    // 64 bits wide so that one more digit on the largest value kept, 2147483647, cannot overflow
    // before the comparison below. "12" gives 12, "7 x" gives 7, "-5" gives 0.
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return (int32_t)value;
}

// Expects result to arrive as Error, so the early returns set no state. The compared text is taken
// by value because HEAD may replace it.
static void check_source_checkout(const std::wstring& root, std::string compared, UpdateStatus& result)
{
    std::string output;
    if (run_git(root, L"fetch --quiet --no-tags origin main", output, fetch_timeout_ms) != 0) {
        result.error_text = git_error_text(output);
        return;
    }
    if (run_git(root, L"rev-parse origin/main", output, git_step_timeout_ms) != 0 || !is_valid_commit(trim(output))) {
        result.error_text = git_error_text(output);
        return;
    }
    const std::string newest = trim(output);
    result.latest_short = newest.substr(0, 7);
    // An unknown build is compared by what is checked out. If HEAD cannot be read either, the
    // update is still offered, with change_count left at -1.
    if (!is_valid_commit(compared) && run_git(root, L"rev-parse HEAD", output, git_step_timeout_ms) == 0)
        compared = trim(output);
    if (compared == newest) {
        result.state = UpdateState::UpToDate;
        return;
    }
    // Only a commit enters git's command line: the compared text may come
    // from the environment.
    if (is_valid_commit(compared)) {
        const std::wstring range = std::wstring(compared.begin(), compared.end()) + L"..origin/main";
        // Counts the commits origin/main has and the compared one lacks. A checkout with two
        // unpushed commits on top of origin/main differs from it but counts 0, so it is up to
        // date. A failing count leaves -1, which is not 0, and the update is offered.
        if (run_git(root, L"rev-list --count " + range, output, git_step_timeout_ms) == 0)
            result.change_count = leading_number(trim(output));
        if (result.change_count == 0) {
            result.state = UpdateState::UpToDate;
            return;
        }
        if (run_git(root, L"log --no-merges -n 8 --format=%s " + range, output, git_step_timeout_ms) == 0)
            result.change_subjects = split_lines(output);
    }
    // launcher_sha256 stays empty on this path, which keeps claim_offered_download from offering a
    // download.
    result.state = UpdateState::UpdateAvailable;
}

// Nothing of version.txt enters the record before its signature is checked:
// an up-to-date answer names the release it verified, and only an offer
// (a release numbered above this launcher's) carries a digest to download.
static void check_release(const UpdateCheckSources& sources, UpdateStatus& result)
{
    std::string body;
    const int32_t status =
        http_get_in(sources.host, sources.port, sources.version_path, body, version_max_bytes, version_timeout_ms, 0);
    if (status == 0) {
        result.error_text = "GitHub not reachable";
        return;
    }
    if (status != 200) {
        result.error_text = "version.txt: HTTP " + std::to_string(status);
        return;
    }
    const VersionFile file = parse_version_file(body);
    uint64_t release = 0;
    if (!version_file_usable(file) || !parse_release_number(file.release, release)) {
        result.error_text = "version.txt: unexpected content";
        return;
    }
    if (!is_valid_commit(sources.compared_commit)) {
        result.error_text = "unknown build";
        return;
    }
    // Refused before anything is downloaded; the record names the release
    // it refused.
    const SignatureVerdict verdict =
        judge_release_signature(file, sources.trusted_keys,
                                [](const ReleaseKey& key, const std::string& text, const ReleaseSignature& signature) {
                                    return p256_signature_verifies(key.data(), text, signature.data());
                                });
    result.latest_short = file.commit.substr(0, 7);
    if (verdict != SignatureVerdict::Verified && verdict != SignatureVerdict::NotRequired) {
        result.error_text = "version.txt: not signed by a trusted key";
        return;
    }
    // An older release, or this one, served again: nothing to take.
    if (release <= sources.release_number) {
        result.state = UpdateState::UpToDate;
        return;
    }
    if (!sources.kept_back_sha256.empty() && file.sha256 == sources.kept_back_sha256) {
        result.error_text = "the new version did not start";
        return;
    }
    result.launcher_sha256 = file.sha256;
    result.state = UpdateState::UpdateAvailable;
}

UpdateStatus run_update_check_in(const UpdateCheckSources& sources)
{
    UpdateStatus result;
    // Error is the starting state, so a path that returns early needs to fill in just its text.
    result.state = UpdateState::Error;
    if (!sources.checkout_root.empty())
        check_source_checkout(sources.checkout_root, sources.compared_commit, result);
    else
        check_release(sources, result);
    return result;
}

std::string kept_back_release_digest()
{
    {
        // The inner block ends the lock before the file below is read and hashed.
        mutex_lock lock(update_mutex);
        if (!kept_back_sha256.empty())
            return kept_back_sha256;
    }
    // A release that did not start in an earlier run is kept beside the
    // launcher as .failed.
    const std::wstring executable = launcher_executable_path();
    return executable.empty() ? std::string() : sha256_file_hex(executable + L".failed");
}

static UpdateCheckSources this_launchers_sources()
{
    UpdateCheckSources sources;
    sources.checkout_root = find_source_checkout_in(launcher_folder());
    sources.compared_commit = compared_commit();
    sources.release_number = launcher_release_number;
    sources.host = repository_host;
    sources.port = repository_port;
    sources.version_path = release_asset_path(L"version.txt");
    sources.trusted_keys = trusted_release_keys;
    sources.kept_back_sha256 = kept_back_release_digest();
    return sources;
}

static void run_update_check(const UpdateCheckSources* given)
{
    UpdateStatus result;
    try {
        result = run_update_check_in(given != nullptr ? *given : this_launchers_sources());
    } catch (...) {
        result = UpdateStatus();
        result.state = UpdateState::Error;
        result.error_text = current_exception_text();
    }
    result.finished_at = GetTickCount64();
    {
        mutex_lock lock(update_mutex);
        verified_sha256 = result.state == UpdateState::UpdateAvailable ? result.launcher_sha256 : std::string();
        update_status = std::move(result);
    }
    wake_interface();
}

// A check that could not run: an error that names no version and offers
// nothing, whatever the record held before.
static void report_check_failure(const std::string& text)
{
    {
        mutex_lock lock(update_mutex);
        update_status = UpdateStatus();
        update_status.state = UpdateState::Error;
        update_status.error_text = text;
        update_status.finished_at = GetTickCount64();
        verified_sha256.clear();
    }
    wake_interface();
}

static void start_check(const UpdateCheckSources* given)
{
    if (network_busy.exchange(true))
        return;
    {
        // A launcher already installed waits for its restart: a check would
        // offer it again. Read once the download has surely ended.
        mutex_lock lock(update_mutex);
        if (update_status.state == UpdateState::Installed) {
            network_busy.store(false);
            return;
        }
    }
    SetEnvironmentVariableW(L"GIT_TERMINAL_PROMPT", L"0");
    SetEnvironmentVariableW(L"GCM_INTERACTIVE", L"never");
    {
        mutex_lock lock(update_mutex);
        update_status.state = UpdateState::Checking;
    }
    std::shared_ptr<UpdateCheckSources> sources;
    try {
        if (given != nullptr)
            sources = std::make_shared<UpdateCheckSources>(*given);
    } catch (...) {
        report_check_failure(current_exception_text());
        network_busy.store(false);
        return;
    }
    const bool started = start_detached_thread([sources] {
        run_update_check(sources.get());
        network_busy.store(false);
    });
    if (!started) {
        report_check_failure("could not start a thread");
        network_busy.store(false);
    }
}

void start_update_check()
{
    start_check(nullptr);
}

void start_update_check_in(const UpdateCheckSources& sources)
{
    start_check(&sources);
}

UpdateStatus update_snapshot()
{
    mutex_lock lock(update_mutex);
    return update_status;
}

bool offer_was_verified(const UpdateStatus& status)
{
    mutex_lock lock(update_mutex);
    return !status.launcher_sha256.empty() && status.launcher_sha256 == verified_sha256;
}

bool can_download_update()
{
    const UpdateStatus snapshot = update_snapshot();
    return snapshot.state == UpdateState::UpdateAvailable && offer_was_verified(snapshot) &&
           !launcher_image_moved_aside() && find_source_checkout_in(launcher_folder()).empty();
}

bool offer_failed_update_again()
{
    mutex_lock lock(update_mutex);
    if (update_status.state != UpdateState::Error || update_status.latest_short.empty() ||
        update_status.launcher_sha256.empty() || update_status.launcher_sha256 != verified_sha256)
        return false;
    update_status.state = UpdateState::UpdateAvailable;
    update_status.error_text.clear();
    return true;
}

void report_update_error(const std::string& text)
{
    {
        mutex_lock lock(update_mutex);
        // The version and digest stay in the record, which is what lets offer_failed_update_again
        // restore the offer.
        update_status.state = UpdateState::Error;
        update_status.error_text = text;
        update_status.finished_at = GetTickCount64();
    }
    wake_interface();
}

bool claim_network()
{
    return !network_busy.exchange(true);
}

void release_network()
{
    // Does not test who holds the flag: a call without a claim would free another worker's
    // network.
    network_busy.store(false);
}

bool network_claimed()
{
    return network_busy.load();
}

DownloadOffer claim_offered_download(bool image_moved_aside)
{
    DownloadOffer offer;
    mutex_lock lock(update_mutex);
    if (update_status.state != UpdateState::UpdateAvailable || update_status.launcher_sha256.empty() ||
        update_status.launcher_sha256 != verified_sha256 || image_moved_aside)
        return offer;
    offer.commit = update_status.latest_short;
    offer.sha256 = update_status.launcher_sha256;
    offer.claim = DownloadClaim::Busy;
    if (network_busy.exchange(true))
        return offer;
    offer.claim = DownloadClaim::Claimed;
    update_status.state = UpdateState::Downloading;
    return offer;
}

void report_update_installed()
{
    mutex_lock lock(update_mutex);
    // From here start_check refuses to run, so the record keeps the installed release's digest.
    update_status.state = UpdateState::Installed;
    update_status.finished_at = GetTickCount64();
}

void report_new_version_kept_back(const std::string& text)
{
    mutex_lock lock(update_mutex);
    kept_back_sha256 = update_status.launcher_sha256;
    verified_sha256.clear();
    update_status.state = UpdateState::Error;
    update_status.error_text = text;
    update_status.finished_at = GetTickCount64();
}

void set_update_status_for_test(const UpdateStatus& status)
{
    mutex_lock lock(update_mutex);
    update_status = status;
    if (status.state == UpdateState::UpdateAvailable)
        verified_sha256 = status.launcher_sha256;
    else if (status.state == UpdateState::NotChecked)
        verified_sha256.clear();
}

void set_kept_back_digest_for_test(const std::string& sha256)
{
    mutex_lock lock(update_mutex);
    kept_back_sha256 = sha256;
}
