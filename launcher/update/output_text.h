// Reading the text that git writes (and the lines of version.txt): trimming,
// splitting into lines, and the line that explains a failed git command.
//
// Pure logic over bytes: no Windows calls, callable from any thread, no state.
#pragma once

#include <string>
#include <vector>

// Without leading and trailing blanks, tabs, line feeds and carriage returns;
// vertical tabs and form feeds stay.
[[nodiscard]] std::string trim(const std::string& text);

// The text cut at every line feed, each piece trimmed, empty pieces dropped;
// a last piece without a line feed is kept.
[[nodiscard]] std::vector<std::string> split_lines(const std::string& text);

// The last non-empty line of a failed git command's output, or "git failed".
[[nodiscard]] std::string git_error_text(const std::string& output);
