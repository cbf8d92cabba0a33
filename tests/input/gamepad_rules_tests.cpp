// The gamepad rules as pure functions: the trigger and axis conversions, the
// activity thresholds, the merge of several controllers, the family in use,
// the description; the feed's stick curve and edges; the glyph geometry as a
// function of the radius.
#include "input/gamepad_feed_rules.h"
#include "input/gamepad_rules.h"
#include "input/glyph_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Takes values as SDL reports them, so up is a negative y and a full trigger is 32767. The right
// stick has no parameter and keeps the default of PadReading; a case that needs it sets the field
// itself, as the axis loop below does.
PadReading reading(uint16_t buttons, int16_t lx = 0, int16_t ly = 0, int16_t lt = 0, int16_t rt = 0)
{
    PadReading r;
    r.buttons = buttons;
    r.left_x = lx;
    r.left_y = ly;
    r.left_trigger = lt;
    r.right_trigger = rt;
    return r;
}

}  // namespace

TEST(GamepadRules, TriggerAndAxisConversions)
{
    struct trigger_case {
        const char* name;
        int16_t raw;
        int byte;
        bool active;
    };
    // The bytes fit raw * 255 / 32767 with the fraction dropped: 8352 gives 64.997, so 64, and
    // 8353 gives 65.005, so 65. A trigger is active only above byte 64, which makes these two
    // neighbours the exact edge. Likewise 128 gives 0.996, still 0, and 129 is the first raw value
    // to reach 1.
    const trigger_case triggers[] = {
        // the ends
        {"full", 32767, 255, true},
        {"released", 0, 0, false},
        {"below zero", -32768, 0, false},
        // the activity threshold
        {"at the threshold", 8352, 64, false},
        {"just past the threshold", 8353, 65, true},
        // the first step
        {"128", 128, 0, false},
        {"129", 129, 1, false},
    };
    for (const trigger_case& c : triggers) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trigger_byte(c.raw), c.byte);
        EXPECT_EQ(pad_is_active(reading(0, 0, 0, c.raw, 0)), c.active) << "left trigger";
        EXPECT_EQ(pad_is_active(reading(0, 0, 0, 0, c.raw)), c.active) << "right trigger";
    }

    struct axis_case {
        const char* name;
        int16_t sdl_y;
        int16_t snapshot_y;
    };
    // Negating -32768 gives 32768, which an int16_t cannot hold, so it has to be clamped to 32767.
    // The other end has no such problem, and full down stays at -32767.
    const axis_case axes[] = {
        {"top of SDL's range", -32768, 32767},
        {"bottom", 32767, -32767},
        {"centre", 0, 0},
        {"a little down", 1, -1},
    };
    for (const axis_case& c : axes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(negated_axis(c.sdl_y), c.snapshot_y);
        PadReading r;
        r.left_y = c.sdl_y;
        r.right_y = c.sdl_y;
        r.left_x = 1234;
        const GamepadSnapshot s = pad_state(r);
        EXPECT_EQ(s.left_y, c.snapshot_y);
        EXPECT_EQ(s.right_y, c.snapshot_y);
        EXPECT_EQ(s.left_x, 1234) << "x is taken as read";
    }

    struct stick_case {
        const char* name;
        int16_t x, y;  // SDL values
        bool active;
    };
    // The threshold applies to each axis on its own and is exclusive. The diagonal proves it:
    // 15000 on both axes is a length of about 21213, past 16000, yet the pad is not active.
    const stick_case sticks[] = {
        {"at the stick threshold", 16000, 0, false}, {"past it to the right", 16001, 0, true},
        {"past it to the left", -16001, 0, true},    {"up, after the negation", 0, -16001, true},
        {"diagonal inside", 15000, 15000, false},
    };
    for (const stick_case& c : sticks) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pad_is_active(reading(0, c.x, c.y)), c.active);
    }
    EXPECT_EQ(pad_state(reading(0x0800 | 0x1000)).buttons, 0x1000) << "0x0800 is never set";
}

TEST(GamepadRules, MergeOfSeveralControllers)
{
    struct merge_case {
        const char* name;
        std::vector<PadReading> pads;
        uint16_t buttons;
        int16_t left_x, left_y;
        uint8_t left_trigger;
    };
    // Sticks compete by length and the winner supplies both axes, so x and y never come from
    // different pads: 20000 beats 10000 and leaves left_x at 0. The corner case guards the width
    // of the arithmetic. After negation its squares add up to 2147418113, just within a signed
    // 32-bit integer, while 32768 on both axes would give 2147483648, one too many.
    const merge_case cases[] = {
        {"no controller", {}, 0, 0, 0, 0},
        {"south and east on two pads", {reading(0x1000), reading(0x2000)}, 0x3000, 0, 0, 0},
        {"the longer stick wins", {reading(0, 10000, 0), reading(0, 0, -20000)}, 0, 0, 20000, 0},
        {"equal lengths keep the earlier", {reading(0, 0, -15000), reading(0, 15000, 0)}, 0, 0, 15000, 0},
        {"the larger trigger", {reading(0, 0, 0, 8000), reading(0, 0, 0, 32767)}, 0, 0, 0, 255},
        {"full tilt in a corner against a small push",
         {reading(0, 1000, 0), reading(0, -32768, -32768)},
         0,
         -32768,
         32767,
         0},
    };
    for (const merge_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts empty for each case, so no pad has an earlier state to compare with; afterwards
        // it must hold one snapshot per pad, ready for the next tick.
        std::vector<GamepadSnapshot> previous;
        const TickOutcome tick = merge_tick(c.pads, previous);
        EXPECT_EQ(tick.merged.buttons, c.buttons);
        EXPECT_EQ(tick.merged.left_x, c.left_x);
        EXPECT_EQ(tick.merged.left_y, c.left_y);
        EXPECT_EQ(tick.merged.left_trigger, c.left_trigger);
        ASSERT_EQ(previous.size(), c.pads.size());
    }
}

TEST(GamepadRules, FamilyInUseFollowsThePadLastUsed)
{
    const std::vector<GamepadFamily> xbox_then_ps = {family_xbox, family_playstation};
    // Carried through all the ticks below, so their order matters: each call compares the pads
    // with what the call before left here. A pad becomes the candidate when it has changed and is
    // also active.
    std::vector<GamepadSnapshot> previous;
    // The first pad connected claims the family at once, before any input.
    TickOutcome tick = merge_tick({reading(0)}, previous);
    EXPECT_EQ(tick.candidate, -1);
    // The candidate is -1, so the claim comes from the list of families alone. The last argument
    // is true in the steps where the set of pads has just changed.
    GamepadFamily family = next_family_in_use(family_none, tick.candidate, {family_xbox}, true);
    EXPECT_EQ(family, family_xbox);
    // A second pad of another family changes it only when used.
    tick = merge_tick({reading(0), reading(0)}, previous);
    family = next_family_in_use(family, tick.candidate, xbox_then_ps, true);
    EXPECT_EQ(family, family_xbox);
    tick = merge_tick({reading(0), reading(0x1000)}, previous);
    EXPECT_EQ(tick.candidate, 1);
    // The candidate is an index into the families, which must therefore stand in the same order as
    // the readings: 1 picks family_playstation.
    family = next_family_in_use(family, tick.candidate, xbox_then_ps, false);
    EXPECT_EQ(family, family_playstation);
    // Held still, even at full tilt, it does not claim again; the other one does when it moves.
    tick = merge_tick({reading(0, 32767), reading(0x1000)}, previous);
    EXPECT_EQ(tick.candidate, 0);
    family = next_family_in_use(family, tick.candidate, xbox_then_ps, false);
    EXPECT_EQ(family, family_xbox);
    tick = merge_tick({reading(0, 32767), reading(0x1000)}, previous);
    EXPECT_EQ(tick.candidate, -1) << "neither pad changed";
    // Below the thresholds a change claims nothing.
    tick = merge_tick({reading(0, 32767), reading(0x1000, 3000, 0, 8000)}, previous);
    // Activity is judged on the whole reading, not on the part that changed. The stick at 3000 and
    // the trigger at 8000, byte 62, are both too small to count, but the held button keeps the pad
    // active.
    EXPECT_EQ(tick.candidate, 1) << "its button is still held, and its stick moved";
    // Now the button is let go too. That is a change, but what remains is below the thresholds
    // (7000 is byte 54), so a release does not claim the family.
    tick = merge_tick({reading(0, 32767), reading(0, 2000, 0, 7000)}, previous);
    EXPECT_EQ(tick.candidate, -1) << "only small values changed";
    // Removing one leaves the family; removing the last clears it.
    EXPECT_EQ(next_family_in_use(family_playstation, -1, {family_xbox}, true), family_playstation);
    EXPECT_EQ(next_family_in_use(family_playstation, -1, {}, true), family_none);
}

TEST(GamepadRules, Description)
{
    struct description_case {
        const char* name;
        std::vector<PadName> pads;
        const char* text;
    };
    // Only a known link adds a suffix; PadLink::unknown leaves the bare name, with no empty
    // brackets.
    const description_case cases[] = {
        {"none", {}, ""},
        {"a DualSense over Bluetooth",
         {{"DualSense Wireless Controller", PadLink::wireless}},
         "DualSense Wireless Controller (Bluetooth)"},
        {"two, in the order opened",
         {{"Xbox Series X Controller", PadLink::wired}, {"PS4 Controller", PadLink::unknown}},
         "Xbox Series X Controller (USB), PS4 Controller"},
    };
    for (const description_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pads_description(c.pads), c.text);
    }
}

TEST(GamepadFeedRules, StickCurveAndEdges)
{
    struct curve_case {
        const char* name;
        int16_t left_x;
        float right_value;
        bool right_down;
    };
    // The values fit (t - 0.3) / 0.6, held between 0 and 1, where t is the deflection as a share
    // of full. Half deflection gives 0.2 / 0.6 = 0.333; 11000 is t = 0.3357 and gives 0.0595; 9000
    // is t = 0.2747, inside the rest. The second row shows that a key can have a value above zero
    // and still not count as down.
    const curve_case cases[] = {
        {"half deflection", 16384, 0.3334f, true},
        {"just past the rest", 11000, 0.0595f, false},
        {"inside the rest", 9000, 0.0f, false},
        {"full", 32767, 1.0f, true},
    };
    for (const curve_case& c : cases) {
        SCOPED_TRACE(c.name);
        GamepadSnapshot s;
        s.left_x = c.left_x;
        const StickKeys keys = left_stick_keys(s);
        EXPECT_NEAR(keys.value[1], c.right_value, 0.001f);
        EXPECT_EQ(keys.value[1] > stick_key_down_above, c.right_down);
        EXPECT_EQ(keys.value[0], 0.0f) << "left stays at rest";
    }
    GamepadSnapshot full_left;
    full_left.left_x = -32768;
    full_left.left_y = -32768;
    EXPECT_EQ(left_stick_keys(full_left).value[0], 1.0f) << "-32768 negates to 32768, clamped to 1";
    // Index 3 is down: a snapshot's y points up, so a negative left_y pushes this key.
    EXPECT_EQ(left_stick_keys(full_left).value[3], 1.0f);

    GamepadSnapshot none, start, start_and_b;
    start.buttons = pad_button::start;
    start_and_b.buttons = pad_button::start | pad_button::east;
    EXPECT_TRUE(pad_edges(none, start).start_pressed);
    EXPECT_FALSE(pad_edges(start, start).start_pressed) << "held: one frame only";
    // Start is held in both snapshots and must not hide the new press of east; each button has its
    // own edge.
    EXPECT_TRUE(pad_edges(start, start_and_b).back_pressed);
    EXPECT_FALSE(pad_edges(start_and_b, start).back_pressed) << "a release is no press";

    GamepadSnapshot jitter_a, jitter_b;
    jitter_a.left_x = 900;
    jitter_b.left_x = 1200;
    jitter_b.right_x = 30000;
    jitter_b.left_trigger = 200;
    // 900 and 1200 both lie inside the stick's rest and become 0, and the right stick and triggers
    // are not compared. This is a different question from pad_is_active, for which a trigger byte
    // of 200 is well past the threshold.
    EXPECT_TRUE(same_for_interface(jitter_a, jitter_b)) << "the interface sees none of these";
    EXPECT_FALSE(holds_input(jitter_b));
}

TEST(GlyphGeometry, LengthsFromTheRadius)
{
    struct floor_case {
        const char* name;
        float r;
        float ring_inset, ring_thickness, stroke, pill_border;
    };
    // Each length is a share of the radius with a lower limit: 0.055 r for the inset, 0.11 r for
    // the ring, 0.17 r for the stroke and 0.12 r for the pill's border. At r = 10 the inset would
    // be 0.55 and is still held at 0.6, while the other three have left their limits.
    const floor_case cases[] = {
        {"a large radius", 20.0f, 1.1f, 2.2f, 3.4f, 2.4f},
        {"a small radius: every floor", 4.0f, 0.6f, 1.0f, 1.5f, 1.0f},
        {"between the floors", 10.0f, 0.6f, 1.1f, 1.7f, 1.2f},
    };
    for (const floor_case& c : cases) {
        SCOPED_TRACE(c.name);
        const GlyphDrawing cross = glyph_drawing(0, true, 100, 50, c.r, 0, 0);
        // Stops the test before the shapes are read by index. The order is fixed: the disc, the
        // ring, then the strokes.
        ASSERT_EQ(cross.shape_count, 4);
        EXPECT_NEAR(cross.shapes[0].radius, c.r, 1e-4f);
        EXPECT_NEAR(cross.shapes[1].radius, c.r - c.ring_inset, 1e-4f);
        EXPECT_NEAR(cross.shapes[1].thickness, c.ring_thickness, 1e-4f);
        EXPECT_NEAR(cross.shapes[2].thickness, c.stroke, 1e-4f);
        // Half the extent of the cross: at r = 20 it is 9.2, so the stroke starts at x = 90.8 and
        // ends at y = 59.2.
        const float e = 0.46f * c.r;
        EXPECT_NEAR(cross.shapes[2].p0.x, 100 - e, 1e-4f);
        EXPECT_NEAR(cross.shapes[2].p1.y, 50 + e, 1e-4f);
        const GlyphDrawing share = glyph_drawing(5, true, 100, 50, c.r, 1, 1);
        ASSERT_EQ(share.shape_count, 2);
        EXPECT_NEAR(share.shapes[1].thickness, c.pill_border, 1e-4f);
        EXPECT_NEAR(share.shapes[1].rounding, c.r, 1e-4f);
        EXPECT_NEAR(share.shapes[0].p0.y, 50 - 0.72f * c.r, 1e-4f);
        EXPECT_NEAR(share.shapes[0].p1.y, 50 + 0.72f * c.r, 1e-4f);
    }

    struct pill_case {
        const char* name;
        float text_w;
        float width;
    };
    const float r = 12.0f;
    // The width is the larger of 2 r and the text plus r. With r = 12, a text of 8 would need only
    // 20 and gets 24, a text of 12 meets the limit exactly, and 40 gives 52.
    const pill_case pills[] = {
        {"text narrower than r", 8.0f, 24.0f},
        {"text exactly r", 12.0f, 24.0f},
        {"a wide text", 40.0f, 52.0f},
    };
    for (const pill_case& c : pills) {
        SCOPED_TRACE(c.name);
        const GlyphDrawing start = glyph_drawing(4, false, 200, 30, r, c.text_w, 10);
        EXPECT_NEAR(start.shapes[0].p1.x - start.shapes[0].p0.x, c.width, 1e-4f);
        EXPECT_NEAR(start.text_at.x, 200 - c.text_w / 2, 1e-4f) << "the text stays centred";
        EXPECT_NEAR(start.font_size, 0.85f * r, 1e-4f);
        // The row must reserve the same width that the drawing fills, or the label beside it would
        // overlap or drift.
        EXPECT_NEAR(glyph_row(4, r, c.text_w, 20).width, c.width, 1e-4f);
    }

    // A face button's row, and an empty label's spacing.
    const GlyphRow row = glyph_row(0, r, 0, 20);
    EXPECT_EQ(row.width, 24.0f);
    EXPECT_EQ(row.height, 24.0f);
    EXPECT_EQ(row.spacing, 6.0f);
    // The row is as high as the taller of glyph and text, and the drop centres the text in it: (24
    // - 20) / 2 = 2.
    EXPECT_EQ(row.label_drop, 2.0f);
    EXPECT_EQ(glyph_row(0, 6, 0, 20).height, 20.0f) << "the text is taller than the glyph";
    EXPECT_EQ(glyph_drawing(0, false, 0, 0, r, 5, 5).font_size, 1.25f * r);
    // An index past the last glyph yields an empty drawing, so a caller that loops over
    // shape_count draws nothing.
    EXPECT_EQ(glyph_drawing(6, false, 0, 0, r, 5, 5).shape_count, 0) << "no glyph 6";
}
