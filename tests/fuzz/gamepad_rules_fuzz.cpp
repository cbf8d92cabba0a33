// Fuzz target: the gamepad service's tick and family rules, the feed's stick
// curve and the glyph geometry. The input is a pad count (first byte, 0-4)
// and then ticks of 14 bytes per pad (buttons, triggers, axes as SDL gives
// them); the last four bytes also serve as a glyph radius.
//
// Asserts: the merged buttons are the OR of the pads' (0x0800 never set), the
// triggers their largest, each merged stick one pad's stick and at least as
// long as every other; a candidate is a pad that is active and changed; the
// family stays a family; the stick keys lie in 0..1 and a snapshot at rest
// holds nothing; every glyph stroke keeps its floor and its shapes stay near
// the centre.
#include "input/gamepad_feed_rules.h"
#include "input/gamepad_rules.h"
#include "input/glyph_geometry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

[[noreturn]] static void fail(const char* what)
{
    fprintf(stderr, "gamepad rules: %s\n", what);
    abort();
}

static uint64_t length_of(int16_t x, int16_t y)
{
    return (uint64_t)((int64_t)x * x) + (uint64_t)((int64_t)y * y);
}

static void check_glyphs(float r)
{
    if (!std::isfinite(r) || r < 0 || r > 4096)
        return;
    for (int index = -1; index <= glyph_count; ++index) {
        for (int style = 0; style < 2; ++style) {
            const GlyphDrawing d = glyph_drawing(index, style == 1, 0, 0, r, r, r);
            if (d.shape_count < 0 || d.shape_count > 4)
                fail("shape count");
            if ((index < 0 || index >= glyph_count) && d.shape_count != 0)
                fail("shapes for no glyph");
            for (int i = 0; i < d.shape_count; ++i) {
                const GlyphShape& s = d.shapes[i];
                const bool stroke = s.kind == GlyphShapeKind::circle || s.kind == GlyphShapeKind::line ||
                                    s.kind == GlyphShapeKind::rectangle || s.kind == GlyphShapeKind::triangle ||
                                    s.kind == GlyphShapeKind::pill_outline;
                if (stroke && !(s.thickness >= 1.0f))
                    fail("a stroke below its floor");
                const GlyphPoint points[3] = {s.p0, s.p1, s.p2};
                for (const GlyphPoint& p : points)
                    if (!(std::fabs(p.x) <= 2 * r + 1 && std::fabs(p.y) <= 2 * r + 1))
                        fail("a shape far from its centre");
            }
            if (index >= 0 && index < glyph_count && !(glyph_width(index, r, r) >= 2 * r))
                fail("a glyph narrower than 2 r");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t pads = data[0] % 5;
    if (size >= 5) {
        float r = 0;
        memcpy(&r, data + size - 4, 4);
        check_glyphs(r);
    }
    std::vector<GamepadSnapshot> previous;
    std::vector<GamepadFamily> families;
    for (size_t i = 0; i < pads; ++i)
        families.push_back((GamepadFamily)(1 + (data[0] / 5 + i) % 4));
    GamepadFamily family = family_none;
    const size_t tick_size = pads * 14;
    for (size_t at = 1; tick_size != 0 && at + tick_size <= size; at += tick_size) {
        std::vector<PadReading> readings(pads);
        for (size_t i = 0; i < pads; ++i)
            memcpy(&readings[i], data + at + i * 14, 14);
        const std::vector<GamepadSnapshot> before = previous;
        const TickOutcome tick = merge_tick(readings, previous);
        uint16_t buttons = 0;
        uint8_t left_trigger = 0;
        bool left_stick_found = tick.merged.left_x == 0 && tick.merged.left_y == 0;
        for (size_t i = 0; i < pads; ++i) {
            const GamepadSnapshot s = pad_state(readings[i]);
            buttons |= s.buttons;
            if (s.left_trigger > left_trigger)
                left_trigger = s.left_trigger;
            if (length_of(s.left_x, s.left_y) > length_of(tick.merged.left_x, tick.merged.left_y))
                fail("a longer stick was left out");
            left_stick_found = left_stick_found || (s.left_x == tick.merged.left_x && s.left_y == tick.merged.left_y);
            if (previous[i] != s)
                fail("previous is not this tick's state");
        }
        if (tick.merged.buttons != buttons || (tick.merged.buttons & 0x0800) != 0)
            fail("merged buttons");
        if (tick.merged.left_trigger != left_trigger)
            fail("merged trigger");
        if (!left_stick_found)
            fail("the merged stick is no pad's");
        if (tick.candidate >= 0) {
            const size_t c = (size_t)tick.candidate;
            if (c >= pads || !pad_is_active(readings[c]) || (c < before.size() && before[c] == pad_state(readings[c])))
                fail("a candidate that is idle or unchanged");
        }
        family = next_family_in_use(family, tick.candidate, families, at == 1);
        if (family < family_none || family > family_other || (pads > 0 && family == family_none))
            fail("family in use");
        const StickKeys keys = left_stick_keys(tick.merged);
        for (float v : keys.value)
            if (!(v >= 0.0f && v <= 1.0f))
                fail("a stick key outside 0..1");
        if (!same_for_interface(tick.merged, tick.merged))
            fail("same_for_interface is not reflexive");
    }
    if (holds_input(GamepadSnapshot()))
        fail("a snapshot at rest holds input");
    return 0;
}
