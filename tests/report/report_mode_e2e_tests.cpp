// The --report mode of the launcher executable end to end: the archive on
// the Desktop (read back with Python's zipfile and unzip -t), the result file's
// three lines, the exit codes, the words that select the mode and the saves,
// a report made while another launcher holds the single-instance mutex, and
// the memory a report of big files takes.
//
// The launcher reads its language from the settings.ini beside it, which these
// tests write and restore. Every archive a test makes is deleted by its path.
//
// [SECTION] Helpers
// [SECTION] Archive and result file
// [SECTION] Words of the command line
// [SECTION] Failures
// [SECTION] Big files
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "launcher_window.h"
#include "process_watch.h"
#include "test_files.h"
#include "zip_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <windows.h>
#include <psapi.h>
#include <shlobj.h>
#include <zlib.h>
#include <knownfolders.h>

// -----------------------------------------------------------------------------
// [SECTION] Helpers
// -----------------------------------------------------------------------------

namespace {

// Bound of one launcher run, 60 seconds. The big-file test waits four times as long, 240 seconds.
const DWORD process_timeout_ms = 60000;

std::wstring quoted(const std::wstring& text)
{
    // Nothing is escaped. By the usual Windows argument rules the text must hold no quote and not
    // end in a backslash, which would turn the closing quote into part of the argument.
    return L"\"" + text + L"\"";
}

// Gives an empty string when the shell names no Desktop folder.
std::wstring desktop()
{
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &path)))
        folder = path;
    // The shell's buffer is the caller's to free also when the call failed, and freeing null does
    // nothing, so this runs on both paths.
    CoTaskMemFree(path);
    return folder;
}

// Puts a file's bytes in place for one test and brings back what was there.
struct file_in_place {
    std::wstring path;
    // Decides what the destructor does: true writes the saved bytes back, false deletes the file.
    bool existed = false;
    std::string saved;

    file_in_place(const std::wstring& file_path, const std::string& bytes) : path(file_path)
    {
        // The old bytes must be read before the write below replaces them.
        existed = read_whole_file(path, saved);
        write_whole_file(path, bytes);
    }
    // Runs also when a failed ASSERT returns from the test early, so the next test finds the file
    // as it was before.
    ~file_in_place()
    {
        if (existed)
            write_whole_file(path, saved);
        else
            DeleteFileW(path.c_str());
    }
};

// The launcher's language for one test, through its settings.ini.
struct launcher_language : file_in_place {
    // The whole settings.ini is replaced, so language is the one setting in it while the object
    // lives. The tests use 1 for Portuguese and 2 for English. The object has to outlive the
    // launcher run that reads the file; the base's destructor then brings the old file back.
    explicit launcher_language(int language)
        : file_in_place(settings_file_path(), "[general]\r\nlanguage=" + std::to_string(language) + "\r\n")
    {
    }
};

// What one run left behind. The tests check finished before they rely on the exit code or the
// lines.
struct report_run {
    bool finished = false;
    DWORD exit_code = 0;
    bool box_seen = false;
    bool result_written = false;
    // In order: the archive's path in UTF-8, the number of entries, and the error text, which is
    // empty on success. The text "a\n5\n\n" gives "a", "5" and "", so a success also has three
    // lines.
    std::vector<std::string> lines;  // the result file split at LF, without the final empty piece
    std::string raw;
};

// Runs ProjectQuillmar.exe with the arguments in working_folder, which is
// where it looks for a game root first.
report_run run_launcher_in(const std::wstring& working_folder, const std::wstring& arguments,
                           const std::wstring& result_file)
{
    // A result file of an earlier run would otherwise be read as this run's, and result_written
    // would be true without the launcher having written anything.
    DeleteFileW(result_file.c_str());
    wchar_t saved_directory[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, saved_directory);
    // The current directory belongs to the whole test process, so it is changed just around the
    // run and put back before anything else is done.
    SetCurrentDirectoryW(working_folder.c_str());
    const std::wstring program = path_join(launcher_folder(), L"ProjectQuillmar.exe");
    const watched_run watched = run_and_close_boxes(program, quoted(program) + L" " + arguments, process_timeout_ms);
    SetCurrentDirectoryW(saved_directory);

    report_run run;
    run.finished = watched.finished;
    run.exit_code = watched.exit_code;
    run.box_seen = !watched.boxes.empty();
    run.result_written = read_whole_file(result_file, run.raw);
    size_t start = 0;
    // Each round takes the text up to the next LF and moves start past it. For "a\n5\n\n" start
    // goes 0, 2, 4, 5, and 5 is the size, so no piece is left over.
    for (size_t end; (end = run.raw.find('\n', start)) != std::string::npos; start = end + 1)
        run.lines.push_back(run.raw.substr(start, end - start));
    if (start != run.raw.size())
        run.lines.push_back(run.raw.substr(start));  // no final LF: shows as an extra line
    return run;
}

// A game root as find_game_root sees it, with one rotated log, a torvane.log
// that the rotated log makes irrelevant, and one save.
std::wstring make_game_root(const std::wstring& name)
{
    const std::wstring root = make_scratch_folder(name);
    // This file makes the folder a game root. Three bytes are enough, since the report mode does
    // not check the game's contents.
    write_file_making_folders(path_join(root, L"game\\default.xex"), "xex");
    write_file_making_folders(path_join(root, L"logs\\torvane_1.log"), "log one");
    // It must stay out of the archive; the exact entry list in WritesTheArchiveAndTheResultFile
    // would show it.
    write_file_making_folders(path_join(root, L"torvane.log"), "not looked at");
    write_file_making_folders(path_join(root, L"userdata\\content\\slot 1.sav"), "save one");
    return root;
}

// The file name part of a path.
std::wstring file_name_of(const std::wstring& path)
{
    // Takes the last separator of either kind; a text without one is returned whole.
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The pattern covers the names of both languages, Quillmar-report- and Quillmar-relatorio-. Tests
// take this set before and after a run and compare the two to find new archives.
std::set<std::wstring> report_archives_on_desktop()
{
    std::set<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(path_join(desktop(), L"Quillmar-*.zip").c_str(), &data);
    // No match also ends here, with an empty set, and there is no handle to close.
    if (find == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileW has already filled in the first match, so the name is stored before the next
    // one is asked for.
    do
        names.insert(data.cFileName);
    while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

// Keeps the archive's own order, so comparing the result with an expected list checks the order of
// entries too.
std::vector<std::string> entry_names(const zip_reading& reading)
{
    std::vector<std::string> names;
    for (const zip_entry_seen& entry : reading.entries)
        names.push_back(entry.name);
    return names;
}

// VERSION.txt and settings.ini beside the launcher, as the archive should hold them.
std::vector<std::string> launcher_files_expected()
{
    // Call it while the test's launcher_language is alive: that object writes settings.ini, so the
    // name is then expected even if the file was not there before. VERSION.txt has to come first,
    // as the lists are compared in order.
    std::vector<std::string> names;
    if (path_exists(path_join(launcher_folder(), L"VERSION.txt")))
        names.push_back("VERSION.txt");
    if (path_exists(settings_file_path()))
        names.push_back("settings.ini");
    return names;
}

}  // namespace

// -----------------------------------------------------------------------------
// [SECTION] Archive and result file
// -----------------------------------------------------------------------------

TEST(ReportMode, WritesTheArchiveAndTheResultFile)
{
    // The same text twice, as UTF-16 for the command line and as the UTF-8 bytes expected in the
    // archive; change both together. A hex escape swallows all hex digits after it, so a letter
    // from a to f right behind one needs a split string.
    const std::wstring wide_description = L"Descrição: travou ✓ セーブ\r\nlinha 2";
    const std::string utf8_description =
        "Descri\xC3\xA7\xC3\xA3o: travou \xE2\x9C\x93 \xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96\r\nlinha 2";
    struct language_case {
        const char* name;
        int language;
        std::wstring name_start;
        std::string header_start;
    };
    const std::vector<language_case> cases = {
        {"English", 2, L"Quillmar-report-", "Project Quillmar - problem report "},
        {"Portuguese", 1, L"Quillmar-relatorio-", "Project Quillmar - relat\xC3\xB3rio de problema "},
    };
    for (const language_case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher_language language(c.language);
        const std::wstring root = make_game_root(L"mode-archive");
        const std::wstring result_file = path_join(root, L"result.txt");
        const report_run run =
            run_launcher_in(root, L"--report " + quoted(result_file) + L" " + quoted(wide_description) + L" --saves",
                            result_file);
        ASSERT_TRUE(run.finished) << "the launcher did not end within " << process_timeout_ms << " ms";
        EXPECT_FALSE(run.box_seen);
        EXPECT_EQ(run.exit_code, 0u);
        ASSERT_TRUE(run.result_written);
        ASSERT_EQ(run.lines.size(), 3u) << run.raw;
        const std::wstring archive = utf8_to_wide(run.lines[0]);
        EXPECT_EQ(run.lines[2], "");

        EXPECT_EQ(parent_path(archive), desktop());
        const std::wstring name = file_name_of(archive);
        // An ASSERT, because the stamp below is cut at a position that counts on this prefix.
        ASSERT_EQ(name.compare(0, c.name_start.size(), c.name_start), 0) << run.lines[0];
        // The stamp is the 19 characters after the prefix. For English the prefix has 16
        // characters, so the stamp is at 16 to 34 and ".zip" starts at 35; for Portuguese they
        // start at 19 and 38. The same stamp must appear in the header of descricao.txt.
        const std::string stamp = narrow(name.substr(c.name_start.size(), 19));
        EXPECT_EQ(name.substr(c.name_start.size() + 19), L".zip");

        const zip_reading reading = read_zip_on_host(archive);
        // Deleted as soon as it is read and before the next ASSERT, which could leave the test
        // with the archive still on the Desktop.
        DeleteFileW(archive.c_str());
        ASSERT_EQ(reading.error, "");
        EXPECT_EQ(run.lines[1], std::to_string(reading.entries.size()));
        // The name descricao.txt is the same in both languages. With settings.ini in place the
        // list has five names, or six if VERSION.txt lies beside the launcher.
        std::vector<std::string> expected = {"descricao.txt", "logs/torvane_1.log"};
        for (const std::string& beside : launcher_files_expected())
            expected.push_back(beside);
        expected.push_back("userdata/content/slot 1.sav");
        expected.push_back("launcher.txt");
        EXPECT_EQ(entry_names(reading), expected);
        // The name comparison above does not stop the test, so this guards the indexes used below.
        ASSERT_EQ(reading.entries.size(), expected.size());
        EXPECT_EQ(reading.entries[0].data, c.header_start + stamp + "\r\n\r\n" + utf8_description + "\r\n");
        EXPECT_EQ(reading.entries[1].data, "log one");
        // The last entry is launcher.txt, so the save is the one before it.
        EXPECT_EQ(reading.entries[reading.entries.size() - 2].data, "save one");
        // This mode runs no USA check: the game is there, unchecked; the language is the interface's.
        const std::string& details = reading.entries.back().data;
        // The leading line break ties the match to the start of a line, and the one search also
        // proves that the two lines follow each other.
        EXPECT_NE(details.find("\r\ngame: not checked\r\ndefault.xex SHA-256: unknown\r\n"), std::string::npos)
            << details;
        EXPECT_NE(details.find(c.language == 1 ? "interface language: Portuguese (Brazil) (setting: Portuguese)"
                                               : "interface language: English (setting: English)"),
                  std::string::npos)
            << details;
        EXPECT_EQ(details.find(narrow(root)), std::string::npos) << "a folder of the user in launcher.txt";
    }
}

TEST(ReportMode, WithoutAGameRootTheLauncherFolderIsTheBase)
{
    launcher_language language(2);
    // No game\default.xex in the working folder, beside the launcher or above it.
    const std::wstring working = make_scratch_folder(L"mode-no-game");
    ASSERT_FALSE(path_exists(path_join(launcher_folder(), L"game\\default.xex")));
    ASSERT_FALSE(path_exists(path_join(parent_path(launcher_folder()), L"game\\default.xex")));
    // A logs folder here could supply the report's log in place of torvane.log, as it does in
    // make_game_root.
    ASSERT_FALSE(path_exists(path_join(launcher_folder(), L"logs")));
    // The two logs differ in text, so the archived bytes tell which folder was taken as the base.
    file_in_place log(path_join(launcher_folder(), L"torvane.log"), "beside the launcher");
    write_whole_file(path_join(working, L"torvane.log"), "in the working folder");

    const std::wstring result_file = path_join(working, L"result.txt");
    // The empty quoted argument is needed: with the result file alone the launcher would open its
    // window instead of reporting.
    const report_run run = run_launcher_in(working, L"--report " + quoted(result_file) + L" \"\"", result_file);
    ASSERT_TRUE(run.finished) << "the launcher did not end within " << process_timeout_ms << " ms";
    EXPECT_EQ(run.exit_code, 0u);
    ASSERT_EQ(run.lines.size(), 3u) << run.raw;
    const zip_reading reading = read_zip_on_host(utf8_to_wide(run.lines[0]));
    DeleteFileW(utf8_to_wide(run.lines[0]).c_str());
    ASSERT_EQ(reading.error, "");
    ASSERT_GE(reading.entries.size(), 2u);
    EXPECT_EQ(reading.entries[1].name, "torvane.log");
    EXPECT_EQ(reading.entries[1].data, "beside the launcher");
    // An empty description still gives the header, the empty line and the end.
    EXPECT_EQ(reading.entries[0].data.substr(reading.entries[0].data.size() - 6), "\r\n\r\n\r\n");
    EXPECT_EQ(reading.entries.back().name, "launcher.txt");
    EXPECT_NE(reading.entries.back().data.find("\r\ngame: not_installed\r\n"), std::string::npos)
        << reading.entries.back().data;
}

// An open launcher window (which holds the single-instance mutex) does not
// stop the report mode, which never takes it.
TEST(ReportMode, RunsBesideAnOpenLauncher)
{
    launcher_language language(2);
    const std::wstring open_program = isolated_launcher(L"mode-beside-window");
    started_process open_launcher = start_program(open_program, L"", parent_path(open_program));
    // The report must not start before the window is up, or it might run with no other launcher
    // holding the mutex.
    const HWND window = wait_for_launcher_window(open_launcher.id, process_timeout_ms);
    ASSERT_NE(window, nullptr) << "no launcher window opened";
    const std::wstring root = make_game_root(L"mode-beside");
    const std::wstring result_file = path_join(root, L"result.txt");
    const report_run run = run_launcher_in(root, L"--report " + quoted(result_file) + L" beside", result_file);
    // Exactly one window means that the report opened none and that the first launcher is still
    // there.
    EXPECT_EQ(launcher_windows().size(), 1u);
    // Closed before the ASSERTs on the run, so that a failed report does not leave this launcher
    // open.
    EXPECT_EQ(close_and_wait(open_launcher, window, process_timeout_ms), 0u);
    ASSERT_TRUE(run.finished) << "the launcher did not end within " << process_timeout_ms << " ms";
    EXPECT_FALSE(run.box_seen);
    EXPECT_EQ(run.exit_code, 0u);
    ASSERT_EQ(run.lines.size(), 3u) << run.raw;
    EXPECT_EQ(run.lines[2], "");
    EXPECT_TRUE(path_exists(utf8_to_wide(run.lines[0])));
    DeleteFileW(utf8_to_wide(run.lines[0]).c_str());
}

// -----------------------------------------------------------------------------
// [SECTION] Words of the command line
// -----------------------------------------------------------------------------

TEST(ReportMode, SavesOnlyForTheExactWord)
{
    launcher_language language(2);
    struct saves_case {
        const char* name;
        std::wstring after_description;
        bool saves;
    };
    // The result file is the second argument and the description "words" the third, so the option
    // counts as the fourth alone. In " x --saves" the fourth is x and no saves go in; in " --saves
    // more" the extra word changes nothing.
    const std::vector<saves_case> cases = {
        {"--saves", L" --saves", true},
        {"--saves and more", L" --saves more", true},
        {"no fourth argument", L"", false},
        {"--Saves", L" --Saves", false},
        {"--SAVES", L" --SAVES", false},
        {"--saves=1", L" --saves=1", false},
        {"--saves as the fifth argument", L" x --saves", false},
    };
    const std::wstring root = make_game_root(L"mode-saves");
    const std::wstring result_file = path_join(root, L"result.txt");
    for (const saves_case& c : cases) {
        SCOPED_TRACE(c.name);
        const report_run run =
            run_launcher_in(root, L"--report " + quoted(result_file) + L" words" + c.after_description, result_file);
        ASSERT_TRUE(run.finished) << "the launcher did not end within " << process_timeout_ms << " ms";
        EXPECT_EQ(run.exit_code, 0u);
        ASSERT_EQ(run.lines.size(), 3u) << run.raw;
        const zip_reading reading = read_zip_on_host(utf8_to_wide(run.lines[0]));
        DeleteFileW(utf8_to_wide(run.lines[0]).c_str());
        ASSERT_EQ(reading.error, "");
        const std::vector<std::string> names = entry_names(reading);
        const bool has_save = std::find(names.begin(), names.end(), "userdata/content/slot 1.sav") != names.end();
        EXPECT_EQ(has_save, c.saves);
    }
}

// These are the interactive mode: no report and no result file.
TEST(ReportMode, OnlyTheExactWordWithTwoArgumentsReports)
{
    const std::wstring root = make_game_root(L"mode-words");
    const std::wstring result_file = path_join(root, L"result.txt");
    const std::set<std::wstring> archives_before = report_archives_on_desktop();
    // The first entry has the right word but no description, the next two differ in case, and in
    // the last one the word is not the first argument.
    const std::vector<std::wstring> not_report = {
        L"--report " + quoted(result_file),
        L"--Report " + quoted(result_file) + L" description",
        L"--REPORT " + quoted(result_file) + L" description",
        L"x --report " + quoted(result_file) + L" description",
    };
    for (const std::wstring& arguments : not_report) {
        SCOPED_TRACE(narrow(arguments));
        DeleteFileW(result_file.c_str());
        bool window_opened = false;
        EXPECT_EQ(open_and_close_launcher(arguments, root, process_timeout_ms, window_opened), 0u);
        EXPECT_TRUE(window_opened) << "no window opened";
        EXPECT_FALSE(path_exists(result_file));
    }
    // Compared once after the loop, so an archive made by any of the four command lines shows up
    // here.
    EXPECT_EQ(report_archives_on_desktop(), archives_before);
}

// -----------------------------------------------------------------------------
// [SECTION] Failures
// -----------------------------------------------------------------------------

// Undoes chattr +i on a folder when the test ends, however it ends.
struct frozen_folder {
    std::string unix_folder;
    // Set only when chattr succeeded, so the destructor does not clear a flag that this object did
    // not set.
    bool frozen = false;

    explicit frozen_folder(const std::string& folder) : unix_folder(folder)
    {
        // The immutable flag stops new files in the folder even for root, whom permission bits
        // would not hold back. The path stands in single quotes for the shell and so must not
        // contain one.
        frozen = run_host_command("/usr/bin/chattr +i '" + unix_folder + "'");
    }
    ~frozen_folder()
    {
        if (frozen)
            run_host_command("/usr/bin/chattr -i '" + unix_folder + "'");
    }
};

// Controlled folder access keeps unknown programs off the Desktop: the report
// goes beside the launcher instead, and the result file says where.
TEST(ReportMode, TheLauncherFolderTakesTheReportWhenTheDesktopCannotBeWritten)
{
    launcher_language language(2);
    // The Desktop is a link into the prefix's home; only a folder that
    // belongs to this test prefix is ever frozen.
    const std::wstring scratch = make_scratch_folder(L"mode-frozen");
    const std::wstring resolved_file = path_join(scratch, L"desktop.txt");
    ASSERT_TRUE(
        run_host_command("/usr/bin/readlink -f '" + unix_path(desktop()) + "' > '" + unix_path(resolved_file) + "'"));
    std::string resolved;
    ASSERT_TRUE(read_whole_file(resolved_file, resolved));
    while (!resolved.empty() && resolved.back() == '\n')
        resolved.pop_back();
    // C: is the prefix's dosdevices/c: (or drive_c itself).
    const std::string c_drive = unix_path(L"C:\\");
    size_t cut = c_drive.find("/dosdevices/");
    if (cut == std::string::npos)
        cut = c_drive.rfind("/drive_c");
    ASSERT_NE(cut, std::string::npos) << c_drive;
    const std::string prefix = c_drive.substr(0, cut);
    ASSERT_FALSE(prefix.empty());
    ASSERT_EQ(resolved.compare(0, prefix.size() + 1, prefix + "/"), 0)
        << "the Desktop " << resolved << " lies outside the Wine prefix " << prefix
        << "; run the tests through tools/test.sh, whose fresh prefix has a home of its own";

    const std::wstring root = make_game_root(L"mode-frozen-root");
    const std::wstring result_file = path_join(root, L"result.txt");
    report_run run;
    {
        frozen_folder frozen(resolved);
        ASSERT_TRUE(frozen.frozen) << "chattr +i needs root on ext4";
        run = run_launcher_in(root, L"--report " + quoted(result_file) + L" frozen", result_file);
    }
    ASSERT_TRUE(run.finished) << "the launcher did not end within " << process_timeout_ms << " ms";
    EXPECT_FALSE(run.box_seen);
    EXPECT_EQ(run.exit_code, 0u);
    ASSERT_EQ(run.lines.size(), 3u) << run.raw;
    const std::wstring archive = utf8_to_wide(run.lines[0]);
    EXPECT_EQ(parent_path(archive), launcher_folder());
    // description, log, beside the launcher, launcher.txt
    EXPECT_EQ(run.lines[1], std::to_string(3 + launcher_files_expected().size()));
    EXPECT_EQ(run.lines[2], "");
    const zip_reading reading = read_zip_on_host(archive);
    EXPECT_EQ(reading.error, "");
    EXPECT_EQ(reading.entries.size(), 3 + launcher_files_expected().size());
    // Nothing was left on the Desktop, not even a part of the archive.
    EXPECT_FALSE(path_exists(path_join(desktop(), file_name_of(archive))));
    DeleteFileW(archive.c_str());
}

TEST(ReportMode, AResultFileThatCannotBeOpenedLeavesTheReport)
{
    launcher_language language(2);
    const std::wstring root = make_game_root(L"mode-no-result");
    // make_game_root does not create this folder, so the launcher cannot open the result file.
    const std::wstring result_file = path_join(root, L"missing folder\\result.txt");
    const std::set<std::wstring> archives_before = report_archives_on_desktop();
    const report_run run = run_launcher_in(root, L"--report " + quoted(result_file) + L" unseen", result_file);
    ASSERT_TRUE(run.finished) << "the launcher did not end within " << process_timeout_ms << " ms";
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_FALSE(run.result_written);
    std::vector<std::wstring> made;
    // Without a result file nobody tells the archive's path, so it is found as the name that was
    // not on the Desktop before.
    for (const std::wstring& name : report_archives_on_desktop())
        if (archives_before.count(name) == 0)
            made.push_back(name);
    // An EXPECT, so that the loop below still deletes what was made when the count is wrong.
    EXPECT_EQ(made.size(), 1u);
    for (const std::wstring& name : made)
        DeleteFileW(path_join(desktop(), name).c_str());
}

// -----------------------------------------------------------------------------
// [SECTION] Big files
// -----------------------------------------------------------------------------

namespace {

// The CRC-32 of count zero bytes.
uint32_t zeros_crc(uint64_t count)
{
    // One buffer of 1 MiB is fed again and again, so the test itself needs little memory: 1 GiB
    // takes 1024 rounds.
    const std::string zeros(1 << 20, '\0');
    uLong crc = crc32(0, nullptr, 0);
    for (uint64_t left = count; left > 0;) {
        // The last piece may be shorter than the buffer. It is at most 1 MiB, so the cast to
        // zlib's 32-bit length loses nothing.
        const uInt piece = (uInt)std::min<uint64_t>(left, zeros.size());
        crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), piece);
        left -= piece;
    }
    return (uint32_t)crc;
}

}  // namespace

// Entries are streamed from their files: a report of a dump of a GiB takes
// the memory of a small one. The peak working set is the system's high-water
// mark, read while the process runs.
TEST(ReportMode, BigFilesStreamInLittleMemory)
{
    launcher_language language(2);
    const int64_t dump_size = 1ll << 30;
    const std::wstring root = make_scratch_folder(L"mode-big");
    ASSERT_TRUE(write_file_making_folders(path_join(root, L"game\\default.xex"), "xex"));
    ASSERT_TRUE(write_file_making_folders(path_join(root, L"logs\\torvane_2.log"), "log two"));
    // The unwritten parts of a sparse file read as zeros, which is what zeros_crc is compared with
    // below.
    ASSERT_TRUE(make_sparse_file(path_join(root, L"logs\\torvane_2.dmp"), dump_size));
    // Past a signed 32-bit count: left out, as it always was.
    ASSERT_TRUE(make_sparse_file(path_join(root, L"logs\\torvane_1.log"), 0x80000000LL + 5));
    const std::wstring result_file = path_join(root, L"result.txt");

    const std::wstring program = path_join(launcher_folder(), L"ProjectQuillmar.exe");
    // Started directly and not through run_launcher_in, because the loop needs the process handle
    // while the report is still being made.
    started_process report = start_program(program, L"--report " + quoted(result_file) + L" big", root);
    ASSERT_NE(report.process, nullptr) << "cannot start the launcher";
    size_t peak = 0;
    int samples = 0;
    const ULONGLONG deadline = GetTickCount64() + 4 * process_timeout_ms;
    // A value other than 0, so that an exit code that was not filled in cannot pass for success.
    DWORD exit_code = 999;
    bool ended = false;
    while (!ended && GetTickCount64() < deadline) {
        PROCESS_MEMORY_COUNTERS memory = {};
        memory.cb = sizeof memory;
        // A reading of zero is not counted, so samples above zero means that a real figure was
        // seen.
        if (GetProcessMemoryInfo(report.process, &memory, sizeof memory) && memory.PeakWorkingSetSize > 0) {
            peak = std::max(peak, (size_t)memory.PeakWorkingSetSize);
            samples += 1;
        }
        // The wait of up to 20 ms also sets the pace of the samples.
        ended = wait_for_exit(report, 20, exit_code);
    }
    // Comes before the ASSERT so that it is also reached when the deadline passed.
    end_process(report);
    ASSERT_TRUE(ended) << "the report did not end within " << 4 * process_timeout_ms << " ms";
    EXPECT_EQ(exit_code, 0u);
    ASSERT_GT(samples, 0) << "the report's memory could not be read while it ran";
    // The limit is 64 MiB, a sixteenth of the dump, so holding the dump in memory whole would fail
    // here.
    EXPECT_LT(peak, (size_t)64 << 20) << "peak working set " << (peak >> 20) << " MiB over " << samples << " samples";

    std::string raw;
    ASSERT_TRUE(read_whole_file(result_file, raw));
    const std::string archive_utf8 = raw.substr(0, raw.find('\n'));
    const std::wstring archive = utf8_to_wide(archive_utf8);
    const zip_listing listing = list_zip_on_host(archive);
    DeleteFileW(archive.c_str());
    ASSERT_EQ(listing.error, "");
    // torvane_1.log is missing from the list on purpose: it is the oversized file.
    std::vector<std::string> expected = {"descricao.txt", "logs/torvane_2.log", "logs/torvane_2.dmp"};
    for (const std::string& beside : launcher_files_expected())
        expected.push_back(beside);
    expected.push_back("launcher.txt");
    std::vector<std::string> names;
    for (const zip_entry_listed& entry : listing.entries)
        names.push_back(entry.name);
    // An ASSERT, since the checks below take the dump to be entry 2.
    ASSERT_EQ(names, expected);
    // Method 8 is deflate in the ZIP format: the dump was compressed, not stored.
    EXPECT_EQ(listing.entries[2].method, 8);
    EXPECT_EQ(listing.entries[2].size, (uint64_t)dump_size);
    // A ZIP entry's CRC is taken over the uncompressed bytes, so a match shows that the whole dump
    // went in without unpacking it here.
    EXPECT_EQ(listing.entries[2].crc, zeros_crc((uint64_t)dump_size));
    // The whole file is compared: path, count, and an empty third line for no error, each ended by
    // LF.
    EXPECT_EQ(raw, archive_utf8 + "\n" + std::to_string(expected.size()) + "\n\n");
}
