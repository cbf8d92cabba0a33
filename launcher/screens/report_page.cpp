// The Report page: a description box, the saves check box, "Create report"
// (the report job builds the archive on its own thread while the page shows
// "Creating the report..." with the button disabled) and "Show the file".
// Main thread only; its state lives for the whole run.
#include "install/game_files.h"
#include "platform/build_constants.h"
#include "install/game_folder.h"
#include "platform/localization.h"
#include "platform/localization_errors.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "report/problem_report.h"
#include "report/report_job.h"
#include "screens/activities.h"
#include "screens/pages.h"
#include "screens/report_summary.h"
#include "screens/soft_breaks.h"
#include "screens/screen.h"
#include "screens/status_line.h"
#include "host/imgui_access.h"
#include "host/window.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

static ReportPageFields report_page;

// A character outside the Basic Multilingual Plane (an emoji) reaches the
// box whole only when the library keeps 32-bit characters.
static_assert(sizeof(ImWchar) == 4, "Dear ImGui must be built with IMGUI_USE_WCHAR32");

// [SECTION] The description box's word wrap

// The box shows the description with soft breaks where its lines end; the
// description itself never holds them.
struct DescriptionBox {
    char shown[8192] = {};  // the box's buffer: the description and the soft breaks
    std::vector<size_t> breaks;
    std::string text;  // the description as the breaks were last found for
    float width = 0;   // the width the lines are wrapped to
    bool cut = false;  // the last edit went past the limit and lost its end
};
static DescriptionBox description_box;

static SoftWrapped wrap_description(const std::string& text, float width)
{
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    return soft_wrap(text, [font, size, width](const char* begin, const char* end) {
        return font->CalcWordWrapPosition(size, begin, end, width);
    });
}

// Called by the box after every edit and in every frame it is active: finds
// the soft breaks again in what it holds, keeps the description in step and
// puts the cursor and the selection back where they were in the text.
static int description_box_callback(ImGuiInputTextCallbackData* data)
{
    DescriptionBox& box = description_box;
    const std::string now(data->Buf, (size_t)data->BufTextLen);
    const std::string shown_before(box.shown);
    const std::vector<size_t> breaks =
        now == shown_before ? box.breaks : breaks_after_edit(shown_before, now, box.breaks);
    const std::string edited = without_soft_breaks(now, breaks);
    const std::string text = within_limit(box.text, edited, sizeof report_page.description - 1);
    if (edited != box.text)
        box.cut = text.size() < valid_utf8(edited).size();
    const size_t cursor = std::min(shown_to_text((size_t)data->CursorPos, breaks), text.size());
    const size_t selection_start = std::min(shown_to_text((size_t)data->SelectionStart, breaks), text.size());
    const size_t selection_end = std::min(shown_to_text((size_t)data->SelectionEnd, breaks), text.size());
    const SoftWrapped wrapped = wrap_description(text, box.width);
    if (wrapped.shown.size() >= sizeof box.shown)
        return 0;  // more breaks than the box holds: left as typed
    if (wrapped.shown != now) {
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, wrapped.shown.c_str(), wrapped.shown.c_str() + wrapped.shown.size());
        data->CursorPos = (int)text_to_shown(cursor, wrapped.breaks);
        data->SelectionStart = (int)text_to_shown(selection_start, wrapped.breaks);
        data->SelectionEnd = (int)text_to_shown(selection_end, wrapped.breaks);
    }
    memcpy(box.shown, wrapped.shown.c_str(), wrapped.shown.size() + 1);
    box.breaks = wrapped.breaks;
    box.text = text;
    memcpy(report_page.description, text.c_str(), text.size() + 1);
    return 0;
}

// The description box, full width and 180 × dpi high, its lines wrapped to its width.
static void description_box_widget()
{
    DescriptionBox& box = description_box;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The vertical scroll bar's room is always kept: lines do not move when it comes.
    box.width = ImGui::GetContentRegionAvail().x - 2 * style.FramePadding.x - style.ScrollbarSize;
    if (box.width < ImGui::GetFontSize())
        box.width = ImGui::GetFontSize();
    const ImGuiID id = ImGui::GetID("##desc");
    if (active_item_id() != id) {
        // Not being edited: shown from the description as it stands.
        const std::string text(report_page.description);
        if (text != box.text)
            box.cut = false;  // changed elsewhere: no edit of the box was cut
        const SoftWrapped wrapped = wrap_description(text, box.width);
        if (wrapped.shown.size() < sizeof box.shown) {
            memcpy(box.shown, wrapped.shown.c_str(), wrapped.shown.size() + 1);
            box.breaks = wrapped.breaks;
        } else {
            memcpy(box.shown, text.c_str(), text.size() + 1);
            box.breaks.clear();
        }
        box.text = text;
    }
    ImGui::InputTextMultiline("##desc", box.shown, sizeof box.shown, ImVec2(-1, 180 * dpi_scale),
                              ImGuiInputTextFlags_CallbackEdit | ImGuiInputTextFlags_CallbackAlways,
                              description_box_callback);
}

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
    const ActivityAnswer answer = may_start(Activity::Report, running_activities());
    if (!answer.allowed) {
        report_refusal(tr("The report cannot start yet: ", "O relatório ainda não pode começar: "), answer.reason);
        return;
    }
    report_page.asked_for_description = false;
    ReportRequest request;
    request.base_folder = report_base_folder(installed_game.game_root);
    request.description = std::string(report_page.description);
    request.include_saves = report_page.include_saves;
    request.portuguese = use_portuguese();
    request.game.state = game_state_name(game_state.load());
    request.game.xex_digest = game_xex_digest();
    if (!installed_game.game_root.empty())
        request.game.last_game_files_check = last_game_files_check(path_join(installed_game.game_root, L"game"));
    static_cast<void>(start_report_job(request));  // refused only while one runs, asked about above
}

void take_report_outcome()
{
    ProblemReportResult result;
    if (!take_report_job_result(result))
        return;
    const bool portuguese = use_portuguese();
    if (!result.error.empty()) {
        const size_t nowhere_length = strlen(report_nowhere_text);
        if (result.error.compare(0, nowhere_length, report_nowhere_text) == 0) {
            // The description stays in the box for the next try.
            set_status(std::string(tr("The report could not be saved anywhere: not on the Desktop, in the "
                                      "launcher's folder or in Documents. ",
                                      "Não foi possível salvar o relatório em nenhum lugar: nem na Área de Trabalho, "
                                      "nem na pasta do launcher, nem em Documentos. ")) +
                           screen_error_text(result.error.substr(nowhere_length), portuguese) +
                           tr(" Your description is kept: try again once one of them can be written.",
                              " Sua descrição continua aqui: tente de novo quando um desses lugares aceitar "
                              "gravação."),
                       true);
            return;
        }
        set_status(std::string(tr("Could not create the report: ", "Não foi possível criar o relatório: ")) +
                       screen_error_text(result.error, portuguese),
                   true);
        return;
    }
    report_page.last_archive_path = result.archive_path;
    const size_t separator = report_page.last_archive_path.find_last_of(L"\\/");
    const std::wstring& path = report_page.last_archive_path;
    const std::wstring file_name = separator == std::wstring::npos ? path : path.substr(separator + 1);
    const std::string summary = report_summary_text(result.contents, portuguese);
    if (result.saved_in == ReportPlace::Desktop) {
        set_status(std::string(tr("Report created on the Desktop: ", "Relatório criado na Área de Trabalho: ")) +
                       wide_to_utf8(file_name) + "\n" + summary,
                   false);
        return;
    }
    // Elsewhere: the whole path, since the player would look on the Desktop.
    const bool in_launcher_folder = result.saved_in == ReportPlace::LauncherFolder;
    std::string text;
    if (!result.place_failure.empty())
        text = in_launcher_folder ? tr("The Desktop could not take the report, so it was saved in the launcher's "
                                       "folder: ",
                                       "A Área de Trabalho não aceitou o relatório, então ele foi salvo na pasta do "
                                       "launcher: ")
                                  : tr("The Desktop could not take the report, so it was saved in Documents: ",
                                       "A Área de Trabalho não aceitou o relatório, então ele foi salvo em "
                                       "Documentos: ");
    else
        text = in_launcher_folder ? tr("Report created in the launcher's folder: ",
                                       "Relatório criado na pasta do launcher: ")
                                  : tr("Report created in Documents: ", "Relatório criado em Documentos: ");
    text += wide_to_utf8(path);
    if (!result.place_failure.empty())
        text += "\n" + screen_error_text(result.place_failure, portuguese);
    set_status(text + "\n" + summary, false);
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
    if (active_item_id() == box &&
        (ImGui::IsKeyPressed(ImGuiKey_Escape, false) || ImGui::IsKeyPressed(gamepad_cancel, false)))
        clear_active_item();
    const bool blank = is_blank(report_page.description);
    if (!blank)
        report_page.asked_for_description = false;
    description_box_widget();
    if (description_box.cut)
        paragraph(palette::accent_red,
                  tr("The description is full (4 KB at most): the end of what you pasted or typed was left out.",
                     "A descrição está cheia (no máximo 4 KB): o final do que você colou ou digitou ficou de fora."));
    if (report_page.asked_for_description) {
        paragraph(palette::accent_red,
                  tr("Please describe the problem first: what you were doing and what went wrong. A report without "
                     "a description is hard to act on.",
                     "Descreva o problema primeiro: o que você estava fazendo e o que deu errado. Um relatório sem "
                     "descrição é difícil de aproveitar."));
    }
    ImGui::Checkbox(tr("Include my saves (for save problems)", "Incluir meus saves (para problemas de save)"),
                    &report_page.include_saves);
}

void draw_report_actions()
{
    const bool blank = is_blank(report_page.description);
    const bool creating = report_job_running();
    ImGui::BeginDisabled(creating);
    push_accent_colors();
    const bool create = ImGui::Button(tr("Create report", "Gerar relatório"), ImVec2(260 * dpi_scale, 52 * dpi_scale));
    pop_accent_colors();
    ImGui::EndDisabled();
    if (create && !creating) {
        // The last report's outcome is not this attempt's.
        clear_status();
        if (blank && !report_page.asked_for_description)
            report_page.asked_for_description = true;
        else if (!blank)
            request_report();
    }
    if (report_page.asked_for_description) {
        const char* const anyway_label = tr("Create it without a description", "Gerar sem descrição");
        same_line_if_fits(button_width(anyway_label, 0));
        ImGui::BeginDisabled(creating);
        const bool anyway = ImGui::Button(anyway_label, ImVec2(0, 52 * dpi_scale));
        ImGui::EndDisabled();
        if (anyway && !creating)
            request_report();
    }
    if (!report_page.last_archive_path.empty()) {
        same_line_if_fits(220 * dpi_scale);
        if (ImGui::Button(tr("Show the file", "Mostrar o arquivo"), ImVec2(220 * dpi_scale, 52 * dpi_scale))) {
            const std::wstring parameters = L"/select,\"" + report_page.last_archive_path + L"\"";
            ShellExecuteW(main_window, L"open", L"explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL);
        }
        paragraph(palette::hint_grey, where_to_send_text(support_address, use_portuguese()));
    }
    if (creating) {
        // Beside the buttons where it fits: the strip keeps its height, and the buttons stay under the mouse.
        const char* const creating_text = tr("Creating the report...", "Criando o relatório...");
        same_line_if_fits(ImGui::CalcTextSize(creating_text).x);
        ImGui::AlignTextToFramePadding();
        paragraph(palette::body_text, creating_text);
    }
}
