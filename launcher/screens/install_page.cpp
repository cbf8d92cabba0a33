// The Install page: the disc-image picker, and the progress of the install
// job with Cancel. It draws and records intent only: the record is created
// here (request_install), and the frame's outcome step (job_outcomes.h)
// takes its outcome and destroys it, whatever page is open then.
#include "install/game_folder.h"
#include "install/install_job.h"
#include "install/iso_search.h"
#include "platform/folders.h"
#include "platform/localization.h"
#include "platform/text.h"
#include "platform/temporary_folder.h"
#include "screens/activities.h"
#include "screens/image_dialog.h"
#include "screens/install_confirmation.h"
#include "screens/pages.h"
#include "screens/progress_rules.h"
#include "screens/screen.h"
#include "screens/status_line.h"
#include "host/imgui_access.h"
#include "host/window.h"

#include <cstdio>

// Whether an install may start now; refused, says why on the status line.
// The start-up's clearing of leftovers does not count: the install waits for
// it by itself.

// Modal: the frame loop is suspended until the dialog closes. Asked before
// the dialog opens, so that nobody picks an image for nothing.
static void choose_image_and_install()
{
    if (!install_may_start())
        return;
    const std::wstring image = choose_disc_image(main_window);
    if (!image.empty())
        request_install(image);
}

void request_install(const std::wstring& image_path, const std::wstring& base_folder)
{
    if (!install_may_start())
        return;
    // The previous outcome (an old "Install failed: ...") is not this install's.
    clear_status();
    if (ask_before_replacing_a_game(image_path, base_folder))
        return;  // started once the player answers yes
    static_cast<void>(
        start_install(image_path, base_folder));  // refused only while a job runs, when the picker is hidden
}

void request_dropped_install(const std::vector<std::wstring>& files, const std::wstring& base_folder)
{
    if (!install_may_start())
        return;
    current_page = Install;
    // As the disabled "Choose the ISO..." below the warning.
    if (launcher_folder_is_temporary()) {
        set_status(tr("The game cannot be installed while the launcher runs from a temporary folder (see the "
                      "warning above).",
                      "O jogo não pode ser instalado enquanto o launcher roda de uma pasta temporária (veja o aviso "
                      "acima)."),
                   true);
        return;
    }
    if (files.size() != 1) {
        set_status(tr("Drop one file at a time: the game's .iso file.",
                      "Solte um arquivo por vez: o arquivo .iso do jogo."),
                   true);
        return;
    }
    // The file dialog only returns an existing file.
    const DWORD attributes = GetFileAttributesW(files[0].c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        set_status(tr("That is not a file: drop the game's .iso file.",
                      "Isso não é um arquivo: solte o arquivo .iso do jogo."),
                   true);
        return;
    }
    request_install(files[0], base_folder);
}

// The rate and time left of the install shown, kept from frame to frame.
static TransferHistory transfer_history;
static const install_job* transfer_job = nullptr;

static void draw_progress(install_job* job)
{
    const unsigned long long done = job->bytes_done.load();
    const unsigned long long published_total = job->bytes_total.load();
    unsigned long long total = published_total;
    if (total == 0)
        total = 1;
    if (transfer_job != job) {
        transfer_job = job;
        transfer_history = TransferHistory();
    }
    note_transfer(transfer_history, GetTickCount64(), done, published_total);
    char overlay[64];
    snprintf(overlay, sizeof overlay, "%llu / %llu MB", done >> 20, total >> 20);
    progress_bar_with_overlay((float)((double)done / (double)total), overlay);
    const TransferEstimate estimate = estimate_transfer(transfer_history, done, published_total);
    coloured_line(palette::body_text, transfer_text(estimate, use_portuguese()));
    // Every byte written: what remains is moving the folder into place, no file.
    if (estimate.percent < 100) {
        std::string file;
        {
            mutex_lock guard(job->lock);
            file = job->current_file;
        }
        coloured_line(palette::hint_grey, file);
    }
    const bool cancel = ImGui::Button(tr("Cancel", "Cancelar"), ImVec2(180 * dpi_scale, 0));
    // The page's main action while the install runs.
    claim_entry_focus();
    if (cancel)
        request_install_cancel(job);
}

// text without its first characters, as "..." and the rest, cut by whole
// characters only as much as it must to fit room after before; empty when
// not even "..." and its last character fit.
static std::string shortened_from_left(const std::string& before, const std::string& text, float room)
{
    if (ImGui::CalcTextSize((before + text).c_str()).x <= room)
        return text;
    for (size_t from = 1; from < text.size(); ++from) {
        if (((unsigned char)text[from] & 0xC0) == 0x80)
            continue;  // within a character
        const std::string shown = "..." + text.substr(from);
        if (ImGui::CalcTextSize((before + shown).c_str()).x <= room)
            return shown;
    }
    return std::string();
}

// A found image's row: what pressing it does, the image's name and size,
// then the folder it is in, the full path; the folder is shortened from the
// left ("...Downloads") only as much as the row must. A row too narrow for
// any of the folder leaves out what it does (the heading says it too), and
// only then shortens the name, from the left as well.
static std::string row_text(const std::string& action, const std::string& name, const std::string& size,
                            const std::string& folder, float room)
{
    const std::string name_and_size = name + "   " + size;
    const std::string before_folder = action + name_and_size + "   ";
    const std::string shown_folder = shortened_from_left(before_folder, folder, room);
    if (!shown_folder.empty())
        return before_folder + shown_folder;
    if (ImGui::CalcTextSize((action + name_and_size).c_str()).x <= room)
        return action + name_and_size;
    const std::string shown_name = shortened_from_left(std::string(), name_and_size, room);
    return shown_name.size() > size.size() + 3 ? shown_name : name_and_size;  // nothing fits: the library clips it
}

static const size_t shown_images = 8;
static ImGuiID choose_button = 0;  // "Choose the ISO..." as last drawn
static bool list_shown = false;    // since the page was opened

// The disc images found in the usual places, as buttons that start the
// install; the search starts again each time the page is opened.
static void draw_found_images(bool enabled)
{
    IsoSearchView view = iso_search_view();
    if (page_just_entered() || !view.started) {
        start_iso_search();
        list_shown = false;
        view = iso_search_view();
    }
    const std::vector<IsoFile>& files = view.result.files;
    if (files.empty()) {
        if (view.running || !view.started)
            coloured_line(palette::hint_grey,
                          tr("Looking for .iso files on this PC...", "Procurando arquivos .iso neste PC..."));
        else
            coloured_line(palette::hint_grey,
                          tr("No .iso file in Downloads, Desktop, Documents or at the top of the drives.",
                             "Nenhum arquivo .iso em Downloads, Área de Trabalho, Documentos ou na raiz dos discos."));
        ImGui::Spacing();
        return;
    }
    const bool list_appears = !list_shown;
    list_shown = true;
    section_heading(tr("Disc images found on this PC: press one to install the game from it",
                       "Imagens de disco encontradas neste PC: clique em uma para instalar o jogo a partir dela"));
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.0f, 0.5f));
    if (!enabled)
        ImGui::BeginDisabled(true);
    for (size_t i = 0; i < files.size() && i < shown_images; ++i) {
        const IsoFile& file = files[i];
        const std::string label = row_text(std::string(tr("Install", "Instalar")) + "   ", wide_to_utf8(file.name),
                                           size_text(file.size, use_portuguese()), wide_to_utf8(file.folder),
                                           ImGui::GetContentRegionAvail().x - 2 * ImGui::GetStyle().FramePadding.x) +
                                  "##iso" + std::to_string(i);
        const bool pressed = ImGui::Button(label.c_str(), ImVec2(-FLT_MIN, 0));
        if (i == 0 && enabled) {
            claim_entry_focus();
            // The list came after the page had put the focus on the button below.
            if (list_appears && choose_button != 0 && focused_item_id() == choose_button)
                focus_last_item();
        }
        if (pressed && enabled)
            request_install(file.path);
    }
    if (!enabled)
        ImGui::EndDisabled();
    ImGui::PopStyleVar(1);
    if (files.size() > shown_images) {
        char more[80];
        snprintf(more, sizeof more, tr("... and %d more", "... e mais %d"), (int)(files.size() - shown_images));
        coloured_line(palette::hint_grey, more);
    }
    ImGui::Spacing();
}

void draw_install_page()
{
    if (page_just_entered())
        probe_launcher_folder();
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
    const bool writable = launcher_folder_writable();
    if (!writable)
        unwritable_folder_banner();
    draw_found_images(!temporary && writable);
    if (!installed_game.game_root.empty()) {
        ImGui::Spacing();
        paragraph(palette::hint_grey,
                  tr("The game is already installed; installing again replaces the \"game\" folder (saves are kept).",
                     "O jogo já está instalado; instalar de novo substitui a pasta \"game\" (os saves não são "
                     "apagados)."));
    }
}

void draw_install_actions()
{
    if (current_install_job() != nullptr)
        return;  // the progress view above has its Cancel
    const bool enabled = !launcher_folder_is_temporary() && launcher_folder_writable();
    const bool pressed = accent_button(tr("Choose the ISO...", "Escolher a ISO..."),
                                       ImVec2(260 * dpi_scale, 52 * dpi_scale), true, enabled);
    choose_button = ImGui::GetItemID();
    if (enabled)
        claim_entry_focus();
    if (pressed)
        choose_image_and_install();
}
