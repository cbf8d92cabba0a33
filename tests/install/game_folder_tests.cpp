// Game folder inspection on real folders: the game root and its candidates,
// the USA check thread, the compiled test and game_build.txt.
//
// [SECTION] Game root
// [SECTION] USA check
// [SECTION] Refresh
// [SECTION] Compiled test
// [SECTION] Build record
#include "usa_check_wait.h"
#include "install/file_digest.h"
#include "install/game_folder.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <windows.h>

namespace {

const std::string xex_bytes = "quillmar test default.xex";
// The SHA-256 of xex_bytes in upper-case hex, confirmed by an assertion in the digest test.
// Whoever changes the bytes above must change this too.
const std::string xex_digest = "130DDBB9D06486A2E277148CA847A4C8C36EB3033329681B5D168444C26ABD66";

std::wstring make_game(const std::wstring& root, const std::string& bytes = xex_bytes)
{
    // Creates root\game\default.xex, the one file that makes root count as a game root, and
    // returns its path. The bytes decide only the result of the USA check.
    const std::wstring xex = path_join(root, L"game\\default.xex");
    EXPECT_TRUE(write_file_making_folders(xex, bytes)) << narrow(xex);
    return xex;
}

std::wstring current_directory()
{
    wchar_t folder[MAX_PATH];
    // GetCurrentDirectoryW returns the length when the path fits, the size it needs when it does
    // not, and 0 on failure. In the second case the buffer holds no usable path, so the result is
    // empty, as it is after a failure.
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    return std::wstring(folder, length < MAX_PATH ? length : 0);
}

// Puts the process in a scratch folder and back again afterwards.
class InCurrentDirectory : public ::testing::Test {
protected:
    // The ASSERT leaves only this function when it fails. The calling test goes on, with the
    // failure recorded.
    void enter(const std::wstring& folder) { ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str())) << narrow(folder); }
    // The current directory belongs to the whole process, so it would carry over into later tests.
    // TearDown also runs after a failed ASSERT in the test body.
    void TearDown() override { SetCurrentDirectoryW(saved_.c_str()); }

private:
    // Set when the fixture is constructed, before the test body can call enter, so it holds the
    // directory from before the test.
    std::wstring saved_ = current_directory();
};

}  // namespace

// [SECTION] Game root

TEST(GameRoot, FirstCandidateHoldingDefaultXexWins)
{
    const std::wstring folder = make_scratch_folder(L"root-order");
    const std::wstring first = path_join(folder, L"first");
    const std::wstring second = path_join(folder, L"second");
    const std::wstring third = path_join(folder, L"third");
    const std::wstring no_xex = path_join(folder, L"no-xex");
    const std::wstring missing = path_join(folder, L"missing");
    make_game(first);
    make_game(second);
    make_game(third);
    // Gives no_xex a game folder with nothing in it. The folder called missing is never created,
    // so the two stand for different ways of not being a root.
    ASSERT_TRUE(create_directories(extended_length_path(path_join(no_xex, L"game"))));

    struct root_case {
        const char* name;
        std::vector<std::wstring> candidates;
        std::wstring root;
    };
    // The order of the candidates decides, not how many of them hold a game. In the last case
    // first\..\second must come back as the plain path of second, because callers receive an
    // absolute root.
    const std::vector<root_case> cases = {
        {"current directory before the launcher folder", {first, second, third}, first},
        {"only the launcher folder's parent has a game", {missing, no_xex, third}, third},
        {"a game folder without default.xex is passed over", {no_xex, second, third}, second},
        {"nothing found", {missing, no_xex, missing}, L""},
        {"a relative candidate comes back absolute", {path_join(first, L"..\\second")}, second},
    };
    for (const root_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(narrow(find_game_root_in(c.candidates)), narrow(c.root));
    }
}

// Both folders hold a game, so the result shows which one was taken: folder would mean that the
// empty entry had been read as the current directory, and other means that it was skipped.
TEST_F(InCurrentDirectory, EmptyCandidateIsNotTheCurrentDirectory)
{
    // An empty candidate joined with game\default.xex would name the current
    // directory's game; it must be skipped instead.
    const std::wstring folder = make_scratch_folder(L"root-empty-candidate");
    make_game(folder);
    const std::wstring other = path_join(folder, L"other");
    make_game(other);
    enter(folder);
    EXPECT_EQ(narrow(find_game_root_in({L"", other})), narrow(other));
    EXPECT_EQ(find_game_root_in({L""}), L"");
}

TEST_F(InCurrentDirectory, CandidatesAreCurrentDirectoryLauncherFolderAndItsParent)
{
    const std::wstring folder = make_scratch_folder(L"root-candidates");
    enter(folder);
    const std::wstring launcher = launcher_folder();
    ASSERT_FALSE(launcher.empty());
    const std::vector<std::wstring> candidates = game_root_candidates();
    // Has to stop the test on a wrong count, since the lines below index three entries.
    ASSERT_EQ(candidates.size(), 3u);
    // Both sides are made absolute, so the comparison does not depend on how the current directory
    // is spelled.
    EXPECT_EQ(narrow(absolute_path(candidates[0])), narrow(absolute_path(folder)));
    EXPECT_EQ(narrow(candidates[1]), narrow(launcher));
    EXPECT_EQ(narrow(candidates[2]), narrow(parent_path(launcher)));
}

TEST_F(InCurrentDirectory, GameBelowTheCurrentDirectoryIsTheGameRoot)
{
    const std::wstring folder = make_scratch_folder(L"root-current");
    make_game(folder);
    enter(folder);
    // The current directory comes first among the candidates, so the result does not depend on
    // whether a game lies near the launcher.
    EXPECT_EQ(narrow(find_game_root()), narrow(absolute_path(folder)));

    // The whole refresh with the configured digest: found, checked, not USA.
    refresh_game_state();
    // The root is already set when the refresh returns, while the digest is worked out on a
    // thread. That is why only the outcome needs a wait.
    EXPECT_EQ(narrow(installed_game.game_root), narrow(absolute_path(folder)));
    EXPECT_EQ(wait_for_usa_check(), not_usa);
}

// [SECTION] USA check

TEST(UsaCheck, DigestsAreComparedExactly)
{
    const std::wstring folder = make_scratch_folder(L"usa-check");
    const std::wstring xex = make_game(folder);
    ASSERT_EQ(sha256_file_hex(xex), xex_digest);
    std::string lower_digest = xex_digest;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can have.
    for (char& c : lower_digest)
        c = (char)std::tolower((unsigned char)c);
    std::string other_digest = xex_digest;
    // Changes the last of the 64 digits, and the choice between 6 and 7 ensures that it really
    // differs. A comparison that stopped early would miss it.
    other_digest[63] = other_digest[63] == '6' ? '7' : '6';

    struct check_case {
        const char* name;
        std::wstring path;
        std::string expected;
        int outcome;
    };
    // Only the full digest in the same letter case confirms the file: a lower-case copy fails, and
    // so does a prefix of 63 digits. In the last case the missing file gives no digest, and that
    // must not count as equal to an empty expectation.
    const std::vector<check_case> cases = {
        {"the file's own digest", xex, xex_digest, usa_confirmed},
        {"the same digest in lower case", xex, lower_digest, not_usa},
        {"one digit differs", xex, other_digest, not_usa},
        {"63 of the 64 digits", xex, xex_digest.substr(0, 63), not_usa},
        {"missing file against an empty expectation", path_join(folder, L"missing.xex"), "", not_usa},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each start is followed by its own wait, so the outcome read below belongs to this case
        // and not to the one before.
        start_usa_check(c.path, c.expected);
        EXPECT_EQ(wait_for_usa_check(), c.outcome);
    }
    {
        SCOPED_TRACE("the configured placeholder digest");
        // Without a second argument the check uses the configured digest, which the test bytes do
        // not match.
        start_usa_check(xex);
        EXPECT_EQ(wait_for_usa_check(), not_usa);
    }
}

TEST(UsaCheck, UnreadableDefaultXexEndsNotUsa)
{
    const std::wstring folder = make_scratch_folder(L"usa-unreadable");
    const std::wstring xex = make_game(folder);
    {
        SCOPED_TRACE("held open without sharing");
        // A share mode of 0 makes every other attempt to open the file fail until this handle is
        // closed. The expected digest is the right one, so not_usa can only come from the failed
        // read.
        HANDLE exclusive =
            CreateFileW(xex.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
        start_usa_check(xex, xex_digest);
        // Waits while the file is still locked. The handle is closed before the outcome is judged,
        // so the check cannot succeed late and the file is free again either way.
        const int outcome = wait_for_usa_check();
        CloseHandle(exclusive);
        EXPECT_EQ(outcome, not_usa);
    }
    {
        SCOPED_TRACE("default.xex is a folder");
        const std::wstring folder_xex = path_join(folder, L"as-folder\\game\\default.xex");
        // Creates default.xex itself as a folder, so the path exists but cannot be read as a file.
        ASSERT_TRUE(create_directories(extended_length_path(folder_xex)));
        start_usa_check(folder_xex, "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
        EXPECT_EQ(wait_for_usa_check(), not_usa);
    }
}

// [SECTION] Refresh

// One scratch tree per run, with three root candidates and a launcher folder.
class Refresh : public ::testing::Test {
protected:
    void SetUp() override
    {
        base_ = make_scratch_folder(L"refresh");
        current_ = path_join(base_, L"current");
        // The extra level named parent keeps the third candidate, the launcher folder's parent,
        // inside the scratch tree and apart from base_ and current_.
        launcher_ = path_join(base_, L"parent\\launcher");
        ASSERT_TRUE(create_directories(extended_length_path(current_)));
        ASSERT_TRUE(create_directories(extended_length_path(launcher_)));
    }
    void refresh(const std::string& expected_digest = xex_digest)
    {
        // Passes the candidates in the order the launcher uses: current directory, launcher
        // folder, its parent. launcher_ is given a second time as the folder whose build is
        // examined, which is separate from the search for the game.
        refresh_game_state_in({current_, launcher_, parent_path(launcher_)}, launcher_, expected_digest);
    }

    std::wstring base_, current_, launcher_;
};

// Runs several refreshes over one tree, so each must replace what the one before published. The
// last one has to clear a game root that was set earlier.
TEST_F(Refresh, PublishesEachState)
{
    refresh();
    // Read without waiting, since there is no file to check and the state must be final when the
    // refresh returns. The states that depend on a digest are read through wait_for_usa_check
    // instead.
    EXPECT_EQ(game_state.load(), not_installed);
    EXPECT_EQ(installed_game.game_root, L"");

    make_game(launcher_);
    refresh();
    EXPECT_EQ(narrow(installed_game.game_root), narrow(launcher_));
    EXPECT_EQ(wait_for_usa_check(), usa_confirmed);

    // The current directory's game is found first, and it is not the USA one.
    make_game(current_, "another disc");
    // The launcher folder still holds the game that was confirmed a moment ago, so a result kept
    // from the last refresh would show up here as usa_confirmed.
    refresh();
    EXPECT_EQ(narrow(installed_game.game_root), narrow(current_));
    EXPECT_EQ(wait_for_usa_check(), not_usa);

    // Removing every default.xex leaves game folders that no longer count.
    ASSERT_TRUE(DeleteFileW(path_join(current_, L"game\\default.xex").c_str()));
    ASSERT_TRUE(DeleteFileW(path_join(launcher_, L"game\\default.xex").c_str()));
    refresh();
    EXPECT_EQ(game_state.load(), not_installed);
    EXPECT_EQ(installed_game.game_root, L"");
}

// The search for the root asks only whether default.xex exists, while the USA check has to read
// it. A folder of that name passes the first and fails the second, so the game counts as installed
// but not as the USA one.
TEST_F(Refresh, UnopenableDefaultXexIsInstalledButNotUsa)
{
    ASSERT_TRUE(create_directories(extended_length_path(path_join(launcher_, L"game\\default.xex"))));
    refresh();
    EXPECT_EQ(narrow(installed_game.game_root), narrow(launcher_));
    EXPECT_EQ(wait_for_usa_check(), not_usa);
}

TEST_F(Refresh, ReadsTheBuildFromTheLauncherFolder)
{
    refresh();
    EXPECT_FALSE(installed_game.game_compiled);
    EXPECT_EQ(installed_game.built_commit, "");

    // Each file holds a single "x", because the compiled test goes by the presence of these three
    // files and not by their content.
    for (const wchar_t* name : {L"Torvane.exe", L"dxcompiler.dll", L"shaders_pc\\shader_common.h"})
        ASSERT_TRUE(write_file_making_folders(path_join(launcher_, name), "x"));
    ASSERT_TRUE(write_whole_file(path_join(launcher_, L"game_build.txt"), "commit: 0123abc\r\n"));
    refresh();
    EXPECT_TRUE(installed_game.game_compiled);
    EXPECT_EQ(installed_game.built_commit, "0123abc");
    // A finished build says nothing about the game files: with no default.xex in any candidate,
    // the state stays not_installed.
    EXPECT_EQ(game_state.load(), not_installed);
}

// [SECTION] Compiled test

TEST(CompiledTest, BuildAndShaderFiles)
{
    // The files that mark a folder as a source checkout. They are written directly below the
    // scratch folder, which makes that folder the checkout.
    const std::vector<std::wstring> checkout_marks = {L".git\\HEAD", L"launcher\\main.cpp",
                                                      L"tools\\scripts\\update.ps1"};
    const std::vector<std::wstring> plain_build = {L"app\\Torvane.exe", L"app\\dxcompiler.dll",
                                                   L"app\\shaders_pc\\shader_common.h"};
    // Takes the first list by value, so checkout_marks stays unchanged for the next case.
    auto with = [](std::vector<std::wstring> files, const std::vector<std::wstring>& more) {
        files.insert(files.end(), more.begin(), more.end());
        return files;
    };
    struct compiled_case {
        const char* name;
        std::wstring launcher;            // below the scratch folder
        std::vector<std::wstring> files;  // below the scratch folder
        bool compiled;
    };
    // Outside a checkout, all three files must lie beside the launcher. When the launcher is in
    // build or build-x64 of a checkout, the program and the library are looked for in the
    // checkout's build folder and the shader header in the checkout itself, so copies beside the
    // launcher do not help. The folder name is compared with its letter case, so Build falls under
    // the first rule.
    const std::vector<compiled_case> cases = {
        {"all three beside the launcher", L"app", plain_build, true},
        {"no dxcompiler.dll", L"app", {L"app\\Torvane.exe", L"app\\shaders_pc\\shader_common.h"}, false},
        {"no Torvane.exe", L"app", {L"app\\dxcompiler.dll", L"app\\shaders_pc\\shader_common.h"}, false},
        {"shader folder without its header",
         L"app",
         {L"app\\Torvane.exe", L"app\\dxcompiler.dll", L"app\\shaders_pc\\other.h"},
         false},
        {"nothing built", L"app", {}, false},
        // source checkouts
        {"launcher in the checkout's build folder", L"build",
         with(checkout_marks, {L"build\\Torvane.exe", L"build\\dxcompiler.dll", L"shaders_pc\\shader_common.h"}), true},
        {"checkout with the shader header only beside the launcher", L"build",
         with(checkout_marks, {L"build\\Torvane.exe", L"build\\dxcompiler.dll", L"build\\shaders_pc\\shader_common.h"}),
         false},
        {"launcher in build-x64: the game is looked for in the checkout's build", L"build-x64",
         with(checkout_marks, {L"build\\Torvane.exe", L"build\\dxcompiler.dll", L"shaders_pc\\shader_common.h"}), true},
        {"launcher in build-x64 with the game only beside it", L"build-x64",
         with(checkout_marks,
              {L"build-x64\\Torvane.exe", L"build-x64\\dxcompiler.dll", L"build-x64\\shaders_pc\\shader_common.h"}),
         false},
        {"a folder named Build is no checkout: files beside it count", L"Build",
         with(checkout_marks, {L"Build\\Torvane.exe", L"Build\\dxcompiler.dll", L"Build\\shaders_pc\\shader_common.h"}),
         true},
    };
    int index = 0;
    for (const compiled_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case, so files from an earlier one cannot make a later one
        // pass.
        const std::wstring folder = make_scratch_folder(L"compiled-" + std::to_wstring(index++));
        const std::wstring launcher = path_join(folder, c.launcher);
        // Created separately because some cases put no file into the launcher folder, and the one
        // with nothing built has no files at all.
        ASSERT_TRUE(create_directories(extended_length_path(launcher)));
        for (const std::wstring& file : c.files)
            ASSERT_TRUE(write_file_making_folders(path_join(folder, file), "x"));
        EXPECT_EQ(is_game_compiled_in(launcher), c.compiled);
    }
}

// [SECTION] Build record

TEST(BuildRecord, CommitLine)
{
    struct record_case {
        const char* name;
        std::string text;
        std::string commit;
    };
    // The first line that starts with exactly "commit: " decides, even when nothing is left of it
    // after trimming. Spaces and carriage returns are cut from the end only: "commit:   abc1234"
    // loses the eight characters of the prefix and keeps two spaces before abc1234. A line with
    // another letter case, an indent or no space after the colon is no match, and the search goes
    // on.
    const std::vector<record_case> cases = {
        {"only the commit line", "commit: 0123456789abcdef", "0123456789abcdef"},
        {"trailing spaces and a carriage return", "commit: abc1234   \r\n", "abc1234"},
        {"trailing carriage returns and spaces mixed", "commit: abc1234 \r \r\r\n", "abc1234"},
        {"leading spaces kept", "commit:   abc1234\n", "  abc1234"},
        {"lines before it ignored", "date: 2024-01-01\r\nbuilt by setup\r\n\r\ncommit: abc1234\r\n", "abc1234"},
        {"last line without a line end", "x\ncommit: abc1234", "abc1234"},
        {"short lines skipped", "commit:\ncommit\n\ncommit: abc1234\n", "abc1234"},
        {"no space after the colon", "commit:abc1234\n", ""},
        {"capital C", "Commit: abc1234\n", ""},
        {"indented line", " commit: abc1234\n", ""},
        {"non-matching lines, then a match", "commit:abc\nCommit: def\ncommit: 789abcd\n", "789abcd"},
        {"first match empty, later one ignored", "commit: \r\ncommit: abc1234\n", ""},
        {"first match only spaces, later one ignored", "commit:     \ncommit: abc1234\n", ""},
        {"second match ignored", "commit: first\ncommit: second\n", "first"},
        {"empty file", "", ""},
        {"no commit line", "date: 2024-01-01\nbranch: main\n", ""},
    };
    const std::wstring folder = make_scratch_folder(L"build-record");
    for (const record_case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one file, so each write must replace the text of the case before it
        // completely.
        ASSERT_TRUE(write_whole_file(path_join(folder, L"game_build.txt"), c.text));
        EXPECT_EQ(read_built_commit_in(folder), c.commit);
    }
    {
        SCOPED_TRACE("no game_build.txt");
        EXPECT_EQ(read_built_commit_in(make_scratch_folder(L"build-record-missing")), "");
    }
    {
        SCOPED_TRACE("game_build.txt is a folder");
        const std::wstring other = make_scratch_folder(L"build-record-folder");
        // The name exists but cannot be read as a file. The reader has to answer with an empty
        // commit, just as it does when nothing is there.
        ASSERT_TRUE(create_directories(extended_length_path(path_join(other, L"game_build.txt"))));
        EXPECT_EQ(read_built_commit_in(other), "");
    }
}
