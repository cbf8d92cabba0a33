// The problem report builder: collects the entries in their fixed order,
// then streams them into the archive, read from their files as they are
// compressed. A file that cannot be read to its end while the archive is
// written is left out, as one that cannot be opened is: the archive is then
// written again without it.
//
// [SECTION] Entries
// [SECTION] Logs
// [SECTION] Saves
// [SECTION] Places
// [SECTION] Building
#include "report/problem_report.h"

#include "platform/build_constants.h"
#include "platform/folders.h"
#include "platform/handles.h"
#include "platform/localization.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "platform/write_failure.h"
#include "report/zip_writer.h"

#include <utility>
#include <vector>

#include <windows.h>
#include <knownfolders.h>

namespace {

// A save file above this size (16 MiB) is left out; one of exactly this size is taken.
const uint64_t largest_save_bytes = 0x1000000;
// Entries larger than a signed 32-bit count are left out.
const int64_t largest_entry_bytes = 0x7FFFFFFF;

// -----------------------------------------------------------------------------
// [SECTION] Entries
// -----------------------------------------------------------------------------

// One entry of the report, in the order of the archive: bytes made here, or
// the first size bytes of a file, read when the archive is written.
enum class EntryKind { Description, Log, Dump, VersionFile, Settings, Save, LauncherDetails };

struct PlannedEntry {
    EntryKind kind = EntryKind::Description;
    std::string name;
    bool from_file = false;
    std::string bytes;
    std::wstring source_path;
    uint64_t size = 0;
};

using ReportPlan = std::vector<PlannedEntry>;

void plan_bytes(ReportPlan& plan, EntryKind kind, const std::string& name, std::string&& bytes)
{
    PlannedEntry entry;
    entry.kind = kind;
    entry.name = name;
    entry.bytes = std::move(bytes);
    plan.push_back(std::move(entry));
}

// Plans source_path under name. A file that cannot be opened (with the
// sharing of the C runtime's fopen), whose size cannot be told or exceeds a
// signed 32-bit count is left out.
void plan_file(ReportPlan& plan, EntryKind kind, const std::string& name, const std::wstring& source_path)
{
    unique_handle file(CreateFileW(source_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    LARGE_INTEGER size;
    const bool sized = GetFileSizeEx(file.get(), &size) != 0;
    file.reset();
    if (!sized || size.QuadPart < 0 || size.QuadPart > largest_entry_bytes)
        return;
    PlannedEntry entry;
    entry.kind = kind;
    entry.name = name;
    entry.from_file = true;
    entry.source_path = source_path;
    entry.size = (uint64_t)size.QuadPart;
    plan.push_back(std::move(entry));
}

// -----------------------------------------------------------------------------
// [SECTION] Logs
// -----------------------------------------------------------------------------

// Names of the entries directly inside folder; nothing when it cannot be listed.
std::vector<std::wstring> folder_entry_names(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    const unique_find_handle find(
        FindFirstFileExW(path_join(folder, L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    if (!find)
        return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find.get(), &data));
    return names;
}

void plan_logs(ReportPlan& plan, const std::wstring& base_folder)
{
    const std::wstring logs_folder = path_join(base_folder, L"logs");
    const std::vector<std::wstring> picked = pick_rotated_logs(folder_entry_names(logs_folder));
    if (picked.empty()) {
        const std::wstring fallback = path_join(base_folder, L"torvane.log");
        if (path_exists(fallback))
            plan_file(plan, EntryKind::Log, "torvane.log", fallback);
        return;
    }
    const std::wstring& last = picked[0];
    plan_file(plan, EntryKind::Log, "logs/" + wide_to_utf8(last), path_join(logs_folder, last));
    const std::wstring dump = dump_name_for_log(last);
    if (path_exists(path_join(logs_folder, dump)))
        plan_file(plan, EntryKind::Dump, "logs/" + wide_to_utf8(dump), path_join(logs_folder, dump));
    if (picked.size() >= 2)
        plan_file(plan, EntryKind::Log, "logs/" + wide_to_utf8(picked[1]), path_join(logs_folder, picked[1]));
}

// -----------------------------------------------------------------------------
// [SECTION] Saves
// -----------------------------------------------------------------------------

// What a link leads to: false when its target cannot be opened.
bool link_target_status(const std::wstring& path, bool& is_file, uint64_t& size)
{
    unique_handle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(handle.get(), &info) != 0;
    handle.reset();
    if (!ok)
        return false;
    is_file = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    size = ((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    return true;
}

// One folder of the walk that is being listed.
struct OpenFolder {
    unique_find_handle find;
    std::wstring path;        // extended-length
    std::string name_prefix;  // "userdata/content/" plus the folder's relative path and "/"
};

// Every regular file at any depth below content_folder, in the order the walk
// meets them (each folder's files and subfolders as listed, a subfolder taken
// as soon as it is met). Links to folders are not entered, so a loop through
// links ends. Entry names are the file's place below the content folder, as
// UTF-8 from the wide names; a link to a file is named by the link.
void plan_saves(ReportPlan& plan, const std::wstring& content_folder)
{
    const std::wstring root = absolute_path(content_folder);
    if (root.empty())
        return;
    std::wstring root_extended = extended_length_path(root);
    while (root_extended.size() > path_root_length(root_extended) && is_path_separator(root_extended.back()))
        root_extended.pop_back();

    // An explicit stack: a deep tree must not exhaust the thread's stack.
    std::vector<OpenFolder> stack;
    WIN32_FIND_DATAW data;
    auto enter_folder = [&](const std::wstring& folder, const std::string& name_prefix) {
        unique_find_handle find(
            FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
        if (!find)
            return false;
        stack.push_back(OpenFolder{std::move(find), folder, name_prefix});
        return true;
    };
    bool have_entry = enter_folder(root_extended, "userdata/content/");
    while (!stack.empty()) {
        if (!have_entry) {
            stack.pop_back();  // closes its find handle
            if (stack.empty())
                break;
            have_entry = FindNextFileW(stack.back().find.get(), &data) != 0;
            continue;
        }
        const std::wstring name = data.cFileName;
        const DWORD attributes = data.dwFileAttributes;
        uint64_t size = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
        const OpenFolder& folder = stack.back();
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
            const bool known =
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || link_target_status(path, is_file, size);
            if (known && is_file && size <= largest_save_bytes)
                plan_file(plan, EntryKind::Save, entry_name, path);
        }
        have_entry = FindNextFileW(stack.back().find.get(), &data) != 0;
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
    return known_folder_path(FOLDERID_Desktop);
}

ReportPlaces current_report_places()
{
    ReportPlaces places;
    places.launcher_folder = launcher_folder();
    places.settings_file = settings_file_path();
    places.desktop_folder = desktop_folder();
    places.documents_folder = known_folder_path(FOLDERID_Documents);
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

// "10.0 build 19045"; empty when ntdll does not tell. RtlGetVersion gives
// the version Windows runs, whatever the program's manifest declares.
static std::string current_windows_version()
{
    using GetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const GetVersionFunction get_version =
        ntdll != nullptr
            ? reinterpret_cast<GetVersionFunction>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")))
            : nullptr;
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (get_version == nullptr || get_version(&info) != 0)
        return std::string();
    return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + " build " +
           std::to_string(info.dwBuildNumber);
}

LauncherDetails current_launcher_details(const ReportGame& game, bool portuguese)
{
    LauncherDetails details;
    details.commit = launcher_commit;
    details.build_date = launcher_build_date;
    details.windows_version = current_windows_version();
    details.game = game;
    details.portuguese = portuguese;
    const int32_t choice = language_choice.load();
    details.language_setting = choice < 0 ? 0 : choice;
    return details;
}

ProblemReportResult build_problem_report(const std::wstring& base_folder, const std::string& description,
                                         bool include_saves, bool portuguese, const ReportGame& game)
{
    const ReportTime time = current_report_time();
    return build_problem_report_in(base_folder, description, include_saves, portuguese, current_report_places(), time,
                                   current_launcher_details(game, portuguese));
}

static void count_entry(ReportContents& contents, EntryKind kind)
{
    switch (kind) {
    case EntryKind::Description:
        contents.description = true;
        break;
    case EntryKind::Log:
        contents.logs += 1;
        break;
    case EntryKind::Dump:
        contents.dumps += 1;
        break;
    case EntryKind::VersionFile:
        contents.version_file = true;
        break;
    case EntryKind::Settings:
        contents.settings = true;
        break;
    case EntryKind::Save:
        contents.saves += 1;
        break;
    case EntryKind::LauncherDetails:
        contents.launcher_details = true;
        break;
    }
}

// Writes the planned entries to archive_path. Counts the entries the writer
// took, in all and by kind; names the entry whose file failed while the
// archive was written.
static ZipFinish write_archive(const ReportPlan& plan, const std::vector<bool>& left_out,
                               const std::wstring& archive_path, bool& started, int32_t& entries_added,
                               ReportContents& contents)
{
    entries_added = 0;
    contents = ReportContents();
    ZipWriter writer;
    started = zip_writer_start(writer, archive_path);
    if (!started)
        return ZipFinish();
    for (size_t i = 0; i < plan.size(); ++i) {
        if (left_out[i])
            continue;
        const PlannedEntry& entry = plan[i];
        // A refused entry is left out and not counted; the report goes on.
        const bool added = entry.from_file ? zip_writer_add_file(writer, entry.name, entry.source_path, entry.size)
                                           : zip_writer_add(writer, entry.name, std::string(entry.bytes));
        if (added) {
            entries_added += 1;
            count_entry(contents, entry.kind);
        }
    }
    return zip_writer_finish(writer);
}

const char report_nowhere_text[] =
    "the report could not be saved on the Desktop, in the launcher's folder or in Documents; the Desktop: ";

ProblemReportResult build_problem_report_in(const std::wstring& base_folder, const std::string& description,
                                            bool include_saves, bool portuguese, const ReportPlaces& places,
                                            const ReportTime& time, const LauncherDetails& details)
{
    ProblemReportResult result;
    const std::string stamp = report_time_stamp(time);

    ReportPlan plan;
    plan_bytes(plan, EntryKind::Description, "descricao.txt", report_description_entry(stamp, description, portuguese));
    plan_logs(plan, base_folder);
    const std::wstring version_file = path_join(places.launcher_folder, L"VERSION.txt");
    if (path_exists(version_file))
        plan_file(plan, EntryKind::VersionFile, "VERSION.txt", version_file);
    if (path_exists(places.settings_file))
        plan_file(plan, EntryKind::Settings, "settings.ini", places.settings_file);
    if (include_saves)
        plan_saves(plan, path_join(path_join(base_folder, L"userdata"), L"content"));
    plan_bytes(plan, EntryKind::LauncherDetails, "launcher.txt", launcher_details_entry(details));

    // The Desktop first; where it cannot be written (Controlled folder access
    // guards it from unknown programs), the launcher's folder, then Documents.
    struct Place {
        ReportPlace place;
        std::wstring folder;
    };
    std::vector<Place> candidates;
    const auto add_place = [&candidates](ReportPlace place, const std::wstring& folder) {
        if (folder.empty())
            return;
        for (const Place& known : candidates)
            if (path_is_within(folder, known.folder) && path_is_within(known.folder, folder))
                return;
        candidates.push_back(Place{place, folder});
    };
    add_place(ReportPlace::Desktop, places.desktop_folder);
    add_place(ReportPlace::LauncherFolder, places.launcher_folder);
    add_place(ReportPlace::Documents, places.documents_folder);

    // Each pass that meets a file failing under it leaves that file out, so
    // there are at most as many passes as entries in each place.
    std::vector<bool> left_out(plan.size(), false);
    for (size_t candidate = 0; candidate < candidates.size(); ++candidate) {
        const std::wstring archive_path =
            path_join(candidates[candidate].folder, report_archive_name(stamp, portuguese));
        bool place_refused = false;
        for (size_t pass = 0; pass <= plan.size() && !place_refused; ++pass) {
            bool started = false;
            const ZipFinish finish =
                write_archive(plan, left_out, archive_path, started, result.entries_added, result.contents);
            if (!started) {
                result.entries_added = 0;
                result.contents = ReportContents();
                result.error = "zip init failed";
                return result;
            }
            if (finish.written) {
                result.archive_path = archive_path;
                result.saved_in = candidates[candidate].place;
                // descricao.txt is always there; it counts as a description only with one in it.
                if (description.find_first_not_of(" \t\r\n") == std::string::npos)
                    result.contents.description = false;
                result.contents.saves_asked = include_saves;
                WIN32_FILE_ATTRIBUTE_DATA attributes;
                if (GetFileAttributesExW(archive_path.c_str(), GetFileExInfoStandard, &attributes))
                    result.contents.archive_bytes =
                        ((uint64_t)attributes.nFileSizeHigh << 32) | attributes.nFileSizeLow;
                return result;
            }
            if (!finish.unreadable_entry.empty()) {
                for (size_t i = 0; i < plan.size(); ++i)
                    if (plan[i].name == finish.unreadable_entry)
                        left_out[i] = true;
                continue;
            }
            if (!finish.cannot_write) {
                result.error = "zip finalize failed";
                return result;
            }
            // The first place's refusal is the one told: it is where the
            // report was meant to go.
            if (result.place_failure.empty()) {
                const WriteCause cause = write_cause_of(finish.windows_error);
                const bool name_folder = !finish.at_rename && cause != WriteCause::InUse &&
                                         cause != WriteCause::PathTooLong && cause != WriteCause::Other;
                result.place_failure = write_failure_text(
                    name_folder ? WriteTarget::InFolder : WriteTarget::File,
                    name_folder ? candidates[candidate].folder : archive_path, finish.windows_error,
                    finish.bytes_needed, places.launcher_folder);
                result.archive_path = archive_path;
            }
            place_refused = true;
        }
    }
    if (candidates.empty()) {
        result.error = "zip finalize failed";
        return result;
    }
    result.error = std::string(report_nowhere_text) + result.place_failure;
    return result;
}
