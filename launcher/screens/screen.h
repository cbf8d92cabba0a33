// The screen frame drawn every frame: the sidebar with the art, navigation and
// folder buttons, the content area with the current page and the status line;
// plus the accent button and the drawing patterns all pages use (the palette
// is the host's: host/palette.h).
//
// Main thread only, between ImGui::NewFrame and ImGui::Render.
#pragma once

#include "host/palette.h"

#include <imgui.h>
#include <string>

// [SECTION] Frame
// What the pad did for this frame, as the gamepad feed found it before the
// library's NewFrame.
struct PadFrame {
    bool start_pressed = false;      // Start went down
    bool back_pressed = false;       // B (circle) went down
    bool connected = false;          // a controller is connected
    bool popup_open_before = false;  // a popup was open before NewFrame (where B closes it)
};

void draw_screen(const PadFrame& pad);
// Begins a window without decorations covering the whole viewport (End it).
void begin_full_window(const char* name, ImGuiWindowFlags extra_flags);

// A controller is connected, as the record of the frame being drawn (or,
// between frames, of the last one drawn) says.
[[nodiscard]] bool pad_connected_in_frame();

// Called by a page right after its main action, when it is enabled: the
// first frame of a page puts the focus there (else on the page's button in
// the sidebar), so that a pad starts where the page's action is.
void claim_entry_focus();
// Called by a page without a main action right after its first control:
// D-pad Right from the sidebar enters the page there, wherever the page is
// scrolled to (the ring shown and the control brought into view).
void offer_first_control();
// A question closed in this frame: in the next one the page's main action of
// that moment (Cancel while an install runs) takes the focus, else the
// page's button in the sidebar, however the question was answered.
void focus_main_action_after_question();
// Puts the focus on the last item drawn, the ring shown while a pad is connected.
void focus_last_item();
// True in the first frame a page is drawn, after a switch or at start.
[[nodiscard]] bool page_just_entered();

// An install job exists and is running: the game folder is being replaced.
[[nodiscard]] bool install_running();

// The game is installed (USA or not), compiled, and the rule of the
// activities that meet lets it start (no build, install or verify runs).
[[nodiscard]] bool can_play();

// is_temporary_folder of the launcher folder, asked again at most once a
// second: the query walks the file system, too slow for every frame.
[[nodiscard]] bool launcher_folder_is_temporary();

// Whether a new file and folder can be made, written and removed in the
// launcher folder (platform/write_failure.h), as the last probe found: taken
// at the first ask, and again by Home and Install whenever they are entered.
struct FolderProbe;
[[nodiscard]] const FolderProbe& launcher_folder_probe();
[[nodiscard]] bool launcher_folder_writable();
void probe_launcher_folder();
// Tests: the folder probed instead of the launcher folder (empty: the
// launcher folder again); the next ask probes it.
void set_probed_folder_for_test(const std::wstring& folder);
// What the probe met, in the player's words; empty while the folder is writable.
[[nodiscard]] std::string unwritable_folder_text();
// When the folder cannot be written: prefix and the reason on the status
// line, as an error, and true (the start is refused).
[[nodiscard]] bool refuse_for_unwritable_folder(const char* prefix);

// The game root when one was found, else the launcher folder.
[[nodiscard]] std::wstring base_folder();

// Opens a folder in Explorer (the shell's "open"); the result is not told.
void open_folder(const std::wstring& folder);
// For the page tests, which have no shell to look at: what open_folder
// hands the folder to instead (null: the shell again).
void set_folder_opener_for_test(void (*opener)(const std::wstring& folder));

// [SECTION] Shared widgets and patterns
// True only when pressed and enabled. size components of 0 take the default.
[[nodiscard]] bool accent_button(const char* label, const ImVec2& size, bool accent, bool enabled);
// The five accent colours, for the pages' own accent-coloured buttons.
void push_accent_colors();
void pop_accent_colors();

void page_title(const char* title);
void section_heading(const char* text);
void paragraph(const ImVec4& colour, const std::string& text);
void coloured_line(const ImVec4& colour, const std::string& text);
// SameLine when an item next_width wide still fits beside the last one;
// otherwise the next item starts a line of its own.
void same_line_if_fits(float next_width);
// The width a button takes: width when it is given, else its label's.
[[nodiscard]] float button_width(const char* label, float width);
// A check box whose label wraps when it is wider than the room beside the box.
[[nodiscard]] bool wrapped_checkbox(const char* label, bool* value);
// A progress bar of the content's width with its overlay text at its left
// end, white where it lies over the red fill and in the body colour over the
// grey, so it reads on both.
void progress_bar_with_overlay(float fraction, const char* overlay);
// Why the button just drawn is disabled, in hint grey: beside it when the
// text fits there at most as tall as the button, else below it.
void reason_beside_item(const char* text);
// A yellow card as wide as the content and as tall as what it holds.
void begin_card(const char* identifier);
void end_card();
