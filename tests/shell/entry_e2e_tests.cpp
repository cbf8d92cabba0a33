// The launcher executable end to end: its command-line modes, exit codes and
// the message box of a failed extraction. Needs a display (Xvfb under Wine),
// since the message box is a real window that this test reads and closes.
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "launcher_window.h"
#include "process_watch.h"
#include "test_files.h"
#include "xdvdfs_image.h"

#include <gtest/gtest.h>

#include <memory>

#include <windows.h>

namespace {

// One bound for every launcher start in these tests; the "did not end within" messages print it
// too.
const DWORD process_timeout_ms = 60000;

// The outcome of one run. An exit_code of 0 is also the default, so it means success only once
// started and finished are known to be true; the tests assert those two first. The two box strings
// stay empty when box_seen is false.
struct launcher_run {
    bool started = false;
    bool finished = false;
    DWORD exit_code = 0;
    bool box_seen = false;
    std::wstring box_caption;
    std::wstring box_text;
};

// Runs the launcher from launcher_folder() to its end and condenses what run_and_close_boxes()
// saw. The program's own quoted path goes first on the command line, as Windows programs expect,
// and the arguments follow unchanged, so a caller must pass each path through quoted().
launcher_run run_launcher(const std::wstring& arguments)
{
    const std::wstring program = path_join(launcher_folder(), L"ProjectQuillmar.exe");
    const watched_run watched = run_and_close_boxes(program, L"\"" + program + L"\" " + arguments, process_timeout_ms);
    launcher_run run;
    run.started = watched.started;
    run.finished = watched.finished;
    run.exit_code = watched.exit_code;
    run.box_seen = !watched.boxes.empty();
    // Only the first box is kept, and boxes[0] may be read only when there is one.
    if (run.box_seen) {
        run.box_caption = watched.boxes[0].caption;
        run.box_text = watched.boxes[0].text;
    }
    return run;
}

// Keeps a path with spaces one argument. The path must not end in a backslash: the usual Windows
// argument parsing would take the closing quote after it as part of the text.
std::wstring quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

// A 5 MiB patterned file (5 << 20 is 5,242,880 bytes), a small file one level down and an empty
// directory. Tests call this once for the image and again for the expected result, so it must give
// the same tree each time.
std::vector<tree_item> sample_tree()
{
    return {tree_file("default.xex", pattern_bytes(5 << 20, 3)),
            tree_directory("media", {tree_file("a.bin", "alpha"), tree_directory("empty", {})})};
}

}  // namespace

TEST(ExtractionMode, ExtractsAndExitsWithZero)
{
    const std::wstring folder = make_scratch_folder(L"mode-ok");
    const std::wstring image = path_join(folder, L"game.iso");
    ASSERT_EQ(write_tree_image_file(image, sample_tree()), "");
    const std::wstring destination = path_join(folder, L"out folder");
    // The destination holds a space, so it arrives whole only if quoting works, and the extra last
    // word shows that arguments after the two paths do not prevent extraction.
    const launcher_run run = run_launcher(L"--extract-iso " + quoted(image) + L" " + quoted(destination) + L" ignored");
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished) << "the launcher did not end within " << process_timeout_ms << " ms";
    EXPECT_FALSE(run.box_seen) << narrow(run.box_text);
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(tree_difference(list_game_tree(destination), expected_tree(sample_tree())), "");
}

// The box says what went wrong in the player's words (this run's language
// is English), a write refused by Windows naming the folder.
TEST(ExtractionMode, FailureShowsTheTextAndExitsWithOne)
{
    const std::wstring folder = make_scratch_folder(L"mode-fail");
    const std::wstring bad_image = path_join(folder, L"bad.iso");
    // Windows forbids a question mark in file names. The other name is ordinary, so "what?" alone
    // causes the refusal.
    ASSERT_EQ(write_tree_image_file(bad_image, {tree_file("default.xex", "x"), tree_file("what?", "x")}), "");
    const std::wstring good_image = path_join(folder, L"good.iso");
    ASSERT_EQ(write_tree_image_file(good_image, sample_tree()), "");
    const std::wstring frozen_out = path_join(folder, L"frozen-out");
    // Made beforehand because the folder must exist to be frozen; it starts empty, so anything
    // found in it later was written by the run.
    ASSERT_TRUE(CreateDirectoryW(frozen_out.c_str(), nullptr));
    struct failure_case {
        const char* name;
        std::wstring image;
        std::wstring destination;
        bool freeze;
        std::wstring text;
        int language = 2;  // settings.ini's: 2 English, 1 Portuguese
    };
    // The last two cases share image, destination and freezing and differ only in language, so
    // they show the same failure worded in each.
    const std::vector<failure_case> cases = {
        {"missing image", path_join(folder, L"missing.iso"), path_join(folder, L"out"), false,
         L"The file could not be opened (was it moved, or is another program using it?)."},
        {"unsafe name", bad_image, path_join(folder, L"out"), false,
         L"The disc image holds a file name that cannot be written safely, so nothing was extracted."},
        {"a folder Windows does not let it write", good_image, frozen_out, true,
         L"Windows does not let the launcher write in " + frozen_out + L"."},
        {"a folder Windows does not let it write, in Portuguese", good_image, frozen_out, true,
         L"O Windows não deixa o launcher gravar em " + frozen_out + L".", 1},
    };
    // The launcher's language through its settings.ini, put back afterwards.
    std::string saved_settings;
    // The result is remembered because a file that was absent must end up absent again, not empty.
    const bool had_settings = read_whole_file(settings_file_path(), saved_settings);
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before each start, so that every case runs in its own language whatever the
        // previous one left.
        ASSERT_TRUE(write_whole_file(settings_file_path(),
                                     "[general]\r\nlanguage=" + std::to_string(c.language) + "\r\n"));
        std::unique_ptr<immutable_folder> frozen;
        if (c.freeze) {
            frozen.reset(new immutable_folder(c.destination));
            ASSERT_TRUE(frozen->active) << "chattr +i needs root on ext4";
        }
        const launcher_run run = run_launcher(L"--extract-iso " + quoted(c.image) + L" " + quoted(c.destination));
        // The freeze lasts just for the run; resetting an empty pointer does nothing in the cases
        // without one.
        frozen.reset();
        if (c.freeze)
            EXPECT_TRUE(list_tree(c.destination).empty()) << "something was written";
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(run.finished) << "the launcher did not end within " << process_timeout_ms << " ms";
        EXPECT_TRUE(run.box_seen);
        EXPECT_EQ(run.box_caption, L"Project Quillmar");
        EXPECT_EQ(run.box_text, c.text);
        EXPECT_EQ(run.exit_code, 1u);
    }
    // Deleting first covers the case where no settings existed; otherwise the saved bytes are
    // written back.
    DeleteFileW(settings_file_path().c_str());
    if (had_settings)
        write_whole_file(settings_file_path(), saved_settings);
}

TEST(ExtractionMode, OnlyTheExactWordWithTwoPathsExtracts)
{
    const std::wstring folder = make_scratch_folder(L"mode-words");
    const std::wstring image = path_join(folder, L"game.iso");
    ASSERT_EQ(write_tree_image_file(image, sample_tree()), "");
    const std::wstring destination = path_join(folder, L"out");
    // Each of these is the interactive mode: the window opens, nothing is
    // extracted.
    const std::vector<std::wstring> not_extraction = {
        L"--extract-iso " + quoted(image),
        L"--Extract-iso " + quoted(image) + L" " + quoted(destination),
        L"--extract-iso=" + quoted(image) + L" " + quoted(destination) + L" x",
        L"x --extract-iso " + quoted(image) + L" " + quoted(destination),
    };
    for (const std::wstring& arguments : not_extraction) {
        SCOPED_TRACE(narrow(arguments));
        bool window_opened = false;
        EXPECT_EQ(open_and_close_launcher(arguments, folder, process_timeout_ms, window_opened), 0u);
        EXPECT_TRUE(window_opened) << "no window opened";
        // The test never creates this folder, so its existence would mean that an extraction had
        // begun.
        EXPECT_FALSE(path_exists(destination));
    }
}

// Under the CTest entry e2e_tests_missing_library, Wine has no d3d11.dll to
// give (WINEDLLOVERRIDES d3d11=d), as a damaged Windows might not: the
// launcher, which loads it from the system folder alone, names it in a
// message box at its first call and ends with exit code 1 instead of
// crashing.
TEST(SystemLibraries, OneMissingFromTheSystemFolderIsNamed)
{
    wchar_t overrides[512] = {};
    GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 512);
    // Checked before the start: without the override the library could load, and the box expected
    // below would have no cause.
    ASSERT_NE(std::wstring(overrides).find(L"d3d11=d"), std::wstring::npos)
        << "run by the CTest entry e2e_tests_missing_library";
    const std::wstring program = isolated_launcher(L"missing-library");
    const watched_run run = run_and_close_boxes(program, L"\"" + program + L"\"", process_timeout_ms);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished) << "the launcher did not end within " << process_timeout_ms << " ms";
    // Exactly one box is required, which also makes the reads of boxes[0] below valid.
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Project Quillmar");
    EXPECT_EQ(run.boxes[0].text,
              L"The Windows library d3d11.dll could not be loaded from the system folder. Repair or "
              L"update Windows, then start the launcher again.");
    EXPECT_EQ(run.exit_code, 1u);
}
