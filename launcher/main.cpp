// Process entry: splits the command line and picks one of three modes.
//
//   --extract-iso IMAGE FOLDER     extract a disc image, no window
//   --report RESULT DESCRIPTION [--saves]
//                                  write a problem report and a result file, no window
//   anything else                  the interactive launcher
//
// The two windowless modes never take the single-instance mutex, so they run
// beside an open launcher.
#include "install/disc_image.h"
#include "install/game_folder.h"
#include "platform/text.h"
#include "shell/interactive.h"
#include "shell/localization.h"
#include "report/problem_report.h"
#include "report/report_job.h"

#include <cstdio>
#include <string>
#include <windows.h>
#include <shellapi.h>

// [SECTION] Modes
// [SECTION] Entry

// -----------------------------------------------------------------------------
// [SECTION] Modes
// -----------------------------------------------------------------------------

static int run_extraction_mode(const wchar_t* image_path, const wchar_t* destination_folder)
{
    std::string error_text;
    if (extract_disc_image(image_path, destination_folder, nullptr, error_text))
        return 0;
    const std::wstring message = utf8_to_wide(error_text);
    MessageBoxW(nullptr, message.c_str(), L"Project Quillmar", MB_ICONERROR);
    return 1;
}

// Writes the report through the same job as the Report page and, for the
// calling program, a result file of three lines: the archive's path, the
// number of entries and the error text (an empty line on success). Exit code
// 0 when the report was written, else 1.
static int run_report_mode(int argument_count, wchar_t** arguments)
{
    const wchar_t* result_file = arguments[2];
    ReportRequest request;
    request.description = wide_to_utf8(std::wstring(arguments[3]));
    request.include_saves = argument_count > 4 && std::wstring(arguments[4]) == L"--saves";
    request.base_folder = report_base_folder(find_game_root());
    request.portuguese = use_portuguese();
    ProblemReportResult result;
    bool taken = false;
    if (start_report_job(request)) {
        wait_for_report_job();
        taken = take_report_job_result(result);
    }
    if (!taken)
        result.error = "the report did not run";  // only if another report held the job, which none does here
    FILE* file = _wfopen(result_file, L"wb");
    if (file != nullptr) {
        std::fprintf(file, "%s\n%d\n%s\n", wide_to_utf8(result.archive_path).c_str(), (int)result.entries_added,
                     result.error.c_str());
        std::fclose(file);
    }
    return result.error.empty() ? 0 : 1;
}

// -----------------------------------------------------------------------------
// [SECTION] Entry
// -----------------------------------------------------------------------------

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int argument_count = 0;
    // Kept for the life of the process: the modes hold pointers into it.
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &argument_count);
    if (arguments == nullptr)
        argument_count = 0;

    const std::wstring first = argument_count > 1 ? arguments[1] : L"";
    if (argument_count > 3 && first == L"--extract-iso")
        return run_extraction_mode(arguments[2], arguments[3]);
    if (argument_count > 3 && first == L"--report")
        return run_report_mode(argument_count, arguments);
    return run_interactive_mode(argument_count, arguments);
}
