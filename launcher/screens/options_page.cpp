// The Options page: every setting the launcher shares with the game, bound
// to launcher_settings and written to settings.ini in the frame it changes;
// the launcher's version and the state of the update check with "Check now".
// A save that does not reach the file is said on the status line, once per
// streak of failed saves.
#include "install/game_folder.h"
#include "platform/build_constants.h"
#include "platform/localization.h"
#include "platform/localization_errors.h"
#include "platform/path_rules.h"
#include "screens/activities.h"
#include "screens/button_glyphs.h"
#include "screens/game_files_panel.h"
#include "platform/settings.h"
#include "platform/settings_rules.h"
#include "screens/launcher_update.h"
#include "screens/pages.h"
#include "screens/screen.h"
#include "screens/status_line.h"
#include "host/window.h"
#include "update/self_update.h"
#include "update/update_check.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// [SECTION] Rules
// [SECTION] Saving
// [SECTION] Page

// -----------------------------------------------------------------------------
// [SECTION] Rules
// -----------------------------------------------------------------------------

static const float window_scales[] = {1.0f, 1.25f, 1.5f, 2.0f};

int window_size_item(float window_scale)
{
    const auto close_to = [window_scale](float value) { return std::fabs(window_scale - value) <= 0.01f; };
    if (close_to(2.0f))
        return 3;
    if (close_to(1.25f))
        return 1;
    if (close_to(1.5f))
        return 2;
    return 0;
}

std::string version_text(const char* commit, const char* build_date)
{
    if (strlen(commit) <= 6)
        return tr("unknown", "desconhecida");
    std::string text(commit, 7);
    if (build_date[0] != '\0')
        text += std::string(" (") + build_date + ")";
    return text;
}

// -----------------------------------------------------------------------------
// [SECTION] Saving
// -----------------------------------------------------------------------------

// The last save did not reach the file, and the notice given for that
// streak (given once per streak). The control changed last in a failing
// streak shows, beside it, that its value was not saved.
static bool save_failing = false;
static std::string failure_notice;
static std::string save_failure;  // what Windows said, in the player's words
static int changed_control = -1;  // of this frame's change
static int unsaved_control = -1;

static void save_changed_settings()
{
    std::string failure;
    if (try_save_settings_telling(launcher_settings, failure)) {
        // The notice of a streak that has ended no longer holds.
        if (save_failing && status_text == failure_notice)
            clear_status();
        save_failing = false;
        unsaved_control = -1;
        return;
    }
    unsaved_control = changed_control;
    save_failure = screen_error_text(failure, use_portuguese());
    if (save_failing)
        return;
    save_failing = true;
    failure_notice = std::string(tr("Could not save the options: ", "Não foi possível salvar as opções: ")) +
                     save_failure +
                     tr(" Your changes last until the launcher closes.", " As mudanças valem até o launcher fechar.");
    set_status(failure_notice, true);
}

// A control's change, noted as this frame's; below the control, when its
// last value could not be saved, the note that says so.
static bool tracked(bool control_changed, int control)
{
    if (control_changed)
        changed_control = control;
    if (save_failing && unsaved_control == control)
        paragraph(palette::accent_red,
                  std::string(tr("Not saved: ", "Não salvo: ")) + save_failure +
                      tr(" This choice lasts until the launcher closes.", " Esta escolha vale até o launcher fechar."));
    return control_changed;
}

// -----------------------------------------------------------------------------
// [SECTION] Page
// -----------------------------------------------------------------------------

// The controls' column: every combo and the volume slider one width (the
// widest item of any combo, at least 320 x dpi), and every label on one
// side of its control: beside it when the widest label fits there, else
// above it. Set again each frame from the texts of the language shown.
struct ControlColumn {
    float width = 0;
    bool labels_beside = true;
    float gap = 0;  // between a control and its label: the focus ring stays clear of the label
};

static ControlColumn control_column(const char* const labels[], int label_count, const char* const* item_lists[],
                                    const int item_counts[], int list_count)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    ControlColumn column;
    float widest = 0;
    for (int list = 0; list < list_count; ++list)
        for (int i = 0; i < item_counts[list]; ++i) {
            const float w = ImGui::CalcTextSize(item_lists[list][i]).x;
            widest = w > widest ? w : widest;
        }
    column.width = widest + 2 * style.FramePadding.x + ImGui::GetFrameHeight();
    if (column.width < 320 * dpi_scale)
        column.width = 320 * dpi_scale;
    column.gap = 12 * dpi_scale;
    float widest_label = 0;
    for (int i = 0; i < label_count; ++i) {
        const float w = ImGui::CalcTextSize(labels[i]).x;
        widest_label = w > widest_label ? w : widest_label;
    }
    const float room = ImGui::GetContentRegionAvail().x;
    column.labels_beside = column.width + column.gap + widest_label <= room;
    if (column.width > room)
        column.width = room;
    return column;
}

// Before the control when labels go above it.
static void label_above(const ControlColumn& column, const char* label)
{
    if (!column.labels_beside)
        ImGui::TextWrapped("%s", label);
    ImGui::SetNextItemWidth(column.width);
}

// After it when they go beside it, on the control's text line.
static void label_beside(const ControlColumn& column, const char* label)
{
    if (!column.labels_beside)
        return;
    ImGui::SameLine(0, column.gap);
    ImGui::TextUnformatted(label);
}

// A combo of the column. id is the control's own, kept when the language,
// and with it the label, changes (the focus stays on it). The page's first
// control is where the pad's Right from the sidebar enters.
static bool column_combo(const ControlColumn& column, const char* label, const char* id, int* current,
                         const char* const items[], int count, bool first_control = false)
{
    label_above(column, label);
    const bool changed = ImGui::Combo(id, current, items, count);
    if (first_control)
        offer_first_control();
    label_beside(column, label);
    return changed;
}

// The volume slider of the column, its digits drawn on the side away from
// the grab so the grab never covers them.
static bool column_volume_slider(const ControlColumn& column, int* volume)
{
    label_above(column, "Volume");
    // Clamped however the value comes: dragged, stepped, or typed after Ctrl+click.
    const bool changed = ImGui::SliderInt("##volume", volume, 0, 100, "", ImGuiSliderFlags_AlwaysClamp);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    char digits[16];
    snprintf(digits, sizeof digits, "%d%%", *volume);
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 size = ImGui::CalcTextSize(digits);
    const float x = *volume >= 50 ? min.x + style.FramePadding.x : max.x - style.FramePadding.x - size.x;
    ImGui::GetWindowDrawList()->AddText(ImVec2(x, min.y + (max.y - min.y - size.y) / 2),
                                        ImGui::GetColorU32(ImGuiCol_Text), digits);
    label_beside(column, "Volume");
    return changed;
}

static void draw_update_state(const UpdateStatus& update)
{
    switch (update.state) {
    case UpdateState::Checking:
        coloured_line(palette::hint_grey, tr("Checking for updates...", "Procurando atualizações..."));
        break;
    case UpdateState::UpToDate:
        coloured_line(palette::success_green, tr("You have the newest version.", "Você está na versão mais nova."));
        break;
    case UpdateState::UpdateAvailable: {
        if (launcher_image_moved_aside())
            break;  // in place already, waiting for the restart
        char line[120];
        snprintf(line, sizeof line, tr("New version available: %s", "Nova versão disponível: %s"),
                 update.latest_short.c_str());
        coloured_line(palette::accent_red, line);
        update_prompt();
    } break;
    case UpdateState::Error: {
        // A version was found, and refused or not installed.
        if (!update.latest_short.empty()) {
            paragraph(palette::accent_red, launcher_update_failure_text(update));
            break;
        }
        // One message per failure: a failure the player's words know says it
        // alone; any other (git's own last line) follows the general sentence.
        // Wrapped: the Portuguese sentence, and git's line, can be wider than the page.
        const std::string worded = screen_error_text(update.error_text, use_portuguese());
        if (worded == update.error_text || worded.empty())
            paragraph(palette::hint_grey,
                      tr("Could not check right now (no internet or no access to the GitHub repository).",
                         "Não foi possível verificar agora (sem internet ou sem acesso ao repositório no GitHub)."));
        if (!worded.empty())
            paragraph(palette::hint_grey, worded);
    } break;
    case UpdateState::Downloading:
    case UpdateState::Installed:
        coloured_line(palette::hint_grey,
                      tr("Downloading the new launcher...", "Baixando a versão nova do launcher..."));
        break;
    default:
        break;
    }
}

// The game's own folder in Explorer, where players look for its files.
static void draw_open_game_folder()
{
    ImGui::Spacing();
    const bool installed = !installed_game.game_root.empty();
    const char* const label = tr("Open the game folder", "Abrir a pasta do jogo");
    if (accent_button(label, ImVec2(button_width(label, 300 * dpi_scale), 0), false, installed))
        open_folder(path_join(installed_game.game_root, L"game"));
    if (!installed) {
        same_line_if_fits(ImGui::CalcTextSize(tr("Install the game first.", "Instale o jogo primeiro.")).x);
        ImGui::AlignTextToFramePadding();
        paragraph(palette::hint_grey, tr("Install the game first.", "Instale o jogo primeiro."));
    }
}

void draw_options_page()
{
    const float dpi = dpi_scale;
    LauncherSettings& s = launcher_settings;
    bool changed = false;

    page_title(tr("Options", "Opções"));
    const char* const languages[] = {tr("Automatic (Windows language)", "Automático (idioma do Windows)"),
                                     "Português (Brasil)", "English"};
    const char* const window_sizes[] = {"1280x720 (1x)", "1600x900 (1.25x)", "1920x1080 (1.5x)", "2560x1440 (2x)"};
    const char* const icon_styles[] = {tr("Automatic (controller in use)", "Automático (pelo controle em uso)"),
                                       "Xbox (A B X Y)", "PlayStation"};
    const char* const language_label = tr("Language", "Idioma");
    const char* const window_size_label = tr("Window size", "Tamanho da janela");
    const char* const icons_label = tr("Button icons (launcher and game)", "Ícones dos botões (launcher e jogo)");
    const char* const labels[] = {language_label, window_size_label, "Volume", icons_label};
    const char* const* item_lists[] = {languages, window_sizes, icon_styles};
    const int item_counts[] = {3, 4, 3};
    const ControlColumn column = control_column(labels, 4, item_lists, item_counts, 3);

    changed |= tracked(column_combo(column, language_label, "##language", &s.language, languages, 3, true), 1);
    ImGui::Spacing();

    section_heading(tr("Video", "Vídeo"));
    changed |= tracked(wrapped_checkbox(tr("Fullscreen", "Tela cheia"), &s.fullscreen), 2);
    changed |= tracked(wrapped_checkbox(tr("VSync", "VSync (sincronia vertical)"), &s.vsync), 3);
    int window_size = window_size_item(s.window_scale);
    // A stored value that matches no item is kept until the user picks one.
    if (tracked(column_combo(column, window_size_label, "##window_size", &window_size, window_sizes, 4), 4)) {
        s.window_scale = window_scales[window_size];
        changed = true;
    }

    ImGui::Spacing();
    section_heading(tr("Audio", "Áudio"));
    changed |= tracked(column_volume_slider(column, &s.volume), 5);
    changed |= tracked(wrapped_checkbox(tr("Audio follows the frame rate (no gaps when the game slows down)",
                                           "Áudio acompanha o FPS (sem cortes quando o jogo fica lento)"),
                                        &s.follow_fps),
                       6);

    ImGui::Spacing();
    section_heading(tr("Controllers", "Controles"));
    changed |= tracked(column_combo(column, icons_label, "##icons", &s.icons, icon_styles, 3), 7);
    draw_glyph_preview();
    changed |= tracked(wrapped_checkbox(tr("Every controller drives player 1 (recommended)",
                                           "Todos os controles comandam o jogador 1 (recomendado)"),
                                        &s.merge_pads),
                       8);
    paragraph(palette::hint_grey,
              tr("PS4 (DualShock 4) and PS5 (DualSense) controllers work directly over USB or Bluetooth - no "
                 "DS4Windows needed. If you use DS4Windows or Steam Input, keep the option above on to avoid double "
                 "input.",
                 "Controles de PS4 (DualShock 4) e PS5 (DualSense) funcionam direto, por USB ou Bluetooth - não "
                 "precisa de DS4Windows. Se você usa DS4Windows ou Steam Input, deixe a opção acima ligada para não "
                 "ter comando duplo."));

    ImGui::Spacing();
    section_heading("Launcher");
    changed |= tracked(
        wrapped_checkbox(tr("Close the launcher when the game starts", "Fechar o launcher ao abrir o jogo"),
                         &s.close_on_play),
        9);
    if (tracked(wrapped_checkbox(tr("Check for updates automatically (at start and every 15 min)",
                                    "Procurar atualizações automaticamente (ao abrir e a cada 15 min)"),
                                 &s.check_updates),
                10)) {
        if (s.check_updates && may_start(Activity::UpdateCheck, running_activities()).allowed)
            start_update_check();
        changed = true;
    }
    changed |= tracked(wrapped_checkbox(tr("Install updates by itself (while the game is closed)",
                                           "Instalar atualizações sozinho (com o jogo fechado)"),
                                        &s.auto_update),
                       11);

    const UpdateStatus update = update_snapshot();
    coloured_line(palette::hint_grey,
                  std::string(tr("Version: ", "Versão: ")) + version_text(launcher_commit, launcher_build_date));
    draw_update_state(update);
    const bool checking = update.state == UpdateState::Checking;
    ImGui::BeginDisabled(checking);
    if (ImGui::Button(tr("Check now", "Verificar agora"), ImVec2(230 * dpi, 0)) && !checking) {
        const ActivityAnswer answer = may_start(Activity::UpdateCheck, running_activities());
        if (answer.allowed)
            start_update_check();
        else
            report_refusal(tr("The check cannot start yet: ", "A busca ainda não pode começar: "), answer.reason);
    }
    ImGui::EndDisabled();

    // From here on this frame, and every later one, speaks a newly chosen language.
    if (changed) {
        s = settings_within_ranges(s);  // the page shows what the file will hold
        save_changed_settings();
    }

    draw_game_files_section();
    draw_open_game_folder();

    ImGui::Spacing();
    paragraph(palette::hint_grey, tr("Options are saved right away and apply the next time the game starts.",
                                     "As opções são salvas na hora e valem na próxima vez que o jogo abrir."));
}
