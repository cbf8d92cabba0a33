#include "screens/screen.h"

#include "install/game_folder.h"
#include "install/install_job.h"
#include "platform/folders.h"
#include "platform/interface_wake.h"
#include "platform/localization.h"
#include "platform/path_rules.h"
#include "platform/localization_errors.h"
#include "platform/temporary_folder.h"
#include "platform/write_failure.h"
#include "screens/activities.h"
#include "screens/button_glyphs.h"
#include "screens/frame_layout.h"
#include "screens/install_confirmation.h"
#include "screens/game_files_panel.h"
#include "screens/job_outcomes.h"
#include "screens/long_job_questions.h"
#include "screens/pages.h"
#include "screens/soft_breaks.h"
#include "screens/status_line.h"
#include "host/imgui_access.h"
#include "host/window.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <shellapi.h>

// [SECTION] Shared widgets and patterns
// [SECTION] Focus
// [SECTION] Sidebar
// [SECTION] Hint bar
// [SECTION] Main action strip
// [SECTION] Frame

// The pad's record of the frame being drawn, or of the last one.
static PadFrame pad_frame;

bool pad_connected_in_frame()
{
    return pad_frame.connected;
}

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

// Every text wraps at the right edge of its panel: a sentence that is one
// line in English can be two in Portuguese, or at 144 dpi.
void page_title(const char* title)
{
    ImGui::PushFont(heading_font(), 30.0f);
    ImGui::TextWrapped("%s", title);
    ImGui::PopFont();
    ImGui::Spacing();
}

void section_heading(const char* text)
{
    ImGui::PushFont(heading_font(), 0.0f);
    ImGui::TextWrapped("%s", text);
    ImGui::PopFont();
}

// Wrapped as TextWrapped would wrap it, but by the launcher's rule: lines
// break at blanks only, so a file name ("quillmar_rebuild.log") stays whole
// and no line starts with a period.
static void wrapped_text(const std::string& text)
{
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    const std::string lines =
        paragraph_lines(text, text_wrap_width(), [font, size](const char* begin, const char* end) {
            return font->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, end).x;
        });
    ImGui::TextUnformatted(lines.c_str(), lines.c_str() + lines.size());
}

// The height wrapped_text gives text at that width.
static float wrapped_text_height(const std::string& text, float width)
{
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    const std::string lines = paragraph_lines(text, width, [font, size](const char* begin, const char* end) {
        return font->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, end).x;
    });
    return ImGui::CalcTextSize(lines.c_str(), lines.c_str() + lines.size()).y;
}

void paragraph(const ImVec4& colour, const std::string& text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    wrapped_text(text);
    ImGui::PopStyleColor(1);
}

void coloured_line(const ImVec4& colour, const std::string& text)
{
    paragraph(colour, text);
}

void same_line_if_fits(float next_width)
{
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float right = ImGui::GetItemRectMax().x + spacing + next_width;
    if (right <= ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x)
        ImGui::SameLine(0, -1);
}

float button_width(const char* label, float width)
{
    if (width > 0)
        return width;
    return ImGui::CalcTextSize(label, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
}

bool wrapped_checkbox(const char* label, bool* value)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float box = ImGui::GetFrameHeight();
    const float label_width = ImGui::CalcTextSize(label, nullptr, true).x;
    if (box + style.ItemInnerSpacing.x + label_width <= ImGui::GetContentRegionAvail().x)
        return ImGui::Checkbox(label, value);
    // Too wide for one line: the box, and beside it the label wrapped in the
    // room left, which toggles the box when clicked as the library's own does.
    ImGui::PushID(label);
    bool changed = ImGui::Checkbox("##box", value);
    ImGui::PopID();
    // On the box's line the text already sits at its frame padding, as the
    // library's own label does.
    ImGui::SameLine(0, style.ItemInnerSpacing.x);
    ImGui::TextWrapped("%s", label);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
        *value = !*value;
        changed = true;
    }
    return changed;
}

// The bar with its overlay text at its left end, white where it lies over the
// red fill and in the body colour over the grey, so it reads on both.
void progress_bar_with_overlay(float fraction, const char* overlay)
{
    ImGui::ProgressBar(fraction, ImVec2(-1, 34 * dpi_scale), "");
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 bar_min = ImGui::GetItemRectMin();
    const ImVec2 bar_max = ImGui::GetItemRectMax();
    // The fill as the library draws it: inside the frame's border.
    const float inner_min = bar_min.x + style.FrameBorderSize;
    const float inner_max = bar_max.x - style.FrameBorderSize;
    const float clamped = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
    const float fill_end = inner_min + (inner_max - inner_min) * clamped;
    const ImVec2 text_size = ImGui::CalcTextSize(overlay);
    const ImVec2 at(bar_min.x + 12 * dpi_scale, bar_min.y + (bar_max.y - bar_min.y - text_size.y) / 2);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(bar_min, ImVec2(fill_end, bar_max.y), true);
    draw->AddText(at, ImGui::GetColorU32(palette::white), overlay);
    draw->PopClipRect();
    draw->PushClipRect(ImVec2(fill_end, bar_min.y), bar_max, true);
    draw->AddText(at, ImGui::GetColorU32(palette::body_text), overlay);
    draw->PopClipRect();
}

void reason_beside_item(const char* text)
{
    const ImVec2 button_min = ImGui::GetItemRectMin();
    const ImVec2 button_max = ImGui::GetItemRectMax();
    const float gap = 16 * dpi_scale;
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    const float room = right - button_max.x - gap;
    const ImVec2 size = ImGui::CalcTextSize(text, nullptr, false, room);
    if (room >= 160 * dpi_scale && size.y <= button_max.y - button_min.y) {
        // Drawn, not laid out: the line below the button stays where it is.
        const ImVec2 at(button_max.x + gap, button_min.y + (button_max.y - button_min.y - size.y) / 2);
        ImGui::GetWindowDrawList()->AddText(nullptr, 0.0f, at, ImGui::GetColorU32(palette::hint_grey), text, nullptr,
                                            room);
    } else {
        paragraph(palette::hint_grey, text);
    }
}

void begin_card(const char* identifier)
{
    ImGui::PushStyleColor(ImGuiCol_ChildBg, palette::card_yellow);
    // Flattened: a pad moves onto the card's buttons as onto any other.
    ImGui::BeginChild(identifier, ImVec2(0, 0),
                      ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_AutoResizeY |
                          ImGuiChildFlags_NavFlattened,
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
    return (state == usa_confirmed || state == not_usa) && installed_game.game_compiled &&
           may_start(Activity::Game, running_activities()).allowed;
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

// The launcher folder's probe: taken at the first ask and again whenever
// Home or Install is entered (a few file operations, not every frame).
static FolderProbe folder_probe;
static bool folder_probed = false;
static std::wstring probed_folder_for_test;

void probe_launcher_folder()
{
    const std::wstring folder = probed_folder_for_test.empty() ? launcher_folder() : probed_folder_for_test;
    folder_probe = probe_folder(folder, folder);
    folder_probed = true;
}

const FolderProbe& launcher_folder_probe()
{
    if (!folder_probed)
        probe_launcher_folder();
    return folder_probe;
}

bool launcher_folder_writable()
{
    return launcher_folder_probe().writable;
}

void set_probed_folder_for_test(const std::wstring& folder)
{
    probed_folder_for_test = folder;
    folder_probed = false;
}

std::string unwritable_folder_text()
{
    const FolderProbe& probe = launcher_folder_probe();
    return probe.writable ? std::string() : screen_error_text(probe.failure, use_portuguese());
}

bool refuse_for_unwritable_folder(const char* prefix)
{
    if (launcher_folder_writable())
        return false;
    set_status(std::string(prefix) + unwritable_folder_text(), true);
    return true;
}

std::wstring base_folder()
{
    return installed_game.game_root.empty() ? launcher_folder() : installed_game.game_root;
}

// -----------------------------------------------------------------------------
// [SECTION] Focus
// -----------------------------------------------------------------------------
// The library's own focus ring is thin and drawn in accent red, which a red
// button hides: it is drawn clear, and focus_ring draws a thick one in its
// place, white against the item and dark outside it.

static int page_drawn = -1;               // the page of the last frame
static bool entry_focus_pending = false;  // the page's first frame: its main action takes the focus
static bool sidebar_focus_next = false;   // no main action took it: the page's sidebar button does
static bool entered_this_frame = false;
static bool main_action_drawn = false;            // a page's main action claimed focus this frame, or could have
static bool first_control_drawn = false;          // a page without one offered its first control this frame
static bool first_control_focus_pending = false;  // Right from the sidebar: the first control takes the focus
static ImGuiWindow* sidebar_window = nullptr;
static ImGuiWindow* page_window = nullptr;
// The first main action drawn this frame, which takes the focus when the
// focused item goes away.
static FocusTarget main_action;
// The page was left with Escape or B: its successor shows the focus ring on
// its main action, for a keyboard as for a pad.
static bool show_entry_focus = false;
// At the end of the last frame: a popup was open, a widget (a text box, a
// held slider) was active. Escape then was theirs.
static bool popup_open_at_frame_end = false;
static bool widget_active_at_frame_end = false;
// A question closed: the next frame puts the focus as a page's first frame does.
static bool question_closed = false;

void focus_main_action_after_question()
{
    question_closed = true;
}

bool page_just_entered()
{
    return entered_this_frame;
}

void focus_last_item()
{
    set_focus(last_item_focus_target());
    if (pad_frame.connected || show_entry_focus)
        ImGui::SetNavCursorVisible(true);
}

void claim_entry_focus()
{
    main_action_drawn = true;
    if (main_action.id == 0)
        main_action = last_item_focus_target();
    if (!entry_focus_pending)
        return;
    entry_focus_pending = false;
    focus_last_item();
}

void offer_first_control()
{
    first_control_drawn = true;
    if (!first_control_focus_pending)
        return;
    first_control_focus_pending = false;
    focus_last_item();
    ImGui::SetNavCursorVisible(true);
    scroll_to_last_item();
}

// D-pad left from the page goes to the page's button in the sidebar, and
// right from the sidebar to the page's main action (or, on a page without
// one, its first control), wherever they lie: the library's own move looks
// only for items beside the focused one, and the art above the sidebar's
// buttons often leaves none there.
static void jump_between_sidebar_and_page(bool page_has_main_action, bool page_has_first_control)
{
    if (!focus_window_known() || sidebar_window == nullptr || page_window == nullptr || focused_item_id() == 0)
        return;
    if (ImGui::IsKeyPressed(ImGuiKey_GamepadDpadLeft, false) && focus_is_below_window(page_window)) {
        cancel_focus_move();
        sidebar_focus_next = true;
    } else if (ImGui::IsKeyPressed(ImGuiKey_GamepadDpadRight, false) &&
               (page_has_main_action || page_has_first_control) &&
               (focus_is_in_window(sidebar_window) || focus_is_below_window(sidebar_window))) {
        cancel_focus_move();
        if (page_has_main_action)
            entry_focus_pending = true;
        else
            first_control_focus_pending = true;
    }
}

// Enter presses the focused item even before its ring is shown (a
// page opens with the focus on its main action, shown only once the
// keyboard or a pad is used), as a Windows dialog's focused button takes
// Enter; the ring then shows. The library's own press waits for the ring.
static void press_focused_item_on_enter()
{
    if (focus_ring_shown() || focused_item_id() == 0 || active_item_id() != 0 || !focus_window_known() ||
        ImGui::GetIO().WantTextInput || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))
        return;
    if (!ImGui::IsKeyPressed(ImGuiKey_Enter, false) && !ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false))
        return;
    ImGui::SetNavCursorVisible(true);
    activate_focused_item();
}

static void focus_ring()
{
    FocusedItemBox item;
    if (!focused_item_box(item))
        return;
    const float dpi = dpi_scale;
    const float rounding = ImGui::GetStyle().FrameRounding;
    const ImVec2 clip_min(item.clip_min.x - 7 * dpi, item.clip_min.y - 7 * dpi);
    const ImVec2 clip_max(item.clip_max.x + 7 * dpi, item.clip_max.y + 7 * dpi);
    ImDrawList* list = ImGui::GetForegroundDrawList();
    list->PushClipRect(clip_min, clip_max, false);
    const ImU32 white = ImGui::GetColorU32(palette::white);
    const ImU32 dark = ImGui::GetColorU32(palette::body_text);
    list->AddRect(ImVec2(item.min.x - 2 * dpi, item.min.y - 2 * dpi),
                  ImVec2(item.max.x + 2 * dpi, item.max.y + 2 * dpi), white, rounding + 2 * dpi, 0, 2 * dpi);
    list->AddRect(ImVec2(item.min.x - 4.5f * dpi, item.min.y - 4.5f * dpi),
                  ImVec2(item.max.x + 4.5f * dpi, item.max.y + 4.5f * dpi), dark, rounding + 4.5f * dpi, 0, 3 * dpi);
    list->PopClipRect();
}

// -----------------------------------------------------------------------------
// [SECTION] Sidebar
// -----------------------------------------------------------------------------

static void (*folder_opener)(const std::wstring& folder) = nullptr;

void set_folder_opener_for_test(void (*opener)(const std::wstring& folder))
{
    folder_opener = opener;
}

void open_folder(const std::wstring& folder)
{
    if (folder_opener != nullptr)
        folder_opener(folder);
    else
        ShellExecuteW(main_window, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

static void open_folder_below_base(const wchar_t* name)
{
    const std::wstring folder = path_join(base_folder(), name);
    create_directories(extended_length_path(absolute_path(folder)));
    open_folder(folder);
}

static void draw_sidebar(float width)
{
    const float dpi = dpi_scale;
    // Flattened, like the page: the D-pad moves between them directly.
    ImGui::BeginChild("side", ImVec2(width, 0), ImGuiChildFlags_NavFlattened,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
    sidebar_window = current_window();
    const float w = width - 10 * dpi;

    const LauncherArt& art = launcher_art();
    if (art.view != nullptr) {
        const float full_height = art.height * w / art.width;
        const float room = ImGui::GetContentRegionAvail().y - (294 * dpi + 9 * ImGui::GetStyle().ItemSpacing.y);
        const float h = full_height < room ? full_height : (room > 120 * dpi ? room : 120 * dpi);
        const float drawn_width = art.width * h / art.height;
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (w - drawn_width) / 2);
        ImGui::Image((ImTextureID)(intptr_t)art.view, ImVec2(drawn_width, h), ImVec2(0, 0), ImVec2(1, 1));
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
                 installed_game.game_root.empty() ? tr("Install game", "Instalar jogo")
                                                  : tr("Reinstall game", "Reinstalar jogo"));
    }
    // A running check of the game files shows its progress on the Options button.
    char options_label[96];
    const std::string game_files_progress = game_files_sidebar_text();
    snprintf(options_label, sizeof options_label, "%s###options",
             game_files_progress.empty() ? tr("Options", "Opções") : game_files_progress.c_str());
    const navigation buttons[] = {
        {Home, tr("Home", "Início")},
        {Install, install_label},
        {Options, options_label},
        {Report, tr("Report a problem", "Relatar problema")},
    };
    for (const navigation& button : buttons) {
        const bool pressed = accent_button(button.label, ImVec2(w, 42 * dpi), current_page == button.page, true);
        if (sidebar_focus_next && current_page == button.page) {
            sidebar_focus_next = false;
            focus_last_item();
        }
        if (pressed) {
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
// [SECTION] Hint bar
// -----------------------------------------------------------------------------

static float hint_glyph_radius()
{
    return 12 * dpi_scale;
}

// The bar's row height: the glyphs' or the text's, whichever is taller.
static float hint_bar_height()
{
    const float r = hint_glyph_radius();
    const float fs = ImGui::GetFontSize();
    return 2 * r > fs ? 2 * r : fs;
}

// At the bottom of the content area, while a controller is connected.
static void draw_hint_bar(float column_x)
{
    const float r = hint_glyph_radius();
    const float y = ImGui::GetWindowHeight() - ImGui::GetStyle().WindowPadding.y - hint_bar_height();
    if (y > ImGui::GetCursorPosY())
        ImGui::SetCursorPosY(y);
    ImGui::SetCursorPosX(column_x);
    const bool playstation = use_playstation_glyphs();
    ImGui::PushStyleColor(ImGuiCol_Text, palette::hint_grey);
    button_glyph_with_label(0, tr("Select", "Selecionar"), playstation, r, heading_font());
    ImGui::SameLine(0, 24 * dpi_scale);
    button_glyph_with_label(1, tr("Back", "Voltar"), playstation, r, heading_font());
    if (can_play()) {
        ImGui::SameLine(0, 24 * dpi_scale);
        button_glyph_with_label(4, tr("Play", "Jogar"), playstation, r, heading_font());
    }
    ImGui::PopStyleColor(1);
}

// -----------------------------------------------------------------------------
// [SECTION] Main action strip
// -----------------------------------------------------------------------------
// A page's main action stands in a strip of its own below the scrolled body,
// so that no amount of text above it (a card, a warning, Portuguese at
// 900 x 600) pushes it out of view, and the status line below never covers it.

// The strip's height as last drawn, per page; below 0 before its first frame.
static float actions_height[4] = {-1, -1, -1, -1};

static bool page_has_actions(int page)
{
    return page == Home || page == Install || page == Report;
}

// The room the strip takes below the body: its height and the spacing above it.
static float actions_room(int page)
{
    if (!page_has_actions(page))
        return 0;
    float height = actions_height[page];
    if (height < 0)
        height = 64 * dpi_scale;  // one large button, until the strip has been measured
    return height + ImGui::GetStyle().ItemSpacing.y;
}

static void draw_actions_strip(int page, float column_x, float width)
{
    if (!page_has_actions(page))
        return;
    const float room = actions_room(page) - ImGui::GetStyle().ItemSpacing.y;
    ImGui::SetCursorPosX(column_x);
    ImGui::BeginChild("actions", ImVec2(width, room > 1 ? room : 1), ImGuiChildFlags_NavFlattened,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                          ImGuiWindowFlags_NoScrollWithMouse);
    switch (page) {
    case Install:
        draw_install_actions();
        break;
    case Report:
        draw_report_actions();
        break;
    default:
        draw_home_actions();
        break;
    }
    const float drawn = current_window_content_height();
    ImGui::EndChild();
    // Laid out from this frame's height in the next one, which is asked for at once.
    if (std::fabs(drawn - actions_height[page]) >= 0.5f) {
        actions_height[page] = drawn;
        wake_interface();
    }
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

// The width of about 90 characters of body text, as the font draws them.
static float readable_width()
{
    const char* const sample = "Project Quillmar uses your copy of the game: pick its .iso file, ";
    return ImGui::CalcTextSize(sample).x * 90.0f / (float)strlen(sample);
}

void draw_screen(const PadFrame& pad)
{
    pad_frame = pad;
    entered_this_frame = current_page != page_drawn;
    if (entered_this_frame) {
        page_drawn = current_page;
        entry_focus_pending = true;
    }
    if (question_closed) {
        question_closed = false;
        entry_focus_pending = true;
    }
    const bool page_has_main_action = main_action_drawn;
    main_action_drawn = false;
    const bool page_has_first_control = first_control_drawn && !entered_this_frame;
    first_control_drawn = false;
    if (entered_this_frame)
        first_control_focus_pending = false;
    main_action = FocusTarget();
    const ImGuiID focus_at_start = focused_item_id();
    jump_between_sidebar_and_page(page_has_main_action, page_has_first_control);
    press_focused_item_on_enter();
    ImGui::PushStyleColor(ImGuiCol_NavCursor, ImVec4(0, 0, 0, 0));  // focus_ring draws it
    begin_full_window("Project Quillmar", ImGuiWindowFlags_NoBringToFrontOnFocus);

    const ImGuiStyle& style = ImGui::GetStyle();
    const FrameColumns columns = frame_columns(ImGui::GetContentRegionAvail().x, style.ItemSpacing.x, 330 * dpi_scale,
                                               560 * dpi_scale, readable_width(), style.WindowPadding.x);
    draw_sidebar(columns.sidebar);
    ImGui::SameLine(0, -1);
    // Never scrolled itself: the body scrolls, the strip and the status line stay.
    ImGui::BeginChild("page", ImVec2(0, 0), ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    page_window = current_window();
    // The column's left edge and its right one, in the content area.
    const float column_x = ImGui::GetCursorPosX() + columns.text_indent;
    const float column_end = column_x + columns.text_width;
    // The page scrolls in the room left above the status line, so that the
    // status line is always in view at the bottom of the content area. Its
    // height: the item spacing after the body, Spacing, Separator, the text.
    float status_height = 0;
    if (!status_text.empty())
        status_height = 3 * style.ItemSpacing.y + 1 + wrapped_text_height(status_text, columns.text_width);
    // The hint bar, too, stays in view below the page.
    const float hint_height = pad_frame.connected ? hint_bar_height() + style.ItemSpacing.y : 0.0f;
    ImGui::SetCursorPosX(column_x);
    // One body serves every page: each opens at its top, not where the last one was scrolled to.
    if (entered_this_frame)
        ImGui::SetNextWindowScroll(ImVec2(0, 0));
    ImGui::BeginChild("body", ImVec2(columns.text_width, -(status_height + hint_height + actions_room(current_page))),
                      ImGuiChildFlags_NavFlattened, ImGuiWindowFlags_NoBackground);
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
    // Where the page's text ends, and whether the body has room left below it.
    const float text_end = ImGui::GetCursorScreenPos().y;
    const bool room_below_text =
        ImGui::GetScrollY() <= 0 && text_end < ImGui::GetWindowPos().y + ImGui::GetWindowHeight();
    ImGui::EndChild();
    // A page shorter than its room has its main action right below its text,
    // over the body's empty end, not at the window's bottom edge.
    if (room_below_text && page_has_actions(current_page))
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, text_end));
    draw_actions_strip(current_page, column_x, columns.text_width);
    if (!status_text.empty()) {
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::SetCursorPosX(column_x);
        ImGui::PushTextWrapPos(column_end);
        ImGui::PushStyleColor(ImGuiCol_Text, status_is_error ? palette::accent_red : palette::success_green);
        wrapped_text(status_text);
        ImGui::PopStyleColor(1);
        ImGui::PopTextWrapPos();
    }
    if (pad_frame.connected)
        draw_hint_bar(column_x);
    ImGui::EndChild();
    draw_install_replace_question();
    draw_disc_question();
    draw_long_job_questions();
    ImGui::End();
    ImGui::PopStyleColor(1);
    // The item that had the focus when the frame began was not drawn (a list
    // changed under it): the page's main action takes the focus, so a pad is
    // never left with none. A focus moved in this frame is left alone.
    if (focused_item_id() != 0 && focused_item_id() == focus_at_start && !focused_item_drawn() && main_action.id != 0 &&
        !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) {
        set_focus(main_action);
        if (pad_frame.connected)
            ImGui::SetNavCursorVisible(true);
    }
    focus_ring();
    if (!entered_this_frame)
        show_entry_focus = false;
    if (entry_focus_pending) {
        entry_focus_pending = false;
        sidebar_focus_next = true;
    }

    // Gamepad shortcuts, held back while an install runs or a popup is open
    // (or was, before B closed it in this frame's NewFrame).
    const bool popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    const bool busy = install_running() || pad_frame.popup_open_before || popup_open;
    // Escape goes back as B does, unless it closed a list or left a text box
    // or a held control (the library's own use of it, seen at the last frame's end).
    const bool escape_back = ImGui::IsKeyPressed(ImGuiKey_Escape, false) && !popup_open_at_frame_end &&
                             !widget_active_at_frame_end && !popup_open;
    if (!busy) {
        if ((pad_frame.back_pressed || escape_back) && current_page != Home) {
            current_page = Home;
            clear_status();
            // Home's first frame puts the focus on its main action, shown as
            // the key or button that brought the player there would expect.
            show_entry_focus = true;
        } else if (can_play() && pad_frame.start_pressed) {
            request_play();
        }
    }
    popup_open_at_frame_end = popup_open;
    widget_active_at_frame_end = active_item_id() != 0;
}
