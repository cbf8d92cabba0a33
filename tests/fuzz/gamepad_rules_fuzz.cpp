// Fuzz target: the gamepad service's tick and family rules, the feed's
// rules and the glyph geometry, driven as the service drives them: pads are
// added and removed between ticks, and each tick reads every open pad.
//
// The input is the pads open at the start (first byte: a count 0-4 and their
// families), then operations, each an operation byte and its bytes:
//   0-3  a tick: 14 bytes per open pad (buttons, triggers, axes as SDL gives them)
//   4    a pad added: its family and link (1 byte)
//   5    a pad removed: which (1 byte; one past the last names a pad not open)
//   6    a tick with every pad released
//   7    a tick with one pad at an edge: which pad and which edge (2 bytes)
// The last four bytes also serve as a glyph radius.
//
// Asserts, against a model of the rules written out here: the merged snapshot
// field by field (buttons ORed without 0x0800, each trigger the largest byte,
// each stick the longest, the earlier pad's on a tie, y negated with -32768
// giving 32767); the candidate (the last pad that is active and changed; the
// thresholds are strict); the family in use after adds, removes and ticks;
// the description in pad order; the Start and B edges and whether the
// snapshot holds input; a tick of released pads merges to rest; every glyph
// stroke keeps its floor and its shapes stay near the centre.
#include "input/gamepad_feed_rules.h"
#include "input/gamepad_rules.h"
#include "input/glyph_geometry.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

[[noreturn]] static void fail(const char* what, size_t op)
{
    fprintf(stderr, "gamepad rules: %s (at input byte %zu)\n", what, op);
    abort();
}

// [SECTION] Glyphs

static void check_glyphs(float r)
{
    if (!std::isfinite(r) || r < 0 || r > 4096)
        return;
    for (int index = -1; index <= glyph_count; ++index) {
        for (int style = 0; style < 2; ++style) {
            const GlyphDrawing d = glyph_drawing(index, style == 1, 0, 0, r, r, r);
            if (d.shape_count < 0 || d.shape_count > 4)
                fail("shape count", 0);
            if ((index < 0 || index >= glyph_count) && d.shape_count != 0)
                fail("shapes for no glyph", 0);
            for (int i = 0; i < d.shape_count; ++i) {
                const GlyphShape& s = d.shapes[i];
                const bool stroke = s.kind == GlyphShapeKind::circle || s.kind == GlyphShapeKind::line ||
                                    s.kind == GlyphShapeKind::rectangle || s.kind == GlyphShapeKind::triangle ||
                                    s.kind == GlyphShapeKind::pill_outline;
                if (stroke && !(s.thickness >= 1.0f))
                    fail("a stroke below its floor", 0);
                const GlyphPoint points[3] = {s.p0, s.p1, s.p2};
                for (const GlyphPoint& p : points)
                    if (!(std::fabs(p.x) <= 2 * r + 1 && std::fabs(p.y) <= 2 * r + 1))
                        fail("a shape far from its centre", 0);
            }
            if (index >= 0 && index < glyph_count && !(glyph_width(index, r, r) >= 2 * r))
                fail("a glyph narrower than 2 r", 0);
        }
    }
}

// [SECTION] The model

struct ModelState {
    uint16_t buttons = 0;
    int trigger[2] = {0, 0};  // bytes
    int stick[2][2] = {};     // [left, right][x, y], up positive
};

static ModelState model_state(const PadReading& r)
{
    ModelState s;
    s.buttons = r.buttons & 0xF7FF;
    const int raw[2] = {r.left_trigger, r.right_trigger};
    for (int t = 0; t < 2; ++t)
        s.trigger[t] = raw[t] <= 0 ? 0 : raw[t] * 255 / 32767;
    const int y[2] = {r.left_y, r.right_y};
    s.stick[0][0] = r.left_x;
    s.stick[1][0] = r.right_x;
    for (int k = 0; k < 2; ++k)
        s.stick[k][1] = y[k] == -32768 ? 32767 : -y[k];
    return s;
}

static bool model_active(const PadReading& r)
{
    const ModelState s = model_state(r);
    if (s.buttons != 0 || r.left_trigger > 8352 || r.right_trigger > 8352)
        return true;
    for (const auto& stick : s.stick)
        for (const int v : stick)
            if (v > 16000 || v < -16000)
                return true;
    return false;
}

static bool same_state(const ModelState& m, const GamepadSnapshot& s)
{
    return m.buttons == s.buttons && m.trigger[0] == s.left_trigger && m.trigger[1] == s.right_trigger &&
           m.stick[0][0] == s.left_x && m.stick[0][1] == s.left_y && m.stick[1][0] == s.right_x &&
           m.stick[1][1] == s.right_y;
}

static uint64_t length_squared(int x, int y)
{
    return (uint64_t)((int64_t)x * x) + (uint64_t)((int64_t)y * y);
}

struct ModelPad {
    GamepadFamily family = family_xbox;
    PadLink link = PadLink::unknown;
    std::string name;
    ModelState previous;
};

// [SECTION] One run

struct Run {
    size_t at = 0;
    std::vector<ModelPad> pads;
    std::vector<GamepadSnapshot> previous;  // the service's records, one per pad
    GamepadFamily family = family_none;
    bool set_changed = true;  // the first tick publishes the set
    GamepadSnapshot last_merged;
    int added = 0;
};

static void add_pad(Run& run, uint8_t b)
{
    ModelPad pad;
    pad.family = (GamepadFamily)(1 + b % 4);
    pad.link = (PadLink)(b / 4 % 3);
    pad.name = "Pad " + std::to_string(run.added++);
    run.pads.push_back(pad);
    run.previous.push_back(GamepadSnapshot());
    run.set_changed = true;
}

// A reading at an edge of the rules: a trigger at or just past its threshold,
// a stick value at or just past its threshold, or an axis at its end.
static PadReading edge_reading(uint8_t which)
{
    PadReading r;
    const bool past = which & 1;
    const bool negative = which & 2;
    switch ((which >> 2) % 6) {
    case 0:
        r.left_trigger = (int16_t)(past ? 8353 : 8352);
        break;
    case 1:
        r.right_trigger = (int16_t)(past ? 8353 : 8352);
        break;
    case 2:
        r.left_x = (int16_t)(negative ? (past ? -16001 : -16000) : (past ? 16001 : 16000));
        break;
    case 3:
        r.right_y = (int16_t)(negative ? (past ? -16001 : -16000) : (past ? 16001 : 16000));
        break;
    case 4:
        r.left_y = (int16_t)(negative ? -32768 : 32767);
        r.right_x = (int16_t)(past ? -32768 : 32767);
        break;
    default:
        r.left_trigger = r.right_trigger = (int16_t)(past ? 32767 : -32768);
        break;
    }
    return r;
}

// The edges as the rules state them, number by number.
static void check_edge(uint8_t which, const PadReading& r, size_t op)
{
    const bool past = which & 1;
    const bool negative = which & 2;
    const GamepadSnapshot s = pad_state(r);
    bool right = true;
    switch ((which >> 2) % 6) {
    case 0:
    case 1:  // 8352 gives 64 and is not active; 8353 gives 65 and is
        right = s.left_trigger + s.right_trigger == (past ? 65 : 64) && pad_is_active(r) == past;
        break;
    case 2:
    case 3:  // a magnitude of 16000 is not active; 16001 is
        right = pad_is_active(r) == past;
        break;
    case 4:  // SDL's y -32768 gives 32767 and 32767 gives -32767; x is as read
        right = s.left_y == (negative ? 32767 : -32767) && s.right_x == (past ? -32768 : 32767) && pad_is_active(r);
        break;
    default:  // a full trigger gives 255, a negative one 0
        right = s.left_trigger == (past ? 255 : 0) && s.right_trigger == s.left_trigger && pad_is_active(r) == past;
        break;
    }
    if (!right)
        fail("a reading at an edge", op);
}

static void tick(Run& run, const std::vector<PadReading>& readings, size_t op)
{
    const TickOutcome outcome = merge_tick(readings, run.previous);
    const GamepadSnapshot& merged = outcome.merged;

    // The model's merge, candidate and family.
    ModelState expected;
    int candidate = -1;
    for (size_t i = 0; i < readings.size(); ++i) {
        const ModelState s = model_state(readings[i]);
        const ModelState& before = run.pads[i].previous;
        const bool changed = s.buttons != before.buttons || memcmp(s.trigger, before.trigger, sizeof s.trigger) ||
                             memcmp(s.stick, before.stick, sizeof s.stick);
        if (model_active(readings[i]) && changed)
            candidate = (int)i;
        run.pads[i].previous = s;
        expected.buttons |= s.buttons;
        for (int t = 0; t < 2; ++t)
            if (s.trigger[t] > expected.trigger[t])
                expected.trigger[t] = s.trigger[t];
        for (int k = 0; k < 2; ++k) {
            if (length_squared(s.stick[k][0], s.stick[k][1]) >
                length_squared(expected.stick[k][0], expected.stick[k][1])) {
                expected.stick[k][0] = s.stick[k][0];
                expected.stick[k][1] = s.stick[k][1];
            }
        }
        if (pad_is_active(readings[i]) != model_active(readings[i]))
            fail("a pad taken as active or idle against the thresholds", op);
        if (!same_state(s, pad_state(readings[i])) || !same_state(s, run.previous[i]))
            fail("a pad's state, or what the service keeps of it, differs from its reading", op);
    }
    if (!same_state(expected, merged))
        fail(merged.right_trigger != expected.trigger[1]                                        ? "the right trigger"
             : merged.right_x != expected.stick[1][0] || merged.right_y != expected.stick[1][1] ? "the right stick"
                                                                                                : "the merged snapshot",
             op);
    if (outcome.candidate != candidate)
        fail("the candidate is not the last pad that is active and changed", op);

    GamepadFamily family = run.family;
    if (candidate >= 0)
        family = run.pads[(size_t)candidate].family;
    else if (run.set_changed && !run.pads.empty() && run.family == family_none)
        family = run.pads.front().family;
    if (run.set_changed && run.pads.empty())
        family = family_none;
    std::vector<GamepadFamily> families;
    for (const ModelPad& pad : run.pads)
        families.push_back(pad.family);
    if (next_family_in_use(run.family, outcome.candidate, families, run.set_changed) != family)
        fail("the family in use", op);
    run.family = family;

    if (run.set_changed) {
        std::vector<PadName> names;
        std::string expected_text;
        for (const ModelPad& pad : run.pads) {
            names.push_back(PadName{pad.name, pad.link});
            expected_text += (expected_text.empty() ? "" : ", ") + pad.name +
                             (pad.link == PadLink::wired      ? " (USB)"
                              : pad.link == PadLink::wireless ? " (Bluetooth)"
                                                              : "");
        }
        if (pads_description(names) != expected_text)
            fail("the description", op);
    }
    run.set_changed = false;

    // What the interface is fed.
    const PadEdges edges = pad_edges(run.last_merged, merged);
    if (edges.start_pressed != ((merged.buttons & 0x0010) && !(run.last_merged.buttons & 0x0010)) ||
        edges.back_pressed != ((merged.buttons & 0x2000) && !(run.last_merged.buttons & 0x2000)))
        fail("the Start or B edge", op);
    const StickKeys keys = left_stick_keys(merged);
    bool stick_held = false;
    for (const float v : keys.value) {
        if (!(v >= 0.0f && v <= 1.0f))
            fail("a stick key outside 0..1", op);
        stick_held = stick_held || v > 0.0f;
    }
    if (holds_input(merged) != (((merged.buttons & fed_buttons) != 0) || stick_held))
        fail("holds_input", op);
    if (!same_for_interface(merged, merged))
        fail("same_for_interface is not reflexive", op);
    run.last_merged = merged;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (size >= 5) {
        float r = 0;
        memcpy(&r, data + size - 4, 4);
        check_glyphs(r);
    }
    Run run;
    const size_t first = data[0] % 5;
    for (size_t i = 0; i < first; ++i)
        add_pad(run, (uint8_t)(data[0] / 5 + i));
    run.at = 1;
    while (run.at < size) {
        const size_t op = run.at;
        const uint8_t kind = data[run.at++] & 7;
        const size_t pads = run.pads.size();
        if (kind <= 3) {
            if (run.at + 14 * pads > size)
                break;
            std::vector<PadReading> readings(pads);
            for (size_t i = 0; i < pads; ++i)
                memcpy(&readings[i], data + run.at + i * 14, 14);
            run.at += 14 * pads;
            tick(run, readings, op);
        } else if (kind == 4) {
            if (run.at >= size || pads >= 8)
                break;
            add_pad(run, data[run.at++]);
        } else if (kind == 5) {
            if (run.at >= size)
                break;
            const size_t which = data[run.at++] % (pads + 1);
            if (which == pads)
                continue;  // a removal of a pad that is not open changes nothing
            run.pads.erase(run.pads.begin() + (std::ptrdiff_t)which);
            run.previous.erase(run.previous.begin() + (std::ptrdiff_t)which);
            run.set_changed = true;
        } else if (kind == 6) {
            tick(run, std::vector<PadReading>(pads), op);
            if (run.last_merged != GamepadSnapshot() || holds_input(run.last_merged))
                fail("released pads do not merge to rest", op);
        } else {
            if (run.at + 2 > size)
                break;
            std::vector<PadReading> readings(pads);
            const uint8_t which = data[run.at + 1];
            check_edge(which, edge_reading(which), op);
            if (pads > 0)
                readings[data[run.at] % pads] = edge_reading(which);
            run.at += 2;
            tick(run, readings, op);
        }
    }
    if (holds_input(GamepadSnapshot()))
        fail("a snapshot at rest holds input", 0);
    return 0;
}
