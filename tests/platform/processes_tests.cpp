// Starting a child process: what it runs, where, with which standard handles
// and job, and what a start that fails leaves behind. The child is the git
// double, which writes what it is told and ends with the code it is given.
#include "platform/processes.h"

#include "../support/child_processes.h"
#include "../support/test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const DWORD bound_ms = 30000;

struct output_pipe {
    unique_handle read_end;
    unique_handle write_end;  // inheritable
};

output_pipe make_pipe()
{
    output_pipe pipe;
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    EXPECT_TRUE(CreatePipe(pipe.read_end.put(), pipe.write_end.put(), &inheritable, 0));
    SetHandleInformation(pipe.read_end.get(), HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

std::string read_to_end(HANDLE read_end)
{
    std::string text;
    char chunk[256];
    DWORD got = 0;
    while (ReadFile(read_end, chunk, sizeof chunk, &got, nullptr) && got > 0)
        text.append(chunk, got);
    return text;
}

// The exit code once the child has ended; 259 (still active) when it did not end in time.
DWORD exit_code_after_end(HANDLE process)
{
    EXPECT_EQ(WaitForSingleObject(process, bound_ms), WAIT_OBJECT_0) << "the child did not end within 30 s";
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    return code;
}

unique_handle kill_on_close_job()
{
    unique_handle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    EXPECT_TRUE(SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits));
    return job;
}

class StartProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        git = test_double(L"git.exe");
        ASSERT_FALSE(git.empty()) << "git.exe test double not on the search path (ctest puts it on WINEPATH)";
        folder = make_scratch_folder(L"start-process");
        record = folder + L"\\git.txt";
        environment.set(L"QUILLMAR_GIT_RECORD", record);
    }

    std::wstring command(const std::wstring& actions) const
    {
        return L"\"" + git + L"\" -c credential.interactive=false " + actions;
    }

    std::wstring git, folder, record;
    scoped_environment environment;
};

}  // namespace

TEST_F(StartProcess, HandsTheChildItsStandardHandles)
{
    output_pipe pipe = make_pipe();
    ProcessLaunch launch;
    launch.command_line = command(L"out=started err=\\serrors exit=3");
    launch.working_folder = folder.c_str();
    launch.flags = CREATE_NO_WINDOW;
    launch.standard_handles = true;
    launch.output = pipe.write_end.get();
    launch.error = pipe.write_end.get();
    StartedProcess started = start_process(launch);
    ASSERT_TRUE(started) << "error " << started.error;
    EXPECT_EQ(started.error, 0u);
    EXPECT_TRUE(started.thread);
    // Only the child's copy is left: the read ends with the child.
    pipe.write_end.reset();

    EXPECT_EQ(read_to_end(pipe.read_end.get()), "started errors");
    EXPECT_EQ(exit_code_after_end(started.process.get()), 3u);
}

TEST_F(StartProcess, MissingProgramGivesItsWindowsErrorAndNoHandles)
{
    const std::wstring missing = folder + L"\\no such program.exe";
    ProcessLaunch launch;
    launch.program = missing.c_str();
    launch.command_line = L"\"" + missing + L"\"";
    const StartedProcess started = start_process(launch);
    EXPECT_FALSE(started);
    EXPECT_FALSE(started.process);
    EXPECT_FALSE(started.thread);
    EXPECT_EQ(started.error, (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST_F(StartProcess, JoinsTheJobBeforeItRuns)
{
    const unique_handle job = kill_on_close_job();
    ProcessLaunch launch;
    launch.command_line = command(L"exit=4");
    launch.flags = CREATE_NO_WINDOW;
    launch.job = job.get();
    const StartedProcess started = start_process(launch);
    ASSERT_TRUE(started) << "error " << started.error;
    BOOL in_job = FALSE;
    ASSERT_TRUE(IsProcessInJob(started.process.get(), job.get(), &in_job));
    EXPECT_TRUE(in_job);
    // Resumed once it was in the job: it runs to its end by itself.
    EXPECT_EQ(exit_code_after_end(started.process.get()), 4u);
}

TEST_F(StartProcess, AskedSuspendedStaysSuspendedInItsJob)
{
    const unique_handle job = kill_on_close_job();
    ProcessLaunch launch;
    launch.command_line = command(L"exit=5");
    launch.flags = CREATE_NO_WINDOW | CREATE_SUSPENDED;
    launch.job = job.get();
    const StartedProcess started = start_process(launch);
    ASSERT_TRUE(started) << "error " << started.error;
    BOOL in_job = FALSE;
    ASSERT_TRUE(IsProcessInJob(started.process.get(), job.get(), &in_job));
    EXPECT_TRUE(in_job);
    // Suspended once, by the start: the first resume lets it run.
    EXPECT_EQ(ResumeThread(started.thread.get()), 1u);
    EXPECT_EQ(exit_code_after_end(started.process.get()), 5u);
}

TEST_F(StartProcess, ChildThatCannotJoinTheJobIsEndedUnrun)
{
    const unique_handle job = kill_on_close_job();
    // A handle to the job without the right to assign processes to it.
    unique_handle query_only;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), job.get(), GetCurrentProcess(), query_only.put(), JOB_OBJECT_QUERY,
                                FALSE, 0));
    ProcessLaunch launch;
    launch.command_line = command(L"exit=0");
    launch.flags = CREATE_NO_WINDOW;
    launch.job = query_only.get();
    const StartedProcess started = start_process(launch);
    EXPECT_FALSE(started);
    EXPECT_FALSE(started.thread);
    EXPECT_EQ(started.error, (DWORD)ERROR_ACCESS_DENIED);
    // Ended while still suspended: it never wrote its start record.
    EXPECT_TRUE(read_records(record).empty());
}
