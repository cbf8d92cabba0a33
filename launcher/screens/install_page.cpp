// The Install page: the disc-image picker, and the progress of the install
// job with Cancel. It draws and records intent only: the record is created
// here (request_install), and the frame's outcome step (job_outcomes.h)
// takes its outcome and destroys it, whatever page is open then.
#include "install/game_folder.h"
#include "install/install_job.h"
#include "platform/folders.h"
#include "platform/localization.h"
#include "platform/temporary_folder.h"
#include "screens/image_dialog.h"
#include "screens/pages.h"
#include "screens/screen.h"
#include "screens/status_line.h"
#include "shell/window.h"

#include <cstdio>

// Modal: the frame loop is suspended until the dialog closes.
static void choose_image_and_install()
{
    const std::wstring image = choose_disc_image(main_window);
    if (!image.empty())
        request_install(image);
}

void request_install(const std::wstring& image_path, const std::wstring& base_folder)
{
    // The previous outcome (an old "Install failed: ...") is not this install's.
    clear_status();
    static_cast<void>(
        start_install(image_path, base_folder));  // refused only while a job runs, when the picker is hidden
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
    paragraph(
        palette::body_text,
        tr("Project Quillmar uses YOUR copy of Torvane: Arena Duelists (Xbox 360, USA version). Pick the game's "
           ".iso file: its files (~3.2 GB) are extracted into the \"game\" folder next to the launcher.",
           "O Project Quillmar usa a SUA cópia de Torvane: Arena Duelists (Xbox 360, versão americana). Escolha o "
           "arquivo .iso do jogo: os arquivos (~3,2 GB) serão extraídos para a pasta \"game\" ao lado do "
           "launcher."));
    ImGui::Spacing();

    // A record exists while the install runs and, for at most the rest of
    // this frame, once it has ended: its outcome is taken before the next.
    if (install_job* job = current_install_job()) {
        draw_progress(job);
        return;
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
