// The pages drawn in the content area, one per Page. Main thread only.
#pragma once

#include <string>
#include <vector>

void draw_home_page();
void draw_install_page();
void draw_options_page();
void draw_report_page();

// The page's main action, drawn in a strip below the scrolled page and above
// the status line, so it is always in view (the Options page has none).
void draw_home_actions();
void draw_install_actions();
void draw_report_actions();

// Where every install starts (the file dialog, a found image, a drop, a
// pad's press): clears the status line and starts the install into
// base_folder (empty: the launcher folder); when that folder holds a game,
// asks first "Replace the installed game?" (install_confirmation.h) and
// starts only on yes.
void request_install(const std::wstring& image_path, const std::wstring& base_folder = std::wstring());

// What a file dropped on the window does: the same install as the chosen
// image, on the Install page, with the same refusals (an install running, a
// temporary launcher folder) put on the status line, and a drop that is not
// one file refused there too.
void request_dropped_install(const std::vector<std::wstring>& files, const std::wstring& base_folder = std::wstring());

// The Options page's window-size item (0 to 3) for a stored window_scale:
// within 0.01 of 2.0, 1.25 or 1.5 (in that order), else "1280x720 (1x)".
[[nodiscard]] int window_size_item(float window_scale);

// The version shown after "Version: ": the commit's first 7 characters and
// " (date)" when there is a date; "unknown" for a commit of 6 or fewer.
[[nodiscard]] std::string version_text(const char* commit, const char* build_date);

// "Update now" / "View on GitHub" with the line that explains it, on the
// Home page's update card and on the Options page.
void update_prompt();

// The warning shown on Home and Install while the launcher runs from a
// folder that gets cleaned automatically.
void temporary_folder_banner();

// The warning shown on Home and Install while the launcher's folder cannot
// be written: what Windows said, the folder and what to do, and what stays off.
void unwritable_folder_banner();
// The line beside a button that stays off while the folder cannot be written.
[[nodiscard]] std::string unwritable_action_text();

// The Report page's state, kept for the whole run.
struct ReportPageFields {
    char description[4096] = {};  // zero-terminated UTF-8, at most 4095 bytes of text
    bool include_saves = false;
    std::wstring last_archive_path;  // the last archive created in this run
    // "Create report" was pressed with a blank description: the page asks
    // for one until there is text, or the report is made without.
    bool asked_for_description = false;
};

// The page's one record; the report outcome fills last_archive_path.
ReportPageFields& report_page_fields();

// Once per frame from the frame loop: when the report job has ended, puts its
// outcome on the status line (and remembers the archive for "Show the file")
// and forgets the job.
void take_report_outcome();
