// The question asked before an install replaces an installed game:
// "Replace the installed game?", with what is kept, as a modal popup over
// any page, answered by mouse, keyboard or pad. A first install is not asked.
//
// Main thread only.
#include "screens/install_confirmation.h"

#include "install/disc_image.h"
#include "install/install_job.h"
#include "platform/folders.h"
#include "platform/localization.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "screens/activities.h"
#include "screens/question_popup.h"
#include "screens/screen.h"
#include "host/imgui_access.h"
#include "host/window.h"

#include <imgui.h>
#include <string>

// An install asked for over an installed game, waiting for the player's answer.
struct PendingReplace {
    bool waiting = false;
    std::wstring image_path;
    std::wstring base_folder;
};
static PendingReplace pending_replace;

static void start_install_now(const std::wstring& image_path, const std::wstring& base_folder)
{
    // Something may have started while the question was open.
    if (!install_may_start())
        return;
    static_cast<void>(
        start_install(image_path, base_folder));  // refused only while a job runs, when the picker is hidden
}

// The folder an install into base_folder replaces holds a game.
static bool replaces_a_game(const std::wstring& base_folder)
{
    const std::wstring base = base_folder.empty() ? launcher_folder() : base_folder;
    // No folder (a launcher path too long to read): the install refuses itself,
    // and a game found relative to the current folder is nobody's to replace.
    if (base.empty())
        return false;
    const std::wstring xex = extended_length_path(absolute_path(path_join(path_join(base, L"game"), L"default.xex")));
    const DWORD attributes = GetFileAttributesW(xex.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool ask_before_replacing_a_game(const std::wstring& image_path, const std::wstring& base_folder)
{
    // One click on a row or one drop must not replace a 3 GB game unasked. A
    // file that is no disc image replaces nothing: its install refuses it at once.
    if (!replaces_a_game(base_folder) || !holds_xdvdfs_volume(image_path))
        return false;
    pending_replace.waiting = true;
    pending_replace.image_path = image_path;
    pending_replace.base_folder = base_folder;
    return true;
}

bool install_replace_waiting()
{
    return pending_replace.waiting;
}

void answer_install_replace(bool replace)
{
    if (!pending_replace.waiting)
        return;
    const PendingReplace asked = pending_replace;
    pending_replace = PendingReplace();
    if (replace)
        start_install_now(asked.image_path, asked.base_folder);
}

void draw_install_replace_question()
{
    const char* const popup = "###replace-game";
    const std::string title = std::string(tr("Replace the installed game?", "Substituir o jogo instalado?")) + popup;
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings;
    if (!pending_replace.waiting) {
        // Answered elsewhere: the popup goes.
        if (ImGui::IsPopupOpen(popup) && ImGui::BeginPopupModal(title.c_str(), nullptr, flags)) {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
            focus_main_action_after_question();
        }
        return;
    }
    if (!ImGui::IsPopupOpen(popup))
        ImGui::OpenPopup(popup);
    const float dpi = dpi_scale;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float most = viewport->WorkSize.x - 48 * dpi;
    ImGui::SetNextWindowSize(ImVec2(560 * dpi < most ? 560 * dpi : most, 0));
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title.c_str(), nullptr, flags))
        return;
    const std::wstring& path = pending_replace.image_path;
    const size_t separator = path.find_last_of(L"\\/");
    const std::string name = wide_to_utf8(separator == std::wstring::npos ? path : path.substr(separator + 1));
    paragraph(palette::body_text, std::string(tr("The installed game is replaced by the files of \"",
                                                 "O jogo instalado será substituído pelos arquivos de \"")) +
                                      name + "\". " +
                                      tr("Your saves and logs are kept.", "Seus saves e logs são mantidos."));
    ImGui::Spacing();
    bool answered = false;
    bool replace = false;
    push_accent_colors();
    if (ImGui::Button(tr("Replace the game", "Substituir o jogo"), ImVec2(0, 44 * dpi))) {
        answered = true;
        replace = true;
    }
    pop_accent_colors();
    const char* const keep_label = tr("Keep the installed game", "Manter o jogo instalado");
    same_line_if_fits(button_width(keep_label, 0));
    if (ImGui::Button(keep_label, ImVec2(0, 44 * dpi)))
        answered = true;
    // Focused first, so a second press of the key or button that asked keeps the game.
    ImGui::SetItemDefaultFocus();
    if (ImGui::IsWindowAppearing()) {
        set_focus(last_item_focus_target());
        ImGui::SetNavCursorVisible(true);
    }
    // Escape and the pad's B mean no, as the library's own popups take them.
    const ImGuiKey gamepad_cancel =
        ImGui::GetIO().ConfigNavSwapGamepadButtons ? ImGuiKey_GamepadFaceDown : ImGuiKey_GamepadFaceRight;
    if (!ImGui::IsWindowAppearing() &&
        (ImGui::IsKeyPressed(ImGuiKey_Escape, false) || ImGui::IsKeyPressed(gamepad_cancel, false)))
        answered = true;
    if (answered) {
        ImGui::CloseCurrentPopup();
        focus_main_action_after_question();
        answer_install_replace(replace);
    }
    ImGui::EndPopup();
}

static std::string image_file_name(const std::wstring& path)
{
    const size_t separator = path.find_last_of(L"\\/");
    return wide_to_utf8(separator == std::wstring::npos ? path : path.substr(separator + 1));
}

void draw_disc_question()
{
    install_job* job = current_install_job();
    const bool waiting =
        job != nullptr && job->install_status.load() == JobState::Running && job->disc_question_waiting.load();
    const std::string text =
        std::string(tr("This disc image is not the USA release of Torvane: Arena Duelists: the game may not work. "
                       "Install it anyway?",
                       "Esta imagem de disco não é a versão americana (USA) de Torvane: Arena Duelists: o jogo pode "
                       "não funcionar. Instalar mesmo assim?")) +
        (job != nullptr ? std::string(" ") + tr("Image: ", "Imagem: ") + "\"" + image_file_name(job->image_path) + "\"."
                        : std::string());
    const QuestionAnswer answer =
        draw_question("###not-usa-disc", tr("Not the USA release", "Não é a versão americana"), text,
                      tr("Install it anyway", "Instalar mesmo assim"),
                      tr("Choose another image", "Escolher outra imagem"), waiting);
    if (answer.answered)
        answer_disc_question(job, answer.go_ahead);
}
