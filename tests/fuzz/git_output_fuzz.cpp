// Fuzz target: trim, split_lines and git_error_text over any bytes git might
// write.
//
// Asserts: trim removes exactly the leading and trailing blanks, tabs, line
// feeds and carriage returns and nothing else; split_lines gives non-empty,
// trimmed pieces without line feeds that appear in the text in order, one per
// line with content; git_error_text is the last line with content, trimmed,
// or "git failed" when there is none.
#include "update/output_text.h"

#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] static void fail(const std::string& what, const std::string& text)
{
    fprintf(stderr, "git output: %s: \"%s\"\n", what.c_str(), text.substr(0, 300).c_str());
    abort();
}

static bool trimmed_byte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    size_t begin = 0, end = text.size();
    while (begin < end && trimmed_byte(text[begin]))
        ++begin;
    while (end > begin && trimmed_byte(text[end - 1]))
        --end;
    if (trim(text) != text.substr(begin, end - begin))
        fail("trim kept or removed the wrong bytes", text);

    const std::vector<std::string> lines = split_lines(text);
    size_t with_content = 0;
    size_t line_start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n')
            continue;
        bool content = false;
        for (size_t j = line_start; j < i; ++j)
            content = content || !trimmed_byte(text[j]);
        with_content += content ? 1 : 0;
        line_start = i + 1;
    }
    if (lines.size() != with_content)
        fail(std::to_string(lines.size()) + " lines where " + std::to_string(with_content) + " have content", text);
    size_t at = 0;
    for (const std::string& line : lines) {
        if (line.empty() || line.find('\n') != std::string::npos || trim(line) != line)
            fail("a line that is empty, holds a line feed or is not trimmed", text);
        const size_t found = text.find(line, at);
        if (found == std::string::npos)
            fail("a line that is not in the text after the one before", text);
        at = found + line.size();
    }

    // The last line with content, found from the end.
    std::string expected = "git failed";
    size_t last = text.size();
    while (last > 0 && trimmed_byte(text[last - 1]))
        --last;
    if (last > 0) {
        const size_t newline = text.rfind('\n', last - 1);
        const size_t start = newline == std::string::npos ? 0 : newline + 1;
        expected = trim(text.substr(start, last - start));
    }
    if (git_error_text(text) != expected)
        fail("git_error_text is \"" + git_error_text(text) + "\" where \"" + expected + "\" is due", text);
    return 0;
}
