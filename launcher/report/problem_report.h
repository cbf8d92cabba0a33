// The problem report: one ZIP archive on the user's Desktop with the user's
// description, the game's last logs and crash dump, VERSION.txt and
// settings.ini from beside the launcher and, when asked, the game's saves.
//
// build_problem_report runs synchronously on the calling thread, which is the
// report job's own (report_job.h) for both the Report page and the --report
// mode, and shares no state: it reads the launcher folder and the settings
// file's path, and is told the language. Entries are streamed from their
// files into a temporary file beside the archive, which is renamed into place
// once whole: no partial archive ever appears under the report's name.
#pragma once

#include "report/report_rules.h"

#include <cstdint>
#include <string>

// [SECTION] Building a report
// [SECTION] Forms over given folders

// -----------------------------------------------------------------------------
// [SECTION] Building a report
// -----------------------------------------------------------------------------

// Where the archive went: the Desktop, or, when that cannot be written, the
// launcher's folder, then the Documents folder.
enum class ReportPlace : uint8_t { Desktop, LauncherFolder, Documents };

struct ProblemReportResult {
    std::wstring archive_path;  // set once the archive is in its place, or when writing it failed
    std::string error;          // empty on success; English, UTF-8
    int32_t entries_added = 0;  // entries in the archive, descricao.txt included
    ReportContents contents;    // the same entries by kind, and the archive's size, once it is in its place
    ReportPlace saved_in = ReportPlace::Desktop;
    // What Windows said about the first place, when it could not be written
    // (a record of platform/write_failure_rules.h); empty when it could.
    std::string place_failure;
};

// The start of the error when no place could take the archive; the first
// place's failure follows it.
extern const char report_nowhere_text[];

// Builds the report from base_folder (the folder holding the game's logs and
// userdata folders and its torvane.log) and writes it to the Desktop, or to
// the launcher folder when Windows names no Desktop or the Desktop cannot be
// written, then to Documents. The description is UTF-8,
// copied byte for byte; portuguese picks the archive's name and the kind in
// descricao.txt. The last entry, launcher.txt, tells this build, Windows,
// the game as given and the language. Errors: "zip init failed",
// "zip finalize failed", report_nowhere_text + what Windows said.
[[nodiscard]] ProblemReportResult build_problem_report(const std::wstring& base_folder, const std::string& description,
                                                       bool include_saves, bool portuguese,
                                                       const ReportGame& game = ReportGame());

// The base folder both callers use: the given game root, or the launcher
// folder when none was found. The Report page passes game_root; the --report
// mode passes what find_game_root finds for that call.
[[nodiscard]] std::wstring report_base_folder(const std::wstring& found_game_root);

// The Desktop folder Windows names for this user; empty when it names none.
[[nodiscard]] std::wstring desktop_folder();

// -----------------------------------------------------------------------------
// [SECTION] Forms over given folders
// -----------------------------------------------------------------------------

// Where a report reads from and writes to, beside the base folder.
struct ReportPlaces {
    std::wstring launcher_folder;  // VERSION.txt is read here; the fallback for the archive
    std::wstring settings_file;    // launcher folder\settings.ini
    std::wstring desktop_folder;   // empty: the archive goes to the launcher folder
    std::wstring documents_folder;  // the last place tried; empty: not tried
};

// The places of this launcher: launcher_folder(), settings_file_path(), desktop_folder().
ReportPlaces current_report_places();

// The local time now (GetLocalTime).
ReportTime current_report_time();

// launcher.txt's facts of this launcher: its build constants, the Windows
// version (RtlGetVersion), the given game, the language and its setting.
[[nodiscard]] LauncherDetails current_launcher_details(const ReportGame& game, bool portuguese);

// The report with its places and its time stamp given; build_problem_report
// passes the current ones.
[[nodiscard]] ProblemReportResult build_problem_report_in(const std::wstring& base_folder,
                                                          const std::string& description, bool include_saves,
                                                          bool portuguese, const ReportPlaces& places,
                                                          const ReportTime& time, const LauncherDetails& details);
