/*
 * Turns a glyph index, a style flag and a radius into a list of shapes, colours and text placement
 * that a caller can draw. glyph_drawing is the entry point: it rejects a bad index, sends 0 to 3
 * to face_button and the rest to pill, then adds the text. Both helpers append through add, so
 * shapes stand in painting order, background first. The caller needs glyph_text and
 * glyph_text_size first, to measure the text whose size it passes in. Nothing here keeps state
 * between calls.
 */
#include "input/glyph_geometry.h"

// [SECTION] Colours
// [SECTION] Shapes

// -----------------------------------------------------------------------------
// [SECTION] Colours
// -----------------------------------------------------------------------------

namespace {

constexpr GlyphColour rgba(uint8_t r, uint8_t g, uint8_t b)
{
    GlyphColour c;
    c.r = r;
    c.g = g;
    c.b = b;
    c.a = 255;
    return c;
}

// Indexed by glyph index 0 to 3, as is playstation_symbols, so the order of the entries must
// follow the indices.
const GlyphColour xbox_discs[4] = {rgba(84, 170, 60), rgba(222, 58, 48), rgba(48, 118, 222), rgba(236, 180, 30)};
const GlyphColour xbox_text = rgba(255, 255, 255);
const GlyphColour xbox_pill = rgba(40, 40, 46);
const GlyphColour playstation_dark = rgba(28, 32, 44);  // disc fill, OPTIONS text, SHARE fill
const GlyphColour playstation_symbols[4] = {rgba(146, 156, 220), rgba(234, 86, 96), rgba(230, 116, 168),
                                            rgba(40, 200, 176)};
const GlyphColour playstation_light = rgba(182, 200, 222);  // pill border, OPTIONS fill
const GlyphColour playstation_share_text = rgba(226, 236, 250);

float larger(float a, float b)
{
    return a > b ? a : b;
}

GlyphPoint at(float x, float y)
{
    GlyphPoint p;
    p.x = x;
    p.y = y;
    return p;
}

bool valid(int index)
{
    return index >= 0 && index < glyph_count;
}

}  // namespace

// -----------------------------------------------------------------------------
// [SECTION] Shapes
// -----------------------------------------------------------------------------

const char* glyph_text(int index, bool playstation)
{
    static const char* const xbox[glyph_count] = {"A", "B", "X", "Y", "START", "BACK"};
    // The range check must come before the table lookup below.
    if (!valid(index))
        return nullptr;
    if (!playstation)
        return xbox[index];
    return index == 4 ? "OPTIONS" : index == 5 ? "SHARE" : nullptr;
}

float glyph_text_size(int index, float r)
{
    return index >= 4 ? 0.85f * r : 1.25f * r;
}

// The pill's extra r leaves r / 2 on each side of its text. With r = 10, a text 30 wide gives 40,
// while one 6 wide gives 16 and is raised to 20. An index out of range falls back to 2 r.
float glyph_width(int index, float r, float pill_text_w)
{
    return index >= 4 && valid(index) ? larger(2 * r, pill_text_w + r) : 2 * r;
}

// The reference points into the drawing's own array, so it stays valid while later shapes are
// added. There is no bounds check: a glyph may add at most four shapes, which the PlayStation
// cross reaches with disc, ring and two lines.
static GlyphShape& add(GlyphDrawing& drawing, GlyphShapeKind kind, GlyphColour colour)
{
    GlyphShape& shape = drawing.shapes[drawing.shape_count++];
    shape.kind = kind;
    shape.colour = colour;
    return shape;
}

static void face_button(GlyphDrawing& d, int index, bool playstation, float cx, float cy, float r)
{
    if (!playstation) {
        GlyphShape& disc = add(d, GlyphShapeKind::filled_circle, xbox_discs[index]);
        disc.p0 = at(cx, cy);
        disc.radius = r;
        d.text_colour = xbox_text;
        return;
    }
    const GlyphColour colour = playstation_symbols[index];
    GlyphShape& disc = add(d, GlyphShapeKind::filled_circle, playstation_dark);
    disc.p0 = at(cx, cy);
    disc.radius = r;
    GlyphShape& ring = add(d, GlyphShapeKind::circle, colour);
    ring.p0 = at(cx, cy);
    // The inset is half the ring's thickness, which keeps the stroke within the disc: r = 20 gives
    // radius 18.9 and thickness 2.2, reaching out to 20. The minimums keep the ring visible at
    // small radii.
    ring.radius = r - larger(0.055f * r, 0.6f);
    ring.thickness = larger(0.11f * r, 1.0f);
    const float e = 0.46f * r;
    const float t = larger(0.17f * r, 1.5f);
    switch (index) {
    case 0: {
        GlyphShape& a = add(d, GlyphShapeKind::line, colour);
        a.p0 = at(cx - e, cy - e);
        a.p1 = at(cx + e, cy + e);
        a.thickness = t;
        GlyphShape& b = add(d, GlyphShapeKind::line, colour);
        b.p0 = at(cx - e, cy + e);
        b.p1 = at(cx + e, cy - e);
        b.thickness = t;
        break;
    }
    case 1: {
        GlyphShape& circle = add(d, GlyphShapeKind::circle, colour);
        circle.p0 = at(cx, cy);
        circle.radius = e;
        circle.thickness = t;
        break;
    }
    case 2: {
        GlyphShape& square = add(d, GlyphShapeKind::rectangle, colour);
        square.p0 = at(cx - 0.92f * e, cy - 0.92f * e);
        square.p1 = at(cx + 0.92f * e, cy + 0.92f * e);
        square.thickness = t;
        break;
    }
    default: {
        GlyphShape& triangle = add(d, GlyphShapeKind::triangle, colour);
        // y grows downwards, so p0 is the apex. With r = 20, e is 9.2: the apex lies about 10.1
        // above the centre and the base about 7.5 below it.
        triangle.p0 = at(cx, cy - 1.1f * e);
        triangle.p1 = at(cx - 1.12f * e, cy + 0.82f * e);
        triangle.p2 = at(cx + 1.12f * e, cy + 0.82f * e);
        triangle.thickness = t;
        break;
    }
    }
}

static void pill(GlyphDrawing& d, int index, bool playstation, float cx, float cy, float r, float text_w)
{
    // Taken from glyph_width so that the pill drawn matches the width that glyph_row reserves.
    const float half_width = glyph_width(index, r, text_w) / 2;
    const GlyphPoint from = at(cx - half_width, cy - 0.72f * r);
    const GlyphPoint to = at(cx + half_width, cy + 0.72f * r);
    const GlyphColour fill = !playstation ? xbox_pill : index == 4 ? playstation_light : playstation_dark;
    GlyphShape& body = add(d, GlyphShapeKind::filled_pill, fill);
    body.p0 = from;
    body.p1 = to;
    body.rounding = r;
    if (!playstation) {
        d.text_colour = xbox_text;
        return;
    }
    GlyphShape& border = add(d, GlyphShapeKind::pill_outline, playstation_light);
    border.p0 = from;
    border.p1 = to;
    border.rounding = r;
    border.thickness = larger(0.12f * r, 1.0f);
    d.text_colour = index == 4 ? playstation_dark : playstation_share_text;
}

GlyphDrawing glyph_drawing(int index, bool playstation, float cx, float cy, float r, float text_w, float text_h)
{
    GlyphDrawing d;
    if (!valid(index))
        return d;
    if (index < 4)
        face_button(d, index, playstation, cx, cy, r);
    else
        pill(d, index, playstation, cx, cy, r, text_w);
    d.text = glyph_text(index, playstation);
    // Symbols have no text, so their font size, position and text colour keep their defaults.
    if (d.text != nullptr) {
        d.font_size = glyph_text_size(index, r);
        d.text_at = at(cx - text_w / 2, cy - text_h / 2);
    }
    return d;
}

GlyphRow glyph_row(int index, float r, float pill_text_w, float font_size)
{
    GlyphRow row;
    row.width = glyph_width(index, r, pill_text_w);
    // The larger of the two keeps label_drop from going negative: r = 10 with a font of 16 gives
    // height 20 and drop 2, and a font of 24 gives height 24 and drop 0.
    row.height = larger(2 * r, font_size);
    row.centre_x = row.width / 2;
    row.centre_y = row.height / 2;
    row.spacing = 0.5f * r;
    row.label_drop = (row.height - font_size) / 2;
    return row;
}
