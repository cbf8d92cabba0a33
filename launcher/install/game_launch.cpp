#include "install/game_launch.h"

#include "install/game_folder.h"
#include "platform/folders.h"
#include "platform/handles.h"
#include "platform/path_rules.h"
#include "platform/windows_error.h"

#include <windows.h>

PlayResult play_game_in(const std::wstring& launcher_folder, const std::wstring& game_root, bool build_running)
{
    PlayResult result;
    const std::wstring game_program = path_join(launcher_folder, L"Torvane.exe");
    // Tested again here: the files may have gone since the page was drawn.
    if (!is_game_compiled_in(launcher_folder)) {
        result.outcome = PlayOutcome::NotCompiled;
        return result;
    }
    if (build_running) {
        result.outcome = PlayOutcome::BuildRunning;
        return result;
    }

    std::wstring command_line = quoted_path(game_program);
    const std::wstring& working_folder = game_root.empty() ? launcher_folder : game_root;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(game_program.c_str(), &command_line[0], nullptr, nullptr, FALSE, 0, nullptr,
                        working_folder.c_str(), &startup, &process)) {
        result.outcome = PlayOutcome::StartFailed;
        result.error_text = windows_error_text(GetLastError());
        return result;
    }
    const unique_handle game_thread(process.hThread);
    const unique_handle game_process(process.hProcess);
    result.outcome = PlayOutcome::Started;
    return result;
}

PlayResult play_game(bool build_running)
{
    return play_game_in(launcher_folder(), installed_game.game_root, build_running);
}
