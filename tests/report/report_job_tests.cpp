// The report job and the frame loop's step that takes its outcome: the
// report is built on a thread of its own, refused while one runs, and its end
// reaches the status line, also when no thread can be started for it.
#include "kept_language.h"
#include "platform/job_thread.h"
#include "platform/localization.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "report/problem_report.h"
#include "report/report_job.h"
#include "screens/pages.h"
#include "screens/status_line.h"
#include "test_files.h"
#include "zip_reading.h"

#include <gtest/gtest.h>

#include <set>

#include <windows.h>

namespace {

const ULONGLONG job_bound_ms = 60000;

// Waits, with a bound, until the job has ended; false when the bound passed.
bool wait_until_report_ended()
{
    const ULONGLONG deadline = GetTickCount64() + job_bound_ms;
    while (report_job_running()) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(10);
    }
    return true;
}

std::set<std::wstring> archives_on_desktop()
{
    std::set<std::wstring> found;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(path_join(desktop_folder(), L"Quillmar-*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return found;
    do
        found.insert(data.cFileName);
    while (FindNextFileW(find, &data));
    FindClose(find);
    return found;
}

// English texts, the status line and the page's last archive as found, put back at the end.
class ReportJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_status = status_text;
        saved_error = status_is_error;
        saved_last = report_page_fields().last_archive_path;
    }
    void TearDown() override
    {
        refuse_threads_for_testing(0);
        status_text = saved_status;
        status_is_error = saved_error;
        report_page_fields().last_archive_path = saved_last;
    }
    kept_language_choice language{2};
    std::string saved_status;
    bool saved_error = false;
    std::wstring saved_last;
};

}  // namespace

TEST_F(ReportJob, OutcomeReachesTheStatusLine)
{
    struct outcome_case {
        const char* name;
        int refused_threads;
        bool written;
        std::string status_start;  // the status line begins with this
        bool status_whole;         // and is exactly this
        bool status_error;
    };
    const std::vector<outcome_case> cases = {
        {"the report is written", 0, true, "Report created on the Desktop: Quillmar-report-", false, false},
        {"no thread can be started for it", 1, false,
         "Could not create the report: Windows refused to start a new thread. Close some programs and try again.", true,
         true},
    };
    const std::wstring base = make_scratch_folder(L"report-job");
    ASSERT_TRUE(write_whole_file(path_join(base, L"torvane.log"), "job log"));
    for (const outcome_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring earlier_archive = L"C:\\earlier\\Quillmar-report-earlier.zip";
        report_page_fields().last_archive_path = earlier_archive;
        set_status("before", false);
        const std::set<std::wstring> before = archives_on_desktop();

        refuse_threads_for_testing(c.refused_threads);
        ReportRequest request;
        request.base_folder = base;
        request.description = "from the job";
        ASSERT_TRUE(start_report_job(request));
        // One report at a time: a second request is refused until the outcome is taken.
        EXPECT_FALSE(start_report_job(request));
        ASSERT_TRUE(wait_until_report_ended()) << "the report did not end within " << job_bound_ms << " ms";
        EXPECT_EQ(status_text, "before") << "the outcome is only taken by the frame loop's step";
        take_report_outcome();
        EXPECT_EQ(status_text.compare(0, c.status_start.size(), c.status_start), 0) << status_text;
        if (c.status_whole) {
            EXPECT_EQ(status_text, c.status_start);
        }
        const std::string shown = status_text;
        EXPECT_EQ(status_is_error, c.status_error);
        // Taken once: the next step finds nothing, and a new report may start.
        set_status("after", false);
        take_report_outcome();
        EXPECT_EQ(status_text, "after");

        std::set<std::wstring> made;
        for (const std::wstring& name : archives_on_desktop())
            if (before.count(name) == 0)
                made.insert(name);
        if (c.written) {
            ASSERT_EQ(made.size(), 1u);
            const std::wstring archive = path_join(desktop_folder(), *made.begin());
            EXPECT_EQ(report_page_fields().last_archive_path, archive);
            // The file's name, then on a line of its own what went in.
            const size_t line_break = shown.find('\n');
            ASSERT_NE(line_break, std::string::npos) << shown;
            EXPECT_EQ(shown.substr(0, line_break), "Report created on the Desktop: " + wide_to_utf8(*made.begin()));
            const std::string summary = shown.substr(line_break + 1);
            EXPECT_EQ(summary.compare(0, 18, "description, 1 log"), 0) << summary;
            EXPECT_NE(summary.find(", launcher details: "), std::string::npos) << summary;
            EXPECT_EQ(summary.compare(summary.size() - 3, 3, " KB"), 0) << summary;
            const zip_reading reading = read_zip_on_host(archive);
            EXPECT_EQ(reading.error, "");
            ASSERT_GE(reading.entries.size(), 2u);
            EXPECT_EQ(reading.entries[1].name, "torvane.log");
            EXPECT_EQ(reading.entries[1].data, "job log");
            DeleteFileW(archive.c_str());
        } else {
            EXPECT_TRUE(made.empty());
            EXPECT_EQ(report_page_fields().last_archive_path, earlier_archive);
        }
    }
}
