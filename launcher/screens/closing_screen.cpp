#include "screens/closing_screen.h"

#include "screens/screen.h"
#include "platform/localization.h"
#include "shell/window.h"

#include <imgui.h>

void draw_cancelling_screen()
{
    begin_full_window("Closing", ImGuiWindowFlags_NoNav);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const char* text = tr("Cancelling the installation...", "Cancelando a instalação...");
    ImGui::PushFont(heading_font, 30.0f);
    const ImVec2 size = ImGui::CalcTextSize(text);
    ImGui::SetCursorPos(ImVec2((viewport->WorkSize.x - size.x) / 2, (viewport->WorkSize.y - size.y) / 2));
    ImGui::PushStyleColor(ImGuiCol_Text, palette::body_text);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor(1);
    ImGui::PopFont();
    ImGui::End();
}
