/*
 * Cuts command output into clean lines: git_error_text takes the last line from split_lines, which
 * passes each piece through trim.
 */
#include "update/output_text.h"

static bool is_trimmed_byte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && is_trimmed_byte(text[begin]))
        ++begin;
    // Stopping at begin makes text of nothing but blanks come out empty.
    while (end > begin && is_trimmed_byte(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // start may equal the size: "a\n" gives "a", then an empty piece at 2 that is dropped, and
    // start 3 ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = trim(text.substr(start, end - start));
        if (!line.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string git_error_text(const std::string& output)
{
    const std::vector<std::string> lines = split_lines(output);
    return lines.empty() ? std::string("git failed") : lines.back();
}
