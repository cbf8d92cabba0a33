// The Report page: a description box, the saves check box, "Create report"
// (the report job builds the archive on its own thread while the page shows
// "Creating the report..." with the button disabled) and "Show the file".
// Main thread only; its state lives for the whole run.
#include "install/game_folder.h"
#include "platform/localization.h"
#include "platform/localization_errors.h"
#include "platform/text.h"
#include "report/problem_report.h"
#include "report/report_job.h"
#include "screens/pages.h"
#include "screens/report_summary.h"
#include "screens/screen.h"
#include "screens/status_line.h"
#include "shell/window.h"

#include <imgui_internal.h>
#include <shellapi.h>

static ReportPageFields report_page;

ReportPageFields& report_page_fields()
{
    return report_page;
}

static const char* game_state_name(GameState state)
{
    switch (state) {
    case checking:
        return "checking";
    case usa_confirmed:
        return "usa_confirmed";
    case not_usa:
        return "not_usa";
    default:
        return "not_installed";
    }
}

// Only blanks (spaces, tabs, line breaks) or nothing at all.
static bool is_blank(const char* text)
{
    for (; *text != 0; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
            return false;
    return true;
}

// The button's intent: the report of what the page holds now.
static void request_report()
{
    report_page.asked_for_description = false;
    ReportRequest request;
    request.base_folder = report_base_folder(game_root);
    request.description = std::string(report_page.description);
    request.include_saves = report_page.include_saves;
    request.portuguese = use_portuguese();
    request.game.state = game_state_name(game_state.load());
    request.game.xex_digest = game_xex_digest();
    static_cast<void>(start_report_job(request));  // refused only while one runs, when the button is disabled
}

void take_report_outcome()
{
    ProblemReportResult result;
    if (!take_report_job_result(result))
        return;
    if (!result.error.empty()) {
        set_status(std::string(tr("Could not create the report: ", "Não foi possível criar o relatório: ")) +
                       screen_error_text(result.error, use_portuguese()),
                   true);
        return;
    }
    report_page.last_archive_path = result.archive_path;
    const size_t separator = report_page.last_archive_path.find_last_of(L"\\/");
    const std::wstring& path = report_page.last_archive_path;
    const std::wstring file_name = separator == std::wstring::npos ? path : path.substr(separator + 1);
    set_status(std::string(tr("Report created on the Desktop: ", "Relatório criado na Área de Trabalho: ")) +
                   wide_to_utf8(file_name) + "\n" + report_summary_text(result.contents, use_portuguese()),
               false);
}

void draw_report_page()
{
    page_title(tr("Report a problem", "Relatar um problema"));
    paragraph(palette::body_text,
              tr("Describe what happened: what you were doing (story mode? which battle? a menu?), what went wrong and "
                 "whether it happens again. Tip: in game, press F12 when it happens to mark the moment in the log.",
                 "Descreva o que aconteceu: o que você estava fazendo (modo história? qual batalha? menu?), o que deu "
                 "errado e se acontece de novo. Dica: no jogo, aperte F12 na hora do problema para marcar o momento no "
                 "log."));
    // Escape (or the gamepad's cancel) in the box would make the library put
    // back the text it had when it took focus: the box is left before the
    // library sees the key, and the typed text stays.
    const ImGuiID box = ImGui::GetID("##desc");
    const ImGuiKey gamepad_cancel =
        ImGui::GetIO().ConfigNavSwapGamepadButtons ? ImGuiKey_GamepadFaceDown : ImGuiKey_GamepadFaceRight;
    if (ImGui::GetActiveID() == box &&
        (ImGui::IsKeyPressed(ImGuiKey_Escape, false) || ImGui::IsKeyPressed(gamepad_cancel, false)))
        ImGui::ClearActiveID();
    const bool blank = is_blank(report_page.description);
    if (!blank)
        report_page.asked_for_description = false;
    ImGui::InputTextMultiline("##desc", report_page.description, sizeof report_page.description,
                              ImVec2(-1, 180 * dpi_scale));
    if (report_page.asked_for_description) {
        paragraph(palette::accent_red,
                  tr("Please describe the problem first: what you were doing and what went wrong. A report without "
                     "a description is hard to act on.",
                     "Descreva o problema primeiro: o que você estava fazendo e o que deu errado. Um relatório sem "
                     "descrição é difícil de aproveitar."));
    }
    ImGui::Checkbox(tr("Include my saves (for save problems)", "Incluir meus saves (para problemas de save)"),
                    &report_page.include_saves);
    ImGui::Spacing();
    const bool creating = report_job_running();
    ImGui::BeginDisabled(creating);
    push_accent_colors();
    const bool create = ImGui::Button(tr("Create report", "Gerar relatório"), ImVec2(260 * dpi_scale, 52 * dpi_scale));
    pop_accent_colors();
    ImGui::EndDisabled();
    if (create && !creating) {
        if (blank && !report_page.asked_for_description)
            report_page.asked_for_description = true;
        else if (!blank)
            request_report();
    }
    if (report_page.asked_for_description) {
        ImGui::SameLine(0, -1);
        ImGui::BeginDisabled(creating);
        const bool anyway =
            ImGui::Button(tr("Create it without a description", "Gerar sem descrição"), ImVec2(0, 52 * dpi_scale));
        ImGui::EndDisabled();
        if (anyway && !creating)
            request_report();
    }
    if (!report_page.last_archive_path.empty()) {
        ImGui::SameLine(0, -1);
        if (ImGui::Button(tr("Show the file", "Mostrar o arquivo"), ImVec2(220 * dpi_scale, 52 * dpi_scale))) {
            const std::wstring parameters = L"/select,\"" + report_page.last_archive_path + L"\"";
            ShellExecuteW(main_window, L"open", L"explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL);
        }
        paragraph(palette::hint_grey, tr("Send that .zip to the developer.",
                                         "Envie esse .zip para o desenvolvedor junto com a descrição."));
    }
    if (creating)
        paragraph(palette::body_text, tr("Creating the report...", "Criando o relatório..."));
}
