// Process entry: splits the command line and picks one of three modes.
//
//   --extract-iso IMAGE FOLDER     extract a disc image, no window
//   --report RESULT DESCRIPTION [--saves]
//                                  write a problem report and a result file, no window
//   --verify-game FOLDER RESULT [IMAGE]
//   --repair-game FOLDER RESULT [IMAGE]
//                                  check (or repair) the game files of a game
//                                  folder against its manifest, no window
//   anything else                  the interactive launcher
//
// The windowless modes never take the single-instance mutex, so they run
// beside an open launcher. Nothing thrown below a mode ends the process
// through std::terminate: each mode ends as its own failure, with exit code 1.
#include "install/disc_image.h"
#include "install/game_files.h"
#include "install/game_folder.h"
#include "install/game_manifest.h"
#include "platform/job_thread.h"
#include "platform/localization.h"
#include "platform/localization_errors.h"
#include "platform/path_rules.h"
#include "platform/system_libraries.h"
#include "platform/text.h"
#include "shell/interactive.h"
#include "shell/test_job_gate.h"
#include "report/problem_report.h"
#include "report/report_job.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <windows.h>
#include <shellapi.h>

// [SECTION] Modes
// [SECTION] Entry

// -----------------------------------------------------------------------------
// [SECTION] Modes
// -----------------------------------------------------------------------------

// The message box of a mode that ends on a failure: prefix (a translated
// lead-in, or none) and the English text.
static void show_failure(const wchar_t* prefix, const std::string& text) noexcept
{
    try {
        const std::wstring message = std::wstring(prefix) + utf8_to_wide(text);
        MessageBoxW(nullptr, message.c_str(), L"Project Quillmar", MB_ICONERROR);
    } catch (...) {
        MessageBoxW(nullptr, L"out of memory", L"Project Quillmar", MB_ICONERROR);
    }
}

static int run_extraction_mode(const wchar_t* image_path, const wchar_t* destination_folder)
{
    std::string error_text;
    try {
        // The folder gets the manifest of its files too, so it can be verified.
        GameManifest manifest;
        if (extract_disc_image(image_path, destination_folder, nullptr, error_text, &manifest) &&
            write_game_manifest(destination_folder, manifest, error_text))
            return 0;
    } catch (...) {
        error_text = current_exception_text();
    }
    // Whoever started the mode reads the box: the cause in the player's words.
    show_failure(L"", screen_error_text(error_text, use_portuguese()));
    return 1;
}

// Writes the report through the same job as the Report page and, for the
// calling program, a result file of three lines: the archive's path, the
// number of entries and the error text (an empty line on success). Exit code
// 0 when the report was written, else 1.
static int run_report_mode(int argument_count, wchar_t** arguments)
{
    const wchar_t* result_file = arguments[2];
    ProblemReportResult result;
    try {
        ReportRequest request;
        request.description = wide_to_utf8(std::wstring(arguments[3]));
        request.include_saves = argument_count > 4 && std::wstring(arguments[4]) == L"--saves";
        const std::wstring found_root = find_game_root();
        request.base_folder = report_base_folder(found_root);
        // This mode runs no USA check: the game is only known to be there.
        request.game.state = found_root.empty() ? "not_installed" : "not checked";
        if (!found_root.empty())
            request.game.last_game_files_check = last_game_files_check(path_join(found_root, L"game"));
        request.portuguese = use_portuguese();
        bool taken = false;
        if (start_report_job(request)) {
            wait_for_report_job();
            taken = take_report_job_result(result);
        }
        if (!taken)
            result.error = "the report did not run";  // only if another report held the job, which none does here
    } catch (...) {
        result = ProblemReportResult();
        result.error = current_exception_text();  // the calling program reads it from the result file
    }
    FILE* file = _wfopen(result_file, L"wb");
    if (file != nullptr) {
        std::fprintf(file, "%s\n%d\n%s\n", wide_to_utf8(result.archive_path).c_str(), (int)result.entries_added,
                     result.error.c_str());
        std::fclose(file);
    }
    return result.error.empty() ? 0 : 1;
}

// Verify or Repair of a game folder, for scripts and for support. The file
// RESULT gets two lines: one word ("intact", "damaged", "cancelled" or
// "failed") and the summary the problem report would show. Exit code 0 when
// every listed file is intact at the end, else 1.
static int run_game_files_mode(GameFilesWork work, int argument_count, wchar_t** arguments)
{
    const std::wstring folder = arguments[2];
    const wchar_t* result_file = arguments[3];
    const std::wstring image = argument_count > 4 ? std::wstring(arguments[4]) : std::wstring();
    GameFilesResult result;
    bool finished = false;
    std::string summary;
    try {
        finished = work == GameFilesWork::Verify ? verify_game_files(folder, image, nullptr, result)
                                                 : repair_game_files(folder, image, nullptr, result);
        summary = game_files_summary(work, result, !finished);
    } catch (...) {
        result.problem = GameFilesProblem::Failed;
        summary = current_exception_text();
    }
    const char* word = !finished                                  ? "cancelled"
                       : result.problem != GameFilesProblem::None ? "failed"
                       : result.damaged.empty()                   ? "intact"
                                                                  : "damaged";
    FILE* file = _wfopen(result_file, L"wb");
    if (file != nullptr) {
        std::fprintf(file, "%s\n%s\n", word, summary.c_str());
        std::fclose(file);
    }
    return strcmp(word, "intact") == 0 ? 0 : 1;
}

// -----------------------------------------------------------------------------
// [SECTION] Entry
// -----------------------------------------------------------------------------

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Before anything calls a delay-loaded library. Should Windows refuse,
    // the launcher still runs, with Windows' usual search.
    (void)load_system_libraries_from_system32_only();
    int argument_count = 0;
    // Kept for the life of the process: the modes hold pointers into it.
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &argument_count);
    if (arguments == nullptr)
        argument_count = 0;

    hold_jobs_at_test_gate_from_environment();  // a test seam: nothing without its variable
    const bool has_mode_arguments = argument_count > 3;
    if (has_mode_arguments && wcscmp(arguments[1], L"--extract-iso") == 0)
        return run_extraction_mode(arguments[2], arguments[3]);
    if (has_mode_arguments && wcscmp(arguments[1], L"--report") == 0)
        return run_report_mode(argument_count, arguments);
    if (has_mode_arguments && wcscmp(arguments[1], L"--verify-game") == 0)
        return run_game_files_mode(GameFilesWork::Verify, argument_count, arguments);
    if (has_mode_arguments && wcscmp(arguments[1], L"--repair-game") == 0)
        return run_game_files_mode(GameFilesWork::Repair, argument_count, arguments);
    try {
        return run_interactive_mode(argument_count, arguments);
    } catch (...) {
        // The window may be gone or unusable: the box stands alone.
        show_failure(tr(L"The launcher has to close: ", L"O launcher precisa fechar: "), current_exception_text());
        return 1;
    }
}
