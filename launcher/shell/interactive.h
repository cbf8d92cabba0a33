// The interactive mode: start-up, the frame loop and the shutdown.
// Main thread only; returns the process exit code.
#pragma once

#include <string>
#include <vector>

int run_interactive_mode(int argument_count, wchar_t** arguments);

// The page chosen by "--page NAME" among the arguments after the program
// (the last occurrence wins; a final "--page" without a value is ignored), or
// -1 when there is none. "install", "options" and "report" name their pages,
// any other value Home.
int page_option(const std::vector<std::wstring>& arguments);
