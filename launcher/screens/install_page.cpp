// The Install page: the disc-image picker, the progress of the install job
// with Cancel, and the job's outcome. Polls the current install record every
// frame; the record is created here and destroyed once its outcome is taken.
#include "install/game_folder.h"
#include "install/install_job.h"
#include "platform/folders.h"
#include "platform/temporary_folder.h"
#include "screens/image_dialog.h"
#include "screens/pages.h"
#include "screens/screen.h"
#include "screens/status_line.h"
#include "shell/localization.h"
#include "shell/window.h"

#include <cstdio>

// Modal: the frame loop is suspended until the dialog closes.
static void choose_image_and_install()
{
    const std::wstring image = choose_disc_image(main_window);
    if (!image.empty())
        static_cast<void>(start_install(image));  // refused only while a job runs, when the picker is hidden
}

static void draw_progress(install_job* job)
{
    const unsigned long long done = job->bytes_done.load();
    unsigned long long total = job->bytes_total.load();
    if (total == 0)
        total = 1;
    char overlay[64];
    snprintf(overlay, sizeof overlay, "%llu / %llu MB", done >> 20, total >> 20);
    ImGui::ProgressBar((float)((double)done / (double)total), ImVec2(-1, 34 * dpi_scale), overlay);
    std::string file;
    {
        std::lock_guard<std::mutex> guard(job->lock);
        file = job->current_file;
    }
    coloured_line(palette::hint_grey, file);
    if (ImGui::Button(tr("Cancel", "Cancelar"), ImVec2(180 * dpi_scale, 0)))
        job->cancel_requested.exchange(true);
}

void draw_install_page()
{
    page_title(tr("Install the game", "Instalar o jogo"));
    paragraph(palette::body_text,
              tr("Project Quillmar uses YOUR copy of Torvane: Arena Duelists (Xbox 360, USA version). Pick the game's "
                 ".iso file: its files (~3.2 GB) are extracted into the \"game\" folder next to the launcher.",
                 "O Project Quillmar usa a SUA cópia de Torvane: Arena Duelists (Xbox 360, versão americana). Escolha o "
                 "arquivo .iso do jogo: os arquivos (~3,2 GB) serão extraídos para a pasta \"game\" ao lado do "
                 "launcher."));
    ImGui::Spacing();

    if (install_job* job = current_install_job()) {
        const int status = job->install_status.load();
        if (status == running) {
            draw_progress(job);
            return;
        }
        if (status == succeeded) {
            destroy_install_job();
            refresh_game_state();
            set_status(game_compiled ? tr("Game installed! Go back home and press PLAY.",
                                          "Jogo instalado! Volte ao início e clique em JOGAR.")
                                     : tr("Game files installed! Now press \"BUILD THE GAME\".",
                                          "Arquivos do jogo instalados! Agora clique em \"RECOMPILAR O JOGO\"."),
                       false);
            current_page = Home;
            return;
        }
        if (status == failed) {
            const std::string text = job->result_text;
            destroy_install_job();
            if (text != "cancelled")
                set_status(std::string(tr("Install failed: ", "Não foi possível instalar: ")) + text, true);
        }
    }

    const bool temporary = launcher_folder_is_temporary();
    if (temporary)
        temporary_folder_banner();
    if (accent_button(tr("Choose the ISO...", "Escolher a ISO..."), ImVec2(260 * dpi_scale, 52 * dpi_scale), true,
                      !temporary))
        choose_image_and_install();
    if (!game_root.empty()) {
        ImGui::Spacing();
        paragraph(palette::hint_grey,
                  tr("The game is already installed; installing again replaces the \"game\" folder (saves are kept).",
                     "O jogo já está instalado; instalar de novo substitui a pasta \"game\" (os saves não são "
                     "apagados)."));
    }
}
