// The install job: staging folder, swap, every failure and what it leaves on
// disk, the job record as the interface drives it, and a crash mid-copy.
#include "install/install_job.h"
#include "install/game_manifest_rules.h"
#include "platform/folders.h"
#include "platform/job_thread.h"
#include "platform/path_rules.h"
#include "platform/windows_error.h"
#include "refused_allocations.h"
#include "test_files.h"
#include "xdvdfs_image.h"

#include <gtest/gtest.h>

#include <memory>
#include <windows.h>

namespace {

// A launcher folder with the user's saves and logs beside the game.
struct launcher_layout {
    // The folder the tests pass as the launcher's own; the game, its staging folder and its backup
    // all sit directly inside it.
    std::wstring base;
    // Relative path to file contents, taken before a test adds a game or an image, so it is the
    // reference for what an install must leave alone.
    std::map<std::wstring, std::string> saves_before;

    // These three only build names. None of the folders exists until a test or an install makes
    // it, so a test can ask for a path just to check that it is absent.
    std::wstring game() const { return path_join(base, L"game"); }
    std::wstring partial() const { return path_join(base, L"game.partial"); }
    std::wstring old() const { return path_join(base, L"game.old"); }
};

// Gives a test a base folder with one save and one log but no game. A test that needs an earlier
// game, staging folder or backup puts it there itself with put_tree.
launcher_layout make_layout(const std::wstring& name)
{
    launcher_layout layout;
    layout.base = make_scratch_folder(name);
    create_directories(extended_length_path(path_join(layout.base, L"userdata\\content")));
    create_directories(extended_length_path(path_join(layout.base, L"logs")));
    write_whole_file(path_join(layout.base, L"userdata\\content\\save1.dat"), "my progress");
    write_whole_file(path_join(layout.base, L"logs\\torvane_1.log"), "log");
    // Must come after the two files are written, or the snapshot would lack them and
    // untouched_saves would report them as a difference.
    layout.saves_before = list_tree(layout.base);
    return layout;
}

// userdata and logs exactly as they were.
std::string untouched_saves(const launcher_layout& layout)
{
    // Images and game folders are put in the same base after the snapshot, so only paths beginning
    // with userdata or logs are compared; everything else may change freely.
    std::map<std::wstring, std::string> now;
    for (const auto& [path, bytes] : list_tree(layout.base))
        if (path.rfind(L"userdata", 0) == 0 || path.rfind(L"logs", 0) == 0)
            now[path] = bytes;
    // The snapshot goes through the same filter, so a file that was deleted, added or changed
    // under either folder shows up as a difference.
    std::map<std::wstring, std::string> before;
    for (const auto& [path, bytes] : layout.saves_before)
        if (path.rfind(L"userdata", 0) == 0 || path.rfind(L"logs", 0) == 0)
            before[path] = bytes;
    // An empty string means both sides match, which is why callers compare the result with "" and
    // get the difference printed when it fails.
    return tree_difference(now, before);
}

// The version goes into both the contents of default.xex and the name of the movie. Two versions
// thus differ in their set of files too: an install that merged "two" into "one" would leave
// movie-one.wmv behind and fail the tree comparison.
std::vector<tree_item> game_version(const std::string& version)
{
    // The 6 << 20 pattern bytes (6,291,456) make the copy large enough to be cancelled on the way
    // and to need the copy buffer that a later test refuses.
    return {tree_file("default.xex", "xex " + version + pattern_bytes(6 << 20, 7)),
            tree_directory("media", {tree_file("movie-" + version + ".wmv", pattern_bytes(300000, 8))})};
}

// Writes the image into the launcher folder itself, beside userdata and logs. A failed write is
// reported with EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
std::wstring image_of(const launcher_layout& layout, const std::wstring& name, const std::vector<tree_item>& tree)
{
    const std::wstring path = path_join(layout.base, name);
    EXPECT_EQ(write_tree_image_file(path, tree), "");
    return path;
}

struct install_result {
    bool ok = false;
    std::string error;
};

// Runs the install on the calling thread, without a job record, so the result is final when this
// returns. The progress record is new for each call and is dropped afterwards.
install_result install(const launcher_layout& layout, const std::wstring& image)
{
    install_result result;
    extract_progress progress;
    result.ok = install_game_from_image(image, layout.base, &progress, result.error);
    return result;
}

// Waits with a bound for the current job to leave running.
bool wait_for_job(unsigned timeout_ms = 60000)
{
    // A job must exist here: the record is dereferenced without a null check, so call this after
    // start_install has succeeded and before destroy_install_job.
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (current_install_job()->install_status.load() == JobState::Running) {
        // Returning false instead of failing lets the caller use ASSERT_TRUE with its own message,
        // and keeps a hung job from hanging the whole test run.
        if (GetTickCount64() > deadline)
            return false;
        Sleep(5);
    }
    return true;
}

}  // namespace

// The second block installs over the result of the first, so their order matters.
TEST(InstallGame, FirstInstallAndReinstall)
{
    const launcher_layout layout = make_layout(L"install-first");
    const std::wstring image_one = image_of(layout, L"one.iso", game_version("one"));
    {
        SCOPED_TRACE("first install");
        const install_result result = install(layout, image_one);
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(tree_difference(list_game_tree(layout.game()), expected_tree(game_version("one"))), "");
        EXPECT_FALSE(path_exists(layout.old()));
        EXPECT_FALSE(path_exists(layout.partial()));
    }
    {
        SCOPED_TRACE("reinstall over it");
        const std::wstring image_two = image_of(layout, L"two.iso", game_version("two"));
        const install_result result = install(layout, image_two);
        EXPECT_TRUE(result.ok) << result.error;
        // Compares the full set of files, so anything left over from version "one" would count as
        // a difference, not just a wrong default.xex.
        EXPECT_EQ(tree_difference(list_game_tree(layout.game()), expected_tree(game_version("two"))), "");
        EXPECT_FALSE(path_exists(layout.old()));
        EXPECT_FALSE(path_exists(layout.partial()));
    }
    EXPECT_EQ(untouched_saves(layout), "");
}

// Each case starts with a complete old game and must end with that same game, without a staging
// folder or a backup beside it.
TEST(InstallGame, FailuresKeepTheGame)
{
    struct failure_case {
        const char* name;
        std::vector<tree_item> image_tree;
        std::string error;
    };
    // The second image does contain default.xex, so it passes the check the first one fails and is
    // refused for the name a|b instead; Windows does not allow | in a file name.
    const std::vector<failure_case> cases = {
        {"no default.xex",
         {tree_file("readme.txt", "x")},
         "default.xex not found in the image (not an Xbox 360 game disc?)"},
        {"unsafe name", {tree_file("default.xex", "x"), tree_file("a|b", "x")}, "unsafe file name in the image"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        const launcher_layout layout = make_layout(L"install-fail");
        put_tree(layout.game(), game_version("old"));
        const install_result result = install(layout, image_of(layout, L"bad.iso", c.image_tree));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(tree_difference(list_game_tree(layout.game()), expected_tree(game_version("old"))), "");
        EXPECT_FALSE(path_exists(layout.partial()));
        EXPECT_FALSE(path_exists(layout.old()));
        EXPECT_EQ(untouched_saves(layout), "");
    }
    {
        SCOPED_TRACE("missing image");
        const launcher_layout layout = make_layout(L"install-missing");
        // No image is written under this name, so the install fails on opening it. There was no
        // game before, and the failed run must not leave an empty game folder either.
        const install_result result = install(layout, path_join(layout.base, L"nothing.iso"));
        EXPECT_EQ(result.error, "cannot open the file");
        EXPECT_FALSE(path_exists(layout.partial()));
        EXPECT_FALSE(path_exists(layout.game()));
    }
}

TEST(InstallGame, LeftoversOfACrashedRunAreCleared)
{
    const launcher_layout layout = make_layout(L"install-leftovers");
    put_tree(layout.game(), game_version("current"));
    // Whatever an interrupted run left, including names only the
    // extended-length form can delete and a tree beyond MAX_PATH.
    std::vector<tree_item> deep = {tree_file("bottom", "x")};
    // Wraps from the inside out: the innermost folder is thirty times 'a', the outermost thirty
    // times 'l'. Twelve names with their separators come to 12 * 31 = 372 characters, past
    // MAX_PATH (260) even before the base folder is added.
    for (int i = 0; i < 12; ++i)
        deep = {tree_directory(std::string(30, (char)('a' + i)), deep)};
    // CON and NUL.txt are device names to ordinary Win32 paths, so a removal that does not use the
    // extended-length form would not reach these files.
    std::vector<tree_item> junk = {tree_file("default.xex", "half"), tree_file("CON", "device name"),
                                   tree_file("NUL.txt", "device name"), tree_directory("deep", deep)};
    put_tree(layout.partial(), junk);
    // This backup has a default.xex as well, but a game folder exists, so it must be cleared as a
    // leftover and not be put back over the current game.
    put_tree(layout.old(), junk);
    // Proves that a file called CON was really created; without it the checks that the folders are
    // gone would say nothing about device names.
    ASSERT_TRUE(path_exists(path_join(layout.old(), L"CON")));
    const install_result result = install(layout, image_of(layout, L"new.iso", game_version("new")));
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(tree_difference(list_game_tree(layout.game()), expected_tree(game_version("new"))), "");
    EXPECT_FALSE(path_exists(layout.partial()));
    EXPECT_FALSE(path_exists(layout.old()));
    EXPECT_EQ(untouched_saves(layout), "");
}

// With no game folder present, a game.old that holds default.xex is the user's only copy, so
// clearing it as a leftover would lose the game.
TEST(InstallGame, GameLeftOnlyInGameOldIsPutBack)
{
    // The state a run leaves when it dies between its two renames.
    struct recovery_case {
        const char* name;
        std::vector<tree_item> image_tree;
        bool ok;
        const char* game_afterwards;
    };
    // The first image has no default.xex and fails, so the old game must end up in game again and
    // not merely survive in game.old. The second replaces it as a normal reinstall would.
    const std::vector<recovery_case> cases = {
        {"and a failing install keeps it", {tree_file("nothing", "x")}, false, "old"},
        {"and a good install replaces it", game_version("new"), true, "new"},
    };
    for (const recovery_case& c : cases) {
        SCOPED_TRACE(c.name);
        const launcher_layout layout = make_layout(L"install-recover");
        put_tree(layout.old(), game_version("old"));
        // The staging folder also has a default.xex, but a half-written one; it must be cleared
        // and never be taken for the game.
        put_tree(layout.partial(), {tree_file("default.xex", "half written")});
        const install_result result = install(layout, image_of(layout, L"image.iso", c.image_tree));
        EXPECT_EQ(result.ok, c.ok) << result.error;
        EXPECT_EQ(tree_difference(list_game_tree(layout.game()), expected_tree(game_version(c.game_afterwards))), "");
        EXPECT_FALSE(path_exists(layout.old()));
        EXPECT_FALSE(path_exists(layout.partial()));
    }
    {
        SCOPED_TRACE("a game.old without default.xex is only a leftover");
        const launcher_layout layout = make_layout(L"install-recover-junk");
        // Without default.xex the folder is not put back as a game. It is removed even though the
        // install itself fails, so neither folder exists afterwards.
        put_tree(layout.old(), {tree_file("other.bin", "x")});
        const install_result result = install(layout, image_of(layout, L"image.iso", {tree_file("nothing", "x")}));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(path_exists(layout.game()));
        EXPECT_FALSE(path_exists(layout.old()));
    }
}

// Makes the first of the two renames fail, the one from game to game.old, at a point where the new
// game is already fully staged.
TEST(InstallGame, GameFolderThatCannotBeRenamed)
{
    const launcher_layout layout = make_layout(L"install-locked");
    put_tree(layout.game(), game_version("old"));
    const std::wstring image = image_of(layout, L"new.iso", game_version("new"));
    // Declared outside the block so that the message can be checked after the folder has been
    // unlocked.
    std::string error;
    {
        // Holds the lock for this block only; the folder has to be an ordinary one again by the
        // time the scratch folder is cleaned up or reused.
        immutable_folder locked(layout.game());
        // Setting the immutable flag needs privileges and a file system that supports it, so the
        // test is skipped where it cannot create its own condition.
        if (!locked.active)
            GTEST_SKIP() << "chattr +i is not available here, so a rename cannot be made to fail";
        const install_result result = install(layout, image);
        EXPECT_FALSE(result.ok);
        error = result.error;
    }
    EXPECT_EQ(error, "cannot move " + narrow(layout.game()) + ": access denied (the launcher's folder)");
    EXPECT_EQ(tree_difference(list_game_tree(layout.game()), expected_tree(game_version("old"))), "");
    // The staging folder is not locked here, so the failed run can remove it. When the staging
    // folder itself is locked, as in the later swap test, it stays.
    EXPECT_FALSE(path_exists(layout.partial()));
    EXPECT_FALSE(path_exists(layout.old()));
    EXPECT_EQ(untouched_saves(layout), "");
}

namespace {

// One image file whose copy takes long enough for a test to catch the job
// between its extraction and its swap (sparse zeros cost nothing to make).
std::vector<tree_item> slow_single_file_game()
{
    // With a single file, default.xex is the last name shown before the swap's "...", so seeing
    // that name means no other file is still to come. Its size is 96 << 20, or 100,663,296 bytes.
    tree_item xex;
    xex.name = "default.xex";
    xex.zero_size = 96ull << 20;
    return {xex};
}

// Runs the current job until its extraction has ended and then, before it
// swaps, calls before_swap. The extractor names each file under the record's
// lock and the swap names "..." under it: holding the lock from the moment
// default.xex is named until all its bytes are copied keeps the job waiting
// between the two. False when the job got past that point first.
template <typename Action>
bool between_extraction_and_swap(install_job* job, const std::wstring& staging, Action before_swap)
{
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (GetTickCount64() < deadline) {
        // Taken anew on each pass, so the name is read and acted on without the job being able to
        // change it in between.
        mutex_lock hold(job->lock);
        if (job->current_file == "...")
            return false;
        // The total is tested for 0 as well, because before it is set 0 < 0 is false and an
        // unstarted copy would look finished. Waiting for the manifest matters too: before_swap
        // makes the staging folder immutable, and a manifest could then no longer be created in
        // it.
        if (job->current_file == "default.xex") {
            // The copy has ended and the manifest of the files is in the
            // staging folder; the job then waits for the lock to say "...".
            while (job->bytes_done.load() < job->bytes_total.load() || job->bytes_total.load() == 0 ||
                   !path_exists(path_join(staging, game_manifest_name))) {
                // A job that fails during the copy never reaches its total, so without this check
                // the loop would go on holding the lock for good.
                if (job->install_status.load() != JobState::Running || GetTickCount64() > deadline)
                    return false;
                Sleep(1);
            }
            // The lock is still held here, so the action must not wait for the job, which cannot
            // go on until this function returns.
            before_swap();
            return true;  // the lock goes with hold, and the job swaps
        }
        // Comes after the name checks: a job that ended without showing either name has failed
        // early, and there is nothing left to catch.
        if (job->install_status.load() != JobState::Running)
            return false;
        // Without the explicit unlock the lock would be held through the sleep, as hold is
        // destroyed only at the end of the pass, and the job would hardly get a chance to name its
        // file.
        hold.unlock();
        Sleep(1);
    }
    return false;
}

}  // namespace

// Lets the first rename work and makes the second fail, from game.partial to game. At that moment
// the old game is in game.old, so the install has to undo its first step.
TEST(InstallGame, StagingThatCannotBeMovedInPutsThePreviousGameBack)
{
    struct swap_case {
        const char* name;
        bool previous_game;
    };
    const std::vector<swap_case> cases = {
        {"a reinstall: game.old is renamed back to game", true},
        {"a first install: nothing to put back", false},
    };
    for (const swap_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The job can outrun the test on a busy machine; each try starts over.
        bool caught = false;
        // The message and the layout outlive the loop because the checks after it look at the
        // attempt that was caught.
        std::string error;
        launcher_layout layout;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            layout = make_layout(L"install-partial-locked");
            if (c.previous_game)
                put_tree(layout.game(), game_version("old"));
            ASSERT_TRUE(start_install(image_of(layout, L"new.iso", slow_single_file_game()), layout.base));
            install_job* job = current_install_job();
            // Declared outside the callback so that the folder stays locked while the job attempts
            // its swap. It is released at the end of this pass, after the job has ended.
            std::unique_ptr<immutable_folder> locked;
            caught = between_extraction_and_swap(job, layout.partial(),
                                                 [&]() { locked.reset(new immutable_folder(layout.partial())); });
            // The job must have ended before its result text is read without the lock and before
            // its record is destroyed.
            ASSERT_TRUE(wait_for_job()) << "the install did not end within 60 s";
            // When the job was not caught the callback never ran and locked is null, so caught has
            // to be tested first.
            ASSERT_TRUE(!caught || locked->active) << "chattr +i failed on game.partial";
            error = job->result_text;
            // A missed attempt is an undisturbed install and must have succeeded; a failure there
            // is a real one and not a matter of timing.
            EXPECT_EQ(job->install_status.load(), caught ? JobState::Failed : JobState::Succeeded) << error;
            destroy_install_job();
        }
        ASSERT_TRUE(caught) << "the install was never caught between its extraction and its swap";

        // Naming game.partial, not game, shows that the second rename failed and that the first
        // had gone through.
        EXPECT_EQ(error, "cannot move " + narrow(layout.partial()) + ": access denied (the launcher's folder)");
        if (c.previous_game)
            EXPECT_EQ(tree_difference(list_game_tree(layout.game()), expected_tree(game_version("old"))), "");
        else
            EXPECT_FALSE(path_exists(layout.game()));
        EXPECT_FALSE(path_exists(layout.old()));
        // An immutable folder does not let its entries be deleted, so the failed run cannot clear
        // its staging here.
        EXPECT_TRUE(path_exists(path_join(layout.partial(), L"default.xex"))) << "game.partial stays";
        EXPECT_EQ(untouched_saves(layout), "");

        // The next run clears the staging folder and installs.
        const install_result next = install(layout, image_of(layout, L"next.iso", game_version("next")));
        EXPECT_TRUE(next.ok) << next.error;
        EXPECT_EQ(tree_difference(list_game_tree(layout.game()), expected_tree(game_version("next"))), "");
        EXPECT_FALSE(path_exists(layout.partial()));
        EXPECT_FALSE(path_exists(layout.old()));
    }
}

TEST(InstallGame, NoLauncherFolderIsRefusedAndTouchesNothing)
{
    // A launcher path too long for MAX_PATH leaves the launcher folder empty:
    // the install must not fall back to the current directory, where this
    // layout's game, staging and backup folders wait.
    const launcher_layout layout = make_layout(L"install-no-base");
    put_tree(layout.game(), game_version("old"));
    put_tree(layout.partial(), {tree_file("default.xex", "a staging folder of someone else")});
    put_tree(layout.old(), {tree_file("default.xex", "a backup of someone else")});
    const std::wstring image = image_of(layout, L"new.iso", game_version("new"));
    // Taken after the image is written, as the image lies in the same folder and is part of the
    // comparison.
    const auto before = list_tree(layout.base);

    // The current directory belongs to the whole process, so it is saved here and restored right
    // after the call, before any check, to keep later tests unaffected.
    wchar_t saved[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, saved);
    ASSERT_TRUE(SetCurrentDirectoryW(layout.base.c_str()));
    extract_progress progress;
    std::string error;
    const bool ok = install_game_from_image(image, L"", &progress, error);
    SetCurrentDirectoryW(saved);

    EXPECT_FALSE(ok);
    EXPECT_EQ(error,
              "the launcher's folder path is too long (260 characters or more); move the launcher to a "
              "shorter folder");
    EXPECT_EQ(tree_difference(list_tree(layout.base), before), "");
}

// Clearing a leftover must treat a link as an entry to remove and not as a folder to empty, or
// files outside the launcher folder would be lost.
TEST(InstallGame, RemovalNeverFollowsLinks)
{
    // Wine shows a host symbolic link to a folder as a reparse point, as
    // Windows shows a junction or a directory link. (A host link to a file
    // looks like a plain file under Wine, and deleting it deletes its
    // target, so that case cannot be shown here.)
    const launcher_layout layout = make_layout(L"install-links");
    const std::wstring outside = make_scratch_folder(L"install-links-outside");
    // The nested folder makes the check cover a removal that descends through the link by more
    // than one level.
    put_tree(outside, {tree_file("precious.sav", "keep me"), tree_directory("inner", {tree_file("also.sav", "me")})});
    const auto outside_before = list_tree(outside);
    put_tree(layout.game(), game_version("old"));
    put_tree(layout.partial(), {tree_file("default.xex", "half")});
    const std::string target = unix_path(outside);
    ASSERT_FALSE(target.empty());
    // The two links cover two ways in: this one is met while the contents of game.partial are
    // being removed, the next one is game.old itself.
    ASSERT_TRUE(run_host_command("/bin/ln -sfn " + target + " " + unix_path(layout.partial()) + "/folder-link"));
    ASSERT_TRUE(run_host_command("/bin/ln -sfn " + target + " " + unix_path(layout.base) + "/game.old"));
    // Shows that both links lead to the outside folder; if they did not, nothing could be followed
    // and the test would pass without testing anything.
    ASSERT_TRUE(path_exists(path_join(layout.partial(), L"folder-link\\precious.sav")));
    ASSERT_TRUE(path_exists(path_join(layout.old(), L"precious.sav")));

    const install_result result = install(layout, image_of(layout, L"new.iso", game_version("new")));
    EXPECT_EQ(tree_difference(list_tree(outside), outside_before), "");
    // Windows removes the links themselves and the install succeeds; Wine
    // cannot remove a link to a non-empty folder, so game.old stays in the
    // way there. Either way a complete game is in place.
    const std::string game_now = tree_difference(list_game_tree(layout.game()), expected_tree(game_version("new")));
    if (result.ok)
        EXPECT_EQ(game_now, "");
    else
        EXPECT_EQ(tree_difference(list_game_tree(layout.game()), expected_tree(game_version("old"))), "")
            << result.error;
}

// The three runs share one layout, and each starts from the game the run before it left, so they
// cannot be reordered.
TEST(install_job, DrivenAsTheInterfaceDrivesIt)
{
    const launcher_layout layout = make_layout(L"job");
    put_tree(layout.game(), game_version("old"));
    {
        SCOPED_TRACE("a successful run");
        ASSERT_TRUE(start_install(image_of(layout, L"new.iso", game_version("new")), layout.base));
        install_job* job = current_install_job();
        ASSERT_NE(job, nullptr);
        EXPECT_FALSE(start_install(path_join(layout.base, L"other.iso"), layout.base) &&
                     job->install_status == JobState::Running)
            << "a second install started while the first was running";
        ASSERT_TRUE(wait_for_job()) << "the install did not end within 60 s";
        EXPECT_EQ(job->install_status.load(), JobState::Succeeded);
        EXPECT_EQ(job->result_text, "");
        EXPECT_EQ(job->bytes_done.load(), job->bytes_total.load());
        // The total covers more than default.xex: "xex new" and its pattern make 6,291,463 bytes,
        // and the movie adds 300,000, for 6,591,463 against a bound of 6,291,456.
        EXPECT_GT(job->bytes_total.load(), 6u << 20);
        // The name the swap sets is the last one, so it is still there after a successful run.
        EXPECT_EQ(job->current_file, "...");
        destroy_install_job();
        EXPECT_EQ(current_install_job(), nullptr);
        EXPECT_EQ(tree_difference(list_game_tree(layout.game()), expected_tree(game_version("new"))), "");
    }
    {
        SCOPED_TRACE("cancelled at once");
        ASSERT_TRUE(start_install(image_of(layout, L"third.iso", game_version("third")), layout.base));
        // Set right after the start, so the job sees it long before the copy could be complete and
        // has nothing swapped in yet.
        current_install_job()->cancel_requested = true;
        ASSERT_TRUE(wait_for_job()) << "the install did not end within 60 s";
        EXPECT_EQ(current_install_job()->install_status.load(), JobState::Cancelled);
        EXPECT_EQ(current_install_job()->result_text, "cancelled");
        // Still the game of the first run: a cancelled install must behave like a failed one
        // towards the game.
        EXPECT_EQ(tree_difference(list_game_tree(layout.game()), expected_tree(game_version("new"))), "");
        EXPECT_FALSE(path_exists(layout.partial()));
        destroy_install_job();
    }
    {
        SCOPED_TRACE("cancelled at exit");
        ASSERT_TRUE(start_install(image_of(layout, L"fourth.iso", game_version("fourth")), layout.base));
        cancel_install_and_wait();
        // No wait is needed, as the call returns only when the job is over. The job may have
        // finished before the cancel reached it, so any ended state is accepted and below only the
        // presence of default.xex is checked, not which version it is.
        EXPECT_NE(current_install_job()->install_status.load(), JobState::Running);
        EXPECT_FALSE(path_exists(layout.partial()));
        EXPECT_TRUE(path_exists(path_join(layout.game(), L"default.xex")));
        destroy_install_job();
    }
    EXPECT_EQ(untouched_saves(layout), "");
}

// Failures at the edges of the job must end up in the record like any other, with a text to show,
// instead of leaving it at Running.
TEST(install_job, NoThreadOrNoMemoryEndsTheJobAsAFailure)
{
    struct boundary_case {
        const char* name;
        int threads_refused;
        size_t smallest_refused_allocation;  // 0: none refused
        std::string text;
    };
    const std::vector<boundary_case> cases = {
        {"no thread for the job", 1, 0, "could not start the install (no thread could be created)"},
        {"out of memory for the copy buffer", 0, 1u << 20, "out of memory"},
    };
    for (const boundary_case& c : cases) {
        SCOPED_TRACE(c.name);
        const launcher_layout layout = make_layout(L"job-boundary");
        put_tree(layout.game(), game_version("old"));
        // Built before any refusal is in force, because the tree holds strings of more than 6 MiB
        // that would be refused as well.
        const std::wstring image = image_of(layout, L"new.iso", game_version("new"));
        {
            // Lives until the job has ended and is gone before the checks, which build large trees
            // again. Only requests from 1u << 20 (1,048,576 bytes) up are refused, so the small
            // allocations of the job still work.
            std::unique_ptr<refused_allocations> refused;
            if (c.smallest_refused_allocation != 0)
                refused.reset(new refused_allocations(c.smallest_refused_allocation));
            refuse_threads_for_testing(c.threads_refused);
            const bool started = start_install(image, layout.base);
            // Reset before the assertion, since a failing ASSERT returns at once and would leave
            // threads refused for later tests.
            refuse_threads_for_testing(0);
            // True even when no thread could be created: the record exists and carries the
            // failure, so the caller learns of it in the same way as of a failed copy.
            ASSERT_TRUE(started);
            ASSERT_TRUE(wait_for_job()) << "the install did not end within 60 s";
        }
        EXPECT_EQ(current_install_job()->install_status.load(), JobState::Failed);
        EXPECT_EQ(current_install_job()->result_text, c.text);
        destroy_install_job();
        EXPECT_EQ(tree_difference(list_game_tree(layout.game()), expected_tree(game_version("old"))), "");
        EXPECT_EQ(untouched_saves(layout), "");

        // Nothing is left in a state the next install cannot take up.
        ASSERT_TRUE(start_install(image, layout.base));
        ASSERT_TRUE(wait_for_job()) << "the install did not end within 60 s";
        EXPECT_EQ(current_install_job()->install_status.load(), JobState::Succeeded)
            << current_install_job()->result_text;
        destroy_install_job();
        EXPECT_EQ(tree_difference(list_game_tree(layout.game()), expected_tree(game_version("new"))), "");
        EXPECT_FALSE(path_exists(layout.partial()));
    }
}

// Runs the install in a process of its own, as only a killed process ends with no chance to clean
// up after itself.
TEST(InstallGame, KilledMidCopyLeavesThePreviousGame)
{
    const launcher_layout layout = make_layout(L"install-crash");
    put_tree(layout.game(), game_version("old"));
    // The runner holds its copy after its first pieces (install_runner's
    // HOLD_AFTER_BYTES), so the copy is still running when it is killed.
    const std::wstring image = image_of(layout, L"big.iso", slow_copy_tree());

    const std::wstring runner = path_join(launcher_folder(), L"install_runner.exe");
    // The paths are quoted so that a space in one does not split it into two arguments. The order
    // is image, launcher folder, then the number of bytes after which to hold.
    std::wstring command_line =
        L"\"" + runner + L"\" \"" + image + L"\" \"" + layout.base + L"\" " + std::to_wstring(runner_hold_after_bytes);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write to its command line, so it gets the string's own writable buffer
    // and not a constant.
    ASSERT_TRUE(CreateProcessW(runner.c_str(), &command_line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
    // Kill it as soon as staged data appears.
    bool copying = false;
    const ULONGLONG deadline = GetTickCount64() + 60000;
    // A wait of 0 ms only asks whether the runner is still alive, so the loop also ends early when
    // the runner exits by itself.
    while (GetTickCount64() < deadline && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        if (folder_has_file_data(layout.partial())) {
            copying = true;
            break;
        }
        Sleep(1);
    }
    TerminateProcess(process.hProcess, 77);
    // TerminateProcess does not wait for the end of the process; until it is gone it could still
    // hold files open and its exit code would not be final.
    WaitForSingleObject(process.hProcess, 10000);
    DWORD exit_code = 0;
    GetExitCodeProcess(process.hProcess, &exit_code);
    // Closed before the assertions, which return from the test when they fail and would leak the
    // handles.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_TRUE(copying) << "no staged data appeared within 60 s";
    // 77 is the code given to TerminateProcess. A runner that had already ended keeps its own
    // code, so this tells a kill from a normal end.
    ASSERT_EQ(exit_code, 77u) << "the install ended by itself before it could be killed";
    ASSERT_TRUE(path_exists(layout.partial()));

    EXPECT_EQ(tree_difference(list_game_tree(layout.game()), expected_tree(game_version("old"))), "");
    // The next install has to clear the half-written staging folder before it can stage its own
    // files.
    const install_result next = install(layout, image_of(layout, L"next.iso", game_version("next")));
    EXPECT_TRUE(next.ok) << next.error;
    EXPECT_EQ(tree_difference(list_game_tree(layout.game()), expected_tree(game_version("next"))), "");
    EXPECT_FALSE(path_exists(layout.partial()));
    EXPECT_FALSE(path_exists(layout.old()));
    EXPECT_EQ(untouched_saves(layout), "");
}

// Start-up clearing works in two parts: a game in game.old is put back before the call returns,
// while the removal of leftovers may go on afterwards.
TEST(InstallLeftovers, ClearedAtStartUpWithoutRacingAnInstall)
{
    // Enough leftover files that removing them takes a moment under Wine.
    auto many_leftovers = [] {
        std::vector<tree_item> files;
        for (int i = 0; i < 1500; ++i)
            files.push_back(tree_file("left" + std::to_string(i) + ".bin", "x"));
        return std::vector<tree_item>{tree_file("default.xex", "half"), tree_directory("pack", files)};
    };
    {
        SCOPED_TRACE("a game left only in game.old is back when the call returns");
        const launcher_layout layout = make_layout(L"leftovers-backup");
        put_tree(layout.old(), game_version("old"));
        put_tree(layout.partial(), many_leftovers());
        start_clearing_install_leftovers(layout.base);
        // Checked without any wait, since the launcher may look for the game as soon as the call
        // is back.
        EXPECT_EQ(tree_difference(list_game_tree(layout.game()), expected_tree(game_version("old"))), "");
        // The removal gets a bounded wait, as it need not be finished when the call returns.
        const ULONGLONG deadline = GetTickCount64() + 60000;
        while ((path_exists(layout.partial()) || path_exists(layout.old())) && GetTickCount64() < deadline)
            Sleep(5);
        EXPECT_FALSE(path_exists(layout.partial())) << "game.partial was not removed within 60 s";
        EXPECT_FALSE(path_exists(layout.old()));
        EXPECT_EQ(untouched_saves(layout), "");
    }
    {
        // The install waits for the clearing, then clears and installs itself.
        SCOPED_TRACE("an install started while the clearing runs");
        const launcher_layout layout = make_layout(L"leftovers-install");
        put_tree(layout.game(), game_version("old"));
        put_tree(layout.partial(), many_leftovers());
        const std::wstring image = image_of(layout, L"new.iso", game_version("new"));
        // The clearing and the install both work on game.partial. If they overlapped, the clearing
        // could delete files the install had just staged, and the tree comparison below would show
        // them missing.
        start_clearing_install_leftovers(layout.base);
        ASSERT_TRUE(start_install(image, layout.base));
        ASSERT_TRUE(wait_for_job()) << "the install did not end within 60 s";
        EXPECT_EQ(current_install_job()->install_status.load(), JobState::Succeeded)
            << current_install_job()->result_text;
        destroy_install_job();
        EXPECT_EQ(tree_difference(list_game_tree(layout.game()), expected_tree(game_version("new"))), "");
        EXPECT_FALSE(path_exists(layout.partial()));
        EXPECT_FALSE(path_exists(layout.old()));
        EXPECT_EQ(untouched_saves(layout), "");
    }
}
