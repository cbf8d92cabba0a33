// Word wrap for a text box that has none of its own: the box edits the text
// with line breaks of ours (soft breaks) inserted where its lines must end,
// and the text itself is the box's content without them. The breaks are
// found again after every edit and every change of width.
//
// Pure rules over UTF-8 text: no library or Windows calls, any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The shown text and where its soft breaks are: offsets, in ascending order,
// of the '\n' bytes of shown that are not the text's own.
struct SoftWrapped {
    std::string shown;
    std::vector<size_t> breaks;
};

// Where a line starting at begin must end to fit, given the rest of its
// paragraph [begin, end): a position after begin, or end when all of it fits.
using LineEnd = std::function<const char*(const char* begin, const char* end)>;

// text with a soft break wherever a line of a paragraph would not fit: after
// the blanks that end a line, or inside a word too long for a line of its own
// (never inside a UTF-8 sequence). Every line takes at least one character
// whatever line_end answers and whatever the bytes (a run of stray
// continuation bytes counts as one), so the wrap always ends.
[[nodiscard]] SoftWrapped soft_wrap(const std::string& text, const LineEnd& line_end);

// shown without its soft breaks: the text.
[[nodiscard]] std::string without_soft_breaks(const std::string& shown, const std::vector<size_t>& breaks);

// An offset into shown as an offset into the text, and back.
[[nodiscard]] size_t shown_to_text(size_t offset, const std::vector<size_t>& breaks);
[[nodiscard]] size_t text_to_shown(size_t offset, const std::vector<size_t>& breaks);

// The soft breaks of before still standing after one edit made it after
// (the part between the common start and the common end replaced): those
// before the edit stay, those after it move with the text, those inside go.
[[nodiscard]] std::vector<size_t> breaks_after_edit(const std::string& before, const std::string& after,
                                                    const std::vector<size_t>& breaks);

// text without the bytes that form no UTF-8 character (stray continuation
// bytes, overlong forms, surrogates, sequences cut short): valid UTF-8.
[[nodiscard]] std::string valid_utf8(const std::string& text);

// Shortens text to at most limit bytes by cutting what one edit inserted
// (after differs from before by one replaced part), on whole characters; the
// text as it was when what before holds already exceeds the limit. Always
// valid UTF-8 of at most limit bytes, whatever bytes come in: those that form
// no character are dropped first.
[[nodiscard]] std::string within_limit(const std::string& before, const std::string& after, size_t limit);

// The width a run of text takes on screen.
using TextWidth = std::function<float(const char* begin, const char* end)>;

// text laid out in lines of at most width, for a paragraph drawn with its
// line breaks given: each line ends in '\n' in place of the blanks where it
// breaks. Lines break only at blanks, and never before a word that starts
// with a period (".zip"), so that a file name stays whole on its line. A word
// wider than a whole line (a long path) is cut after its last path separator
// that fits, else where it must, but never just before a period, never
// inside a UTF-8 sequence, and every line takes at least one character, so
// the wrap always ends. The text's own line breaks stay.
[[nodiscard]] std::string paragraph_lines(const std::string& text, float width, const TextWidth& text_width);
