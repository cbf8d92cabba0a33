// The git driver under Wine with the git.exe double: where git is found, what
// reaches it and comes back, the time limit, and that no process and no
// thread of a call outlives it.
//
// [SECTION] Fixture
// [SECTION] Finding git
// [SECTION] One command
// [SECTION] Time limit
#include "child_processes.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "refused_allocations.h"
#include "test_files.h"
#include "update/git_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <windows.h>

// -----------------------------------------------------------------------------
// [SECTION] Fixture
// -----------------------------------------------------------------------------

namespace {

// The defaults describe a call that never came back: returned stays false, which tells it apart
// from a call that returned with exit code 0 and no output.
struct git_call {
    bool returned = false;
    int32_t exit_code = 0;
    std::string output;
};

// Holds its own copies of the folder and the arguments, so a thread that outlives the caller's
// wait does not read strings that are gone.
struct git_call_context {
    std::wstring folder;
    std::wstring arguments;
    uint32_t timeout_ms;
    git_call result;
};

// Thread entry for run_git. The returned flag is set last, after the exit code and the output, so
// true means run_git came back normally. The thread's own exit code carries nothing.
DWORD WINAPI call_run_git(void* context)
{
    git_call_context& call = *static_cast<git_call_context*>(context);
    call.result.exit_code = run_git(call.folder, call.arguments, call.result.output, call.timeout_ms);
    call.result.returned = true;
    return 0;
}

// For comparing paths, which Windows treats without regard to case. The character goes through
// unsigned char because tolower is undefined for negative values, which the bytes of accented
// letters can be.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return text;
}

// Every test runs git children the way the update check does: prompts off.
class GitDriver : public ::testing::Test {
protected:
    // The variables are set in this process and reach the git double by inheritance, so they must
    // be in place before the first call. Each test gets a scratch folder, with the record file
    // inside it.
    void SetUp() override
    {
        git_double = test_double(L"git.exe");
        ASSERT_FALSE(git_double.empty()) << "git.exe test double not on the search path (ctest puts it on WINEPATH)";
        folder = make_scratch_folder(L"git-driver");
        record = path_join(folder, L"record.txt");
        environment.set(L"QUILLMAR_GIT_RECORD", record);
        environment.set(L"GIT_TERMINAL_PROMPT", L"0");
        environment.set(L"GCM_INTERACTIVE", L"never");
    }

    // run_git on a thread of its own, so that a call that never returns
    // fails the test after bound_ms instead of hanging it. Afterwards no
    // thread of the call and no git process it recorded may remain.
    git_call run(const std::wstring& working_folder, const std::wstring& arguments, uint32_t timeout_ms,
                 DWORD bound_ms = 60000)
    {
        // Starting without the old record means that what is read afterwards, here and through
        // started(), belongs to this call alone, even when a test loops over many cases.
        DeleteFileW(record.c_str());
        // Taken before the worker thread is created, so that the worker counts as a thread of the
        // call and must be gone afterwards too.
        const std::set<unsigned long> threads_before = own_thread_ids();
        // Left allocated when the call does not return: its thread still uses it.
        git_call_context* call = new git_call_context{working_folder, arguments, timeout_ms, {}};
        HANDLE thread = CreateThread(nullptr, 0, call_run_git, call, 0, nullptr);
        if (thread == nullptr) {
            ADD_FAILURE() << "no thread for run_git";
            delete call;
            return git_call();
        }
        if (WaitForSingleObject(thread, bound_ms) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "run_git(" << narrow(arguments) << ") did not return within " << bound_ms << " ms";
            // Closing the handle does not end the thread. The caller gets a fresh git_call whose
            // returned is false.
            CloseHandle(thread);
            return git_call();
        }
        CloseHandle(thread);
        // The wait has succeeded, so the thread has ended and nothing else writes to the result.
        // It is copied out before the context is deleted.
        const git_call result = call->result;
        delete call;

        for (unsigned long thread_id : own_thread_ids())
            EXPECT_TRUE(threads_before.count(thread_id) != 0)
                << "thread " << thread_id << " of the call is still there";
        // The record holds two kinds of lines: those with a role tell of a started process, those
        // with an event of one that came to its end. Only the first kind names processes to look
        // for.
        for (const double_record& started : read_records(record)) {
            if (started.count("role") != 0) {
                EXPECT_FALSE(process_running(std::stoul(started.at("pid")), L"git.exe"))
                    << started.at("role") << " process " << started.at("pid") << " outlived run_git";
            }
        }
        return result;
    }

    // Reads the record anew at each call, so it tells of the latest run; the next run deletes the
    // file.
    std::vector<double_record> started(const std::string& role)
    {
        return records_with_role(read_records(record), role);
    }

    // Looks for an event line with the same pid as the given start line. A process that was killed
    // has no chance to write one, so false means that it was ended from outside.
    bool finished_by_itself(const double_record& process)
    {
        for (const double_record& line : read_records(record))
            if (line.count("event") != 0 && line.at("pid") == process.at("pid"))
                return true;
        return false;
    }

    std::wstring git_double;
    std::wstring folder;
    std::wstring record;
    scoped_environment environment;
};

}  // namespace

// -----------------------------------------------------------------------------
// [SECTION] Finding git
// -----------------------------------------------------------------------------

TEST_F(GitDriver, LookupOrder)
{
    // Two installed copies, each in the place its variable names.
    const std::wstring program_files = path_join(folder, L"Program Files");
    const std::wstring local_app_data = path_join(folder, L"AppData\\Local");
    const std::wstring under_program_files = path_join(program_files, L"Git\\cmd\\git.exe");
    const std::wstring under_local_app_data = path_join(local_app_data, L"Programs\\Git\\cmd\\git.exe");
    // The copies are the double itself, so each place holds a program that really runs and records
    // the path it was started from.
    for (const std::wstring& copy : {under_program_files, under_local_app_data}) {
        ASSERT_TRUE(create_directories(extended_length_path(parent_path(copy))));
        ASSERT_TRUE(CopyFileW(git_double.c_str(), copy.c_str(), FALSE)) << narrow(copy);
    }
    const std::wstring empty_folder = path_join(folder, L"empty");
    ASSERT_TRUE(create_directories(extended_length_path(empty_folder)));

    // The search path without the doubles' folder.
    wchar_t path_value[32768];
    const DWORD path_length = GetEnvironmentVariableW(L"PATH", path_value, 32768);
    ASSERT_GT(path_length, 0u);
    const std::wstring doubles_folder = parent_path(git_double);
    std::wstring path_without_git;
    size_t start = 0;
    // When the value fits the buffer, the length returned leaves out the terminating null, so this
    // takes exactly the variable's text.
    const std::wstring full_path(path_value, path_length);
    // Walks the entries between semicolons. For "A;B", of size 3, start goes 0, 2, 4: A ends at 1,
    // B at 3, and 4 is past the size. Setting start one past the end is what finishes the loop
    // when no semicolon is left.
    while (start <= full_path.size()) {
        size_t end = full_path.find(L';', start);
        if (end == std::wstring::npos)
            end = full_path.size();
        const std::wstring entry = full_path.substr(start, end - start);
        // Drops the doubles' folder in whatever case it is written, and empty entries as well. A
        // semicolon is put in only once something has been kept, so the result never begins with
        // one.
        if (!entry.empty() && _wcsicmp(entry.c_str(), doubles_folder.c_str()) != 0)
            path_without_git += (path_without_git.empty() ? L"" : L";") + entry;
        start = end + 1;
    }

    // A marker for removing the variable, compared as text below. It keeps an absent variable
    // apart from one that is set but leads nowhere.
    const std::wstring unset = L"<unset>";
    struct lookup_case {
        const char* name;
        bool on_search_path;
        std::wstring program_files;
        std::wstring local_app_data;
        std::wstring expected;  // empty: not found
    };
    // The order is search path, ProgramFiles, LOCALAPPDATA. The first case has git in all three
    // places, the second in the last two, so each shows which place wins. The 300 characters
    // exceed MAX_PATH (260), and the lookup must still go on to LOCALAPPDATA.
    const std::vector<lookup_case> cases = {
        {"the search path comes first", true, program_files, local_app_data, git_double},
        {"then ProgramFiles", false, program_files, local_app_data, under_program_files},
        {"ProgramFiles ending in a separator", false, program_files + L"\\", empty_folder, under_program_files},
        {"LOCALAPPDATA when ProgramFiles has no git", false, empty_folder, local_app_data, under_local_app_data},
        {"LOCALAPPDATA when ProgramFiles is unset", false, unset, local_app_data, under_local_app_data},
        {"ProgramFiles longer than a classic path", false, std::wstring(300, L'x'), local_app_data,
         under_local_app_data},
        {"nowhere", false, empty_folder, empty_folder, L""},
        {"nowhere, both unset", false, unset, unset, L""},
    };
    for (const lookup_case& c : cases) {
        SCOPED_TRACE(c.name);
        // One object for each case, destroyed at the end of the loop body before the next case
        // sets its own places.
        scoped_environment places;
        if (!c.on_search_path)
            places.set(L"PATH", path_without_git);
        for (const auto& [variable, value] :
             {std::make_pair(L"ProgramFiles", c.program_files), std::make_pair(L"LOCALAPPDATA", c.local_app_data)}) {
            if (value == unset)
                places.remove(variable);
            else
                places.set(variable, value);
        }

        EXPECT_EQ(lower(narrow(find_git())), lower(narrow(c.expected)));
        const git_call call = run(L"", L"out=hello exit=0", 30000);
        // With no git to be found, run_git reports -1 and puts the reason in the output. The empty
        // record shows that nothing was started under some other path.
        if (c.expected.empty()) {
            EXPECT_EQ(call.exit_code, -1);
            EXPECT_EQ(call.output, "git not found");
            EXPECT_TRUE(read_records(record).empty()) << "a process was started";
        } else {
            EXPECT_EQ(call.exit_code, 0);
            EXPECT_EQ(call.output, "hello");
            const std::vector<double_record> git = started("git");
            ASSERT_EQ(git.size(), 1u);
            // The path recorded by the double itself shows that run_git started the same copy that
            // find_git names, not merely one that answers alike.
            EXPECT_EQ(lower(git[0].at("program")), lower(narrow(c.expected)));
        }
    }
}

// -----------------------------------------------------------------------------
// [SECTION] One command
// -----------------------------------------------------------------------------

TEST_F(GitDriver, CommandLineAndWorkingFolder)
{
    const std::wstring current = path_join(folder, L"current");
    const std::wstring other = path_join(folder, L"other folder");
    for (const std::wstring& made : {current, other})
        ASSERT_TRUE(create_directories(extended_length_path(made)));
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    // Makes the current directory differ from the other folder, so the two cases cannot pass by
    // both children running in the same place.
    ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));

    struct folder_case {
        const char* name;
        std::wstring working_folder;
        std::wstring expected_cwd;
    };
    const std::vector<folder_case> cases = {
        {"empty: the current directory", L"", current},
        {"a folder with a blank in its name", other, other},
    };
    for (const folder_case& c : cases) {
        SCOPED_TRACE(c.name);
        const git_call call = run(c.working_folder, L"out=x exit=0", 30000);
        EXPECT_EQ(call.exit_code, 0);
        const std::vector<double_record> git = started("git");
        ASSERT_EQ(git.size(), 1u);
        EXPECT_EQ(lower(git[0].at("cwd")), lower(narrow(c.expected_cwd)));
        // The arguments reach git exactly as given, after the quoted program and the option that
        // run_git puts before them.
        EXPECT_EQ(git[0].at("command"), "\"" + narrow(git_double) + "\" -c credential.interactive=false out=x exit=0");
    }
    // The current directory belongs to the whole process, not to the test, so the saved one is put
    // back after the cases.
    SetCurrentDirectoryW(saved);
}

TEST_F(GitDriver, OutputAndExitCode)
{
    // A git command answered from a file, placed on the command line as it stands.
    const std::wstring answers = path_join(folder, L"answers.txt");
    // Each line is a git command, a tab, and what the double does for it. The escapes \s and \n
    // stand for a blank and a line end in what it writes, so the second answer comes out as
    // "fatal: unable to access" with a line end.
    ASSERT_TRUE(
        write_whole_file(answers,
                         "rev-parse origin/main\tout=0123456789abcdef0123456789abcdef01234567\\n\n"
                         "fetch --quiet --no-tags origin main\terr=fatal:\\sunable\\sto\\saccess\\n exit=128\n"));
    environment.set(L"QUILLMAR_GIT_ANSWERS", answers);

    struct output_case {
        const char* name;
        std::wstring arguments;
        int32_t exit_code;
        std::string output;
    };
    // Both streams are expected in one string in the order written, so they must share one pipe;
    // two pipes read in turn could not give "one, two, three, four". Line ends come back
    // untouched, and git's own exit code is returned even when it is not 0.
    const std::vector<output_case> cases = {
        {"standard output and error interleaved as written", L"out=one\\n err=two\\n out=three\\n err=four\\n", 0,
         "one\ntwo\nthree\nfour\n"},
        {"nothing written", L"exit=0", 0, ""},
        {"exit code passed through", L"err=fatal:\\sbad\\sthing\\n exit=128", 128, "fatal: bad thing\n"},
        {"CR LF kept as written", L"out=a\\r\\nb\\r\\n exit=3", 3, "a\r\nb\r\n"},
        {"standard input is at its end at once", L"stdin", 0, "stdin: end of file after 0 bytes\n"},
        {"a git command from the answers", L"rev-parse origin/main", 0, "0123456789abcdef0123456789abcdef01234567\n"},
        {"a failing git command from the answers", L"fetch --quiet --no-tags origin main", 128,
         "fatal: unable to access\n"},
    };
    // This process's own input never ends: a child handed it instead of the
    // null device would wait until its time limit.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    // The read end is inheritable and becomes this process's standard input. While the write end
    // stays open and nothing is written, a read from it neither gets data nor sees the end.
    HANDLE endless_input = nullptr;
    HANDLE endless_writer = nullptr;
    ASSERT_TRUE(CreatePipe(&endless_input, &endless_writer, &inheritable, 0));
    // Only this process is to hold the write end; a child has no use for it and should not inherit
    // it.
    SetHandleInformation(endless_writer, HANDLE_FLAG_INHERIT, 0);
    HANDLE own_input = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, endless_input);
    for (const output_case& c : cases) {
        SCOPED_TRACE(c.name);
        const git_call call = run(L"", c.arguments, 10000);
        EXPECT_EQ(call.exit_code, c.exit_code);
        EXPECT_EQ(call.output, c.output);
    }
    // Put back before the pipe is closed, so that standard input does not refer to a closed
    // handle.
    SetStdHandle(STD_INPUT_HANDLE, own_input);
    CloseHandle(endless_input);
    CloseHandle(endless_writer);
}

TEST_F(GitDriver, OutputIsClearedFirstAndKeptWhole)
{
    // Megabytes through the 4 KiB reads, with a marker after them.
    const size_t bulk = 3 * 1024 * 1024 + 123;
    std::string output = "left over from an earlier call";
    DeleteFileW(record.c_str());
    // Calls run_git directly, because run() always starts with an empty output and could not show
    // that old text is cleared. The record is deleted by hand above for the same reason.
    const int32_t exit_code = run_git(L"", L"bulk=" + std::to_wstring(bulk) + L" err=END exit=0", output, 60000);
    EXPECT_EQ(exit_code, 0);
    ASSERT_EQ(output.size(), bulk + 3);
    std::string expected(bulk, '\0');
    // The expected letters run a to z and start over at each 65536 bytes. Byte 65535 is 'p' (65535
    // % 26 = 15) and byte 65536 is 'a' again, so a lost or repeated block shifts the pattern.
    for (size_t i = 0; i < bulk; ++i)
        expected[i] = (char)('a' + (i % 65536) % 26);
    // Compared inside EXPECT_TRUE so that a difference gives one short message, where EXPECT_EQ
    // would print both strings of about 3 MB.
    EXPECT_TRUE(output.compare(0, bulk, expected) == 0) << "the bulk bytes differ";
    EXPECT_EQ(output.substr(bulk), "END");
}

TEST_F(GitDriver, OutputBeyondMemoryEndsGitAndTheCall)
{
    // The output grows past what may be allocated while the watchdog still
    // runs: the call ends git and its own thread and returns, instead of
    // throwing out from under the watchdog.
    git_call call;
    {
        // The output asked for is 8 MiB against a limit of 1 MiB (1 << 20). The inner block ends
        // the refusals before the results are checked.
        refused_allocations refused(1u << 20);
        call = run(L"", L"bulk=" + std::to_wstring(8u << 20) + L" exit=0", 60000);
        // Without a refused allocation the test would prove nothing about running out of memory,
        // so at least one is demanded.
        EXPECT_GE(refused_allocation_count(), 1u) << "the output never needed a large buffer";
    }
    EXPECT_TRUE(call.returned);
    EXPECT_EQ(call.exit_code, -1);
    EXPECT_EQ(call.output, "out of memory");
}

// A working folder that is missing makes the start itself fail, which has a message different from
// that of a git not found. No start is recorded, so git was not run in some other folder instead.
TEST_F(GitDriver, FolderThatDoesNotExistCannotStartGit)
{
    const git_call call = run(path_join(folder, L"missing"), L"out=x", 30000);
    EXPECT_EQ(call.exit_code, -1);
    EXPECT_EQ(call.output, "could not start git");
    EXPECT_TRUE(started("git").empty());
}

// -----------------------------------------------------------------------------
// [SECTION] Time limit
// -----------------------------------------------------------------------------

TEST_F(GitDriver, TimeLimitEndsGitAndEverythingItStarted)
{
    // The doubles sleep far longer than the bound of a call, so a call that
    // waited for them instead of the limit fails by its bound.
    struct limit_case {
        const char* name;
        std::wstring arguments;
        bool remove_prompt_variable;
        // 1 when the time limit ended git; otherwise the code git itself ended with, even if a
        // grandchild had to be ended afterwards.
        int32_t exit_code;
        std::string output;
        size_t grandchildren;
        // Tells whether the limit ended git itself; the grandchildren are expected to be ended in
        // every case.
        bool git_killed;
    };
    // The third case is the subtle one: git is done, but its grandchild still holds the output
    // open, so the end of the output does not come by itself. The call must still return git's 0
    // and the text "done". In the fourth nothing holds the output, and the grandchild must go all
    // the same.
    const std::vector<limit_case> cases = {
        {"git outlives the limit", L"out=started\\n sleep=120000", false, 1, "started\n", 0, true},
        {"git and a grandchild holding its output outlive it", L"grandchild=120000 sleep=120000 exit=0", false, 1, "",
         1, true},
        {"git ends in time, its grandchild holds the output", L"grandchild=120000 out=done exit=0", false, 0, "done", 1,
         false},
        {"git ends in time, its grandchild holds nothing", L"detached=120000 exit=5", false, 5, "", 1, false},
        {"a prompt for credentials with terminal prompts allowed", L"password", true, 1, "", 0, true},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.name);
        scoped_environment prompt;
        if (c.remove_prompt_variable)
            prompt.remove(L"GIT_TERMINAL_PROMPT");
        // The limit is 2 s and the bound 45 s, while the sleepers last 120 s. A return within the
        // bound is therefore the work of the limit and not of a sleeper waking up.
        const git_call call = run(L"", c.arguments, 2000, 45000);
        EXPECT_TRUE(call.returned);
        EXPECT_EQ(call.exit_code, c.exit_code);
        EXPECT_EQ(call.output, c.output);
        const std::vector<double_record> git = started("git");
        ASSERT_EQ(git.size(), 1u);
        EXPECT_EQ(finished_by_itself(git[0]), !c.git_killed);
        const std::vector<double_record> grandchildren = started("grandchild");
        EXPECT_EQ(grandchildren.size(), c.grandchildren);
        // No grandchild may have written its end: each was to sleep 120 s, so an event line would
        // mean that it was left to run out. run() has already checked that none is still alive.
        for (const double_record& grandchild : grandchildren)
            EXPECT_FALSE(finished_by_itself(grandchild));
    }
}
