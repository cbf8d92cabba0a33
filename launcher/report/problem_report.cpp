// The problem report builder: collects the entries in their fixed order,
// assembles the archive in memory and writes it in one piece.
//
// [SECTION] Entries
// [SECTION] Logs
// [SECTION] Saves
// [SECTION] Places
// [SECTION] Building
#include "report/problem_report.h"

#include "platform/folders.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "report/zip_writer.h"
#include "shell/localization.h"

#include <cstdio>
#include <vector>

#include <windows.h>
#include <shlobj.h>
#include <knownfolders.h>

namespace {

// A save file above this size (16 MiB) is left out; one of exactly this size is taken.
const uint64_t largest_save_bytes = 0x1000000;
// Entries are read whole into one buffer; the size must fit a signed 32-bit count.
const int64_t largest_entry_bytes = 0x7FFFFFFF;

// -----------------------------------------------------------------------------
// [SECTION] Entries
// -----------------------------------------------------------------------------

void add_entry(ZipWriter& writer, ProblemReportResult& result, const std::string& name, std::string&& bytes)
{
    // A refused entry is left out and not counted; the report goes on.
    if (zip_writer_add(writer, name, std::move(bytes)))
        result.entries_added += 1;
}

// Reads source_path whole and adds it under name. A file that cannot be
// opened, whose size cannot be told or does not fit one buffer, or that yields
// fewer bytes than its size is left out.
void add_file_entry(ZipWriter& writer, ProblemReportResult& result, const std::string& name,
                    const std::wstring& source_path)
{
    FILE* file = _wfopen(source_path.c_str(), L"rb");
    if (file == nullptr)
        return;
    int64_t size = -1;
    if (_fseeki64(file, 0, SEEK_END) == 0)
        size = _ftelli64(file);
    if (size < 0 || size > largest_entry_bytes || _fseeki64(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return;
    }
    std::string bytes((size_t)size, '\0');
    const size_t read = size == 0 ? 0 : std::fread(&bytes[0], 1, bytes.size(), file);
    std::fclose(file);
    if (read != bytes.size())
        return;
    add_entry(writer, result, name, std::move(bytes));
}

// -----------------------------------------------------------------------------
// [SECTION] Logs
// -----------------------------------------------------------------------------

// Names of the entries directly inside folder; nothing when it cannot be listed.
std::vector<std::wstring> folder_entry_names(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(path_join(folder, L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

void add_logs(ZipWriter& writer, ProblemReportResult& result, const std::wstring& base_folder)
{
    const std::wstring logs_folder = path_join(base_folder, L"logs");
    const std::vector<std::wstring> picked = pick_rotated_logs(folder_entry_names(logs_folder));
    if (picked.empty()) {
        const std::wstring fallback = path_join(base_folder, L"torvane.log");
        if (path_exists(fallback))
            add_file_entry(writer, result, "torvane.log", fallback);
        return;
    }
    const std::wstring& last = picked[0];
    add_file_entry(writer, result, "logs/" + wide_to_utf8(last), path_join(logs_folder, last));
    const std::wstring dump = dump_name_for_log(last);
    if (path_exists(path_join(logs_folder, dump)))
        add_file_entry(writer, result, "logs/" + wide_to_utf8(dump), path_join(logs_folder, dump));
    if (picked.size() >= 2)
        add_file_entry(writer, result, "logs/" + wide_to_utf8(picked[1]), path_join(logs_folder, picked[1]));
}

// -----------------------------------------------------------------------------
// [SECTION] Saves
// -----------------------------------------------------------------------------

// What a link leads to: false when its target cannot be opened.
bool link_target_status(const std::wstring& path, bool& is_file, uint64_t& size)
{
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!ok)
        return false;
    is_file = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    size = ((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    return true;
}

// One folder of the walk that is being listed.
struct open_folder {
    HANDLE find;
    std::wstring path;         // extended-length
    std::string name_prefix;   // "userdata/content/" plus the folder's relative path and "/"
};

// Every regular file at any depth below content_folder, in the order the walk
// meets them (each folder's files and subfolders as listed, a subfolder taken
// as soon as it is met). Links to folders are not entered, so a loop through
// links ends. Entry names are the file's place below the content folder, as
// UTF-8 from the wide names; a link to a file is named by the link.
void add_saves(ZipWriter& writer, ProblemReportResult& result, const std::wstring& content_folder)
{
    const std::wstring root = absolute_path(content_folder);
    if (root.empty())
        return;
    std::wstring root_extended = extended_length_path(root);
    while (root_extended.size() > path_root_length(root_extended) && is_path_separator(root_extended.back()))
        root_extended.pop_back();

    // An explicit stack: a deep tree must not exhaust the thread's stack.
    std::vector<open_folder> stack;
    WIN32_FIND_DATAW data;
    auto enter_folder = [&](const std::wstring& folder, const std::string& name_prefix) {
        HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                       nullptr, 0);
        if (find == INVALID_HANDLE_VALUE)
            return false;
        stack.push_back(open_folder{find, folder, name_prefix});
        return true;
    };
    bool have_entry = enter_folder(root_extended, "userdata/content/");
    while (!stack.empty()) {
        if (!have_entry) {
            FindClose(stack.back().find);
            stack.pop_back();
            if (stack.empty())
                break;
            have_entry = FindNextFileW(stack.back().find, &data) != 0;
            continue;
        }
        const std::wstring name = data.cFileName;
        const DWORD attributes = data.dwFileAttributes;
        uint64_t size = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
        const open_folder& folder = stack.back();
        const std::wstring path = folder.path + L"\\" + name;
        const std::string entry_name = folder.name_prefix + wide_to_utf8(name);
        if (name == L"." || name == L"..") {
            // not part of the tree
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && enter_folder(path, entry_name + "/"))
                continue;  // the subfolder's first entry is in data now
        } else {
            bool is_file = true;
            // A link to a file counts by its target; a link to a folder is no file.
            const bool known = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || link_target_status(path, is_file, size);
            if (known && is_file && size <= largest_save_bytes)
                add_file_entry(writer, result, entry_name, path);
        }
        have_entry = FindNextFileW(stack.back().find, &data) != 0;
    }
}

}  // namespace

// -----------------------------------------------------------------------------
// [SECTION] Places
// -----------------------------------------------------------------------------

std::wstring report_base_folder(const std::wstring& found_game_root)
{
    return found_game_root.empty() ? launcher_folder() : found_game_root;
}

std::wstring desktop_folder()
{
    PWSTR path = nullptr;
    const HRESULT outcome = SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &path);
    std::wstring folder;
    if (SUCCEEDED(outcome) && path != nullptr)
        folder = path;
    CoTaskMemFree(path);  // released whatever the outcome; a null pointer is fine
    return folder;
}

ReportPlaces current_report_places()
{
    ReportPlaces places;
    places.launcher_folder = launcher_folder();
    places.settings_file = settings_file_path();
    places.desktop_folder = desktop_folder();
    return places;
}

ReportTime current_report_time()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    ReportTime time;
    time.year = now.wYear;
    time.month = now.wMonth;
    time.day = now.wDay;
    time.hour = now.wHour;
    time.minute = now.wMinute;
    time.second = now.wSecond;
    return time;
}

// -----------------------------------------------------------------------------
// [SECTION] Building
// -----------------------------------------------------------------------------

ProblemReportResult build_problem_report(const std::wstring& base_folder, const std::string& description,
                                         bool include_saves)
{
    const ReportTime time = current_report_time();
    return build_problem_report_with(base_folder, description, include_saves, current_report_places(), time);
}

ProblemReportResult build_problem_report_with(const std::wstring& base_folder, const std::string& description,
                                              bool include_saves, const ReportPlaces& places, const ReportTime& time)
{
    ProblemReportResult result;
    ZipWriter writer;
    if (!zip_writer_start(writer)) {
        result.error = "zip init failed";
        return result;
    }
    const bool portuguese = use_portuguese();
    const std::string stamp = report_time_stamp(time);

    add_entry(writer, result, "descricao.txt", report_description_entry(stamp, description, portuguese));
    add_logs(writer, result, base_folder);
    const std::wstring version_file = path_join(places.launcher_folder, L"VERSION.txt");
    if (path_exists(version_file))
        add_file_entry(writer, result, "VERSION.txt", version_file);
    if (path_exists(places.settings_file))
        add_file_entry(writer, result, "settings.ini", places.settings_file);
    if (include_saves)
        add_saves(writer, result, path_join(path_join(base_folder, L"userdata"), L"content"));

    std::string archive;
    if (!zip_writer_finish(writer, archive)) {
        result.error = "zip finalize failed";
        return result;
    }

    const std::wstring folder = places.desktop_folder.empty() ? places.launcher_folder : places.desktop_folder;
    result.archive_path = path_join(folder, report_archive_name(stamp, portuguese));

    // One write of the whole archive; an existing file of that name is replaced.
    FILE* file = _wfopen(result.archive_path.c_str(), L"wb");
    bool written = false;
    if (file != nullptr) {
        written = archive.empty() || std::fwrite(archive.data(), 1, archive.size(), file) == archive.size();
        // What the C runtime still buffers reaches the disk only here.
        if (std::fclose(file) != 0)
            written = false;
    }
    if (!written)
        result.error = "cannot write " + wide_to_utf8(result.archive_path);
    return result;
}
