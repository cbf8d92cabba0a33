// The launcher's one door to Dear ImGui's internals (imgui_internal.h), which
// promise nothing from one library version to the next: the focus, the
// active item, the current window and the input queue, as the frame and the
// loop use them. Only this file's source includes the internal header, so a
// library upgrade is checked here.
//
// Main thread only, with the library's context current; the window and item
// calls between NewFrame and Render.
#pragma once

#include <imgui.h>

struct ImGuiWindow;  // the library's own, never looked into outside imgui_access.cpp

// [SECTION] Items and windows
// The window being drawn into (the innermost Begin or BeginChild).
[[nodiscard]] ImGuiWindow* current_window();
// The height of what the current window has laid out so far, from its first
// item's top to the lowest bottom.
[[nodiscard]] float current_window_content_height();
// The width a text drawn at the cursor now is wrapped to, as TextWrapped
// wraps it (the pushed wrap position, else the content region's right edge).
[[nodiscard]] float text_wrap_width();
// The item being edited or held (a text box, a pressed button), 0 for none.
[[nodiscard]] ImGuiID active_item_id();
// Lets go of the active item, as clicking elsewhere would.
void clear_active_item();

// [SECTION] Focus
// An item the focus can be put on later in the frame: its id and window.
struct FocusTarget {
    ImGuiID id = 0;
    ImGuiWindow* window = nullptr;
};
// The last item drawn, as a focus target.
[[nodiscard]] FocusTarget last_item_focus_target();
// Moves the focus to the target (the ring shows only when asked for too).
void set_focus(const FocusTarget& target);
// The item with the keyboard and pad focus, 0 for none.
[[nodiscard]] ImGuiID focused_item_id();
// The focused item was drawn in this frame (so far): it still exists.
[[nodiscard]] bool focused_item_drawn();
// The focus ring (the library's nav cursor) is shown.
[[nodiscard]] bool focus_ring_shown();
// The focus lies in a window (none before the first focus).
[[nodiscard]] bool focus_window_known();
// The focused item's window is this window.
[[nodiscard]] bool focus_is_in_window(const ImGuiWindow* window);
// The focused item's window is a child (at any depth) of this window.
[[nodiscard]] bool focus_is_below_window(const ImGuiWindow* window);
// Scrolls the current window so that the last item drawn is in view.
void scroll_to_last_item();
// Drops the focus move the library took from this frame's input.
void cancel_focus_move();
// Presses the focused item as the library's own activation does, text
// boxes taking it as input.
void activate_focused_item();

// Where the focused item lies on screen and the clip rectangle of its window,
// for drawing a ring of our own. False when no ring is to be drawn: the
// library's ring is hidden, or the focused item is gone.
struct FocusedItemBox {
    ImVec2 min, max;
    ImVec2 clip_min, clip_max;
};
[[nodiscard]] bool focused_item_box(FocusedItemBox& box);

// [SECTION] Input
// Input events the library has queued and not yet taken (it takes a trickled
// press and release one frame each).
[[nodiscard]] bool input_events_queued();
