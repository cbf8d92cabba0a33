// Naming and selection rules of the problem report: the time stamp, the
// archive's file name, the description entry's bytes and the choice of the
// game's log files.
//
// Pure logic over text: no Windows calls, callable from any thread, no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Local date and time of a report, to the second.
struct ReportTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
};

// "YYYY-MM-DD_hh-mm-ss", for example 2024-03-07_21-05-09.
[[nodiscard]] std::string report_time_stamp(const ReportTime& time);

// "Quillmar-report-<stamp>.zip", or "Quillmar-relatorio-<stamp>.zip" in Portuguese.
[[nodiscard]] std::wstring report_archive_name(const std::string& stamp, bool portuguese);

// The bytes of descricao.txt: a header line with the kind and the stamp, an
// empty line, the description as given, and a closing CR LF.
[[nodiscard]] std::string report_description_entry(const std::string& stamp, const std::string& description,
                                                   bool portuguese);

// A rotated game log: a file name of at least 8 characters that begins with
// "torvane_" and whose extension is exactly ".log" (both case-sensitive).
[[nodiscard]] bool is_rotated_log_name(const std::wstring& file_name);

// The file name with its extension (from the last dot on) replaced by ".dmp".
[[nodiscard]] std::wstring dump_name_for_log(const std::wstring& log_name);

// The rotated logs to take from the names found in the logs folder: the last
// in ascending order, then the one before it (when there is one). Names that
// are not rotated logs are ignored; an empty result means there are none.
[[nodiscard]] std::vector<std::wstring> pick_rotated_logs(std::vector<std::wstring> names);

// What a report holds, by kind, as its summary tells the user.
struct ReportContents {
    bool description = false;  // descricao.txt holds a description (not only its header)
    int32_t logs = 0;
    int32_t dumps = 0;
    bool version_file = false;
    bool settings = false;
    int32_t saves = 0;
    bool launcher_details = false;  // launcher.txt
    uint64_t archive_bytes = 0;     // the archive file's size
    bool saves_asked = false;       // the saves were asked for (none may have been found)
};

// The game as the caller last saw it, for launcher.txt.
struct ReportGame {
    std::string state = "not checked";  // not_installed, checking, usa_confirmed, not_usa or not checked
    std::string xex_digest;             // SHA-256 of game\default.xex; empty when not known
    std::string last_game_files_check;  // the last Verify or Repair, with its time; empty when none was made
};

// The lines of launcher.txt: facts of this build, Windows and the game, and
// nothing personal (no path, no user or machine name).
struct LauncherDetails {
    std::string commit;           // empty when the build has none
    std::string build_date;       // YYYY-MM-DD; empty when unknown
    std::string windows_version;  // e.g. "10.0 build 19045"; empty when unknown
    ReportGame game;
    bool portuguese = false;       // the interface language at the time of the report
    int32_t language_setting = 0;  // [general] language: 0 automatic, 1 Portuguese, 2 English
};

// The bytes of launcher.txt, one "name: value" line each, lines ending in CR LF:
// launcher commit, launcher build date, Windows, game, default.xex SHA-256,
// interface language. An unknown value reads "unknown".
[[nodiscard]] std::string launcher_details_entry(const LauncherDetails& details);
