/*
 * Draws one modal question per frame and keeps no state between calls. The caller's waiting flag
 * opens and closes the popup, and the answer is set only in the frame a button or cancel key is
 * pressed. The caller must then turn waiting off, or the next call opens the question again.
 */
#include "screens/question_popup.h"

#include "screens/screen.h"
#include "host/imgui_access.h"
#include "host/window.h"

#include <imgui.h>

QuestionAnswer draw_question(const char* popup_id, const char* title, const std::string& text, const char* go_label,
                             const char* stay_label, bool waiting)
{
    QuestionAnswer answer;
    // popup_id must start with "###": the library hashes from there on, so this title yields the
    // ID that OpenPopup and IsPopupOpen use.
    const std::string window_title = std::string(title) + popup_id;
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings;
    if (!waiting) {
        // CloseCurrentPopup acts on the popup being drawn, so it is begun once more just to close
        // it.
        if (ImGui::IsPopupOpen(popup_id) && ImGui::BeginPopupModal(window_title.c_str(), nullptr, flags)) {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
            focus_main_action_after_question();
        }
        return answer;
    }
    if (!ImGui::IsPopupOpen(popup_id))
        ImGui::OpenPopup(popup_id);
    const float dpi = dpi_scale;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // At dpi 1.5 in an 800 pixel work area, 840 is cut to 728.
    const float most = viewport->WorkSize.x - 48 * dpi;
    ImGui::SetNextWindowSize(ImVec2(560 * dpi < most ? 560 * dpi : most, 0));
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(window_title.c_str(), nullptr, flags))
        return answer;
    paragraph(palette::body_text, text);
    ImGui::Spacing();
    push_accent_colors();
    if (ImGui::Button(go_label, ImVec2(0, 44 * dpi))) {
        answer.answered = true;
        answer.go_ahead = true;
    }
    pop_accent_colors();
    same_line_if_fits(button_width(stay_label, 0));
    if (ImGui::Button(stay_label, ImVec2(0, 44 * dpi)))
        answer.answered = true;
    // This and set_focus act on the last item, so they must directly follow the plain button.
    ImGui::SetItemDefaultFocus();
    if (ImGui::IsWindowAppearing()) {
        set_focus(last_item_focus_target());
        ImGui::SetNavCursorVisible(true);
    }
    // Escape and the pad's B mean no, as the library's own popups take them.
    const ImGuiKey gamepad_cancel =
        ImGui::GetIO().ConfigNavSwapGamepadButtons ? ImGuiKey_GamepadFaceDown : ImGuiKey_GamepadFaceRight;
    // Skipped in the opening frame, so the key press that opened the question cannot answer it.
    if (!ImGui::IsWindowAppearing() &&
        (ImGui::IsKeyPressed(ImGuiKey_Escape, false) || ImGui::IsKeyPressed(gamepad_cancel, false)))
        answer.answered = true;
    if (answer.answered) {
        ImGui::CloseCurrentPopup();
        focus_main_action_after_question();
    }
    ImGui::EndPopup();
    return answer;
}
