// The update check in a source checkout, against the git.exe double: what it
// asks git, in which order, and what it concludes; the commit it compares
// with; and the release it does not offer again.
#include "child_processes.h"
#include "platform/build_constants.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "test_files.h"
#include "install/file_digest.h"
#include "update/self_update.h"
#include "update/update_check.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Both are 40 hexadecimal digits, the form of a full commit id. The cases expect latest_short
// "1111111", the first seven characters of newest; no prefix of built could pass for it.
const std::string newest = "1111111111111111111111111111111111111111";
const std::string built = "2222222222222222222222222222222222222222";

// One entry of the git double's answers file: the arguments, a tab, the actions, a line end. The
// cases write "\\n" in their actions, so the file holds a backslash and an n there, and the only
// real line end is the one that closes the entry.
std::string answer(const std::string& arguments, const std::string& actions)
{
    return arguments + "\t" + actions + "\n";
}

const std::string fetch_ok = answer("fetch --quiet --no-tags origin main", "exit=0");
const std::string newest_ok = answer("rev-parse origin/main", "out=" + newest + "\\n");
// Git's two dots select the commits that origin/main has and the build lacks. Local commits on top
// of origin/main therefore do not count, which is how a build that differs from origin/main can
// still be up to date.
const std::string range = built + "..origin/main";

struct check_case {
    const char* name;
    std::string compared;
    std::string answers;
    UpdateState state;
    std::string latest_short;
    // -1 means that there is no count, because the check ended before counting or the count
    // failed. 0 is a real count and makes the build up to date.
    int32_t change_count;
    std::vector<std::string> subjects;
    std::string error_text;
    // git commands the check must not have run (a part of the command line)
    std::vector<std::string> never_run;
};

}  // namespace

// Each case scripts git's answers, runs one check to its end, compares the whole status and then
// reads the double's record to see which commands ran. The order of steps shows in never_run: a
// failed fetch must not be followed by rev-parse, and a count of 0 must not be followed by log.
TEST(UpdateCheck, SourceCheckout)
{
    ASSERT_FALSE(test_double(L"git.exe").empty()) << "git.exe test double not on the search path";
    // The subjects are split at line ends, with carriage returns and empty lines dropped:
    // "Third\nSecond\r\n\nFirst\n" gives three entries, newest first as git printed them.
    const std::vector<check_case> cases = {
        // conclusions
        {"origin/main is the build",
         newest,
         fetch_ok + newest_ok,
         UpdateState::UpToDate,
         "1111111",
         -1,
         {},
         "",
         {"rev-list", "log"}},
        {"three new commits with their subjects",
         built,
         fetch_ok + newest_ok + answer("rev-list --count " + range, "out=3\\n") +
             answer("log --no-merges -n 8 --format=%s " + range, "out=Third\\nSecond\\r\\n\\nFirst\\n"),
         UpdateState::UpdateAvailable,
         "1111111",
         3,
         {"Third", "Second", "First"},
         "",
         {}},
        {"local commits on top of origin/main",
         built,
         fetch_ok + newest_ok + answer("rev-list --count " + range, "out=0\\n"),
         UpdateState::UpToDate,
         "1111111",
         0,
         {},
         "",
         {"log"}},
        // later steps that fail do not fail the check
        {"count fails",
         built,
         fetch_ok + newest_ok + answer("rev-list --count " + range, "exit=128") +
             answer("log --no-merges -n 8 --format=%s " + range, "out=Only\\n"),
         UpdateState::UpdateAvailable,
         "1111111",
         -1,
         {"Only"},
         "",
         {}},
        {"log fails",
         built,
         fetch_ok + newest_ok + answer("rev-list --count " + range, "out=2\\n") +
             answer("log --no-merges -n 8 --format=%s " + range, "err=fatal\\n exit=128"),
         UpdateState::UpdateAvailable,
         "1111111",
         2,
         {},
         "",
         {}},
        {"count without digits reads as 0",
         built,
         fetch_ok + newest_ok + answer("rev-list --count " + range, "out=many\\n"),
         UpdateState::UpToDate,
         "1111111",
         0,
         {},
         "",
         {"log"}},
        // a launcher built without a commit
        {"HEAD stands in for a missing commit",
         "",
         fetch_ok + newest_ok + answer("rev-parse HEAD", "out=" + built + "\\n") +
             answer("rev-list --count " + range, "out=1\\n") +
             answer("log --no-merges -n 8 --format=%s " + range, "out=New\\n"),
         UpdateState::UpdateAvailable,
         "1111111",
         1,
         {"New"},
         "",
         {}},
        {"HEAD unreadable: nothing but a commit reaches git's command line",
         "x & del *",
         fetch_ok + newest_ok + answer("rev-parse HEAD", "exit=128"),
         UpdateState::UpdateAvailable,
         "1111111",
         -1,
         {},
         "",
         {"rev-list", "log", "del"}},
        // failures
        {"fetch fails with git's last line",
         built,
         answer("fetch --quiet --no-tags origin main",
                "err=fatal:\\sunable\\sto\\saccess\\n err=fatal:\\sCould\\snot\\sread\\sfrom\\sremote\\srepository.\\n "
                "exit=128"),
         UpdateState::Error,
         "",
         -1,
         {},
         "fatal: Could not read from remote repository.",
         {"rev-parse"}},
        {"fetch fails silently",
         built,
         answer("fetch --quiet --no-tags origin main", "exit=1"),
         UpdateState::Error,
         "",
         -1,
         {},
         "git failed",
         {"rev-parse"}},
        {"origin/main is not a commit",
         built,
         fetch_ok + answer("rev-parse origin/main", "out=origin/main\\n err=fatal:\\sambiguous\\sargument\\n exit=0"),
         UpdateState::Error,
         "",
         -1,
         {},
         "fatal: ambiguous argument",
         {"rev-list"}},
    };
    const std::wstring folder = make_scratch_folder(L"update-check");
    const std::wstring answers = path_join(folder, L"answers.txt");
    const std::wstring record = path_join(folder, L"record.txt");
    // Set once, before any check starts git. The two paths stay the same for all cases; only the
    // contents of the files change.
    scoped_environment environment;
    environment.set(L"QUILLMAR_GIT_ANSWERS", answers);
    environment.set(L"QUILLMAR_GIT_RECORD", record);
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_whole_file(answers, c.answers));
        // Commands left from the case before would count against this case's never_run. The result
        // is ignored because there may be no record yet.
        DeleteFileW(record.c_str());
        UpdateCheckSources sources;
        // A checkout_root sends the check to git instead of a release server. The folder need not
        // be a repository, as only the double runs in it.
        sources.checkout_root = folder;
        sources.compared_commit = c.compared;
        const UpdateStatus status = run_update_check_in(sources);
        EXPECT_EQ(status.state, c.state);
        EXPECT_EQ(status.latest_short, c.latest_short);
        EXPECT_EQ(status.change_count, c.change_count);
        EXPECT_EQ(status.change_subjects, c.subjects);
        EXPECT_EQ(status.error_text, c.error_text);
        // The digest comes from a release's version.txt, which a source checkout does not use.
        EXPECT_TRUE(status.launcher_sha256.empty());
        for (const double_record& git : records_with_role(read_records(record), "git")) {
            const std::string command = git.count("command") ? git.at("command") : std::string();
            // The search starts at the credential option that precedes the git command, so a
            // folder name in the path of git.exe that contains "log" or "del" is not mistaken for
            // a command.
            for (const std::string& part : c.never_run)
                EXPECT_EQ(command.find(part, command.find("credential.interactive=false")), std::string::npos)
                    << "ran: " << command;
        }
    }
}

// The variable replaces the build's commit only if it holds 1 to 63 characters. Its text is not
// checked for being a commit here: "abc" comes back as it is.
TEST(UpdateCheck, ComparedCommit)
{
    struct override_case {
        const char* name;
        const wchar_t* value;  // nullptr: not set
        std::string expected;
    };
    // The two sides of the length limit, in different letters so that one cannot pass for the
    // other. The wide strings must outlive the cases, which keep only pointers into them.
    const std::string sixty_three(63, 'c');
    const std::wstring sixty_three_wide(63, L'c');
    const std::wstring sixty_four_wide(64, L'd');
    const std::vector<override_case> cases = {
        {"not set: the build's commit", nullptr, launcher_commit},
        {"empty: the build's commit", L"", launcher_commit},
        {"another commit", L"3333333333333333333333333333333333333333", "3333333333333333333333333333333333333333"},
        {"a short text replaces it too", L"abc", "abc"},
        {"63 characters fit", sixty_three_wide.c_str(), sixty_three},
        {"64 characters do not fit: no override", sixty_four_wide.c_str(), launcher_commit},
    };
    for (const override_case& c : cases) {
        SCOPED_TRACE(c.name);
        scoped_environment environment;
        // The unset case removes the variable explicitly, so a value in the environment the tests
        // were started from does not reach it.
        if (c.value == nullptr)
            environment.remove(L"QUILLMAR_UPDATE_TEST_COMMIT");
        else
            environment.set(L"QUILLMAR_UPDATE_TEST_COMMIT", c.value);
        EXPECT_EQ(compared_commit(), c.expected);
    }
}

// The second start falls into the first check's fetch, which sleeps 1.5 s. The record of the git
// double then tells how many checks really ran.
TEST(UpdateCheck, CheckNowTwiceStartsOneCheck)
{
    const std::wstring folder = make_scratch_folder(L"update-check-twice");
    const std::wstring answers = path_join(folder, L"answers.txt");
    const std::wstring record = path_join(folder, L"record.txt");
    // The fetch takes a while, as over a real network.
    ASSERT_TRUE(
        write_whole_file(answers, answer("fetch --quiet --no-tags origin main", "sleep=1500 exit=0") + newest_ok));
    scoped_environment environment;
    environment.set(L"QUILLMAR_GIT_ANSWERS", answers);
    environment.set(L"QUILLMAR_GIT_RECORD", record);
    UpdateCheckSources sources;
    sources.checkout_root = folder;
    // With the build equal to origin/main the check ends after rev-parse, so the two scripted
    // answers are enough.
    sources.compared_commit = newest;
    start_update_check_in(sources);
    start_update_check_in(sources);
    // Holds only while the fetch still sleeps: both starts return without waiting for the check.
    EXPECT_EQ(update_snapshot().state, UpdateState::Checking);
    // The claim on the network is what tells that the check has ended, so the snapshot below is
    // read only after it is released. The limit of 60 s turns a check that hangs into a failure.
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (network_claimed() && GetTickCount64() < deadline)
        Sleep(20);
    ASSERT_FALSE(network_claimed()) << "the check did not end";
    const UpdateStatus status = update_snapshot();
    EXPECT_EQ(status.state, UpdateState::UpToDate);
    EXPECT_NE(status.finished_at, 0u);
    // The spaces around "fetch" match the command as a word of its own. Exactly one is expected,
    // so a check that never reached git fails here as well.
    size_t fetches = 0;
    for (const double_record& git : records_with_role(read_records(record), "git"))
        if (git.count("command") != 0 && git.at("command").find(" fetch ") != std::string::npos)
            ++fetches;
    EXPECT_EQ(fetches, 1u) << "the second press started a second check";
}

// A release that did not start is not offered again: in this run by its
// digest, in a later one by the .failed file beside the launcher.
TEST(UpdateCheck, ReleaseKeptBack)
{
    const std::wstring failed = launcher_executable_path() + L".failed";
    // A .failed file left by an interrupted run would be read as a release kept back and spoil the
    // first expectation, so the test stops here.
    ASSERT_FALSE(path_exists(failed));
    EXPECT_EQ(kept_back_release_digest(), "") << "none";

    ASSERT_TRUE(write_whole_file(failed, "a launcher that did not start"));
    const std::string failed_digest = sha256_file_hex(failed);
    ASSERT_EQ(failed_digest.size(), 64u);
    EXPECT_EQ(kept_back_release_digest(), failed_digest) << "from an earlier run";

    // Differs from the file's digest while the file is still there, which shows that the digest of
    // this run takes precedence over the .failed file.
    const std::string this_run(64, 'C');
    set_kept_back_digest_for_test(this_run);
    EXPECT_EQ(kept_back_release_digest(), this_run) << "from this run";
    // The digest is state of the process and would reach later tests. The file has to go too, or
    // the assertion at the top fails in the next run.
    set_kept_back_digest_for_test("");
    EXPECT_TRUE(DeleteFileW(failed.c_str()));
}
