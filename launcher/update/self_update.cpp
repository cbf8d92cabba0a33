#include "update/self_update.h"

#include "install/file_digest.h"
#include "install/source_checkout.h"
#include "platform/build_constants.h"
#include "platform/folders.h"
#include "platform/handles.h"
#include "platform/interface_wake.h"
#include "platform/job_thread.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "update/http_client.h"
#include "update/update_check.h"

#include <windows.h>

#include <cstdio>

std::string installing_commit;
std::string update_done_for;
bool restart_attempted = false;

static const uint64_t download_max_bytes = 67108864;
static const size_t executable_min_bytes = 1048576;
static const DWORD predecessor_wait_ms = 15000;

std::wstring launcher_executable_path()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path cut to the buffer would name another file.
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    return std::wstring(path, length);
}

// [SECTION] Download and swap

static bool write_whole_file(const std::wstring& path, const std::string& bytes, bool& opened)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    opened = file != nullptr;
    if (file == nullptr)
        return false;
    const size_t written = fwrite(bytes.data(), 1, bytes.size(), file);
    const bool closed = fclose(file) == 0;
    return written == bytes.size() && closed;
}

std::string download_and_swap_in(const LauncherDownload& download)
{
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
    bool opened = false;
    const bool written = !executable.empty() && write_whole_file(new_path, body, opened);
    if (!opened)
        return "cannot write next to the launcher (folder is read-only?)";
    if (!written)
        return "cannot write next to the launcher (disk full?)";
    body.clear();
    body.shrink_to_fit();

    if (sha256_file_hex(new_path) != download.expected_sha256) {
        DeleteFileW(new_path.c_str());
        return "download: SHA-256 does not match version.txt";
    }
    const auto move = [&download](const std::wstring& from, const std::wstring& to) {
        if (download.move_file)
            return download.move_file(from, to);
        return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    };
    DeleteFileW(old_path.c_str());
    if (!move(executable, old_path)) {
        DeleteFileW(new_path.c_str());
        return "cannot replace ProjectQuillmar.exe";
    }
    if (!move(new_path, executable)) {
        move(old_path, executable);
        DeleteFileW(new_path.c_str());
        return "cannot replace ProjectQuillmar.exe";
    }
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
        error = download_and_swap_in(download);
    } catch (...) {
        error = current_exception_text();
    }
    if (!error.empty()) {
        report_update_error(error);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(update_mutex);
        update_status.state = UpdateState::Installed;
        update_status.finished_at = GetTickCount64();
    }
    wake_interface();
}

void start_launcher_download()
{
    std::string expected;
    {
        std::lock_guard<std::mutex> lock(update_mutex);
        if (update_status.state != UpdateState::UpdateAvailable || update_status.launcher_sha256.empty())
            return;
        installing_commit = update_status.latest_short;
        if (network_busy.exchange(true))
            return;
        update_status.state = UpdateState::Downloading;
        expected = update_status.launcher_sha256;
    }
    const bool started = start_detached_thread([expected] {
        run_launcher_download(expected);
        network_busy.store(false);
    });
    if (!started) {
        report_update_error("could not start a thread");
        network_busy.store(false);
    }
}

// [SECTION] Restart and the handshake

std::wstring restart_command_line(const std::wstring& executable, uint32_t process_id, const std::string& commit)
{
    return L"\"" + executable + L"\" --wait-pid " + std::to_wstring(process_id) + L" --updated-to " +
           utf8_to_wide(commit.empty() ? std::string("-") : commit);
}

static bool start_process(std::wstring command_line, const std::wstring& folder, DWORD flags)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, FALSE, flags, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool restart_into_new_launcher()
{
    const std::wstring executable = launcher_executable_path();
    if (executable.empty())
        return false;
    return start_process(restart_command_line(executable, GetCurrentProcessId(), installing_commit), launcher_folder(),
                         0);
}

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

std::string handle_update_arguments(int argument_count, wchar_t** arguments)
{
    std::string updated_to;
    for (int i = 1; i + 1 < argument_count; ++i) {
        if (wcscmp(arguments[i], L"--wait-pid") == 0) {
            const DWORD id = leading_process_id(arguments[i + 1]);
            unique_handle process(OpenProcess(SYNCHRONIZE, FALSE, id));
            if (process)
                WaitForSingleObject(process.get(), predecessor_wait_ms);
        } else if (wcscmp(arguments[i], L"--updated-to") == 0) {
            updated_to.clear();
            for (const wchar_t* unit = arguments[i + 1]; *unit != 0; ++unit)
                updated_to.push_back((char)(*unit & 0xFF));
        }
    }
    const std::wstring executable = launcher_executable_path();
    if (!executable.empty())
        DeleteFileW((executable + L".old").c_str());
    return updated_to;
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
    if (!start_process(source_update_command_line(checkout, GetCurrentProcessId(), launcher_executable_path()),
                       checkout, CREATE_NEW_CONSOLE)) {
        error_out = "could not start PowerShell";
        return false;
    }
    return true;
}
