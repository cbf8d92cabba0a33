// Reading git's output: trim, split_lines and git_error_text.
#include "update/output_text.h"

#include <gtest/gtest.h>

// Each text goes through all three functions, which shows how they relate: split_lines trims its
// lines and drops the empty ones, and git_error_text gives the last line left, or "git failed"
// when there is none.
TEST(OutputText, TrimSplitAndErrorLine)
{
    struct text_case {
        const char* name;
        std::string text;
        std::string trimmed;
        std::vector<std::string> lines;
        std::string error_line;
    };
    // Only blanks, tabs, CR and LF count as trimmable. Texts with a zero byte are built with an
    // explicit length of 3, since a plain literal would end at the zero and leave just "a".
    const std::vector<text_case> cases = {
        {"CR LF lines, an empty one, blanks around the last",
         "abc\r\n\r\n  def  \n",
         "abc\r\n\r\n  def",
         {"abc", "def"},
         "def"},
        {"empty", "", "", {}, "git failed"},
        {"only blanks, tabs, CR and LF", " \t\r\n \n", "", {}, "git failed"},
        {"a last line without a line feed", "one\ntwo", "one\ntwo", {"one", "two"}, "two"},
        {"vertical tab and form feed stay", "\v\fx\f\v", "\v\fx\f\v", {"\v\fx\f\v"}, "\v\fx\f\v"},
        {"blanks inside a line stay",
         "\t fatal: not a git repository \r\n",
         "fatal: not a git repository",
         {"fatal: not a git repository"},
         "fatal: not a git repository"},
        {"a lone carriage return does not end a line", "a\rb\n", "a\rb", {"a\rb"}, "a\rb"},
        {"single line feed", "\n", "", {}, "git failed"},
        {"zero byte kept",
         std::string("a\0b", 3),
         std::string("a\0b", 3),
         {std::string("a\0b", 3)},
         std::string("a\0b", 3)},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trim(c.text), c.trimmed);
        EXPECT_EQ(split_lines(c.text), c.lines);
        EXPECT_EQ(git_error_text(c.text), c.error_line);
    }
}
