// The interactive mode: start-up, the frame loop and the shutdown.
// Main thread only; returns the process exit code.
#pragma once

[[nodiscard]] int run_interactive_mode(int argument_count, wchar_t** arguments);
