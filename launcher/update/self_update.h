// The launcher replacing itself with a newer release: the download beside the
// running executable (.new), its checks (size, "MZ", the SHA-256 that
// version.txt names), the swap (.old, .new) with its roll-back, the restart
// into the new executable with a small command-line handshake, the wait for
// the new one to come up (or the way back to this one), and the hand-over to
// a source checkout's update.ps1.
//
// The hand-over: the old launcher makes an unnamed event that only the new
// one inherits and starts it with --wait-pid and --up-event (the handle's
// value); a new launcher given a handle it holds signals it once its first
// frame is presented and then waits for the old one to end. The old one quits once signalled; if the
// new one ends first or does not signal within new_launcher_start_ms, it is
// ended, moved aside as .failed and the old executable moved back, and the
// old launcher keeps running. A launcher without the event (an older one)
// is started and left as before: whether the downloaded launcher signals is
// read from its bytes (handover_record).
//
// Threads: the download runs on its own detached worker holding the network
// (claim_network, update_check.h) and reports through the update record; the wait for the
// new launcher runs on a watcher thread of its own; everything else runs on
// the main thread.
#pragma once

#include "platform/handles.h"

#include <cstdint>
#include <functional>
#include <string>

// How long the old launcher waits for the new one to come up.
constexpr uint32_t new_launcher_start_ms = 30000;
// The text every launcher that signals the hand-over event carries in its
// executable; the old launcher looks for it in the downloaded one.
extern const char handover_record[];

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
    // Asked before each move of the swap (the running executable to .old,
    // .new to the executable, .old back); true stands in for the file
    // system's refusal of that move. Empty: every move is tried for real.
    std::function<bool(const std::wstring& from, const std::wstring& to)> refuse_move;
};

// What a download left besides its error text.
struct SwapFacts {
    bool image_moved_aside = false;  // the executable's former file is now .old
    bool signals_ready = false;      // the new executable carries handover_record
    // A launcher that signals is not swapped in: it stays as .new, checked
    // again through this handle (read only, no write or delete sharing),
    // which is held until the new launcher has started from it. It takes
    // the launcher's name itself once it is up.
    bool staged = false;
    unique_handle held_download;
};

// Downloads, checks and swaps in; empty on success, else the English error
// text. Touches no shared state. The .new file is hashed as it is written and
// held open, without write or delete sharing, until it is renamed into place
// through that same handle, so nothing can replace it between the check and
// the move. After any failure the executable path holds
// the file it held before (moved back, or its bytes copied back when the move
// is refused) and no .new is left.
[[nodiscard]] std::string download_and_swap_in(const LauncherDownload& download, SwapFacts* facts = nullptr);

// Closing the launcher during a download: from now on a download does not
// begin writing beside the launcher (it ends as "cancelled"). True while one
// is in that step (writing .new to the end of the swap), which the close
// then waits for.
[[nodiscard]] bool abandon_launcher_download();
// A download is writing beside the launcher or swapping it in now.
[[nodiscard]] bool launcher_download_in_swap();
// For tests: downloads may write again after abandon_launcher_download.
void resume_launcher_downloads_for_test();

// This process's executable was moved to .old by its own update and not moved
// back: no update is offered or downloaded again in this run.
[[nodiscard]] bool launcher_image_moved_aside();

// Starts the new launcher: "{exe}" --wait-pid {pid} --updated-to {commit}
// (commit "-" when none is known). True when it started.
[[nodiscard]] bool restart_into_new_launcher();

// The old launcher's side of the hand-over, as the frame step sees it.
enum class Handover : int {
    None,      // no hand-over: quit after the start, as before
    Waiting,   // the new launcher runs and has not said it is up
    Up,        // it is up: quit
    KeptThis,  // it did not come up: it was ended and this launcher is back in place
};
// Starts the installed launcher with the handshake and, when it signals
// readiness (SwapFacts::signals_ready of the installed download), waits for
// it on a watcher thread (Waiting); otherwise the hand-over is None at once.
// False when it could not be started; a staged one that cannot be started
// is given up at once as well (handover_given_up, "the new version did not
// start"), since this launcher still has its name.
[[nodiscard]] bool start_new_launcher();
// The hand-over's state; KeptThis is reported once, then None.
[[nodiscard]] Handover take_handover_state();
// True while the new launcher is waited for.
[[nodiscard]] bool handover_waiting();
// True when the hand-over ended with this launcher kept, until the state is taken.
[[nodiscard]] bool handover_given_up();
// For tests that lay out a hand-over under way.
void set_handover_state_for_test(Handover state);
// The restart's command line with " --up-event {value}", the value of the
// event handle the new launcher inherits, and, for a launcher started from
// its download, " --take-name {SHA-256}": the digest its image must have to
// take the launcher's name.
[[nodiscard]] std::wstring handover_command_line(const std::wstring& executable, uint32_t process_id,
                                                 const std::string& commit, uintptr_t up_event,
                                                 const std::string& take_name_sha256 = std::string());

// What the watcher does with a new launcher: waits up to timeout_ms for
// up_event or the process's end; when it did not come up, ends it and puts
// the old executable back (executable moved to .failed, .old moved back).
// True when it came up; else error_out is empty when this launcher is back
// in place, or says why it is not.
// A staged launcher (started from .new) only goes aside as .failed: this
// launcher's name never moved.
[[nodiscard]] bool wait_for_new_launcher(void* process, void* up_event, uint32_t timeout_ms,
                                         const std::wstring& executable, bool staged, std::string& error_out);
[[nodiscard]] std::wstring restart_command_line(const std::wstring& executable, uint32_t process_id,
                                                const std::string& commit);

// Start-up's handshake: waits up to 15 s for the process named by
// --wait-pid, takes --updated-to's value (the result; empty when absent), and
// always deletes the executable's .old file. When that process waits for this
// one to come up (--up-event names a handle this process inherited), neither
// the wait nor the deletion happen here: predecessor_waits_for_us() is then true, and
// tell_predecessor_we_are_up() does both.
[[nodiscard]] std::string handle_update_arguments(int argument_count, wchar_t** arguments);
[[nodiscard]] bool predecessor_waits_for_us();
// Once the window is shown and its first frame presented: signals the
// predecessor's event, then waits up to 15 s for it to end and deletes .old
// (on a thread of its own). Does nothing after the first call, or without a
// waiting predecessor.
void tell_predecessor_we_are_up();

// [SECTION] Taking the name and proving it
//
// A launcher started from its download (.new) takes the launcher's name once
// it is up and its predecessor has ended: it marks itself on trial
// (.trial beside the name, holding its digest), keeps the previous launcher
// as .old (a second name of the same file) and replaces the name in one
// rename. It has proven itself after new_launcher_proving_ms of running (long
// enough for its first frames, the first update check's request and the
// start of the pad service to have run), or when it closes cleanly before
// that; then .old and .trial go. A start that finds the launcher under the
// name on trial without another instance running (it died before its
// proof) starts .old with --put-back, which puts itself back under the name
// once the failed one has ended, the failed one kept as .failed.

constexpr uint32_t new_launcher_proving_ms = 30000;

// How the start-up goes on after handle_update_arguments: GoOn, or
// HandedBack when this launcher has just started the previous one to put it
// back (this process then ends at once).
enum class StartAfterUpdate { GoOn, HandedBack };
[[nodiscard]] StartAfterUpdate how_start_goes_on();

// Takes the name for the running image when its digest is expected_sha256;
// empty on success, else why not (the name then stays as it was).
[[nodiscard]] std::string take_launcher_name(const std::wstring& image, const std::wstring& name,
                                             const std::string& expected_sha256);
// At start-up, for a launcher running under the name: HandedBack when it is
// on trial and died before its proof (the previous launcher was started to
// put itself back); otherwise a leftover of an interrupted hand-over goes.
[[nodiscard]] StartAfterUpdate check_launcher_on_trial(const std::wstring& image, const std::wstring& name);
// --put-back: this launcher (running as .old) replaces the failed one under
// the name, which goes to .failed. True when it did.
[[nodiscard]] bool put_previous_launcher_back(const std::wstring& image, const std::wstring& name,
                                              const std::string& failed_sha256);
// The launcher took the name in this run and has not proven itself yet.
[[nodiscard]] bool launcher_on_trial();
// Proves it now (a clean close): .old and .trial go. Nothing when not on trial.
void prove_new_launcher();
// True once, when this start put the previous launcher back over one that
// died on trial.
[[nodiscard]] bool new_version_undone_at_start();

// Starts the source checkout's tools\scripts\update.ps1 in a new console,
// told this process's id and the executable path. False with error_out set
// when there is no checkout or PowerShell cannot start.
[[nodiscard]] bool run_source_update(std::string& error_out);
[[nodiscard]] std::wstring source_update_command_line(const std::wstring& checkout, uint32_t process_id,
                                                      const std::wstring& executable);
