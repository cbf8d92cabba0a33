#include "platform/temporary_folder.h"

#include <windows.h>

// Lower-cases A to Z only, as the C runtime does in the "C" locale, and ends
// the text with a backslash.
static std::wstring lower_with_separator(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = (wchar_t)(c - L'A' + L'a');
    if (!text.empty() && text.back() != L'\\')
        text += L'\\';
    return text;
}

bool is_temporary_folder_in(const std::wstring& folder, const std::wstring& temporary_folder)
{
    std::wstring p = folder;
    for (wchar_t& c : p)
        if (c == L'/')
            c = L'\\';
    p = lower_with_separator(p);
    if (p.empty())
        return false;
    // "\scoped_dir" has no closing separator: any folder whose name begins so.
    static const wchar_t* const markers[] = {L"\\scoped_dir", L"\\windows\\systemtemp\\", L"\\appdata\\local\\temp\\",
                                             L"\\inetcache\\"};
    for (const wchar_t* marker : markers)
        if (p.find(marker) != std::wstring::npos)
            return true;
    if (temporary_folder.empty())
        return false;
    const std::wstring t = lower_with_separator(temporary_folder);
    return p.compare(0, t.size(), t) == 0;
}

bool is_temporary_folder(const std::wstring& folder)
{
    wchar_t temp[261];
    const DWORD length = GetTempPathW(261, temp);
    std::wstring temporary;
    if (length != 0 && length <= 260) {
        temporary.assign(temp, length);
        wchar_t long_form[260];
        const DWORD long_length = GetLongPathNameW(temporary.c_str(), long_form, 260);
        if (long_length >= 1 && long_length <= 259)
            temporary.assign(long_form, long_length);
    }
    return is_temporary_folder_in(folder, temporary);
}
