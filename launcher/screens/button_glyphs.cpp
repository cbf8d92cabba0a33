/*
 * Paints controller glyphs from shapes worked out elsewhere and places them in ImGui rows.
 * draw_button_glyph measures the glyph's text, hands the size to glyph_drawing and paints the
 * shapes it returns. button_glyph_with_label adds the layout around that, and draw_glyph_preview
 * repeats it for five glyphs in the style use_playstation_glyphs picks.
 */
#include "screens/button_glyphs.h"

#include "input/gamepad_service.h"
#include "input/glyph_geometry.h"
#include "platform/localization.h"
#include "platform/settings.h"
#include "screens/screen.h"
#include "host/window.h"

static ImU32 colour_of(GlyphColour c)
{
    return IM_COL32(c.r, c.g, c.b, c.a);
}

static ImVec2 point(GlyphPoint p)
{
    return ImVec2(p.x, p.y);
}

// The size of the glyph's text at its font size, or zero when it has none.
static ImVec2 glyph_text_extent(int glyph, bool playstation, float r, ImFont* font)
{
    const char* text = glyph_text(glyph, playstation);
    if (text == nullptr)
        return ImVec2(0, 0);
    // FLT_MAX and 0.0f mean no width limit and no wrapping, so this is the size of the text on one
    // line.
    return font->CalcTextSizeA(glyph_text_size(glyph, r), FLT_MAX, 0.0f, text);
}

void draw_button_glyph(ImDrawList* list, ImVec2 centre, float r, int glyph, bool playstation, ImFont* font)
{
    // The font is settled before measuring, because glyph_text_extent calls through the pointer.
    if (font == nullptr)
        font = ImGui::GetFont();
    const ImVec2 extent = glyph_text_extent(glyph, playstation, r, font);
    const GlyphDrawing drawing = glyph_drawing(glyph, playstation, centre.x, centre.y, r, extent.x, extent.y);
    // Shapes are painted in array order, so a later one covers an earlier one, and the text comes
    // last, on top.
    for (int i = 0; i < drawing.shape_count; ++i) {
        const GlyphShape& s = drawing.shapes[i];
        const ImU32 colour = colour_of(s.colour);
        switch (s.kind) {
        case GlyphShapeKind::filled_circle:
            list->AddCircleFilled(point(s.p0), s.radius, colour);
            break;
        case GlyphShapeKind::circle:
            // A segment count of 0 lets ImGui choose it from the radius.
            list->AddCircle(point(s.p0), s.radius, colour, 0, s.thickness);
            break;
        case GlyphShapeKind::line:
            list->AddLine(point(s.p0), point(s.p1), colour, s.thickness);
            break;
        case GlyphShapeKind::rectangle:
            list->AddRect(point(s.p0), point(s.p1), colour, 0.0f, 0, s.thickness);
            break;
        case GlyphShapeKind::triangle:
            list->AddTriangle(point(s.p0), point(s.p1), point(s.p2), colour, s.thickness);
            break;
        case GlyphShapeKind::filled_pill:
            list->AddRectFilled(point(s.p0), point(s.p1), colour, s.rounding);
            break;
        case GlyphShapeKind::pill_outline:
            list->AddRect(point(s.p0), point(s.p1), colour, s.rounding, 0, s.thickness);
            break;
        }
    }
    if (drawing.text != nullptr)
        list->AddText(font, drawing.font_size, point(drawing.text_at), colour_of(drawing.text_colour), drawing.text);
}

void button_glyph_with_label(int glyph, const char* label, bool playstation, float r, ImFont* font)
{
    ImFont* glyph_font = font != nullptr ? font : ImGui::GetFont();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float font_size = ImGui::GetFontSize();
    // Only glyphs from 4 up pass a measured text width to the row; 0 to 3 pass zero.
    const float pill_text_w = glyph >= 4 ? glyph_text_extent(glyph, playstation, r, glyph_font).x : 0.0f;
    const GlyphRow row = glyph_row(glyph, r, pill_text_w, font_size);
    draw_button_glyph(ImGui::GetWindowDrawList(), ImVec2(origin.x + row.centre_x, origin.y + row.centre_y), r, glyph,
                      playstation, glyph_font);
    // Drawing into the list moves no cursor, so Dummy reserves the glyph's box; without it the
    // label would land on the glyph.
    ImGui::Dummy(ImVec2(row.width, row.height));
    ImGui::SameLine(0, row.spacing);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + row.label_drop);
    ImGui::TextUnformatted(label != nullptr ? label : "");
}

bool use_playstation_glyphs()
{
    const int icons = launcher_settings.icons;
    if (icons == 2)
        return true;
    if (icons == 1)
        return false;
    // Any setting other than 1 or 2 ends up here.
    return gamepad_family_in_use() == family_playstation;
}

void draw_glyph_preview()
{
    coloured_line(palette::hint_grey, tr("Now:", "Agora:"));
    const bool playstation = use_playstation_glyphs();
    for (int glyph = 0; glyph <= 4; ++glyph) {
        // A spacing of -1 takes ImGui's default gap after "Now:"; later gaps scale with the
        // display, 6 pixels at a dpi_scale of 1.5.
        ImGui::SameLine(0, glyph == 0 ? -1.0f : 4 * dpi_scale);
        button_glyph_with_label(glyph, "", playstation, 13 * dpi_scale, heading_font());
    }
}
