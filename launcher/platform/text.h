// Wide (UTF-16) and narrow (UTF-8) text conversion.
//
// Every path and every text handed to a Windows call is wide; interface texts,
// messages and settings values are UTF-8. These two functions are the only
// crossing between the two. Callable from any thread; they own nothing.
#pragma once

#include <cstddef>
#include <string>

// UTF-8 bytes (embedded zeros kept) to UTF-16; invalid sequences become U+FFFD.
// Empty input or a refused conversion gives empty text.
std::wstring utf8_to_wide(const char* text, size_t length);
std::wstring utf8_to_wide(const std::string& text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
// Empty input or a refused conversion gives empty text.
std::string wide_to_utf8(const wchar_t* text, size_t length);
std::string wide_to_utf8(const std::wstring& text);
