/*
 * Turns plain values into the report's names and texts, and picks which game logs go in. The stamp
 * made from a ReportTime is passed as text to both the archive name and the description entry, so
 * one stamp ties the two together. Log selection filters names by prefix and extension, sorts them
 * and takes from the end; a dump's name is derived from its log's name by the same extension rule.
 */
#include "report/report_rules.h"

#include <algorithm>
#include <cstdio>

std::string report_time_stamp(const ReportTime& time)
{
    char text[64];
    // Even six five-digit values, the most a uint16_t can print, need 36 bytes with separators and
    // terminator, so the text is never cut.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u_%02u-%02u-%02u", (unsigned)time.year, (unsigned)time.month,
                  (unsigned)time.day, (unsigned)time.hour, (unsigned)time.minute, (unsigned)time.second);
    return text;
}

std::wstring report_archive_name(const std::string& stamp, bool portuguese)
{
    // The stamp holds digits, hyphens and an underscore only.
    return std::wstring(portuguese ? L"Quillmar-relatorio-" : L"Quillmar-report-") +
           std::wstring(stamp.begin(), stamp.end()) + L".zip";
}

std::string report_description_entry(const std::string& stamp, const std::string& description, bool portuguese)
{
    const char* kind = portuguese ? "relat\xC3\xB3rio de problema" : "problem report";
    return std::string("Project Quillmar - ") + kind + " " + stamp + "\r\n\r\n" + description + "\r\n";
}

// The extension as a path library sees it: from the last dot, unless that dot
// starts the name.
static std::wstring extension_of(const std::wstring& file_name)
{
    const size_t dot = file_name.rfind(L'.');
    // ".log" has its only dot at 0 and so no extension; ".." needs its own test because its last
    // dot is at 1.
    if (dot == std::wstring::npos || dot == 0 || file_name == L"..")
        return std::wstring();
    return file_name.substr(dot);
}

bool is_rotated_log_name(const std::wstring& file_name)
{
    return file_name.size() >= 8 && file_name.compare(0, 8, L"torvane_") == 0 && extension_of(file_name) == L".log";
}

std::wstring dump_name_for_log(const std::wstring& log_name)
{
    const std::wstring extension = extension_of(log_name);
    // "torvane_5.log" loses 4 of its 13 characters and becomes "torvane_5.dmp"; a name without an
    // extension just gains ".dmp".
    return log_name.substr(0, log_name.size() - extension.size()) + L".dmp";
}

std::vector<std::wstring> pick_rotated_logs(std::vector<std::wstring> names)
{
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::wstring& name) { return !is_rotated_log_name(name); }),
                names.end());
    // Plain code-unit order: case-sensitive, as the names are in one folder.
    std::sort(names.begin(), names.end());
    std::vector<std::wstring> picked;
    if (!names.empty())
        picked.push_back(names.back());
    // Newest-sorting first: from a, b, c the result is c, b. The order is textual, so
    // "torvane_10.log" sorts before "torvane_9.log".
    if (names.size() >= 2)
        picked.push_back(names[names.size() - 2]);
    return picked;
}

static std::string known_or_unknown(const std::string& value)
{
    return value.empty() ? std::string("unknown") : value;
}

std::string launcher_details_entry(const LauncherDetails& details)
{
    // Any value other than 1 or 2 reads as automatic.
    const char* setting = details.language_setting == 1   ? "Portuguese"
                          : details.language_setting == 2 ? "English"
                                                          : "automatic";
    std::string text;
    text += "launcher commit: " + known_or_unknown(details.commit) + "\r\n";
    text += "launcher build date: " + known_or_unknown(details.build_date) + "\r\n";
    text += "Windows: " + known_or_unknown(details.windows_version) + "\r\n";
    text += "game: " + known_or_unknown(details.game.state) + "\r\n";
    text += "default.xex SHA-256: " + known_or_unknown(details.game.xex_digest) + "\r\n";
    text += "last check of the game files: " +
            (details.game.last_game_files_check.empty() ? std::string("none") : details.game.last_game_files_check) +
            "\r\n";
    text += std::string("interface language: ") + (details.portuguese ? "Portuguese (Brazil)" : "English") +
            " (setting: " + setting + ")\r\n";
    return text;
}
