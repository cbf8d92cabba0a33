// The problem report as a background job: one report at a time, built on a
// detached thread of its own so that the window keeps answering while the
// logs and the dump are compressed.
//
// Threads: start_report_job, report_job_running, take_report_job_result and
// wait_for_report_job may be called from any thread (the interface thread,
// or the --report mode's main thread). The job publishes its state and its
// result together under report_job_mutex and calls wake_interface when it
// ends. Nothing is thrown out of the job: what escapes the build ends as the
// job's error text.
#pragma once

#include "report/problem_report.h"

#include <functional>
#include <string>

// What a report is made of, fixed when it is asked for.
struct ReportRequest {
    std::wstring base_folder;  // the game root, or the launcher folder (report_base_folder)
    std::string description;   // UTF-8, as typed
    bool include_saves = false;
    bool portuguese = false;  // the language of the archive's name and of descricao.txt
    ReportGame game;          // for launcher.txt
};

// Starts the report. False, with nothing started, while a report is still
// running or finished but not yet taken. A thread that cannot be started ends
// the job at once as a failure with the error "could not start a thread".
[[nodiscard]] bool start_report_job(const ReportRequest& request);

// True from start_report_job until the report has finished.
[[nodiscard]] bool report_job_running();

// When the report has finished: its result, and the job is forgotten so that
// the next one can start. False while one runs or none was started.
[[nodiscard]] bool take_report_job_result(ProblemReportResult& result);

// Blocks until no report is running.
void wait_for_report_job();

// A seam for the tests that must watch a report while it is made: the job's
// thread calls the hold a test has set (an empty one ends it) before it
// builds the report, and the hold may block there until the test lets it go.
// Any thread; a hold must return once the test lets go.
void set_report_job_hold_for_testing(std::function<void()> hold);
