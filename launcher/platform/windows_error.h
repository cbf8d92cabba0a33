// The system's message for a Windows error code, as UTF-8 without the
// trailing line break FormatMessage leaves. Callable from any thread.
#pragma once

#include <string>

[[nodiscard]] std::string windows_error_text(unsigned long code);
