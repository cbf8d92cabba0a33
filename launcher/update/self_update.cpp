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

static const uint64_t download_max_bytes = 67108864;
static const size_t executable_min_bytes = 1048576;
static const DWORD predecessor_wait_ms = 15000;

// [SECTION] Download and swap

// The downloaded launcher beside the running one, open from its creation
// until it is moved into place (or deleted): nobody else may write, delete
// or rename it meanwhile, so the file moved in is the one hashed.
struct HeldDownload {
    unique_handle file;
    bool opened = false;
    bool written = false;
    std::string sha256;  // of exactly the bytes written
};

static HeldDownload write_and_hash(const std::wstring& path, const std::string& bytes)
{
    HeldDownload held;
    held.file.reset(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    held.opened = static_cast<bool>(held.file);
    if (!held.opened)
        return held;
    bool written = true;
    size_t offset = 0;
    // Each piece is hashed as it goes to the file.
    held.sha256 = sha256_hex_of_reads([&](void* buffer, uint32_t capacity, uint32_t* transferred) {
        const size_t piece = std::min<size_t>(capacity, bytes.size() - offset);
        memcpy(buffer, bytes.data() + offset, piece);
        DWORD done = 0;
        if (piece != 0 && (!WriteFile(held.file.get(), buffer, (DWORD)piece, &done, nullptr) || done != piece))
            written = false;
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

    const std::wstring& executable = download.executable_path;
    const std::wstring new_path = executable + L".new";
    const std::wstring old_path = executable + L".old";
    if (executable.empty())
        return "cannot write next to the launcher (folder is read-only?)";
    HeldDownload held = write_and_hash(new_path, body);
    if (!held.opened)
        return "cannot write next to the launcher (folder is read-only?)";
    if (!held.written) {
        // A part of a launcher on a full disk only holds the space it lacks.
        delete_held(held);
        return "cannot write next to the launcher (disk full?)";
    }
    const bool signals_ready = holds_handover_record(body);
    body.clear();
    body.shrink_to_fit();

    if (held.sha256 != download.expected_sha256) {
        delete_held(held);
        return "download: SHA-256 does not match version.txt";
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
        delete_held(held);
        return "cannot replace ProjectQuillmar.exe";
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
                                   uintptr_t up_event)
{
    return restart_command_line(executable, process_id, commit) + L" --up-event " + std::to_wstring(up_event);
}

static bool move_over(const std::wstring& from, const std::wstring& to)
{
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool wait_for_new_launcher(void* process, void* up_event, uint32_t timeout_ms, const std::wstring& executable,
                           std::string& error_out)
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
    if (!*up_event)
        return restart_into_new_launcher();
    const std::wstring folder = launcher_folder();
    ProcessLaunch launch;
    launch.command_line = handover_command_line(executable, GetCurrentProcessId(), installing_commit,
                                                (uintptr_t)up_event->get());
    launch.working_folder = folder.c_str();
    launch.inherited = up_event->get();
    StartedProcess started = start_process(launch);
    if (!started)
        return false;
    started.thread.reset();
    std::shared_ptr<unique_handle> process = std::make_shared<unique_handle>(std::move(started.process));
    handover_state.store((int)Handover::Waiting);
    const bool watching = start_detached_thread([process, up_event, executable] {
        std::string error;
        bool up = false;
        try {
            up = wait_for_new_launcher(process->get(), up_event->get(), new_launcher_start_ms, executable, error);
        } catch (...) {
            error = current_exception_text();
        }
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

std::string handle_update_arguments(int argument_count, wchar_t** arguments)
{
    std::string updated_to;
    DWORD waited_id = 0;
    bool wait_asked = false;
    HANDLE up_event = nullptr;
    for (int i = 1; i + 1 < argument_count; ++i) {
        if (wcscmp(arguments[i], L"--wait-pid") == 0) {
            waited_id = leading_process_id(arguments[i + 1]);
            wait_asked = true;
        } else if (wcscmp(arguments[i], L"--updated-to") == 0) {
            updated_to.clear();
            for (const wchar_t* unit = arguments[i + 1]; *unit != 0; ++unit)
                updated_to.push_back((char)(*unit & 0xFF));
        } else if (wcscmp(arguments[i], L"--up-event") == 0) {
            up_event = handle_value(arguments[i + 1]);
        }
    }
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
            waiting_predecessor = predecessor;
            predecessor_waits = true;
        } else if (process) {
            WaitForSingleObject(process.get(), predecessor_wait_ms);
        }
    }
    // The predecessor's image is the .old file until it ends.
    const std::wstring executable = launcher_executable_path();
    if (!executable.empty() && !predecessor_waits)
        DeleteFileW((executable + L".old").c_str());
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
    const std::wstring executable = launcher_executable_path();
    const auto finish = [predecessor, executable] {
        WaitForSingleObject(predecessor->process.get(), predecessor_wait_ms);
        if (!executable.empty())
            DeleteFileW((executable + L".old").c_str());
    };
    if (!start_detached_thread(finish))
        finish();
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
