#include "update/rebuild.h"

#include "install/game_folder.h"
#include "install/source_checkout.h"
#include "platform/build_constants.h"
#include "platform/folders.h"
#include "platform/handles.h"
#include "platform/job_thread.h"
#include "platform/localization.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "platform/write_failure.h"
#include "update/build_process.h"
#include "update/command_lines.h"
#include "update/rebuild_rules.h"
#include "update/rebuild_script.h"
#include "update/update_triggers.h"

#include <windows.h>

// [SECTION] State
// [SECTION] Whether to rebuild
// [SECTION] Starting the build
// [SECTION] Actions and outcome

// -----------------------------------------------------------------------------
// [SECTION] State
// -----------------------------------------------------------------------------

// The log of the build started last: the written script's, or none.
static std::wstring started_build_log;
// The written script the last build ran; empty for a source checkout's setup.ps1.
static std::wstring started_build_script;

// -----------------------------------------------------------------------------
// [SECTION] Whether to rebuild
// -----------------------------------------------------------------------------

bool has_managed_source_in(const std::wstring& launcher_folder)
{
    return find_source_checkout_in(launcher_folder).empty() && path_exists(path_join(launcher_folder, L"source\\.git"));
}

bool has_managed_source()
{
    return has_managed_source_in(launcher_folder());
}

bool rebuild_needed()
{
    return rebuild_needed_in(installed_game.game_compiled, has_managed_source(), installed_game.built_commit,
                             launcher_commit);
}

// -----------------------------------------------------------------------------
// [SECTION] Starting the build
// -----------------------------------------------------------------------------

// Writes the script; Windows' code of the failure, or 0.
static unsigned long write_rebuild_script(const std::wstring& script_path)
{
    unique_handle file(
        CreateFileW(script_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return GetLastError();
    static const char byte_order_mark[] = "\xEF\xBB\xBF";
    DWORD written = 0;
    unsigned long code = 0;
    if (!WriteFile(file.get(), byte_order_mark, 3, &written, nullptr) || written != 3 ||
        !WriteFile(file.get(), rebuild_script_text, (DWORD)rebuild_script_length, &written, nullptr) ||
        written != rebuild_script_length) {
        code = GetLastError();
        if (code == 0)
            code = ERROR_DISK_FULL;  // a short write: the disk took no more
    }
    // Closed here, not by the owner: a failed close is a script not written.
    if (!close_now(file) && code == 0)
        code = GetLastError();
    if (code != 0)
        DeleteFileW(script_path.c_str());  // a part of a script is never run
    return code;
}

// The command line of the written script; empty with error_out set on failure.
static std::wstring prepare_rebuild_script(const std::wstring& launcher_folder, std::string& error_out)
{
    wchar_t temp_folder[261];
    const DWORD length = GetTempPathW(261, temp_folder);
    if (length < 1 || length > 260) {
        error_out = "no temp folder";
        return std::wstring();
    }
    const std::wstring script_path = path_join(std::wstring(temp_folder, length), L"quillmar_rebuild.ps1");
    const unsigned long code = write_rebuild_script(script_path);
    if (code != 0) {
        error_out = file_write_failure_text(script_path, code, 3 + rebuild_script_length, launcher_folder);
        return std::wstring();
    }
    started_build_log = path_join(std::wstring(temp_folder, length), L"quillmar_rebuild.log");
    started_build_script = script_path;
    // The log of an earlier build would pass for this one's: a log found at
    // the end is the one this run's script wrote.
    DeleteFileW(started_build_log.c_str());
    const std::wstring root = find_game_root_in(game_root_candidates_in(launcher_folder));
    const std::wstring game_folder = path_join(root.empty() ? launcher_folder : root, L"game");
    // A launcher that takes only signed releases builds only the commit it
    // was built from, never whatever the repository's main holds.
    return rebuild_script_command_line(script_path, launcher_folder, utf8_to_wide(std::string(repository_url) + ".git"),
                                       utf8_to_wide(launcher_commit), game_folder, trusted_release_keys[0] != 0);
}

bool start_rebuild_in(const std::wstring& launcher_folder, std::string& error_out)
{
    // Out of memory while the script and command lines are made is a build
    // that could not start, not an end of the launcher.
    try {
        const auto make_command_line = [&launcher_folder](std::string& error) {
            const std::wstring checkout = find_source_checkout_in(launcher_folder);
            if (!checkout.empty()) {
                started_build_log.clear();
                started_build_script.clear();
                return checkout_setup_command_line(checkout);
            }
            return prepare_rebuild_script(launcher_folder, error);
        };
        return start_build_process(make_command_line, launcher_folder, error_out);
    } catch (...) {
        error_out = current_exception_text();
        return false;
    }
}

bool start_rebuild(std::string& error_out)
{
    return start_rebuild_in(launcher_folder(), error_out);
}

// -----------------------------------------------------------------------------
// [SECTION] Actions and outcome
// -----------------------------------------------------------------------------

BuildStart rebuild_game()
{
    // Started or not, this commit has had its rebuild.
    decline_automatic(AutomaticAction::GameRebuild, launcher_commit);
    BuildStart start;
    start.started = start_rebuild(start.error_text);
    return start;
}

BuildOutcome check_build_outcome()
{
    // The state seen by the previous call: a build is reported on the call
    // that first sees it ended, and never again.
    static JobState state_at_last_check = JobState::NotStarted;
    BuildOutcome outcome;
    outcome.state = poll_build_process(&outcome.exit_code);
    outcome.ended = outcome.state != JobState::Running && state_at_last_check == JobState::Running;
    if (outcome.ended) {
        outcome.script_path = started_build_script;
        if (!started_build_log.empty() && path_exists(started_build_log))
            outcome.log_path = started_build_log;
    }
    state_at_last_check = outcome.state;
    return outcome;
}
