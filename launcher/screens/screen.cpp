#include "screens/screen.h"

#include "install/game_folder.h"
#include "install/install_job.h"
#include "platform/folders.h"
#include "platform/localization.h"
#include "platform/path_rules.h"
#include "platform/temporary_folder.h"
#include "screens/job_outcomes.h"
#include "screens/pages.h"
#include "screens/status_line.h"
#include "shell/window.h"
#include "update/build_process.h"

#include <cstdio>
#include <shellapi.h>

// [SECTION] Shared widgets and patterns
// [SECTION] Sidebar
// [SECTION] Frame

bool start_pressed = false;
bool back_pressed = false;

// -----------------------------------------------------------------------------
// [SECTION] Shared widgets and patterns
// -----------------------------------------------------------------------------

void push_accent_colors()
{
    ImGui::PushStyleColor(ImGuiCol_Button, palette::accent_red);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, palette::accent_red_hover);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, palette::accent_red_pressed);
    ImGui::PushStyleColor(ImGuiCol_Text, palette::white);
    ImGui::PushStyleColor(ImGuiCol_Border, palette::accent_red_pressed);
}

void pop_accent_colors()
{
    ImGui::PopStyleColor(5);
}

bool accent_button(const char* label, const ImVec2& size, bool accent, bool enabled)
{
    if (!enabled)
        ImGui::BeginDisabled(true);
    bool pressed;
    if (accent) {
        push_accent_colors();
        pressed = ImGui::Button(label, size);
        pop_accent_colors();
    } else {
        pressed = ImGui::Button(label, size);
    }
    if (!enabled)
        ImGui::EndDisabled();
    return pressed && enabled;
}

void page_title(const char* title)
{
    ImGui::PushFont(heading_font, 30.0f);
    ImGui::TextUnformatted(title);
    ImGui::PopFont();
    ImGui::Spacing();
}

void section_heading(const char* text)
{
    ImGui::PushFont(heading_font, 0.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopFont();
}

void paragraph(const ImVec4& colour, const std::string& text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor(1);
}

void coloured_line(const ImVec4& colour, const std::string& text)
{
    ImGui::TextColored(colour, "%s", text.c_str());
}

void begin_card(const char* identifier)
{
    ImGui::PushStyleColor(ImGuiCol_ChildBg, palette::card_yellow);
    ImGui::BeginChild(identifier, ImVec2(0, 0), ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_AutoResizeY,
                      0);
}

void end_card()
{
    ImGui::EndChild();
    ImGui::PopStyleColor(1);
    ImGui::Spacing();
}

bool install_running()
{
    const install_job* job = current_install_job();
    return job != nullptr && job->install_status.load() == JobState::Running;
}

bool can_play()
{
    const int state = game_state.load();
    return (state == usa_confirmed || state == not_usa) && game_compiled && !install_running() &&
           poll_build_process() != JobState::Running;
}

bool launcher_folder_is_temporary()
{
    static bool temporary = false;
    static ULONGLONG asked_at = 0;
    const ULONGLONG now = GetTickCount64();
    if (asked_at == 0 || now - asked_at >= 1000) {
        temporary = is_temporary_folder(launcher_folder());
        asked_at = now;
    }
    return temporary;
}

std::wstring base_folder()
{
    return game_root.empty() ? launcher_folder() : game_root;
}

// -----------------------------------------------------------------------------
// [SECTION] Sidebar
// -----------------------------------------------------------------------------

static void open_folder_below_base(const wchar_t* name)
{
    const std::wstring folder = path_join(base_folder(), name);
    create_directories(extended_length_path(absolute_path(folder)));
    ShellExecuteW(main_window, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

static void draw_sidebar()
{
    const float dpi = dpi_scale;
    ImGui::BeginChild("side", ImVec2(330 * dpi, 0), 0, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
    const float w = 330 * dpi - 10 * dpi;

    if (art_view != nullptr) {
        const float full_height = art_height * w / art_width;
        const float room = ImGui::GetContentRegionAvail().y - (294 * dpi + 9 * ImGui::GetStyle().ItemSpacing.y);
        const float h = full_height < room ? full_height : (room > 120 * dpi ? room : 120 * dpi);
        const float drawn_width = art_width * h / art_height;
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (w - drawn_width) / 2);
        ImGui::Image((ImTextureID)(intptr_t)art_view, ImVec2(drawn_width, h), ImVec2(0, 0), ImVec2(1, 1));
    }
    ImGui::Spacing();

    struct navigation {
        Page page;
        const char* label;
    };
    // While an install runs its button shows the progress, on every page; the
    // "###" part keeps the button's identity while the label changes.
    char install_label[96];
    if (const install_job* job = install_running() ? current_install_job() : nullptr) {
        const unsigned long long done = job->bytes_done.load();
        const unsigned long long total = job->bytes_total.load();
        const int percent = total == 0 ? 0 : (int)((double)(done < total ? done : total) * 100.0 / (double)total);
        snprintf(install_label, sizeof install_label,
                 tr("Installing... %d%%###install", "Instalando... %d%%###install"), percent);
    } else {
        snprintf(install_label, sizeof install_label, "%s###install",
                 game_root.empty() ? tr("Install game", "Instalar jogo") : tr("Reinstall game", "Reinstalar jogo"));
    }
    const navigation buttons[] = {
        {Home, tr("Home", "Início")},
        {Install, install_label},
        {Options, tr("Options", "Opções")},
        {Report, tr("Report a problem", "Relatar problema")},
    };
    for (const navigation& button : buttons) {
        if (accent_button(button.label, ImVec2(w, 42 * dpi), current_page == button.page, true)) {
            current_page = button.page;
            clear_status();
        }
    }
    ImGui::Spacing();

    if (ImGui::Button(tr("Saves folder", "Pasta de saves"), ImVec2(w, 42 * dpi)))
        open_folder_below_base(L"userdata");
    if (ImGui::Button(tr("Logs folder", "Pasta de logs"), ImVec2(w, 42 * dpi)))
        open_folder_below_base(L"logs");
    if (ImGui::Button(tr("Quit", "Sair"), ImVec2(w, 42 * dpi)))
        PostQuitMessage(0);
    ImGui::EndChild();
}

// -----------------------------------------------------------------------------
// [SECTION] Frame
// -----------------------------------------------------------------------------

void begin_full_window(const char* name, ImGuiWindowFlags extra_flags)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::Begin(name, nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                     extra_flags);
}

void draw_screen()
{
    begin_full_window("Project Quillmar", ImGuiWindowFlags_NoBringToFrontOnFocus);

    draw_sidebar();
    ImGui::SameLine(0, -1);
    ImGui::BeginChild("page", ImVec2(0, 0), ImGuiChildFlags_AlwaysUseWindowPadding, 0);
    // The page scrolls in the room left above the status line, so that the
    // status line is always in view at the bottom of the content area. Its
    // height: the item spacing after the body, Spacing, Separator, the text.
    const ImGuiStyle& style = ImGui::GetStyle();
    float status_height = 0;
    if (!status_text.empty()) {
        const float wrap_width = ImGui::GetContentRegionAvail().x;
        status_height =
            3 * style.ItemSpacing.y + 1 + ImGui::CalcTextSize(status_text.c_str(), nullptr, false, wrap_width).y;
    }
    ImGui::BeginChild("body", ImVec2(0, -status_height), ImGuiChildFlags_NavFlattened, ImGuiWindowFlags_NoBackground);
    switch (current_page) {
    case Install:
        draw_install_page();
        break;
    case Options:
        draw_options_page();
        break;
    case Report:
        draw_report_page();
        break;
    default:
        draw_home_page();
        break;
    }
    ImGui::EndChild();
    if (!status_text.empty()) {
        ImGui::Spacing();
        ImGui::Separator();
        paragraph(status_is_error ? palette::accent_red : palette::success_green, status_text);
    }
    ImGui::EndChild();
    ImGui::End();

    // Gamepad shortcuts, held back while an install runs or a popup is open.
    const bool busy = install_running() || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    if (!busy) {
        if (back_pressed && current_page != Home) {
            current_page = Home;
            clear_status();
        } else if (can_play() && start_pressed) {
            request_play();
        }
    }
}
