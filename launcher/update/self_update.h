// The launcher replacing itself with a newer release: the download beside the
// running executable (.new), its checks (size, "MZ", the SHA-256 that
// version.txt names), the swap (.old, .new) with its roll-back, the restart
// into the new executable with a small command-line handshake, and the hand-
// over to a source checkout's update.ps1.
//
// Threads: the download runs on its own detached worker holding network_busy
// (update_check.h) and reports through the update record; everything else
// runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Process-wide, main thread. The short commit a download started for; it
// becomes the restart's --updated-to value.
extern std::string installing_commit;
// The short commit whose update was installed, started automatically or
// declined in this run: the automatic update does not fire for it.
extern std::string update_done_for;
// The restart after an installed update is tried once per run.
extern bool restart_attempted;

// The running executable's full path; empty when it does not fit 260 units.
[[nodiscard]] std::wstring launcher_executable_path();

// Starts the download worker when the update record offers a download
// (UpdateAvailable with a digest) and no check or download runs.
void start_launcher_download();

// What one download uses; the worker fills it from the build and the record.
struct LauncherDownload {
    std::wstring executable_path;  // replaced; .new and .old go beside it
    std::wstring host;
    uint16_t port = 443;
    std::wstring path;            // the release's executable on host
    std::string expected_sha256;  // upper case, from version.txt
    uint32_t timeout_ms = 60000;  // per phase
    // The whole download: a server that drips its body a byte at a time
    // fails as any other broken download instead of holding the update (and
    // every later check) for days.
    uint32_t total_limit_ms = 600000;
    // Renames a file over another (MoveFileExW with MOVEFILE_REPLACE_EXISTING
    // when empty); a test may stand in for the file system's refusal here.
    std::function<bool(const std::wstring& from, const std::wstring& to)> move_file;
};

// Downloads, checks and swaps in; empty on success, else the English error
// text. Touches no shared state. After any failure the executable path holds
// the file it held before and no .new is left (except after a short write,
// which the next attempt overwrites).
[[nodiscard]] std::string download_and_swap_in(const LauncherDownload& download);

// Starts the new launcher: "{exe}" --wait-pid {pid} --updated-to {commit}
// (commit "-" when none is known). True when it started.
[[nodiscard]] bool restart_into_new_launcher();
[[nodiscard]] std::wstring restart_command_line(const std::wstring& executable, uint32_t process_id,
                                                const std::string& commit);

// Start-up's handshake: waits up to 15 s for the process named by
// --wait-pid, takes --updated-to's value (the result; empty when absent), and
// always deletes the executable's .old file.
[[nodiscard]] std::string handle_update_arguments(int argument_count, wchar_t** arguments);

// Starts the source checkout's tools\scripts\update.ps1 in a new console,
// told this process's id and the executable path. False with error_out set
// when there is no checkout or PowerShell cannot start.
[[nodiscard]] bool run_source_update(std::string& error_out);
[[nodiscard]] std::wstring source_update_command_line(const std::wstring& checkout, uint32_t process_id,
                                                      const std::wstring& executable);
