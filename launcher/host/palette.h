// The launcher's colours: the theme the host applies to the library's style
// and the colours the pages draw with, one definition for both.
#pragma once

#include <imgui.h>

namespace palette {
constexpr ImVec4 accent_red(0.843f, 0.098f, 0.125f, 1.0f);
constexpr ImVec4 accent_red_hover(0.925f, 0.20f, 0.22f, 1.0f);
constexpr ImVec4 accent_red_pressed(0.65f, 0.06f, 0.09f, 1.0f);
constexpr ImVec4 hint_grey(0.42f, 0.42f, 0.45f, 1.0f);
constexpr ImVec4 success_green(0.10f, 0.55f, 0.25f, 1.0f);
constexpr ImVec4 card_yellow(1.0f, 0.95f, 0.80f, 1.0f);
constexpr ImVec4 body_text(0.08f, 0.08f, 0.09f, 1.0f);
constexpr ImVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
}  // namespace palette
