// Pure rules of the interactive start-up: where the window goes and which
// page comes first. No Direct3D or window calls, so the tests that check
// them do not load the graphics stack.
#pragma once

#include <string>
#include <vector>
#include <windows.h>

// The outer window rectangle: 1120 x 700 times the scale, each truncated,
// centred in the work area (a negative offset when the work area is smaller).
RECT centred_window_rect(const RECT& work_area, float scale);

// The rectangle a window kept from the last run opens at: the kept one, its
// size brought to at least the smallest window (900 x 600 times the scale)
// and at most the work area it lies on, when its caption still lies on one
// of the work areas (a screen that still exists); false otherwise (the
// window opens centred on the primary screen).
[[nodiscard]] bool kept_window_rect(const RECT& kept, const std::vector<RECT>& work_areas, float scale, RECT& out);

// The page chosen by "--page NAME" among the arguments after the program
// (the last occurrence wins; a final "--page" without a value is ignored), or
// -1 when there is none. "install", "options" and "report" name their pages,
// any other value Home.
[[nodiscard]] int page_option(const std::vector<std::wstring>& arguments);
