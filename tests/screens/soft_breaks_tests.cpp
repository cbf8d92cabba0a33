// The description box's word wrap as pure rules over text, and how the
// screen frame shares the window's width.
#include "screens/frame_layout.h"
#include "screens/soft_breaks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lines of at most `width` bytes, broken after the last blank that fits, or
// inside the word when none does: as the font's word wrap does, one byte a
// unit wide.
// Each call is counted; past bound calls every line fits, so a wrap that
// stops advancing still ends (and its count tells).
LineEnd lines_of(size_t width, size_t* calls = nullptr, size_t bound = 100000)
{
    return [width, calls, bound](const char* begin, const char* end) -> const char* {
        if (calls != nullptr && ++*calls > bound)
            return end;
        if ((size_t)(end - begin) <= width)
            return end;
        for (const char* p = begin + width; p > begin; --p)
            if (*p == ' ')
                return p;
        return begin + width;
    };
}

}  // namespace

TEST(SoftBreaks, WrapAndGiveTheTextBack)
{
    struct wrap_case {
        const char* name;
        std::string text;
        size_t width;
        std::string shown;
    };
    const wrap_case cases[] = {
        // fits
        {"empty", "", 10, ""},
        {"one short line", "a bc", 10, "a bc"},
        {"the text's own breaks stay", "ab\ncd\n", 10, "ab\ncd\n"},
        // words
        {"after the blank that ends a line", "aaa bbb ccc", 7, "aaa bbb \nccc"},
        {"several blanks stay on the line", "aaa   bbb", 4, "aaa   \nbbb"},
        {"in each paragraph", "aaa bbb\nccc ddd", 4, "aaa \nbbb\nccc \nddd"},
        // a word longer than a line
        {"cut inside the word", "abcdefghij", 4, "abcd\nefgh\nij"},
        {"never inside a UTF-8 sequence", "a\xC3\xA1\xC3\xA1\xC3\xA1", 2, "a\n\xC3\xA1\n\xC3\xA1\n\xC3\xA1"},
        // every line takes a character, whatever the bytes and the line end
        {"stray continuation bytes, a line that fits one character", "\xA6\xA6", 1, "\xA6\xA6"},
        {"a line end inside the first character", "\xC3\xA9xyz", 1, "\xC3\xA9\nx\ny\nz"},
        {"a stray byte after a word", "ab\xA6\xA6 cd", 1, "a\nb\xA6\xA6 \nc\nd"},
        {"a stray byte after the blanks stays with them", "a \xA6xy", 2, "a \xA6\nxy"},
    };
    for (const wrap_case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t calls = 0;
        const SoftWrapped wrapped = soft_wrap(c.text, lines_of(c.width, &calls, 64));
        EXPECT_EQ(wrapped.shown, c.shown);
        EXPECT_EQ(without_soft_breaks(wrapped.shown, wrapped.breaks), c.text);
        EXPECT_LE(calls, c.text.size()) << "a line that did not advance";
    }
}

TEST(SoftBreaks, OffsetsEditsAndTheLimit)
{
    const SoftWrapped wrapped = soft_wrap("aaa bbb ccc", lines_of(4));  // "aaa \nbbb \nccc"
    ASSERT_EQ(wrapped.shown, "aaa \nbbb \nccc");
    ASSERT_EQ(wrapped.breaks, (std::vector<size_t>{4, 9}));
    // offsets: a position at a break is shown at the start of the next line
    EXPECT_EQ(shown_to_text(3, wrapped.breaks), 3u);
    EXPECT_EQ(shown_to_text(5, wrapped.breaks), 4u);
    EXPECT_EQ(shown_to_text(13, wrapped.breaks), 11u);
    EXPECT_EQ(text_to_shown(4, wrapped.breaks), 5u);
    EXPECT_EQ(text_to_shown(11, wrapped.breaks), 13u);
    for (size_t t = 0; t <= 11; ++t)
        EXPECT_EQ(shown_to_text(text_to_shown(t, wrapped.breaks), wrapped.breaks), t);

    struct edit_case {
        const char* name;
        std::string after;
        std::vector<size_t> breaks;
        std::string text;
    };
    const edit_case edits[] = {
        {"typed at the start", "xaaa \nbbb \nccc", {5, 10}, "xaaa bbb ccc"},
        {"typed at the end", "aaa \nbbb \ncccx", {4, 9}, "aaa bbb cccx"},
        {"typed in the middle line", "aaa \nbxbb \nccc", {4, 10}, "aaa bxbb ccc"},
        {"a soft break deleted", "aaa bbb \nccc", {8}, "aaa bbb ccc"},
        {"everything replaced", "z", {}, "z"},
    };
    for (const edit_case& e : edits) {
        SCOPED_TRACE(e.name);
        const std::vector<size_t> kept = breaks_after_edit(wrapped.shown, e.after, wrapped.breaks);
        EXPECT_EQ(kept, e.breaks);
        EXPECT_EQ(without_soft_breaks(e.after, kept), e.text);
    }

    struct limit_case {
        const char* name;
        std::string before, after;
        size_t limit;
        std::string kept;
    };
    const limit_case limits[] = {
        {"within", "abc", "abcd", 4, "abcd"},
        {"the end of what was typed goes", "ab", "abxyz", 4, "abxy"},
        {"typed in the middle: the text after it stays", "abcd", "abXYZcd", 5, "abXcd"},
        {"a full text takes nothing more", "abcd", "abXcd", 4, "abcd"},
        {"never half a character", "ab", "ab\xC3\xA1\xC3\xA1", 5, "ab\xC3\xA1"},
        {"typed just before a character that shares its first byte", "x\xC3\xA9y", "x\xC3\xA8\xC3\xA9y", 5,
         "x\xC3\xA9y"},
        {"pasted over a character that shares its last byte", "p\xC3\xA9q", "p\xC4\xA9\xC4\xA9q", 4, "p\xC4\xA9q"},
        {"already over the limit: cut between characters", "\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9x", 3, "\xC3\xA9"},
        // bytes that form no character are dropped
        {"a stray continuation byte", "pq", "pq\xA9rs", 10, "pqrs"},
        {"overlong, surrogate, past U+10FFFF, cut short", "", "\xC0\x80u\xED\xA0\x80v\xF4\x90\x80\x80w\xE2\x82", 20,
         "uvw"},
        {"four-byte characters stay", "", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", 8, "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
    };
    for (const limit_case& l : limits) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(within_limit(l.before, l.after, l.limit), l.kept);
    }
}

TEST(FrameLayout, SidebarAndColumn)
{
    struct layout_case {
        const char* name;
        float available;
        float sidebar, text_width, text_indent;
    };
    // spacing 10, sidebar 330 to 560, readable 800, page padding 24
    const layout_case cases[] = {
        {"the default size: the column fills the content area", 1056, 330, 668, 0},
        {"just readable", 1188, 330, 800, 0},
        {"wider: the sidebar takes half of what is left", 1388, 430, 800, 50},
        {"much wider: the sidebar stops, the column is centred", 2512, 560, 800, 547},
        {"narrower than the sidebar", 300, 330, 0, 0},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameColumns columns = frame_columns(c.available, 10, 330, 560, 800, 24);
        EXPECT_FLOAT_EQ(columns.sidebar, c.sidebar);
        EXPECT_FLOAT_EQ(columns.text_width, c.text_width);
        EXPECT_FLOAT_EQ(columns.text_indent, c.text_indent);
    }
}

// A paragraph's lines: breaks at blanks only, a file name whole on its line,
// no line that starts with a period, a long path cut after a separator.
TEST(SoftBreaks, ParagraphLinesKeepFileNamesWhole)
{
    // Every byte one unit wide.
    const TextWidth bytes = [](const char* begin, const char* end) { return (float)(end - begin); };
    struct lines_case {
        const char* name;
        std::string text;
        float width;
        std::string lines;
    };
    const lines_case cases[] = {
        // plain words
        {"fits on one line", "See its log.", 20, "See its log."},
        {"breaks at the last blank that fits", "one two three four", 9, "one two\nthree\nfour"},
        {"the text's own line breaks stay", "one\ntwo three", 7, "one\ntwo\nthree"},
        {"blanks at a break go", "one   two", 4, "one\ntwo"},
        // file names
        {"a file name is never split at its period", "See its log: quillmar_rebuild.log", 22,
         "See its log:\nquillmar_rebuild.log"},
        {"no line starts with a period", "Send that .zip to the developer.", 10, "Send\nthat .zip\nto the\ndeveloper."},
        {"a path wider than a line is cut after a separator", "C:\\Users\\me\\AppData\\quillmar_rebuild.log", 28,
         "C:\\Users\\me\\AppData\\\nquillmar_rebuild.log"},
        {"a name wider than a line is cut, never just before its period", "abcdefgh.log", 8, "abcdefg\nh.log"},
        // what always ends
        {"nothing fits: one character a line", "abc", 0, "a\nb\nc"},
        {"a character of several bytes is never split", "\xC3\xA9\xC3\xA9", 1, "\xC3\xA9\n\xC3\xA9"},
        {"empty", "", 10, ""},
    };
    for (const lines_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paragraph_lines(c.text, c.width, bytes), c.lines);
    }
}
