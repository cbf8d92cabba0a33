#include "screens/job_outcomes.h"

#include "install/game_folder.h"
#include "install/install_job.h"
#include "platform/localization.h"
#include "screens/status_line.h"

#include <string>

void take_install_outcome()
{
    install_job* job = current_install_job();
    if (job == nullptr)
        return;
    const int status = job->install_status.load();
    if (status == succeeded) {
        destroy_install_job();
        refresh_game_state();
        set_status(game_compiled ? tr("Game installed! Go back home and press PLAY.",
                                      "Jogo instalado! Volte ao início e clique em JOGAR.")
                                 : tr("Game files installed! Now press \"BUILD THE GAME\".",
                                      "Arquivos do jogo instalados! Agora clique em \"RECOMPILAR O JOGO\"."),
                   false);
        current_page = Home;
    } else if (status == failed) {
        const std::string text = job->result_text;  // published before the status
        destroy_install_job();
        if (text == "cancelled")
            set_status(tr("Install cancelled. Your installed game was not changed.",
                          "Instalação cancelada. Seu jogo instalado não foi alterado."),
                       false);
        else
            set_status(std::string(tr("Install failed: ", "Não foi possível instalar: ")) + text, true);
    }
}
