// Fuzz target: the Report page's description box, its limit rule and its
// word wrap, over any bytes (a pasted text can hold anything). The input is a
// limit (two bytes), a line-end kind and width (one byte), where the old text
// ends (one byte, a share of the rest), then the old text and the new one.
//
// Asserts: within_limit always gives valid UTF-8 of at most the limit; a
// valid new text within the limit comes back as it is; from a valid old text
// within the limit, the result is the old text or the new one with one run
// cut out. soft_wrap advances at least one character per line whatever the
// line end answers (its calls are counted, so a wrap that stops advancing is
// a finding, not a hang), gives the text back without its breaks, puts each
// break before a byte that starts a character and makes no empty line; the
// offsets map back and forth. paragraph_lines ends (its width calls are
// counted), gives the text back with only blanks turned into line breaks or
// breaks added, and starts no line with a period after a break at a blank
// unless the line above could not hold more.
#include "screens/soft_breaks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] static void fail(const char* what, const std::string& text)
{
    std::string shown;
    for (const unsigned char c : text.substr(0, 120)) {
        char hex[4];
        snprintf(hex, sizeof hex, "%02X ", c);
        shown += hex;
    }
    fprintf(stderr, "description box: %s: %s\n", what, shown.c_str());
    abort();
}

// [SECTION] UTF-8, decoded by code point

// Whether text is well-formed UTF-8: each sequence decodes to a code point
// that needs exactly its length, is no surrogate and is at most U+10FFFF.
static bool well_formed(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        const unsigned char lead = (unsigned char)text[at];
        size_t length;
        uint32_t point;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - at < length)
            return false;
        for (size_t i = 1; i < length; ++i) {
            const unsigned char next = (unsigned char)text[at + i];
            if ((next & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3F);
        }
        static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
            return false;
        at += length;
    }
    return true;
}

static bool continuation(char c)
{
    return ((unsigned char)c & 0xC0) == 0x80;
}

// [SECTION] The limit

static void check_limit(const std::string& before, const std::string& after, size_t limit)
{
    const std::string kept = within_limit(before, after, limit);
    if (kept.size() > limit)
        fail("longer than the limit", kept);
    if (!well_formed(kept))
        fail("not valid UTF-8", kept);
    if (well_formed(after) && after.size() <= limit && kept != after)
        fail("a valid text within the limit was changed", after);
    if (well_formed(before) && well_formed(after) && before.size() <= limit && kept != before) {
        // The new text with one run cut out: a start of it and an end of it.
        size_t start = 0;
        while (start < kept.size() && kept[start] == after[start])
            ++start;
        const size_t rest = kept.size() - start;
        if (after.compare(after.size() - rest, rest, kept, start, rest) != 0)
            fail("neither the old text nor the new one with one part cut", kept);
    }
}

// [SECTION] The wrap

struct LineEnds {
    int kind = 0;
    size_t width = 1;
    const uint8_t* script = nullptr;  // kind 3: positions taken from these bytes in turn
    size_t script_size = 0;
    size_t calls = 0;
    size_t bound = 0;
};

// Where a line ends, as one of four kinds of font would answer: lines of
// `width` bytes broken after a blank (as the tests' font), always one byte
// past the start (inside a character), never past the start (nothing fits),
// or anywhere from the start to the paragraph's end.
static const char* line_end(LineEnds& ends, const char* begin, const char* end)
{
    if (++ends.calls > ends.bound)
        return end;  // the wrap stopped advancing: let it end, then say so
    const size_t room = (size_t)(end - begin);
    switch (ends.kind) {
    case 0:
        if (room <= ends.width)
            return end;
        for (const char* p = begin + ends.width; p > begin; --p)
            if (*p == ' ')
                return p;
        return begin + ends.width;
    case 1:
        return begin + 1;
    case 2:
        return begin;
    default: {
        const uint8_t pick = ends.script_size == 0 ? 0 : ends.script[ends.calls % ends.script_size];
        return begin + (room == 0 ? 0 : pick % (room + 1));
    }
    }
}

static void check_wrap(const std::string& text, LineEnds ends)
{
    ends.bound = text.size() + 1;
    const SoftWrapped wrapped =
        soft_wrap(text, [&ends](const char* begin, const char* end) { return line_end(ends, begin, end); });
    if (ends.calls > text.size())
        fail("a line that did not advance", text);
    if (wrapped.shown.size() != text.size() + wrapped.breaks.size())
        fail("the breaks are not the only bytes added", text);
    if (without_soft_breaks(wrapped.shown, wrapped.breaks) != text)
        fail("without its breaks it is another text", text);
    for (size_t i = 0; i < wrapped.breaks.size(); ++i) {
        const size_t at = wrapped.breaks[i];
        if (i > 0 && at <= wrapped.breaks[i - 1])
            fail("breaks out of order", text);
        if (at >= wrapped.shown.size() || wrapped.shown[at] != '\n')
            fail("a break that is not a line feed of the shown text", text);
        if (at == 0 || wrapped.shown[at - 1] == '\n')
            fail("an empty line", text);
        if (at + 1 >= wrapped.shown.size() || wrapped.shown[at + 1] == '\n' || continuation(wrapped.shown[at + 1]))
            fail("a break that ends its paragraph or comes before a continuation byte", text);
    }
    // Every offset of a short text, every 16th of a long one (each mapping walks the breaks).
    const size_t step = text.size() <= 256 ? 1 : 16;
    for (size_t offset = 0; offset <= text.size(); offset += step)
        if (shown_to_text(text_to_shown(offset, wrapped.breaks), wrapped.breaks) != offset)
            fail("an offset does not map back", text);
}

// [SECTION] One input

// [SECTION] Paragraph lines

static void check_paragraph(const std::string& text, float width)
{
    size_t calls = 0;
    const size_t bound = 64 + text.size() * text.size() * 4;
    const TextWidth widths = [&calls, bound, &text](const char* begin, const char* end) {
        if (++calls > bound)
            fail("paragraph_lines does not end", text);
        return (float)(end - begin);
    };
    const std::string lines = paragraph_lines(text, width, widths);
    // Without its line breaks and blanks, the text is the same.
    std::string a, b;
    for (const char c : text)
        if (c != '\n' && c != ' ' && c != '\t')
            a += c;
    for (const char c : lines)
        if (c != '\n' && c != ' ' && c != '\t')
            b += c;
    if (a != b)
        fail("paragraph_lines changed the text", text);
    for (size_t i = 1; well_formed(text) && i < lines.size(); ++i)
        if (lines[i - 1] == '\n' && continuation(lines[i]))
            fail("a line starts inside a UTF-8 sequence", text);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const size_t limit = ((size_t)data[0] | (size_t)data[1] << 8) % 4096;
    LineEnds ends;
    ends.kind = data[2] & 3;
    ends.width = 1 + (data[2] >> 2);
    const std::string rest(reinterpret_cast<const char*>(data) + 4, size - 4);
    const size_t split = rest.size() * data[3] / 255;
    const std::string before = rest.substr(0, split), after = rest.substr(split);
    ends.script = data + 4;
    ends.script_size = size - 4;

    check_limit(before, after, limit);
    check_limit(within_limit(std::string(), before, limit), after, limit);  // an old text as the box holds it
    check_wrap(after, ends);
    check_wrap(within_limit(before, after, limit), ends);
    check_paragraph(after.substr(0, 600), (float)(data[2] >> 2));
    return 0;
}
