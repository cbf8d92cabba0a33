#include "update/self_update.h"

#include "install/file_digest.h"
#include "install/source_checkout.h"
#include "platform/build_constants.h"
#include "platform/folders.h"
#include "platform/handles.h"
#include "platform/interface_wake.h"
#include "platform/job_thread.h"
#include "platform/path_rules.h"
#include "platform/processes.h"
#include "platform/text.h"
#include "platform/thread_safety.h"
#include "platform/write_failure.h"
#include "update/http_client.h"
#include "update/update_check.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

// The short commit a download started for; it becomes the restart's
// --updated-to value. Main thread only.
static std::string installing_commit;
const char handover_record[] = "ProjectQuillmar-handover:inherited-up-event";

// Set by the download worker or the watcher, read by the main thread.
static std::atomic<bool> image_moved_aside{false};
static std::atomic<bool> installed_signals_ready{false};
// The installed launcher waits as .new to be started (SwapFacts::staged),
// held open meanwhile through staged_download.
static std::atomic<bool> installed_staged{false};
static annotated_mutex staged_mutex;
static unique_handle staged_download QUILLMAR_GUARDED_BY(staged_mutex);
// The checked digest of the staged download, for the new launcher's --take-name.
static std::string staged_sha256 QUILLMAR_GUARDED_BY(staged_mutex);

// Lets go of the staged download, so that it can be started, moved or deleted.
static void release_staged_download()
{
    mutex_lock lock(staged_mutex);
    staged_download.reset();
}

static const uint64_t download_max_bytes = 67108864;
static const size_t executable_min_bytes = 1048576;
static const DWORD predecessor_wait_ms = 15000;
// How long a new launcher started from its download keeps trying to take the
// launcher's name while its file is still held.
static const ULONGLONG take_name_retry_ms = 60000;

// [SECTION] Download and swap

// The downloaded launcher beside the running one, open from its creation
// until it is moved into place (or deleted): nobody else may write, delete
// or rename it meanwhile, so the file moved in is the one hashed.
struct HeldDownload {
    unique_handle file;
    bool opened = false;
    bool written = false;
    unsigned long error = 0;  // what Windows said when it was not opened or not written
    std::string sha256;       // of exactly the bytes written
};

static HeldDownload write_and_hash(const std::wstring& path, const std::string& bytes)
{
    HeldDownload held;
    held.file.reset(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    held.opened = static_cast<bool>(held.file);
    if (!held.opened) {
        held.error = GetLastError();
        return held;
    }
    bool written = true;
    size_t offset = 0;
    // Each piece is hashed as it goes to the file.
    held.sha256 = sha256_hex_of_reads([&](void* buffer, uint32_t capacity, uint32_t* transferred) {
        const size_t piece = std::min<size_t>(capacity, bytes.size() - offset);
        memcpy(buffer, bytes.data() + offset, piece);
        DWORD done = 0;
        if (piece != 0 && written && !WriteFile(held.file.get(), buffer, (DWORD)piece, &done, nullptr)) {
            held.error = GetLastError();
            written = false;
        } else if (piece != 0 && written && done != piece) {
            held.error = ERROR_DISK_FULL;
            written = false;
        }
        offset += piece;
        *transferred = (uint32_t)piece;
        return written;
    });
    held.written = written && offset == bytes.size();
    return held;
}

// Deletes the held file through its own handle, then closes it.
static void delete_held(HeldDownload& held)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(held.file.get(), FileDispositionInfo, &disposition, sizeof disposition);
    held.file.reset();
}

// Renames the held file to path (replacing what is there) through its own
// handle, then closes it.
static bool move_held(HeldDownload& held, const std::wstring& path)
{
    std::vector<unsigned char> info(sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t));
    FILE_RENAME_INFO* rename = reinterpret_cast<FILE_RENAME_INFO*>(info.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = (DWORD)(path.size() * sizeof(wchar_t));
    memcpy(rename->FileName, path.c_str(), path.size() * sizeof(wchar_t));
    if (!SetFileInformationByHandle(held.file.get(), FileRenameInfo, rename, (DWORD)info.size()))
        return false;
    held.file.reset();
    return true;
}

static bool holds_handover_record(const std::string& bytes)
{
    return bytes.find(handover_record, 0, sizeof handover_record - 1) != std::string::npos;
}

bool launcher_image_moved_aside()
{
    return image_moved_aside.load();
}

// [SECTION] Closing during a download

// The step from writing .new to the end of the swap, which closing the
// launcher waits for; once closing has begun, a download that reaches it
// stops instead.
static annotated_mutex swap_step_mutex;
static bool download_abandoned QUILLMAR_GUARDED_BY(swap_step_mutex) = false;
static std::atomic<bool> in_swap_step{false};

static bool enter_swap_step()
{
    mutex_lock lock(swap_step_mutex);
    if (download_abandoned)
        return false;
    in_swap_step.store(true);
    return true;
}

struct SwapStep {
    ~SwapStep()
    {
        in_swap_step.store(false);
        wake_interface();
    }
};

bool abandon_launcher_download()
{
    mutex_lock lock(swap_step_mutex);
    download_abandoned = true;
    return in_swap_step.load();
}

bool launcher_download_in_swap()
{
    return in_swap_step.load();
}

void resume_launcher_downloads_for_test()
{
    mutex_lock lock(swap_step_mutex);
    download_abandoned = false;
}

std::string download_and_swap_in(const LauncherDownload& download, SwapFacts* facts)
{
    SwapFacts ignored;
    SwapFacts& swap = facts != nullptr ? *facts : ignored;
    swap = SwapFacts();
    std::string body;
    const int32_t status = http_get_in(download.host, download.port, download.path, body, download_max_bytes,
                                       download.timeout_ms, download.total_limit_ms);
    if (status == 0)
        return "download failed";
    if (status != 200)
        return "download: HTTP " + std::to_string(status);
    if (body.size() < executable_min_bytes || body[0] != 'M' || body[1] != 'Z')
        return "download: not an executable";
    // From here to the end the files beside the launcher change: a close
    // waits for it, and once a close has begun it does not start.
    if (!enter_swap_step())
        return "cancelled";
    const SwapStep step;

    const std::wstring& executable = download.executable_path;
    const std::wstring new_path = executable + L".new";
    const std::wstring old_path = executable + L".old";
    if (executable.empty())
        return "cannot write next to the launcher (its path is too long)";
    HeldDownload held = write_and_hash(new_path, body);
    if (!held.opened)
        return file_write_failure_text(new_path, held.error, body.size(), parent_path(new_path));
    if (!held.written) {
        // A part of a launcher on a full disk only holds the space it lacks.
        delete_held(held);
        return file_write_failure_text(new_path, held.error == 0 ? ERROR_DISK_FULL : held.error, body.size(),
                                       parent_path(new_path));
    }
    const bool signals_ready = holds_handover_record(body);
    body.clear();
    body.shrink_to_fit();

    if (held.sha256 != download.expected_sha256) {
        delete_held(held);
        return "download: SHA-256 does not match version.txt";
    }
    if (signals_ready) {
        // It starts from .new and takes the launcher's name itself once it
        // is up: this launcher's name never moves, whenever this process
        // ends. Held again read-only (nobody may write, delete or rename it),
        // and checked again through that handle.
        held.file.reset();
        unique_handle kept(CreateFileW(new_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        const std::string again =
            !kept ? std::string()
                  : sha256_hex_of_reads([&kept](void* buffer, uint32_t capacity, uint32_t* transferred) {
                        DWORD done = 0;
                        const bool read = ReadFile(kept.get(), buffer, capacity, &done, nullptr) != 0;
                        *transferred = done;
                        return read;
                    });
        if (again != download.expected_sha256) {
            kept.reset();
            DeleteFileW(new_path.c_str());
            return "download: SHA-256 does not match version.txt";
        }
        swap.signals_ready = true;
        swap.staged = true;
        swap.held_download = std::move(kept);
        return std::string();
    }
    // A test may stand in for the file system's refusal of a move.
    const auto refused = [&download](const std::wstring& from, const std::wstring& to) {
        return download.refuse_move && download.refuse_move(from, to);
    };
    const auto move = [&refused](const std::wstring& from, const std::wstring& to) {
        return !refused(from, to) && MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    };
    DeleteFileW(old_path.c_str());
    if (!move(executable, old_path)) {
        const DWORD code = GetLastError();
        delete_held(held);
        return write_failure_text(WriteTarget::Move, executable, code, 0, parent_path(executable));
    }
    swap.image_moved_aside = true;
    if (refused(new_path, executable) || !move_held(held, executable)) {
        // One good launcher stays at the executable's path whatever fails:
        // this one moved back, or its bytes copied back (it goes on running
        // as .old, which the next start deletes).
        if (move(old_path, executable)) {
            swap.image_moved_aside = false;
        } else if (!CopyFileW(old_path.c_str(), executable.c_str(), FALSE)) {
            // Nothing could be put back: the verified new launcher is a good
            // one too, and at least the next start finds a launcher.
            held.file.reset();
            if (CopyFileW(new_path.c_str(), executable.c_str(), FALSE)) {
                DeleteFileW(new_path.c_str());
                return "cannot replace ProjectQuillmar.exe; the new launcher was copied into place";
            }
            return "cannot put a launcher back as ProjectQuillmar.exe; it is ProjectQuillmar.exe.old";
        }
        delete_held(held);
        return "cannot replace ProjectQuillmar.exe";
    }
    swap.signals_ready = signals_ready;
    return std::string();
}

static void run_launcher_download(const std::string& expected_sha256)
{
    std::string error;
    try {
        LauncherDownload download;
        download.executable_path = launcher_executable_path();
        download.host = repository_host;
        download.port = repository_port;
        download.path = release_asset_path(L"ProjectQuillmar.exe");
        download.expected_sha256 = expected_sha256;
        SwapFacts facts;
        error = download_and_swap_in(download, &facts);
        if (facts.image_moved_aside)
            image_moved_aside.store(true);
        installed_signals_ready.store(facts.signals_ready);
        {
            mutex_lock lock(staged_mutex);
            staged_download = std::move(facts.held_download);
            staged_sha256 = facts.staged ? expected_sha256 : std::string();
        }
        installed_staged.store(facts.staged);
    } catch (...) {
        error = current_exception_text();
    }
    if (!error.empty()) {
        report_update_error(error);
        return;
    }
    report_update_installed();
    wake_interface();
}

void start_launcher_download()
{
    const DownloadOffer offer = claim_offered_download(image_moved_aside.load());
    if (offer.claim == DownloadClaim::NotOffered)
        return;
    installing_commit = offer.commit;
    if (offer.claim != DownloadClaim::Claimed)
        return;
    const std::string expected = offer.sha256;
    const bool started = start_detached_thread([expected] {
        run_launcher_download(expected);
        release_network();
    });
    if (!started) {
        report_update_error("could not start a thread");
        release_network();
    }
}

// [SECTION] Restart

std::wstring restart_command_line(const std::wstring& executable, uint32_t process_id, const std::string& commit)
{
    return L"\"" + executable + L"\" --wait-pid " + std::to_wstring(process_id) + L" --updated-to " +
           utf8_to_wide(commit.empty() ? std::string("-") : commit);
}

// Starts a process this one does not wait for; empty folder: the current one.
static bool start_unwatched(const std::wstring& command_line, const std::wstring& folder, DWORD flags)
{
    ProcessLaunch launch;
    launch.command_line = command_line;
    launch.working_folder = folder.empty() ? nullptr : folder.c_str();
    launch.flags = flags;
    return static_cast<bool>(start_process(launch));
}

bool restart_into_new_launcher()
{
    const std::wstring executable = launcher_executable_path();
    if (executable.empty())
        return false;
    return start_unwatched(restart_command_line(executable, GetCurrentProcessId(), installing_commit),
                           launcher_folder(), 0);
}

// [SECTION] Waiting for the new launcher

static std::atomic<int> handover_state{(int)Handover::None};

std::wstring handover_command_line(const std::wstring& executable, uint32_t process_id, const std::string& commit,
                                   uintptr_t up_event, const std::string& take_name_sha256)
{
    return restart_command_line(executable, process_id, commit) + L" --up-event " + std::to_wstring(up_event) +
           (take_name_sha256.empty() ? std::wstring() : L" --take-name " + utf8_to_wide(take_name_sha256));
}

static bool move_over(const std::wstring& from, const std::wstring& to)
{
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool wait_for_new_launcher(void* process, void* up_event, uint32_t timeout_ms, const std::wstring& executable,
                           bool staged, std::string& error_out)
{
    error_out.clear();
    HANDLE handles[2] = {(HANDLE)up_event, (HANDLE)process};
    // The event comes first: one that is signalled counts even when the
    // process has ended meanwhile.
    const DWORD waited = WaitForMultipleObjects(2, handles, FALSE, timeout_ms);
    // Signalled just as the time ran out counts as up too.
    if (waited == WAIT_OBJECT_0 || WaitForSingleObject((HANDLE)up_event, 0) == WAIT_OBJECT_0)
        return true;
    if (waited != WAIT_OBJECT_0 + 1)
        TerminateProcess((HANDLE)process, 1);
    // Its image must be closed before the file can move.
    WaitForSingleObject((HANDLE)process, 10000);
    const std::wstring old_path = executable + L".old";
    const std::wstring failed_path = executable + L".failed";
    if (staged) {
        // It never had the launcher's name: it only goes aside, kept so
        // that the same release is not offered again.
        release_staged_download();
        if (!move_over(executable + L".new", failed_path))
            DeleteFileW((executable + L".new").c_str());
        return false;
    }
    // The broken launcher aside, then this one back; when the first move is
    // refused, the second replaces the broken one; a copy of this one's
    // bytes when even that is refused.
    move_over(executable, failed_path);
    if (move_over(old_path, executable)) {
        image_moved_aside.store(false);
        return false;
    }
    if (CopyFileW(old_path.c_str(), executable.c_str(), FALSE))
        return false;
    error_out = "cannot put the previous launcher back; it is ProjectQuillmar.exe.old";
    return false;
}

// A staged launcher that could not be started: this one keeps its name (it
// never moved) and goes on; the download goes, and its release is not
// offered again in this run.
static void keep_this_over_staged(const std::wstring& executable)
{
    release_staged_download();
    DeleteFileW((executable + L".new").c_str());
    report_new_version_kept_back("the new version did not start");
    handover_state.store((int)Handover::KeptThis);
    wake_interface();
}

bool start_new_launcher()
{
    const std::wstring executable = launcher_executable_path();
    if (executable.empty())
        return false;
    if (!installed_signals_ready.load()) {
        handover_state.store((int)Handover::None);
        return restart_into_new_launcher();
    }
    // Unnamed, and inherited by the new launcher alone: no other process can
    // open it, signal it first or make it before this one does.
    SECURITY_ATTRIBUTES inheritable = {};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    std::shared_ptr<unique_handle> up_event =
        std::make_shared<unique_handle>(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
    // A staged launcher is not under the name yet: without the event it
    // cannot take it, and the name would start this one again.
    if (!*up_event && installed_staged.load()) {
        keep_this_over_staged(executable);
        return false;
    }
    if (!*up_event)
        return restart_into_new_launcher();
    const std::wstring folder = launcher_folder();
    // A staged launcher starts from .new, under a name of its own.
    const bool staged = installed_staged.load();
    const std::wstring image = staged ? executable + L".new" : executable;
    std::string take_name;
    if (staged) {
        mutex_lock lock(staged_mutex);
        take_name = staged_sha256;
    }
    ProcessLaunch launch;
    launch.program = image.c_str();
    launch.command_line =
        handover_command_line(image, GetCurrentProcessId(), installing_commit, (uintptr_t)up_event->get(), take_name);
    launch.working_folder = folder.c_str();
    launch.inherited = up_event->get();
    StartedProcess started = start_process(launch);
    if (!started && staged) {
        keep_this_over_staged(executable);
        return false;
    }
    if (!started)
        return false;
    started.thread.reset();
    std::shared_ptr<unique_handle> process = std::make_shared<unique_handle>(std::move(started.process));
    handover_state.store((int)Handover::Waiting);
    const bool watching = start_detached_thread([process, up_event, executable, staged] {
        std::string error;
        bool up = false;
        try {
            up = wait_for_new_launcher(process->get(), up_event->get(), new_launcher_start_ms, executable, staged,
                                       error);
        } catch (...) {
            error = current_exception_text();
        }
        // Up: the new launcher checks its file itself before it takes the
        // name, and needs it free of this hold to rename it.
        if (up)
            release_staged_download();
        if (!up)
            report_new_version_kept_back(error.empty() ? "the new version did not start" : error);
        handover_state.store((int)(up ? Handover::Up : Handover::KeptThis));
        wake_interface();
    });
    // Without a watcher nobody could tell: hand over as launchers always did.
    if (!watching)
        handover_state.store((int)Handover::Up);
    return true;
}

Handover take_handover_state()
{
    const Handover state = (Handover)handover_state.load();
    if (state == Handover::KeptThis)
        handover_state.store((int)Handover::None);
    return state;
}

bool handover_waiting()
{
    return (Handover)handover_state.load() == Handover::Waiting;
}

bool handover_given_up()
{
    return (Handover)handover_state.load() == Handover::KeptThis;
}

void set_handover_state_for_test(Handover state)
{
    handover_state.store((int)state);
}

// [SECTION] The handshake

// Leading decimal digits; 0 without any.
static DWORD leading_process_id(const wchar_t* text)
{
    uint64_t value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        value = value * 10 + (uint64_t)(*text - L'0');
        if (value > 0xFFFFFFFFull)
            return 0;
    }
    return (DWORD)value;
}

// The predecessor that waits for this launcher to come up; main thread.
struct WaitingPredecessor {
    unique_handle up_event;
    unique_handle process;
    // Given by a predecessor that started this launcher from its download:
    // the digest this launcher's image must have for it to take the
    // launcher's name once the predecessor has ended.
    std::string take_name_sha256;
};
static std::shared_ptr<WaitingPredecessor> waiting_predecessor;

// The handle value of --up-event; null when the text is no number.
static HANDLE handle_value(const wchar_t* text)
{
    uint64_t value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        value = value * 10 + (uint64_t)(*text - L'0');
        if (value > 0xFFFFFFFFull)
            return nullptr;
    }
    return *text == 0 ? (HANDLE)(uintptr_t)value : nullptr;
}

static std::string narrow_ascii(const wchar_t* text)
{
    std::string narrow;
    for (const wchar_t* unit = text; *unit != 0; ++unit)
        narrow.push_back((char)(*unit & 0xFF));
    return narrow;
}

// [SECTION] Proving the new launcher

// This launcher took the launcher's name in this run and keeps .old until it
// has proven itself: by running new_launcher_proving_ms, or by closing
// cleanly before that.
static std::atomic<bool> on_trial{false};
// The name taken, whose .old and .trial the proof removes.
static annotated_mutex trial_mutex;
static std::wstring trial_name QUILLMAR_GUARDED_BY(trial_mutex);
// Set at start-up when this launcher put itself back over a new one that
// died on trial; said once on the status line.
static std::atomic<bool> undone_at_start{false};

static std::string file_text(const std::wstring& path)
{
    unique_handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return std::string();
    char buffer[128];
    DWORD read = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr))
        return std::string();
    return std::string(buffer, read);
}

static bool write_text_file(const std::wstring& path, const std::string& text)
{
    unique_handle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    const bool ok =
        file && WriteFile(file.get(), text.data(), (DWORD)text.size(), &written, nullptr) && written == text.size();
    return close_now(file) && ok;
}

// A second name for a file, or a copy of it when links are refused; what was
// at to before goes.
static bool keep_as(const std::wstring& from, const std::wstring& to)
{
    DeleteFileW(to.c_str());
    return CreateHardLinkW(to.c_str(), from.c_str(), nullptr) || CopyFileW(from.c_str(), to.c_str(), FALSE);
}

void prove_new_launcher()
{
    if (!on_trial.exchange(false))
        return;
    std::wstring name;
    {
        mutex_lock lock(trial_mutex);
        name = trial_name;
    }
    if (name.empty())
        return;
    DeleteFileW((name + L".trial").c_str());
    DeleteFileW((name + L".old").c_str());
}

bool launcher_on_trial()
{
    return on_trial.load();
}

bool new_version_undone_at_start()
{
    return undone_at_start.exchange(false);
}

std::string take_launcher_name(const std::wstring& image, const std::wstring& name, const std::string& expected_sha256)
{
    if (image.empty() || name.empty() || image == name)
        return "not started from the download";
    // Held from its check to its move: nobody may write, delete or rename it.
    HeldDownload own;
    own.file.reset(CreateFileW(image.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!own.file)
        return "cannot open the download";
    const std::string digest = sha256_hex_of_reads([&own](void* buffer, uint32_t capacity, uint32_t* transferred) {
        DWORD done = 0;
        const bool read = ReadFile(own.file.get(), buffer, capacity, &done, nullptr) != 0;
        *transferred = done;
        return read;
    });
    if (digest.empty() || digest != expected_sha256)
        return "the download is not the checked one";
    const std::wstring trial = name + L".trial";
    const std::wstring old_path = name + L".old";
    // The mark first: from here on a start that finds this launcher under
    // the name without its proof puts the previous one back.
    if (!write_text_file(trial, digest))
        return "cannot write next to the launcher";
    // The previous launcher stays reachable as .old, and the name is
    // replaced in one step: there is never a moment without it.
    const auto taken = [&name] {
        mutex_lock lock(trial_mutex);
        trial_name = name;
        on_trial.store(true);
        return std::string();
    };
    const bool kept = keep_as(name, old_path);
    if (kept && move_held(own, name))
        return taken();
    // Links and copies refused, or the name still held by a running image:
    // the name moves aside first.
    if (MoveFileExW(name.c_str(), old_path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        if (move_held(own, name))
            return taken();
        MoveFileExW(old_path.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    DeleteFileW(trial.c_str());
    return "cannot take the launcher's name";
}

// Another launcher runs (its single-instance mutex exists).
static bool another_launcher_runs()
{
    unique_handle mutex(OpenMutexW(SYNCHRONIZE, FALSE, L"ProjectQuillmarLauncher"));
    return static_cast<bool>(mutex);
}

StartAfterUpdate check_launcher_on_trial(const std::wstring& image, const std::wstring& name)
{
    const std::wstring trial = name + L".trial";
    const std::wstring old_path = name + L".old";
    if (name.empty() || image != name || !path_exists(trial))
        return StartAfterUpdate::GoOn;
    // While it runs it proves itself: a second start leaves it be.
    if (another_launcher_runs())
        return StartAfterUpdate::GoOn;
    const std::string marked = file_text(trial);
    if (!marked.empty() && path_exists(old_path) && marked == sha256_file_hex(image)) {
        // It took the name and ended before it had proven itself: the
        // previous launcher puts itself back once this process has ended.
        const std::wstring command = L"\"" + old_path + L"\" --wait-pid " + std::to_wstring(GetCurrentProcessId()) +
                                     L" --put-back " + utf8_to_wide(marked);
        ProcessLaunch launch;
        launch.program = old_path.c_str();
        launch.command_line = command;
        const std::wstring folder = parent_path(name);
        launch.working_folder = folder.c_str();
        if (start_process(launch))
            return StartAfterUpdate::HandedBack;
        return StartAfterUpdate::GoOn;
    }
    // A hand-over that ended before the name moved: this is the previous
    // launcher, and what the new one left goes.
    DeleteFileW(trial.c_str());
    DeleteFileW((name + L".new").c_str());
    return StartAfterUpdate::GoOn;
}

bool put_previous_launcher_back(const std::wstring& image, const std::wstring& name, const std::string& failed_sha256)
{
    if (image.empty() || name.empty() || image == name)
        return false;
    const std::wstring trial = name + L".trial";
    // Only over the launcher the mark names.
    if (file_text(trial) != failed_sha256 || sha256_file_hex(name) != failed_sha256)
        return false;
    // The failed one stays as .failed (not offered again); the name is
    // replaced in one step.
    if (!keep_as(name, name + L".failed"))
        return false;
    if (!MoveFileExW(image.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING))
        return false;
    DeleteFileW(trial.c_str());
    undone_at_start.store(true);
    return true;
}

// [SECTION] The handshake

static StartAfterUpdate start_after_update = StartAfterUpdate::GoOn;

StartAfterUpdate how_start_goes_on()
{
    return start_after_update;
}

std::string handle_update_arguments(int argument_count, wchar_t** arguments)
{
    std::string updated_to;
    DWORD waited_id = 0;
    bool wait_asked = false;
    HANDLE up_event = nullptr;
    std::string take_name_sha256;
    std::string put_back_sha256;
    for (int i = 1; i + 1 < argument_count; ++i) {
        if (wcscmp(arguments[i], L"--wait-pid") == 0) {
            waited_id = leading_process_id(arguments[i + 1]);
            wait_asked = true;
        } else if (wcscmp(arguments[i], L"--updated-to") == 0) {
            updated_to = narrow_ascii(arguments[i + 1]);
        } else if (wcscmp(arguments[i], L"--up-event") == 0) {
            up_event = handle_value(arguments[i + 1]);
        } else if (wcscmp(arguments[i], L"--take-name") == 0) {
            take_name_sha256 = narrow_ascii(arguments[i + 1]);
        } else if (wcscmp(arguments[i], L"--put-back") == 0) {
            put_back_sha256 = narrow_ascii(arguments[i + 1]);
        }
    }
    const std::wstring image = running_image_path();
    const std::wstring name = launcher_executable_path();
    start_after_update = StartAfterUpdate::GoOn;
    // The event is one this process inherited from its predecessor: a value
    // that names no handle of this process is no event to signal.
    DWORD handle_flags = 0;
    unique_handle event(up_event != nullptr && GetHandleInformation(up_event, &handle_flags) ? up_event : nullptr);
    bool predecessor_waits = false;
    if (wait_asked) {
        unique_handle process(OpenProcess(SYNCHRONIZE, FALSE, waited_id));
        if (process && event) {
            // It waits for this one's first frame: waiting for it here
            // would hold both until its time runs out.
            auto predecessor = std::make_shared<WaitingPredecessor>();
            predecessor->up_event = std::move(event);
            predecessor->process = std::move(process);
            predecessor->take_name_sha256 = take_name_sha256;
            waiting_predecessor = predecessor;
            predecessor_waits = true;
        } else if (process) {
            WaitForSingleObject(process.get(), predecessor_wait_ms);
        }
    }
    // Another launcher that runs looks after its own files (it may be on
    // trial, its way back in .old); this start ends at the single-instance
    // test anyway.
    if (predecessor_waits || another_launcher_runs())
        return updated_to;
    if (!put_back_sha256.empty()) {
        // Running as .old: deleting it here would delete this launcher.
        put_previous_launcher_back(image, name, put_back_sha256);
        return updated_to;
    }
    start_after_update = check_launcher_on_trial(image, name);
    // A leftover of an earlier update; a launcher on trial kept it, and one
    // that died on trial hands back to it.
    if (!name.empty() && start_after_update == StartAfterUpdate::GoOn)
        DeleteFileW((name + L".old").c_str());
    return updated_to;
}

bool predecessor_waits_for_us()
{
    return waiting_predecessor != nullptr;
}

void tell_predecessor_we_are_up()
{
    std::shared_ptr<WaitingPredecessor> predecessor = std::move(waiting_predecessor);
    waiting_predecessor.reset();
    if (!predecessor)
        return;
    SetEvent(predecessor->up_event.get());
    const std::wstring image = running_image_path();
    const std::wstring name = launcher_executable_path();
    const auto finish = [predecessor, image, name] {
        WaitForSingleObject(predecessor->process.get(), predecessor_wait_ms);
        if (name.empty())
            return;
        if (predecessor->take_name_sha256.empty()) {
            DeleteFileW((name + L".old").c_str());
            return;
        }
        // The predecessor may still hold the download for a moment after it
        // ended its loop (a slow exit): tried again for a while.
        const ULONGLONG deadline = GetTickCount64() + take_name_retry_ms;
        std::string not_taken = take_launcher_name(image, name, predecessor->take_name_sha256);
        while ((not_taken == "cannot open the download" || not_taken == "cannot take the launcher's name") &&
               GetTickCount64() < deadline) {
            Sleep(250);
            not_taken = take_launcher_name(image, name, predecessor->take_name_sha256);
        }
        if (!not_taken.empty())
            return;
        // Proven once it has run a while; a clean close proves it sooner.
        Sleep(new_launcher_proving_ms);
        prove_new_launcher();
    };
    // Without a thread of its own, the name stays with the predecessor this
    // time: the next start runs it, and a later update tries again.
    start_detached_thread(finish);
}

// [SECTION] Source checkout

std::wstring source_update_command_line(const std::wstring& checkout, uint32_t process_id,
                                        const std::wstring& executable)
{
    return L"powershell.exe -NoProfile -ExecutionPolicy Bypass -File \"" +
           path_join(checkout, L"tools\\scripts\\update.ps1") + L"\" -WaitPid " + std::to_wstring(process_id) +
           L" -Launcher \"" + executable + L"\"";
}

bool run_source_update(std::string& error_out)
{
    const std::wstring checkout = find_source_checkout_in(launcher_folder());
    if (checkout.empty()) {
        error_out = "not a source checkout";
        return false;
    }
    if (!start_unwatched(source_update_command_line(checkout, GetCurrentProcessId(), launcher_executable_path()),
                         checkout, CREATE_NEW_CONSOLE)) {
        error_out = "could not start PowerShell";
        return false;
    }
    return true;
}
