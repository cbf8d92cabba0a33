#include "update/rebuild.h"

#include "install/game_folder.h"
#include "install/source_checkout.h"
#include "platform/build_constants.h"
#include "platform/folders.h"
#include "platform/job_thread.h"
#include "platform/localization.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "screens/status_line.h"
#include "update/build_process.h"
#include "update/command_lines.h"
#include "update/rebuild_rules.h"
#include "update/rebuild_script.h"

#include <windows.h>

// [SECTION] State
// [SECTION] Whether to rebuild
// [SECTION] Starting the build
// [SECTION] Actions and outcome

// -----------------------------------------------------------------------------
// [SECTION] State
// -----------------------------------------------------------------------------

std::string rebuild_done_for;
uint64_t rebuild_deadline = 0;

// -----------------------------------------------------------------------------
// [SECTION] Whether to rebuild
// -----------------------------------------------------------------------------

bool has_managed_source_in(const std::wstring& launcher_folder)
{
    return find_source_checkout_from(launcher_folder).empty() && path_exists(path_join(launcher_folder, L"source\\.git"));
}

bool has_managed_source()
{
    return has_managed_source_in(launcher_folder());
}

bool rebuild_needed()
{
    return rebuild_needed_given(game_compiled, has_managed_source(), built_commit, launcher_commit);
}

// -----------------------------------------------------------------------------
// [SECTION] Starting the build
// -----------------------------------------------------------------------------

static bool write_rebuild_script(const std::wstring& script_path)
{
    HANDLE file = CreateFileW(script_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    static const char byte_order_mark[] = "\xEF\xBB\xBF";
    DWORD written = 0;
    bool ok = WriteFile(file, byte_order_mark, 3, &written, nullptr) && written == 3;
    ok = ok && WriteFile(file, rebuild_script_text, (DWORD)rebuild_script_length, &written, nullptr) &&
         written == rebuild_script_length;
    return CloseHandle(file) && ok;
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
    if (!write_rebuild_script(script_path)) {
        error_out = "cannot write " + wide_to_utf8(script_path);
        return std::wstring();
    }
    const std::wstring root = find_game_root_among(game_root_candidates_for(launcher_folder));
    const std::wstring game_folder = path_join(root.empty() ? launcher_folder : root, L"game");
    return rebuild_script_command_line(script_path, launcher_folder, utf8_to_wide(std::string(repository_url) + ".git"),
                                       utf8_to_wide(launcher_commit), game_folder);
}

static bool start_rebuild_locked(const std::wstring& launcher_folder, std::string& error_out);

bool start_rebuild_in(const std::wstring& launcher_folder, std::string& error_out)
{
    // Out of memory while the script and command lines are made is a build
    // that could not start, not an end of the launcher.
    try {
        // Held throughout, so a poll never sees a half-started build.
        std::lock_guard<std::mutex> lock(build_mutex);
        return start_rebuild_locked(launcher_folder, error_out);
    } catch (...) {
        error_out = current_exception_text();
        return false;
    }
}

static bool start_rebuild_locked(const std::wstring& launcher_folder, std::string& error_out)
{
    BuildProcessSlot& slot = build_process_slot;
    if (slot.state == Running)
        return true;

    std::wstring command_line;
    const std::wstring checkout = find_source_checkout_from(launcher_folder);
    if (!checkout.empty()) {
        command_line = checkout_setup_command_line(checkout);
    } else {
        command_line = prepare_rebuild_script(launcher_folder, error_out);
        if (command_line.empty())
            return false;
    }

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                        launcher_folder.c_str(), &startup, &process)) {
        error_out = "CreateProcess failed (" + std::to_string((unsigned long)GetLastError()) + ")";
        return false;
    }
    CloseHandle(process.hThread);
    if (slot.process != nullptr)
        CloseHandle(slot.process);
    slot.process = process.hProcess;
    slot.state = Running;
    return true;
}

bool start_rebuild(std::string& error_out)
{
    return start_rebuild_in(launcher_folder(), error_out);
}

// -----------------------------------------------------------------------------
// [SECTION] Actions and outcome
// -----------------------------------------------------------------------------

void rebuild_game()
{
    rebuild_deadline = 0;
    rebuild_done_for = launcher_commit;
    std::string error_text;
    if (start_rebuild(error_text))
        set_status(tr("Building the game: follow it in the PowerShell window that opened.",
                      "Recompilando o jogo: acompanhe na janela do PowerShell que abriu."),
                   false);
    else
        set_status(std::string(tr("Could not start the build: ", "Não foi possível iniciar a recompilação: ")) + error_text,
                   true);
}

void check_build_outcome()
{
    // The state seen by the previous call: a build is reported on the call
    // that first sees it ended, and never again.
    static BuildState state_at_last_check = None;
    int32_t exit_code = 0;
    const BuildState state = poll_build_process(&exit_code);
    if (state != Running && state_at_last_check == Running) {
        refresh_game_state();
        if (state == Succeeded)
            set_status(tr("Game built! Press PLAY.", "Jogo recompilado! Clique em JOGAR."), false);
        else
            set_status(std::string(tr("The build failed (code ", "A recompilação falhou (código ")) +
                           std::to_string(exit_code) +
                           tr("). See the message in the PowerShell window; \"Report a problem\" helps send the details.",
                              "). Veja a mensagem na janela do PowerShell; \"Relatar problema\" ajuda a enviar os detalhes."),
                       true);
        current_page = Home;
    }
    state_at_last_check = state;
}
