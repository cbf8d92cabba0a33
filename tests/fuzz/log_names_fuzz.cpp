// Fuzz target: the problem report's choice of the game's logs, over any names
// a logs folder can hold. The input is the folder's names, separated by zero
// bytes; each byte is a UTF-16 code unit of its own, and FF followed by two
// bytes is any code unit (little-endian).
//
// Asserts, against the rule written out again here: a rotated log is exactly
// a name that begins with "torvane_" and ends in ".log"; the pick is the
// greatest rotated log in code-unit order, then the greatest of the others;
// a log's dump is its name up to the last dot (one that does not start the
// name) followed by ".dmp", and is never itself a rotated log. The report's
// time stamp and archive name are made of digits, hyphens and an underscore
// whatever the clock says (the first 12 bytes), and the description entry
// holds the rest of the input byte for byte after its header line.
#include "report/report_rules.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

[[noreturn]] static void fail(const char* what, const std::wstring& name)
{
    std::string shown;
    for (const wchar_t c : name.substr(0, 80))
        shown += (c >= 0x20 && c < 0x7F) ? (char)c : '?';
    fprintf(stderr, "log names: %s: \"%s\"\n", what, shown.c_str());
    abort();
}

static bool begins_with(const std::wstring& text, const wchar_t* start)
{
    return text.compare(0, wcslen(start), start) == 0;
}

static bool ends_with(const std::wstring& text, const wchar_t* end)
{
    const size_t length = wcslen(end);
    return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

static bool rotated_log(const std::wstring& name)
{
    return begins_with(name, L"torvane_") && ends_with(name, L".log");
}

static std::wstring dump_of(const std::wstring& name)
{
    const size_t dot = name.rfind(L'.');
    const bool has_extension = dot != std::wstring::npos && dot != 0 && name != L"..";
    return (has_extension ? name.substr(0, dot) : name) + L".dmp";
}

static std::vector<std::wstring> folder_names(const uint8_t* data, size_t size)
{
    std::vector<std::wstring> names(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            names.emplace_back();
        } else if (data[i] == 0xFF && i + 2 < size) {
            names.back() += (wchar_t)(data[i + 1] | data[i + 2] << 8);
            i += 2;
        } else {
            names.back() += (wchar_t)data[i];
        }
    }
    return names;
}

static void check_stamp(const uint8_t* data, size_t size)
{
    if (size < 12)
        return;
    ReportTime time;
    uint16_t fields[6];
    memcpy(fields, data, sizeof fields);
    time.year = fields[0];
    time.month = fields[1];
    time.day = fields[2];
    time.hour = fields[3];
    time.minute = fields[4];
    time.second = fields[5];
    const std::string stamp = report_time_stamp(time);
    if (stamp.size() < 19 || stamp.find_first_not_of("0123456789-_") != std::string::npos)
        fail("a time stamp of other characters", std::wstring(stamp.begin(), stamp.end()));
    const std::string description(reinterpret_cast<const char*>(data) + 12, size - 12);
    for (const bool portuguese : {false, true}) {
        const std::wstring name = report_archive_name(stamp, portuguese);
        if (!begins_with(name, portuguese ? L"Quillmar-relatorio-" : L"Quillmar-report-") ||
            !ends_with(name, L".zip") || name.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos)
            fail("an archive name that is no plain file name", name);
        // The description entry: its header line, then the text byte for byte.
        const std::string entry = report_description_entry(stamp, description, portuguese);
        const std::string header = std::string("Project Quillmar - ") +
                                   (portuguese ? "relat\xC3\xB3rio de problema " : "problem report ") + stamp +
                                   "\r\n\r\n";
        if (entry != header + description + "\r\n")
            fail("a description entry of another form", std::wstring(stamp.begin(), stamp.end()));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check_stamp(data, size);
    const std::vector<std::wstring> names = folder_names(data, size);
    std::vector<std::wstring> rotated;
    for (const std::wstring& name : names) {
        const bool is_log = is_rotated_log_name(name);
        if (is_log != rotated_log(name))
            fail(is_log ? "taken for a rotated log" : "a rotated log missed", name);
        const std::wstring dump = dump_name_for_log(name);
        if (dump != dump_of(name))
            fail("a dump name of another form", name);
        if (is_rotated_log_name(dump))
            fail("a dump name that is a rotated log", name);
        if (is_log)
            rotated.push_back(name);
    }

    std::vector<std::wstring> expected;
    std::vector<std::wstring> rest = rotated;
    for (int pick = 0; pick < 2 && !rest.empty(); ++pick) {
        const auto greatest = std::max_element(rest.begin(), rest.end());
        expected.push_back(*greatest);
        rest.erase(greatest);
    }
    const std::vector<std::wstring> picked = pick_rotated_logs(names);
    if (picked != expected)
        fail("picked other logs than the two greatest", picked.empty() ? std::wstring() : picked.front());
    return 0;
}
