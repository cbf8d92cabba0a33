/*
 * Checks that the built files exist and that no build is running, then starts the game, returning
 * the first obstacle as the outcome. The form without folders supplies the launcher's own folder
 * and the game root of the last refresh.
 */
#include "install/game_launch.h"

#include "install/game_folder.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "platform/processes.h"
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
    // Tested second, so a running build whose files are still incomplete gives NotCompiled.
    if (build_running) {
        result.outcome = PlayOutcome::BuildRunning;
        return result;
    }

    const std::wstring& working_folder = game_root.empty() ? launcher_folder : game_root;
    ProcessLaunch launch;
    // The launch record borrows these pointers, so game_program and working_folder must stay alive
    // and unchanged until start_process returns.
    launch.program = game_program.c_str();
    launch.command_line = quoted_path(game_program);
    launch.working_folder = working_folder.c_str();
    // The game runs on its own: its handles close when this returns.
    const StartedProcess game = start_process(launch);
    if (!game) {
        result.outcome = PlayOutcome::StartFailed;
        result.error_text = windows_error_text(game.error);
        return result;
    }
    result.outcome = PlayOutcome::Started;
    return result;
}

PlayResult play_game(bool build_running)
{
    return play_game_in(launcher_folder(), installed_game.game_root, build_running);
}
