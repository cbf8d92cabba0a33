// The Options page: every setting the launcher shares with the game, bound
// to launcher_settings and written to settings.ini in the frame it changes;
// the launcher's version and the state of the update check with "Check now".
// A save that does not reach the file is said on the status line, once per
// streak of failed saves.
#include "platform/build_constants.h"
#include "platform/localization.h"
#include "platform/localization_errors.h"
#include "screens/activities.h"
#include "screens/button_glyphs.h"
#include "screens/game_files_panel.h"
#include "platform/settings.h"
#include "screens/pages.h"
#include "screens/screen.h"
#include "screens/status_line.h"
#include "shell/window.h"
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
// streak (given once per streak).
static bool save_failing = false;
static std::string failure_notice;

static void save_changed_settings()
{
    if (try_save_settings(launcher_settings)) {
        // The notice of a streak that has ended no longer holds.
        if (save_failing && status_text == failure_notice)
            clear_status();
        save_failing = false;
        return;
    }
    if (save_failing)
        return;
    save_failing = true;
    failure_notice =
        tr("Could not save the options: settings.ini cannot be written (read-only file or folder?). "
           "Your changes last until the launcher closes.",
           "Não foi possível salvar as opções: o settings.ini não pode ser gravado (arquivo ou pasta "
           "somente leitura?). As mudanças valem até o launcher fechar.");
    set_status(failure_notice, true);
}

// -----------------------------------------------------------------------------
// [SECTION] Page
// -----------------------------------------------------------------------------

// A combo wide enough for its longest item, at least 320 × dpi, with its
// label beside it; when both do not fit, the label goes above.
static bool labelled_combo(const char* label, int* current, const char* const items[], int count)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    float widest = 0;
    for (int i = 0; i < count; ++i) {
        const float w = ImGui::CalcTextSize(items[i]).x;
        widest = w > widest ? w : widest;
    }
    float width = widest + 2 * style.FramePadding.x + ImGui::GetFrameHeight();
    if (width < 320 * dpi_scale)
        width = 320 * dpi_scale;
    const float room = ImGui::GetContentRegionAvail().x;
    const bool beside = width + style.ItemInnerSpacing.x + ImGui::CalcTextSize(label, nullptr, true).x <= room;
    if (beside) {
        ImGui::SetNextItemWidth(width);
        return ImGui::Combo(label, current, items, count);
    }
    ImGui::TextWrapped("%s", label);
    ImGui::SetNextItemWidth(width < room ? width : room);
    return ImGui::Combo((std::string("##") + label).c_str(), current, items, count);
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
        char line[120];
        snprintf(line, sizeof line, tr("New version available: %s", "Nova versão disponível: %s"),
                 update.latest_short.c_str());
        coloured_line(palette::accent_red, line);
        update_prompt();
    } break;
    case UpdateState::Error:
        // Wrapped: the Portuguese sentence, and git's own last line, can be
        // wider than the page.
        paragraph(palette::hint_grey,
                  tr("Could not check right now (no internet or no access to the GitHub repository).",
                     "Não foi possível verificar agora (sem internet ou sem acesso ao repositório no GitHub)."));
        paragraph(palette::hint_grey, screen_error_text(update.error_text, use_portuguese()));
        break;
    case UpdateState::Downloading:
    case UpdateState::Installed:
        coloured_line(palette::hint_grey,
                      tr("Downloading the new launcher...", "Baixando a versão nova do launcher..."));
        break;
    default:
        break;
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
    changed |= labelled_combo(tr("Language", "Idioma"), &s.language, languages, 3);
    ImGui::Spacing();

    section_heading(tr("Video", "Vídeo"));
    changed |= wrapped_checkbox(tr("Fullscreen", "Tela cheia"), &s.fullscreen);
    changed |= wrapped_checkbox(tr("VSync", "VSync (sincronia vertical)"), &s.vsync);
    const char* const window_sizes[] = {"1280x720 (1x)", "1600x900 (1.25x)", "1920x1080 (1.5x)", "2560x1440 (2x)"};
    int window_size = window_size_item(s.window_scale);
    // A stored value that matches no item is kept until the user picks one.
    if (labelled_combo(tr("Window size", "Tamanho da janela"), &window_size, window_sizes, 4)) {
        s.window_scale = window_scales[window_size];
        changed = true;
    }

    ImGui::Spacing();
    section_heading(tr("Audio", "Áudio"));
    ImGui::SetNextItemWidth(320 * dpi);
    changed |= ImGui::SliderInt("Volume", &s.volume, 0, 100, "%d%%", 0);
    changed |= wrapped_checkbox(tr("Audio follows the frame rate (no gaps when the game slows down)",
                                   "Áudio acompanha o FPS (sem cortes quando o jogo fica lento)"),
                                &s.follow_fps);

    ImGui::Spacing();
    section_heading(tr("Controllers", "Controles"));
    const char* const icon_styles[] = {tr("Automatic (controller in use)", "Automático (pelo controle em uso)"),
                                       "Xbox (A B X Y)", "PlayStation"};
    changed |= labelled_combo(tr("Button icons (launcher and game)", "Ícones dos botões (launcher e jogo)"), &s.icons,
                              icon_styles, 3);
    draw_glyph_preview();
    changed |= wrapped_checkbox(tr("Every controller drives player 1 (recommended)",
                                   "Todos os controles comandam o jogador 1 (recomendado)"),
                                &s.merge_pads);
    paragraph(palette::hint_grey,
              tr("PS4 (DualShock 4) and PS5 (DualSense) controllers work directly over USB or Bluetooth - no "
                 "DS4Windows needed. If you use DS4Windows or Steam Input, keep the option above on to avoid double "
                 "input.",
                 "Controles de PS4 (DualShock 4) e PS5 (DualSense) funcionam direto, por USB ou Bluetooth - não "
                 "precisa de DS4Windows. Se você usa DS4Windows ou Steam Input, deixe a opção acima ligada para não "
                 "ter comando duplo."));

    ImGui::Spacing();
    section_heading("Launcher");
    changed |= wrapped_checkbox(tr("Close the launcher when the game starts", "Fechar o launcher ao abrir o jogo"),
                                &s.close_on_play);
    if (wrapped_checkbox(tr("Check for updates automatically (at start and every 15 min)",
                            "Procurar atualizações automaticamente (ao abrir e a cada 15 min)"),
                         &s.check_updates)) {
        if (s.check_updates && may_start(Activity::UpdateCheck, running_activities()).allowed)
            start_update_check();
        changed = true;
    }
    changed |= wrapped_checkbox(tr("Install updates by itself (while the game is closed)",
                                   "Instalar atualizações sozinho (com o jogo fechado)"),
                                &s.auto_update);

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
    if (changed)
        save_changed_settings();

    draw_game_files_section();

    ImGui::Spacing();
    paragraph(palette::hint_grey, tr("Options are saved right away and apply the next time the game starts.",
                                     "As opções são salvas na hora e valem na próxima vez que o jogo abrir."));
}
