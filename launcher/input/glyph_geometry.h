// The geometry and colours of the controller button glyphs, as pure
// functions of the glyph, the style and one radius r: the shapes to draw, the
// text and where it goes, and the layout of a glyph followed by a label.
// The drawing itself (screens/button_glyphs.h) measures the text with the
// font and hands each shape to a draw list.
//
// Glyph indices: 0 south (A, cross), 1 east (B, circle), 2 west (X, square),
// 3 north (Y, triangle), 4 start (START / OPTIONS), 5 back (BACK / SHARE).
//
// Pure functions, callable from any thread.
#pragma once

#include <cstdint>

constexpr int glyph_count = 6;

struct GlyphColour {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

enum class GlyphShapeKind {
    filled_circle,  // centre p0, radius
    circle,         // outline: centre p0, radius, thickness
    line,           // p0 to p1, thickness
    rectangle,      // outline from p0 to p1, no rounding, thickness
    triangle,       // outline through p0, p1, p2, thickness
    filled_pill,    // p0 to p1, rounding
    pill_outline,   // p0 to p1, rounding, thickness
};

struct GlyphPoint {
    float x = 0, y = 0;
};

struct GlyphShape {
    GlyphShapeKind kind = GlyphShapeKind::filled_circle;
    GlyphPoint p0, p1, p2;
    float radius = 0;
    float thickness = 0;
    float rounding = 0;
    GlyphColour colour;
};

struct GlyphDrawing {
    GlyphShape shapes[4];
    int shape_count = 0;
    const char* text = nullptr;  // drawn after the shapes; null: none
    float font_size = 0;
    GlyphColour text_colour;
    GlyphPoint text_at;  // the text's top left corner
};

// The glyph's text ("A", "START", "SHARE"...), or null for the PlayStation
// face buttons, which are symbols; null for an index outside 0..5.
[[nodiscard]] const char* glyph_text(int index, bool playstation);
// The font size of that text: 1.25 r for the letters, 0.85 r for the pills.
[[nodiscard]] float glyph_text_size(int index, float r);

// The shapes and the text of one glyph centred on (cx, cy). text_w and text_h:
// the measured size of glyph_text at glyph_text_size. Nothing for an index
// outside 0..5.
[[nodiscard]] GlyphDrawing glyph_drawing(int index, bool playstation, float cx, float cy, float r, float text_w,
                                         float text_h);

// The width a glyph takes: 2 r for the face buttons; max(2 r, w + r) for
// the pills, w being the width of the pill's text.
[[nodiscard]] float glyph_width(int index, float r, float pill_text_w);

// A glyph followed by a label on one row, for a label font of font_size.
struct GlyphRow {
    float width = 0;     // the glyph's box
    float height = 0;    // max(2 r, font_size)
    float centre_x = 0;  // the glyph's centre from the row's top left
    float centre_y = 0;
    float spacing = 0;     // between the box and the label: 0.5 r
    float label_drop = 0;  // (height - font_size) / 2: the label's line centred on the glyph
};
[[nodiscard]] GlyphRow glyph_row(int index, float r, float pill_text_w, float font_size);
