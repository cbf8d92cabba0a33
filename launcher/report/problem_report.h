// The problem report: one ZIP archive on the user's Desktop with the user's
// description, the game's last logs and crash dump, VERSION.txt and
// settings.ini from beside the launcher and, when asked, the game's saves.
//
// build_problem_report runs synchronously on the calling thread (the Report
// page's interface thread, or the --report mode's main thread) and shares no
// state: it reads the language choice, the launcher folder and the settings
// file's path. The archive is assembled in memory and written in one piece.
#pragma once

#include "report/report_rules.h"

#include <cstdint>
#include <string>

// [SECTION] Building a report
// [SECTION] Forms over given folders

// -----------------------------------------------------------------------------
// [SECTION] Building a report
// -----------------------------------------------------------------------------

struct ProblemReportResult {
    std::wstring archive_path;  // set once the archive is finished and its place chosen
    std::string error;          // empty on success; English, UTF-8
    int32_t entries_added = 0;  // entries in the archive, descricao.txt included
};

// Builds the report from base_folder (the folder holding the game's logs and
// userdata folders and its torvane.log) and writes it to the Desktop, or to
// the launcher folder when Windows names no Desktop. The description is UTF-8,
// copied byte for byte. Errors: "zip init failed", "zip finalize failed",
// "cannot write " + the archive's path.
ProblemReportResult build_problem_report(const std::wstring& base_folder, const std::string& description,
                                         bool include_saves);

// The base folder both callers use: the given game root, or the launcher
// folder when none was found. The Report page passes game_root; the --report
// mode passes what find_game_root finds for that call.
std::wstring report_base_folder(const std::wstring& found_game_root);

// The Desktop folder Windows names for this user; empty when it names none.
std::wstring desktop_folder();

// -----------------------------------------------------------------------------
// [SECTION] Forms over given folders
// -----------------------------------------------------------------------------

// Where a report reads from and writes to, beside the base folder.
struct ReportPlaces {
    std::wstring launcher_folder;  // VERSION.txt is read here; the fallback for the archive
    std::wstring settings_file;    // launcher folder\settings.ini
    std::wstring desktop_folder;   // empty: the archive goes to the launcher folder
};

// The places of this launcher: launcher_folder(), settings_file_path(), desktop_folder().
ReportPlaces current_report_places();

// The local time now (GetLocalTime).
ReportTime current_report_time();

// The report with its places and its time stamp given; build_problem_report
// passes the current ones.
ProblemReportResult build_problem_report_with(const std::wstring& base_folder, const std::string& description,
                                              bool include_saves, const ReportPlaces& places, const ReportTime& time);
