/*
 * Thin wrappers that read or change Dear ImGui's state for the current context, keeping none of
 * their own. Queries about drawing use the window being laid out, while those about focus use the
 * navigation window, which may be a different one. A caller captures a focus target right after
 * drawing an item and can hand it back later in the same frame.
 */
#include "host/imgui_access.h"

#include <imgui_internal.h>

// [SECTION] Items and windows
// [SECTION] Focus
// [SECTION] Input

// -----------------------------------------------------------------------------
// [SECTION] Items and windows
// -----------------------------------------------------------------------------

ImGuiWindow* current_window()
{
    return ImGui::GetCurrentWindow();
}

float current_window_content_height()
{
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Both positions move together with scrolling, so the difference does not depend on it: a
    // start at 100 and a lowest point of 340 give 240.
    return window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y;
}

ImGuiID active_item_id()
{
    return ImGui::GetActiveID();
}

void clear_active_item()
{
    ImGui::ClearActiveID();
}

// -----------------------------------------------------------------------------
// [SECTION] Focus
// -----------------------------------------------------------------------------

FocusTarget last_item_focus_target()
{
    FocusTarget target;
    target.id = ImGui::GetItemID();
    target.window = ImGui::GetCurrentWindow();
    return target;
}

void set_focus(const FocusTarget& target)
{
    // The library asserts that the id is not 0, so a default-made target must not reach this call.
    ImGui::SetFocusID(target.id, target.window);
}

ImGuiID focused_item_id()
{
    return ImGui::GetFocusID();
}

bool focused_item_drawn()
{
    return GImGui->NavIdIsAlive;
}

bool focus_ring_shown()
{
    return GImGui->NavCursorVisible;
}

bool focus_window_known()
{
    return GImGui->NavWindow != nullptr;
}

bool focus_is_in_window(const ImGuiWindow* window)
{
    // With no focus anywhere, a null argument compares equal and gives true.
    return GImGui->NavWindow == window;
}

bool focus_is_below_window(const ImGuiWindow* window)
{
    ImGuiWindow* focused = GImGui->NavWindow;
    // The false leaves out popups opened from the window. The cast only fits the library's
    // non-const parameter.
    return focused != nullptr && ImGui::IsWindowChildOf(focused, const_cast<ImGuiWindow*>(window), false);
}

void scroll_to_last_item()
{
    ImGui::ScrollToItem(ImGuiScrollFlags_KeepVisibleEdgeY);
}

void cancel_focus_move()
{
    ImGui::NavMoveRequestCancel();
}

void activate_focused_item()
{
    ImGuiContext& g = *GImGui;
    // All three ids must match for the item to read as activated, held and newly pressed at once;
    // with no focused item they become 0 and nothing is pressed.
    g.NavActivateId = g.NavActivateDownId = g.NavActivatePressedId = g.NavId;
    g.NavActivateFlags = ImGuiActivateFlags_PreferInput;
}

bool focused_item_box(FocusedItemBox& box)
{
    const ImGuiContext& g = *GImGui;
    if (!g.NavCursorVisible || g.NavId == 0 || !g.NavIdIsAlive || g.NavWindow == nullptr)
        return false;
    ImGuiWindow* window = g.NavWindow;
    // The rectangle is stored relative to the window's content, one per navigation layer, so it is
    // converted on each call to follow scrolling and moves.
    const ImRect item = ImGui::WindowRectRelToAbs(window, window->NavRectRel[g.NavLayer]);
    box.min = item.Min;
    box.max = item.Max;
    box.clip_min = window->ClipRect.Min;
    box.clip_max = window->ClipRect.Max;
    return true;
}

// -----------------------------------------------------------------------------
// [SECTION] Input
// -----------------------------------------------------------------------------

bool input_events_queued()
{
    return ImGui::GetCurrentContext()->InputEventsQueue.Size > 0;
}

float text_wrap_width()
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // A negative position means no wrapping, whereas 0 means wrap at the content's right edge, so
    // -1 becomes 0 here and 300 stays 300.
    const float wrap_pos_x = window->DC.TextWrapPos < 0.0f ? 0.0f : window->DC.TextWrapPos;
    return ImGui::CalcWrapWidthForPos(window->DC.CursorPos, wrap_pos_x);
}
