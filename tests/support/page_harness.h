// Headless frames of the launcher's real interface, for page tests: the
// library set up as the window sets it up (fonts from the Windows fonts
// folder, theme, dpi scale), a display of a chosen size, and frames run as
// the frame loop runs them (job outcomes, NewFrame, draw_screen, Render), but
// without a window or a Direct3D device.
//
// Each frame is recorded: every item the frame submitted (through the
// library's test-engine item hooks: id, label, rectangle, enabled), every
// window with its scroll state, and the texts a user would see, read back
// from the frame's draw data glyph by glyph (text, colour, rectangle, and
// whether all of it lies inside its clip rectangle).
//
// Input goes in as the window's message handler feeds it: mouse positions
// and buttons at an item's rectangle, keys, typed characters, each over as
// many frames as the library needs to see a click.
//
// Main thread only; one harness at a time (the library context is global).
// Only test programs built with imgui::imgui_test_hooks link this.
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

struct recorded_item {
    ImGuiID id = 0;
    std::string label;       // as displayed: the part before "##"
    std::string submitted;   // as the page passed it, "##" part included
    std::string window;      // name of the window that submitted it
    ImVec2 min, max;         // screen rectangle
    bool enabled = true;     // false inside BeginDisabled
    bool visible = false;    // overlaps its window's clip rectangle
    bool inputable = false;  // a text box (its lines are laid out in a child window of the same id)
};

struct recorded_window {
    std::string name;  // the library's full name, e.g. "Project Quillmar/page_1A2B3C4D"
    ImVec2 min, max;
    float scroll_y = 0;
    float scroll_max_y = 0;
    // Across: the furthest right any item was laid out this frame, the right
    // edge of the room items are laid out in (inside the padding), and the
    // right edge of what the window shows.
    float content_right = 0;
    float work_right = 0;
    float clip_right = 0;
    ImGuiID child_id = 0;  // the item a child window stands for in its parent
};

// One line of text as drawn: glyphs of one colour on one baseline, with
// the gaps between them read back as spaces.
struct seen_text {
    std::string text;    // UTF-8
    ImVec4 colour;       // as drawn, the style's disabled alpha included
    ImVec2 min, max;     // the glyphs' bounds
    bool whole = false;  // every glyph's centre inside the clip rectangle it was drawn with
    // Across only: no glyph cut by, or lying past, the left or right edge of
    // its clip rectangle (a line can be cut at the top or bottom by scrolling).
    bool whole_across = false;
    float clip_right = 0;  // the nearest right edge of the clip rectangles it was drawn with
    std::string window;    // the window whose draw list holds it
    // Where the library laid the line out: its draw list (one per window),
    // the line's top, font size and left pen position.
    int draw_list = -1;
    float top = 0, font_size = 0, left = 0;
};

struct frame_record {
    std::vector<recorded_item> items;
    std::vector<recorded_window> windows;
    std::vector<seen_text> lines;
    // The launcher art as drawn (see show_art_in_frames); empty when none.
    ImVec2 art_min, art_max;

    // The first item with that displayed or submitted label, or none.
    const recorded_item* item(const std::string& label) const;
    // The first window whose name ends with "/" + short_name (or is it), or none.
    const recorded_window* window(const std::string& short_name) const;
    // The lines joined into paragraphs: consecutive lines of one colour
    // whose left edges align and that follow each other directly, joined by a
    // space, as wrapped text is laid out.
    std::vector<seen_text> paragraphs() const;
    // The first paragraph that contains part, or none (an empty text).
    seen_text paragraph_with(const std::string& part) const;
    bool shows(const std::string& part) const { return !paragraph_with(part).text.empty(); }
    // Every line, one per row, for failure messages.
    std::string describe() const;
};

// Creates the library as the window does, with dpi_scale set first, the
// display of the given size and the renderer's texture handling emulated.
// Empty text on success; otherwise why the harness cannot run (for example
// no TrueType font in the Windows fonts folder).
[[nodiscard]] std::string start_page_harness(float dpi = 1.0f, ImVec2 display = ImVec2(1120, 700));
void stop_page_harness();

// Whether frames feed the gamepad service's snapshot, as the frame loop
// does, with the window taken as in front (the harness has none; the service
// is told so too), and draw with the record the feed returns. Off at start;
// frames that feed nothing draw with an empty record: no pad.
void feed_gamepad_in_frames(bool on);

// Whether the sidebar draws the launcher art, from a stand-in texture of the
// art's size (the harness has no device to load the real one). Off at start.
void show_art_in_frames(bool on);

// Every text of the frame a user cannot read whole across, one per row: a
// line cut by, or lying past, its clip rectangle's edge, and every window
// whose items are laid out past the right edge of its room (inside its
// padding), with the lines that end near that edge. Empty when there is none.
[[nodiscard]] std::string texts_cut_off(const frame_record& frame);

// Scrolls the window whose name ends with "/" + short_name (or is it) to y,
// as its scroll bar would, and runs two frames; the record of the last.
frame_record scroll_window_to(const std::string& short_name, float y);

// The client size of the launcher's window at an outer size (in pixels at
// 96 dpi, frame and caption included, times dpi) at that scale.
[[nodiscard]] ImVec2 client_size(ImVec2 outer, float dpi);
// The same at its default outer size, 1120 x 700.
[[nodiscard]] ImVec2 default_client_size(float dpi);

// One frame as the frame loop runs it; its record.
frame_record run_frame();
// Several frames; the record of the last.
frame_record run_frames(int count);

// Moves the mouse to the centre of the item with that label in the last
// frame, presses and releases the left button over three frames; the record
// of the frame in which the press took effect. Empty text when the item was
// found, else why not.
[[nodiscard]] std::string click_item(const std::string& label, frame_record& record);
// Presses and releases a key over two frames.
frame_record press_key(ImGuiKey key);
// Types UTF-8 text into the item that has keyboard focus, in one frame.
frame_record type_text(const std::string& utf8);

// The record of the last frame run.
const frame_record& last_frame();
