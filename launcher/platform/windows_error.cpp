/*
 * Asks Windows for the message of an error code, trims its end and returns it as UTF-8, or "error"
 * and the number when no text is left.
 */
#include "platform/windows_error.h"

#include "platform/text.h"

#include <windows.h>

std::string windows_error_text(unsigned long code)
{
    wchar_t* buffer = nullptr;
    // Inserts are ignored because no arguments are passed for a message's %1.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (length != 0 && buffer != nullptr)
        text.assign(buffer, length);
    if (buffer != nullptr)
        LocalFree(buffer);
    while (!text.empty() &&
           (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'\t'))
        text.pop_back();
    if (text.empty())
        return "error " + std::to_string(code);
    return wide_to_utf8(text);
}
