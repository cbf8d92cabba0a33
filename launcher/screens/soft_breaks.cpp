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
            if (end <= p) {  // not even one character fits: one per line
                end = p + 1;
                while (end < paragraph_end && continuation_byte(*end))
                    ++end;
            }
            while (end < paragraph_end && blank(*end))  // the blanks stay at the end of the line
                ++end;
            while (end > p && end < paragraph_end && continuation_byte(*end))
                --end;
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
// end not reaching into the start of either.
static void common_parts(const std::string& a, const std::string& b, size_t& prefix, size_t& suffix)
{
    const size_t shorter = std::min(a.size(), b.size());
    prefix = 0;
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    suffix = 0;
    while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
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

std::string within_limit(const std::string& before, const std::string& after, size_t limit)
{
    if (after.size() <= limit)
        return after;
    size_t prefix, suffix;
    common_parts(before, after, prefix, suffix);
    const size_t inserted = after.size() - prefix - suffix;
    const size_t excess = after.size() - limit;
    if (excess > inserted)
        return before.size() <= limit ? before : before.substr(0, limit);
    size_t keep = prefix + inserted - excess;
    while (keep > prefix && continuation_byte(after[keep]))
        --keep;
    return after.substr(0, keep) + after.substr(after.size() - suffix);
}
