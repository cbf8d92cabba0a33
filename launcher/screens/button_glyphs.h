// Controller button glyphs drawn with the library's draw-list primitives, in
// Xbox or PlayStation style, every size from one radius (input/glyph_geometry.h
// gives the shapes); the style rule; and the glyph rows of the hint bar and
// the Options page's preview.
//
// Main thread only, between ImGui::NewFrame and ImGui::Render.
#pragma once

#include <imgui.h>

// Draws one glyph centred on centre into the list; a null font is the
// current one. Moves no layout cursor.
void draw_button_glyph(ImDrawList* list, ImVec2 centre, float r, int glyph, bool playstation, ImFont* font);

// A glyph and its label (may be empty) as one row item at the layout cursor.
void button_glyph_with_label(int glyph, const char* label, bool playstation, float r, ImFont* font);

// The icons setting (1 Xbox, 2 PlayStation) or, automatic, the family of the
// controller in use.
[[nodiscard]] bool use_playstation_glyphs();

// The Options page's preview: "Now:" and the glyphs A, B, X, Y and Start in
// the style in use.
void draw_glyph_preview();
