/*
 * Both directions call Windows twice, first for the converted length, then to fill a string of
 * exactly that size.
 */
#include "platform/text.h"

#include <climits>
#include <windows.h>

std::wstring utf8_to_wide(const char* text, size_t length)
{
    // The Windows call takes an int length, so a larger size_t must stop here before the cast.
    if (text == nullptr || length == 0 || length > INT_MAX)
        return std::wstring();
    const int count = MultiByteToWideChar(CP_UTF8, 0, text, (int)length, nullptr, 0);
    if (count <= 0)
        return std::wstring();
    std::wstring result((size_t)count, L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, text, (int)length, &result[0], count) != count)
        return std::wstring();
    return result;
}

std::wstring utf8_to_wide(const std::string& text)
{
    return utf8_to_wide(text.data(), text.size());
}

std::string wide_to_utf8(const wchar_t* text, size_t length)
{
    if (text == nullptr || length == 0 || length > INT_MAX)
        return std::string();
    // For CP_UTF8 the last two arguments must be null, or the call fails; with an explicit length
    // no terminator is counted.
    const int count = WideCharToMultiByte(CP_UTF8, 0, text, (int)length, nullptr, 0, nullptr, nullptr);
    if (count <= 0)
        return std::string();
    std::string result((size_t)count, '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text, (int)length, &result[0], count, nullptr, nullptr) != count)
        return std::string();
    return result;
}

std::string wide_to_utf8(const std::wstring& text)
{
    return wide_to_utf8(text.data(), text.size());
}
