// The Home page: greeting, the launcher update card with its countdown (or a
// failed download's card with "Try again"), the game's state, the controller
// line, the temporary-folder warning, what the main action needs said (the
// build that runs, what building involves, the rebuild card), and, in the
// strip below the page, the one main action that fits: INSTALL THE GAME
// (to the Install page), BUILD THE GAME or PLAY. A pure function of shared
// state; while the rule of the activities that meet refuses them (an install
// runs, for example), the actions that would build or start the game are
// shown disabled with the reason beside them.
#include "install/game_folder.h"
#include "install/game_launch.h"
#include "input/gamepad_service.h"
#include "install/source_checkout.h"
#include "platform/build_constants.h"
#include "platform/folders.h"
#include "platform/localization.h"
#include "platform/localization_errors.h"
#include "platform/temporary_folder.h"
#include "platform/text.h"
#include "screens/activities.h"
#include "screens/automatic_update.h"
#include "screens/launcher_update.h"
#include "screens/job_outcomes.h"
#include "screens/long_job_questions.h"
#include "screens/pages.h"
#include "screens/screen.h"
#include "screens/status_line.h"
#include "host/window.h"
#include "update/build_process.h"
#include "update/rebuild.h"
#include "update/self_update.h"
#include "update/update_check.h"
#include "update/update_triggers.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// [SECTION] Launcher update
// [SECTION] Page

// Whole seconds left until deadline, rounded up; 0 once it has passed.
static int countdown_seconds(uint64_t deadline)
{
    return countdown_seconds_at(deadline, GetTickCount64());
}

// -----------------------------------------------------------------------------
// [SECTION] Launcher update
// -----------------------------------------------------------------------------

void update_prompt()
{
    const bool checkout = !find_source_checkout_in(launcher_folder()).empty();
    const bool downloadable = can_download_update();
    // The new launcher is written beside this one, and the source update builds there.
    const bool writable = !(checkout || downloadable) || launcher_folder_writable();
    push_accent_colors();
    ImGui::BeginDisabled(!writable);
    const bool pressed = ImGui::Button(checkout || downloadable ? tr("Update now", "Atualizar agora")
                                                                : tr("View on GitHub", "Ver no GitHub"),
                                       ImVec2(230 * dpi_scale, 44 * dpi_scale));
    ImGui::EndDisabled();
    pop_accent_colors();
    if (!writable)
        paragraph(palette::hint_grey, unwritable_action_text());
    if (pressed)
        request_launcher_update();
    if (checkout)
        paragraph(palette::hint_grey,
                  tr("The launcher closes, downloads the new version, builds it (a few minutes) and reopens. Close "
                     "the game first.",
                     "O launcher fecha, baixa a versão nova, compila (alguns minutos) e abre de novo. Feche o jogo "
                     "antes."));
    else if (downloadable)
        paragraph(palette::hint_grey, tr("Downloads the new launcher from GitHub (a few seconds) and reopens.",
                                         "Baixa o launcher novo do GitHub (alguns segundos) e reabre."));
}

static void draw_update_card(const UpdateStatus& update)
{
    begin_card("update");
    if (update.change_count < 1)
        section_heading(tr("New version available!", "Nova versão disponível!"));
    else {
        char heading[160];
        snprintf(heading, sizeof heading, tr("New version available! (%d %s)", "Nova versão disponível! (%d %s)"),
                 update.change_count, update.change_count == 1 ? tr("change", "mudança") : tr("changes", "mudanças"));
        section_heading(heading);
    }
    const uint64_t deadline = update_countdown_deadline();
    if (deadline != 0) {
        char countdown[160];
        snprintf(countdown, sizeof countdown,
                 tr("Updating automatically in %d s...", "Atualizando automaticamente em %d s..."),
                 countdown_seconds(deadline));
        coloured_line(palette::accent_red, countdown);
    }
    const size_t shown = update.change_subjects.size() < 5 ? update.change_subjects.size() : 5;
    for (size_t i = 0; i < shown; ++i) {
        ImGui::Bullet();
        ImGui::SameLine(0, -1);
        ImGui::TextWrapped("%s", update.change_subjects[i].c_str());
    }
    if (update.change_subjects.size() > 5) {
        char more[80];
        snprintf(more, sizeof more, tr("... and %d more", "... e mais %d"), (int)(update.change_subjects.size() - 5));
        coloured_line(palette::hint_grey, more);
    }
    ImGui::Spacing();
    update_prompt();
    if (deadline != 0 && ImGui::Button(tr("Not now", "Agora não"), ImVec2(230 * dpi_scale, 0)))
        decline_automatic(AutomaticAction::LauncherUpdate, update.latest_short);
    end_card();
}

static void draw_launcher_update()
{
    const UpdateStatus update = update_snapshot();
    if (update.state == UpdateState::Downloading || update.state == UpdateState::Installed) {
        coloured_line(palette::accent_red,
                      tr("Downloading the new launcher...", "Baixando a versão nova do launcher..."));
        ImGui::Spacing();
    } else if (update.state == UpdateState::UpdateAvailable && !launcher_image_moved_aside()) {
        // Once this launcher's own file is the .old of an update, that
        // update is in place: it is not offered again.
        draw_update_card(update);
    } else if (update.state == UpdateState::Error && !update.latest_short.empty()) {
        // A check that fails starts a record of its own, without a version:
        // one that names a version refused it, or failed to install it.
        paragraph(palette::accent_red, launcher_update_failure_text(update));
        if (launcher_update_can_retry(update)) {
            push_accent_colors();
            const bool again =
                ImGui::Button(tr("Try again", "Tentar de novo"), ImVec2(230 * dpi_scale, 44 * dpi_scale));
            pop_accent_colors();
            if (again)
                request_launcher_update_again();
        }
        ImGui::Spacing();
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Page
// -----------------------------------------------------------------------------

std::string unwritable_action_text()
{
    return tr("Off while the launcher's folder cannot be written.",
              "Desligado enquanto a pasta do launcher não puder ser gravada.");
}

void unwritable_folder_banner()
{
    paragraph(palette::accent_red, unwritable_folder_text());
    coloured_line(palette::hint_grey,
                  tr("Until then the launcher does not install, build or update, nor check the game files.",
                     "Até lá o launcher não instala, não recompila, não se atualiza e não verifica os arquivos do "
                     "jogo."));
    ImGui::Spacing();
}

void temporary_folder_banner()
{
    paragraph(palette::accent_red,
              tr("This launcher is running from a temporary folder (opened straight from the browser or from inside "
                 "the .zip). That folder is cleaned automatically, taking the game and your saves with it. Close the "
                 "launcher, move ProjectQuillmar.exe to a permanent folder (e.g. C:\\Games\\ProjectQuillmar) and open "
                 "it from there.",
                 "Este launcher está rodando de uma pasta temporária (aberto direto pelo navegador ou de dentro do "
                 ".zip). Essa pasta é apagada sozinha, junto com o jogo e os saves. Feche o launcher, mova o "
                 "ProjectQuillmar.exe para uma pasta fixa (ex.: C:\\Jogos\\ProjectQuillmar) e abra de lá."));
    coloured_line(palette::hint_grey,
                  std::string(tr("Current folder: ", "Pasta atual: ")) + wide_to_utf8(launcher_folder()));
    ImGui::Spacing();
}

// One wrapped line of the status panel.
struct StatusLine {
    ImVec4 colour;
    std::string text;
};

// Below the not-USA warning: what was found, and what it means.
static void add_not_usa_details(std::vector<StatusLine>& lines)
{
    const std::string digest = game_xex_digest();
    if (digest.empty())
        lines.push_back({palette::hint_grey, tr("The file could not be read to check it.",
                                                "Não foi possível ler o arquivo para verificá-lo.")});
    else
        lines.push_back({palette::hint_grey,
                         std::string(tr("SHA-256 found: ", "SHA-256 encontrado: ")) + digest.substr(0, 12) + "..."});
    lines.push_back({palette::hint_grey, tr("The launcher only supports the USA release of the game; other regions "
                                            "may not start.",
                                            "O launcher só funciona com a versão americana (USA) do jogo; outras "
                                            "regiões podem não abrir.")});
}

static std::vector<StatusLine> status_lines()
{
    std::vector<StatusLine> lines;
    switch (game_state.load()) {
    case checking:
        lines.push_back({palette::hint_grey, tr("Checking the game files...", "Verificando os arquivos do jogo...")});
        break;
    case usa_confirmed:
        lines.push_back({palette::success_green, tr("Game installed - USA version confirmed.",
                                                    "Jogo instalado - versão americana (USA) confirmada.")});
        break;
    case not_usa:
        lines.push_back(
            {palette::accent_red, tr("Warning: default.xex is not the USA version; the game may not work.",
                                     "Atenção: o default.xex não é a versão americana; o jogo pode não funcionar.")});
        add_not_usa_details(lines);
        break;
    default:
        lines.push_back({palette::accent_red, tr("Game not installed. Use \"Install game\" and pick your ISO.",
                                                 "Jogo não instalado. Use \"Instalar jogo\" e escolha a sua ISO.")});
        break;
    }
    if (!installed_game.game_root.empty())
        lines.push_back(
            {palette::hint_grey, std::string(tr("Folder: ", "Pasta: ")) + wide_to_utf8(installed_game.game_root)});
    const std::string controllers = pad_connected_in_frame() ? gamepad_description() : std::string();
    if (gamepad_service_failed())
        lines.push_back({palette::accent_red,
                         std::string(tr("Controllers are off for this session; mouse and keyboard work. Reason: ",
                                        "Os controles estão desligados nesta sessão; mouse e teclado funcionam. "
                                        "Motivo: ")) +
                             gamepad_description()});
    else if (!controllers.empty())
        lines.push_back({palette::hint_grey, std::string(tr("Controller: ", "Controle: ")) + controllers});
    else
        lines.push_back(
            {palette::hint_grey, tr("No controller connected (Xbox, PS4 and PS5 pads work over USB or Bluetooth).",
                                    "Nenhum controle conectado (Xbox, PS4 e PS5 funcionam por USB ou Bluetooth).")});
    return lines;
}

static void draw_status_panel()
{
    const std::vector<StatusLine> lines = status_lines();
    // As tall as its lines once they wrap, measured before it is drawn (so
    // that nothing below it moves a frame later); no taller, so no gap opens
    // between a short state and the main action.
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const float width = ImGui::GetContentRegionAvail().x;
    float height = ImGui::GetFontSize();  // the heading, at the body size
    for (const StatusLine& line : lines)
        height += spacing + ImGui::CalcTextSize(line.text.c_str(), nullptr, false, width).y;
    ImGui::BeginChild("status", ImVec2(0, height), 0, ImGuiWindowFlags_NoScrollbar);
    section_heading(tr("Status", "Estado"));
    for (const StatusLine& line : lines)
        paragraph(line.colour, line.text);
    ImGui::EndChild();
    ImGui::Spacing();
}

// The rule's answer for a start from Home, as the button shows it. A game
// seen by the last look does not disable a button: that look may be 2 s old
// and nothing wakes the frame when the game ends; the press asks again and
// says why.
static ActivityAnswer shown_answer(Activity what)
{
    const ActivityAnswer answer = may_start(what, running_activities());
    return answer.reason == Refusal::GameRunning ? ActivityAnswer() : answer;
}

// Why the button just drawn is disabled.
static void reason_beside_button(Refusal reason)
{
    reason_beside_item(refusal_text(reason));
}

static void draw_play_button()
{
    ImGui::PushFont(heading_font(), 26.0f);
    const bool enabled = can_play();
    const bool pressed = accent_button(tr("PLAY", "JOGAR"), ImVec2(260 * dpi_scale, 64 * dpi_scale), true, enabled);
    if (enabled)
        claim_entry_focus();
    if (pressed)
        request_play();
    ImGui::PopFont();
    // A build is said by the paragraph above the button.
    const ActivityAnswer answer = shown_answer(Activity::Game);
    if (!answer.allowed && answer.reason != Refusal::BuildRunning)
        reason_beside_button(answer.reason);
}

// What the main action below the page needs said: the build that runs, what
// building the game involves, the rebuild card.
static void draw_main_action_text()
{
    const int state = game_state.load();
    const bool installed = state == usa_confirmed || state == not_usa;
    if (poll_build_process() == JobState::Running) {
        paragraph(palette::accent_red,
                  tr("Building the game... follow it in the PowerShell window (15 to 40 minutes the first time). PLAY "
                     "comes back when it is done.",
                     "Recompilando o jogo... acompanhe na janela do PowerShell (na primeira vez leva de 15 a 40 "
                     "minutos). O JOGAR volta quando terminar."));
        ImGui::Spacing();
        return;
    }
    if (installed && !installed_game.game_compiled) {
        paragraph(palette::hint_grey,
                  tr("The game is not compiled on this PC yet. Project Quillmar does not distribute the game: its code "
                     "is recompiled here from YOUR game folder. The first time installs the build tools (Visual Studio "
                     "Build Tools, LLVM, CMake, Ninja, Python and Git: ~8 GB on drive C:; Windows may ask for "
                     "administrator permission) and takes 15 to 40 minutes. After that, updates rebuild by themselves, "
                     "much faster.",
                     "Falta compilar o jogo neste PC. O Project Quillmar não distribui o jogo: o código dele é "
                     "recompilado aqui, a partir da SUA pasta game. Na primeira vez são instaladas as ferramentas de "
                     "compilação (Visual Studio Build Tools, LLVM, CMake, Ninja, Python e Git: ~8 GB no disco C:; o "
                     "Windows pode pedir permissão de administrador) e leva de 15 a 40 minutos. Depois, as "
                     "atualizações recompilam sozinhas, bem mais rápido."));
        ImGui::Spacing();
        return;
    }
    if (rebuild_needed()) {
        begin_card("rebuild");
        section_heading(tr("The game has an update: it needs a rebuild (a few minutes).",
                           "O jogo tem atualização: falta recompilar (alguns minutos)."));
        if (rebuild_countdown_deadline() != 0) {
            char countdown[160];
            snprintf(countdown, sizeof countdown,
                     tr("Rebuilding automatically in %d s...", "Recompilando automaticamente em %d s..."),
                     countdown_seconds(rebuild_countdown_deadline()));
            coloured_line(palette::accent_red, countdown);
        }
        const ActivityAnswer answer = shown_answer(Activity::Build);
        const bool writable = launcher_folder_writable();
        const bool pressed = accent_button(tr("Rebuild now", "Recompilar agora"),
                                           ImVec2(230 * dpi_scale, 44 * dpi_scale), true, answer.allowed && writable);
        if (answer.allowed && writable)
            claim_entry_focus();
        if (pressed)
            request_build();
        if (!answer.allowed)
            reason_beside_button(answer.reason);
        else if (!writable)
            reason_beside_item(unwritable_action_text().c_str());
        if (rebuild_countdown_deadline() != 0 && ImGui::Button(tr("Not now", "Agora não"), ImVec2(230 * dpi_scale, 0)))
            decline_automatic(AutomaticAction::GameRebuild, launcher_commit);
        end_card();
    }
}

void draw_home_actions()
{
    const int state = game_state.load();
    const bool installed = state == usa_confirmed || state == not_usa;
    if (poll_build_process() == JobState::Running) {
        draw_play_button();
        return;
    }
    if (state == not_installed) {
        // Nothing to build or play yet: the way to the Install page.
        ImGui::PushFont(heading_font(), 24.0f);
        const bool pressed = accent_button(tr("INSTALL THE GAME", "INSTALAR O JOGO"),
                                           ImVec2(320 * dpi_scale, 64 * dpi_scale), true, true);
        claim_entry_focus();
        if (pressed) {
            current_page = Install;
            clear_status();
        }
        ImGui::PopFont();
        return;
    }
    if (installed && !installed_game.game_compiled) {
        ImGui::PushFont(heading_font(), 24.0f);
        const ActivityAnswer answer = shown_answer(Activity::Build);
        const bool writable = launcher_folder_writable();
        const bool enabled = !launcher_folder_is_temporary() && answer.allowed && writable;
        const bool pressed = accent_button(tr("BUILD THE GAME", "RECOMPILAR O JOGO"),
                                           ImVec2(320 * dpi_scale, 64 * dpi_scale), true, enabled);
        if (enabled)
            claim_entry_focus();
        // The first build installs ~8 GB of tools for 15-40 minutes: asked first.
        if (pressed)
            ask_before_first_build();
        ImGui::PopFont();
        if (!answer.allowed)
            reason_beside_button(answer.reason);
        else if (!writable)
            reason_beside_item(unwritable_action_text().c_str());
        return;
    }
    draw_play_button();
}

void draw_home_page()
{
    page_title(tr("Welcome, Duelist!", "Bem-vindo, Duelist!"));
    paragraph(palette::hint_grey, tr("Torvane: Arena Duelists (Xbox 360) running natively on PC.",
                                     "Torvane: Arena Duelists (Xbox 360) rodando nativo no PC."));
    ImGui::Spacing();
    if (page_just_entered())
        probe_launcher_folder();
    draw_launcher_update();
    draw_status_panel();
    const bool temporary = launcher_folder_is_temporary();
    if (temporary)
        temporary_folder_banner();
    if (!launcher_folder_writable())
        unwritable_folder_banner();
    draw_main_action_text();
    paragraph(palette::hint_grey,
              tr("In game: Esc, F1 or the PS/Xbox button = pause menu; Alt+Enter or F11 = fullscreen; F12 = mark a "
                 "problem in the log.",
                 "Dentro do jogo: Esc, F1 ou o botão PS/Xbox = menu de pausa; Alt+Enter ou F11 = tela cheia; F12 = "
                 "marcar um problema no log."));
}
