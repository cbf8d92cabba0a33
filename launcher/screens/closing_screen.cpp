/*
 * Draws a window that holds nothing but one centred line of text, chosen by what the launcher is
 * waiting for. The public functions pick the translated sentence and leave the drawing to
 * draw_one_line_screen.
 */
#include "screens/closing_screen.h"

#include "screens/screen.h"
#include "platform/localization.h"
#include "host/window.h"

#include <imgui.h>

static void draw_one_line_screen(const char* text)
{
    begin_full_window("Closing", ImGuiWindowFlags_NoNav);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The font is pushed before measuring because CalcTextSize uses the current font; measured
    // earlier, the line would sit off centre.
    ImGui::PushFont(heading_font(), 30.0f);
    const ImVec2 size = ImGui::CalcTextSize(text);
    // Half of the room left over goes on each side: a text 400 wide in a work area of 1280 starts
    // at 440.
    ImGui::SetCursorPos(ImVec2((viewport->WorkSize.x - size.x) / 2, (viewport->WorkSize.y - size.y) / 2));
    ImGui::PushStyleColor(ImGuiCol_Text, palette::body_text);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor(1);
    ImGui::PopFont();
    ImGui::End();
}

void draw_cancelling_screen()
{
    draw_one_line_screen(tr("Cancelling the installation...", "Cancelando a instalação..."));
}

void draw_starting_new_version_screen()
{
    draw_one_line_screen(tr("Starting the new version...", "Abrindo a versão nova..."));
}

void draw_closing_screen(ClosingHold hold)
{
    switch (hold) {
    case ClosingHold::Report:
        draw_one_line_screen(tr("Finishing the problem report...", "Terminando o relatório de problema..."));
        return;
    case ClosingHold::HandOver:
        draw_starting_new_version_screen();
        return;
    case ClosingHold::Update:
        draw_one_line_screen(tr("Finishing the launcher update...", "Terminando a atualização do launcher..."));
        return;
    case ClosingHold::Install:
    // Nothing shares the install's screen, so the window is not left empty.
    case ClosingHold::Nothing:
        draw_cancelling_screen();
        return;
    }
}
