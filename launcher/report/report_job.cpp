// The report job: its state and result under one mutex, its detached thread.
#include "report/report_job.h"

#include "platform/interface_wake.h"
#include "platform/job_state.h"
#include "platform/job_thread.h"
#include "platform/thread_safety.h"

#include <memory>

namespace {

// Guards report_job_state and report_job_result; report_job_ended is
// signalled whenever the state leaves Running. Succeeded or Failed holds the
// result until it is taken; the state is then NotStarted again, so that the
// next report can start.
annotated_mutex report_job_mutex;
mutex_condition report_job_ended;
JobState report_job_state QUILLMAR_GUARDED_BY(report_job_mutex) = JobState::NotStarted;
ProblemReportResult report_job_result QUILLMAR_GUARDED_BY(report_job_mutex);

void finish_report_job(ProblemReportResult&& result)
{
    {
        mutex_lock lock(report_job_mutex);
        report_job_state = result.error.empty() ? JobState::Succeeded : JobState::Failed;
        report_job_result = std::move(result);
    }
    report_job_ended.notify_all();
    wake_interface();
}

// The hold a test has set, taken by the job's thread before it builds.
struct {
    annotated_mutex lock;
    std::shared_ptr<const std::function<void()>> hold QUILLMAR_GUARDED_BY(lock);
} report_job_hold;

void hold_report_job_for_testing()
{
    std::shared_ptr<const std::function<void()>> hold;
    {
        mutex_lock guard(report_job_hold.lock);
        hold = report_job_hold.hold;
    }
    if (hold)
        (*hold)();  // outside the lock: it may hold this thread for long
}

// The job's thread: the whole report, and whatever escapes it as its error.
void run_report_job(const ReportRequest& request) noexcept
{
    ProblemReportResult result;
    try {
        hold_report_job_for_testing();
        result = build_problem_report(request.base_folder, request.description, request.include_saves,
                                      request.portuguese, request.game);
    } catch (...) {
        result = ProblemReportResult();
        result.error = current_exception_text();
        if (result.error.empty())
            result.error = "out of memory";
    }
    finish_report_job(std::move(result));
}

}  // namespace

bool start_report_job(const ReportRequest& request)
{
    {
        mutex_lock lock(report_job_mutex);
        if (report_job_state != JobState::NotStarted)
            return false;
        report_job_state = JobState::Running;
        report_job_result = ProblemReportResult();
    }
    bool started = false;
    try {
        started = start_detached_thread([request]() { run_report_job(request); });
    } catch (...) {
        // Copying the request ran out of memory: no thread was started either.
    }
    if (!started) {
        ProblemReportResult failure;
        failure.error = "could not start a thread";
        finish_report_job(std::move(failure));
    }
    return true;
}

bool report_job_running()
{
    mutex_lock lock(report_job_mutex);
    return report_job_state == JobState::Running;
}

bool take_report_job_result(ProblemReportResult& result)
{
    mutex_lock lock(report_job_mutex);
    if (report_job_state != JobState::Succeeded && report_job_state != JobState::Failed)
        return false;
    result = std::move(report_job_result);
    report_job_result = ProblemReportResult();
    report_job_state = JobState::NotStarted;
    return true;
}

void wait_for_report_job()
{
    mutex_lock lock(report_job_mutex);
    while (report_job_state == JobState::Running)
        report_job_ended.wait(lock);
}

void set_report_job_hold_for_testing(std::function<void()> hold)
{
    mutex_lock guard(report_job_hold.lock);
    report_job_hold.hold = hold ? std::make_shared<const std::function<void()>>(std::move(hold)) : nullptr;
}
