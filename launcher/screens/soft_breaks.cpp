#include "screens/soft_breaks.h"

#include <algorithm>

static bool continuation_byte(char c)
{
    return ((unsigned char)c & 0xC0) == 0x80;
}

static bool blank(char c)
{
    return c == ' ' || c == '\t';
}

SoftWrapped soft_wrap(const std::string& text, const LineEnd& line_end)
{
    SoftWrapped wrapped;
    wrapped.shown.reserve(text.size() + text.size() / 32);
    const char* const start = text.data();
    const char* const stop = start + text.size();
    const char* p = start;
    while (p < stop) {
        const char* paragraph_end = std::find(p, stop, '\n');
        while (p < paragraph_end) {
            const char* end = line_end(p, paragraph_end);
            if (end >= paragraph_end)
                break;
            // Never inside a UTF-8 sequence: back to its start, or on past it
            // when that is the line's start (not even one character fits, or
            // the line starts with stray continuation bytes).
            while (end > p && continuation_byte(*end))
                --end;
            if (end <= p) {
                end = p + 1;
                while (end < paragraph_end && continuation_byte(*end))
                    ++end;
            }
            // The blanks stay at the end of the line (and stray continuation
            // bytes after them, which start no character).
            while (end < paragraph_end && (blank(*end) || continuation_byte(*end)))
                ++end;
            if (end >= paragraph_end)
                break;
            wrapped.shown.append(p, end);
            wrapped.breaks.push_back(wrapped.shown.size());
            wrapped.shown += '\n';
            p = end;
        }
        wrapped.shown.append(p, paragraph_end);
        p = paragraph_end;
        if (p < stop) {
            wrapped.shown += '\n';
            ++p;
        }
    }
    return wrapped;
}

std::string without_soft_breaks(const std::string& shown, const std::vector<size_t>& breaks)
{
    std::string text;
    text.reserve(shown.size());
    size_t from = 0;
    for (const size_t at : breaks) {
        if (at < from || at >= shown.size())
            continue;
        text.append(shown, from, at - from);
        from = at + 1;
    }
    text.append(shown, from, std::string::npos);
    return text;
}

size_t shown_to_text(size_t offset, const std::vector<size_t>& breaks)
{
    size_t before = 0;
    for (const size_t at : breaks)
        if (at < offset)
            ++before;
    return offset - before;
}

size_t text_to_shown(size_t offset, const std::vector<size_t>& breaks)
{
    // A position at a break is shown after it, at the start of the next line.
    size_t shown = offset;
    for (const size_t at : breaks)
        if (at <= shown)
            ++shown;
    return shown;
}

// The lengths of the common start and of the common end of two texts, the
// end not reaching into the start of either. On whole characters, both end
// and start between the characters of both texts (which must be valid UTF-8).
static void common_parts(const std::string& a, const std::string& b, size_t& prefix, size_t& suffix,
                         bool whole_characters = false)
{
    const size_t shorter = std::min(a.size(), b.size());
    prefix = 0;
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    if (whole_characters)
        while (prefix > 0 && ((prefix < a.size() && continuation_byte(a[prefix])) ||
                              (prefix < b.size() && continuation_byte(b[prefix]))))
            --prefix;
    suffix = 0;
    while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    // The common end's bytes are the same in both: one test serves both.
    if (whole_characters)
        while (suffix > 0 && continuation_byte(a[a.size() - suffix]))
            --suffix;
}

std::vector<size_t> breaks_after_edit(const std::string& before, const std::string& after,
                                      const std::vector<size_t>& breaks)
{
    size_t prefix, suffix;
    common_parts(before, after, prefix, suffix);
    std::vector<size_t> kept;
    for (const size_t at : breaks) {
        if (at < prefix)
            kept.push_back(at);
        else if (at >= before.size() - suffix)
            kept.push_back(at + after.size() - before.size());
    }
    return kept;
}

// The length of the well-formed UTF-8 sequence that starts at text[at]; 0
// when none does (a stray continuation byte, an overlong form, a surrogate,
// past U+10FFFF, or cut short).
static size_t sequence_length(const std::string& text, size_t at)
{
    const unsigned char lead = (unsigned char)text[at];
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
    if (text.size() - at < length)
        return 0;
    const unsigned char second = (unsigned char)text[at + 1];
    if (second < low || second > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (!continuation_byte(text[at + i]))
            return 0;
    return length;
}

std::string valid_utf8(const std::string& text)
{
    std::string valid;
    valid.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = sequence_length(text, at);
        if (length == 0) {
            ++at;
            continue;
        }
        valid.append(text, at, length);
        at += length;
    }
    return valid;
}

// At most limit bytes of valid text, cut before a whole character.
static std::string cut_to(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t keep = limit;
    while (keep > 0 && continuation_byte(text[keep]))
        --keep;
    return text.substr(0, keep);
}

std::string within_limit(const std::string& before_bytes, const std::string& after_bytes, size_t limit)
{
    const std::string after = valid_utf8(after_bytes);
    if (after.size() <= limit)
        return after;
    const std::string before = valid_utf8(before_bytes);
    // On whole characters, so that what the edit inserted is whole characters
    // too: "è" typed just before "é" (C3 A8 before C3 A9) shares the byte C3
    // with it, but no character.
    size_t prefix, suffix;
    common_parts(before, after, prefix, suffix, true);
    const size_t inserted = after.size() - prefix - suffix;
    const size_t excess = after.size() - limit;
    if (excess > inserted)
        return cut_to(before, limit);
    size_t keep = prefix + inserted - excess;
    while (keep > prefix && continuation_byte(after[keep]))
        --keep;
    return after.substr(0, keep) + after.substr(after.size() - suffix);
}

// The end of the character that starts at p.
static const char* next_character(const char* p, const char* end)
{
    ++p;
    while (p < end && continuation_byte(*p))
        ++p;
    return p;
}

// Where a word too wide for a whole line is cut: after its last path
// separator that fits, else after the last character that fits, moved back
// off a period; at least one character.
static const char* cut_word(const char* start, const char* word_end, float width, const TextWidth& text_width)
{
    const char* fits = next_character(start, word_end);
    for (const char* p = fits; p < word_end; p = next_character(p, word_end)) {
        const char* next = next_character(p, word_end);
        if (text_width(start, next) > width)
            break;
        fits = next;
    }
    for (const char* p = fits; p > start + 1; --p)
        if (p[-1] == '\\' || p[-1] == '/')
            return p;
    const char* cut = fits;
    while (cut > start && cut < word_end && *cut == '.') {
        const char* back = cut - 1;
        while (back > start && continuation_byte(*back))
            --back;
        if (back <= start)
            break;
        cut = back;
    }
    return cut > start ? cut : next_character(start, word_end);
}

std::string paragraph_lines(const std::string& text, float width, const TextWidth& text_width)
{
    std::string lines;
    lines.reserve(text.size() + 16);
    const char* const stop = text.data() + text.size();
    const char* p = text.data();
    while (p <= stop) {
        const char* const paragraph_end = std::find(p, stop, '\n');
        const char* line = p;
        while (line < paragraph_end) {
            // Greedy over the words; a break is allowed at the blanks before
            // a word that does not start with a period.
            const char* fitting_end = nullptr;  // the line's end at the last allowed break that fits
            const char* fitting_next = nullptr;
            const char* word = line;
            bool whole = false;
            while (word < paragraph_end) {
                const char* word_end = word;
                while (word_end < paragraph_end && !blank(*word_end))
                    ++word_end;
                if (text_width(line, word_end) > width)
                    break;
                const char* next = word_end;
                while (next < paragraph_end && blank(*next))
                    ++next;
                if (next >= paragraph_end) {
                    whole = true;
                    break;
                }
                if (*next != '.') {
                    fitting_end = word_end;
                    fitting_next = next;
                }
                word = next;
            }
            if (whole) {
                lines.append(line, paragraph_end);
                break;
            }
            if (fitting_end != nullptr) {
                lines.append(line, fitting_end);
                lines += '\n';
                line = fitting_next;
                continue;
            }
            // Not even the first word fits (or none may be broken after): cut it.
            const char* word_end = line;
            while (word_end < paragraph_end && !blank(*word_end))
                ++word_end;
            const char* cut = cut_word(line, word_end, width, text_width);
            lines.append(line, cut);
            if (cut >= paragraph_end)
                break;
            lines += '\n';
            line = cut;
            while (line < paragraph_end && blank(*line))
                ++line;
        }
        if (paragraph_end >= stop)
            break;
        lines += '\n';
        p = paragraph_end + 1;
    }
    return lines;
}
