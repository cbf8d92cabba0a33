#include "install/game_launch.h"

#include "install/game_folder.h"
#include "platform/folders.h"
#include "platform/localization.h"
#include "platform/path_rules.h"
#include "platform/settings.h"
#include "screens/status_line.h"
#include "update/build_process.h"

#include <windows.h>

void play_game_in(const std::wstring& launcher_folder, const std::wstring& game_root)
{
    const std::wstring game_program = path_join(launcher_folder, L"Torvane.exe");
    // Tested again here: the files may have gone since the page was drawn.
    if (!is_game_compiled_in(launcher_folder)) {
        set_status(tr("The game has not been compiled on this PC yet: press \"BUILD THE GAME\" on Home.",
                      "O jogo ainda não foi compilado neste PC: clique em \"RECOMPILAR O JOGO\" no Início."),
                   true);
        return;
    }
    if (poll_build_process() == Running)
        return;

    std::wstring command_line = quoted_path(game_program);
    const std::wstring& working_folder = game_root.empty() ? launcher_folder : game_root;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(game_program.c_str(), &command_line[0], nullptr, nullptr, FALSE, 0, nullptr,
                        working_folder.c_str(), &startup, &process)) {
        set_status(tr("Could not start the game.", "Não foi possível abrir o jogo."), true);
        return;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (launcher_settings.close_on_play)
        PostQuitMessage(0);
    else
        set_status(tr("Game started.", "Jogo aberto."), false);
}

void play_game()
{
    play_game_in(launcher_folder(), game_root);
}
