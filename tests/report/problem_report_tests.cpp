// The problem report archive, built from real folders under Wine and read
// back with Python's zipfile and unzip -t: which entries it holds and in what
// order, their bytes, names, flags, method and times; the archive's name and
// place; and what happens with files that cannot be read, links and a Desktop
// that cannot be written, also when either fails while the archive is being
// written.
//
// [SECTION] Helpers
// [SECTION] Rotated log names
// [SECTION] Entries
// [SECTION] Description and archive name
// [SECTION] Place of the archive
// [SECTION] Bad input
// [SECTION] Failures while the archive is written
#include "kept_language.h"
#include "platform/build_constants.h"
#include "platform/folders.h"
#include "platform/job_thread.h"
#include "platform/localization.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "platform/write_failure_rules.h"
#include "report/problem_report.h"
#include "report/report_rules.h"
#include "test_files.h"
#include "zip_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include <windows.h>
#include <shlobj.h>
#include <knownfolders.h>

// -----------------------------------------------------------------------------
// [SECTION] Helpers
// -----------------------------------------------------------------------------

using namespace std::string_literals;

namespace {

// Builds report archives from scratch folders and compares them with tables of expected entries. A
// typical test lays out a base, a launcher and a Desktop folder, calls build_problem_report_in
// with this fixed time and fixed launcher details, and hands the archive to expect_archive. The
// fixed time sets the archive's name and the title in descricao.txt, while entry times come from
// the real clock, which is why some tests take a stamp before and after the call. Later tests
// lock, fill or freeze things first and check where the archive went and what the refused folder
// still holds.
const ReportTime fixed_time = {2024, 3, 7, 21, 5, 9};
// The text form of fixed_time, each part padded with zeros. The archive names written out in the
// tests carry the same stamp, so a change of the time has to reach them too.
const char fixed_stamp[] = "2024-03-07_21-05-09";
const std::string description = "It froze in the second battle.";
// 16777216 bytes, the largest save the report still takes; the entries table has one save of
// exactly this size and one a byte longer.
const size_t mib16 = 16u << 20;

// launcher.txt of the reports made with fixed_details: every line, in order.
LauncherDetails make_fixed_details()
{
    LauncherDetails details;
    details.commit = "0123456789abcdef0123456789abcdef01234567";
    details.build_date = "2024-03-01";
    details.windows_version = "10.0 build 19045";
    details.game.state = "not_usa";
    details.game.xex_digest = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
    // Holds colons, parentheses and a backslash on purpose: launcher.txt must carry the text
    // through unchanged on a single line.
    details.game.last_game_files_check =
        "2026-12-19 06:03 UTC verify: 1 of 10 game files damaged or missing: data\\a.bin (missing)";
    details.portuguese = false;
    // Setting 0 is worded as automatic and 1 as Portuguese. It is separate from the flag above,
    // which tells the language in use.
    details.language_setting = 0;
    return details;
}
// Const and shared by the tests; one that needs other facts copies it and changes the copy, as
// LauncherDetailsEntry does.
const LauncherDetails fixed_details = make_fixed_details();
// The whole of launcher.txt for fixed_details, and what expect_archive compares with when a test
// passes no text of its own. Each line ends in CR LF, the last included, so a change in
// make_fixed_details needs the same change here.
const char fixed_details_entry[] =
    "launcher commit: 0123456789abcdef0123456789abcdef01234567\r\n"
    "launcher build date: 2024-03-01\r\n"
    "Windows: 10.0 build 19045\r\n"
    "game: not_usa\r\n"
    "default.xex SHA-256: ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789\r\n"
    "last check of the game files: 2026-12-19 06:03 UTC verify: 1 of 10 game files damaged or missing: data\\a.bin "
    "(missing)\r\n"
    "interface language: English (setting: automatic)\r\n";

// Scratch folders for one report: the game's base folder, the launcher folder
// with VERSION.txt and settings.ini, and the Desktop.
struct report_folders {
    // Parent of the three folders below. Tests that need a further place, such as a Documents
    // folder or a link target outside the base folder, create it here.
    std::wstring root;
    std::wstring base;
    std::wstring launcher;
    std::wstring desktop;

    // Reads the members when called, so a test may replace desktop first and have the builder see
    // the new value. The Documents folder is not set here; the test that needs one fills it in on
    // its own copy.
    ReportPlaces places() const { return ReportPlaces{launcher, path_join(launcher, L"settings.ini"), desktop}; }
};

report_folders make_report_folders(const std::wstring& name)
{
    report_folders folders;
    folders.root = make_scratch_folder(L"report-" + name);
    folders.base = path_join(folders.root, L"base");
    folders.launcher = path_join(folders.root, L"launcher");
    folders.desktop = path_join(folders.root, L"desktop");
    // The Desktop exists from here on. Tests of a missing or specially named Desktop therefore
    // point desktop at another name below root.
    for (const std::wstring& folder : {folders.base, folders.launcher, folders.desktop})
        CreateDirectoryW(folder.c_str(), nullptr);
    return folders;
}

// A file below a folder of the report, by relative path.
struct file_item {
    // Windows spelling with backslashes; write_files joins it to the folder and makes the folders
    // in between.
    std::wstring path;
    std::string bytes;
};

struct expected_entry {
    // As stored in the archive: UTF-8, with forward slashes, relative to the folder the file came
    // from.
    std::string name;
    std::string bytes;
};

std::string english_description_entry(const std::string& stamp, const std::string& text)
{
    // The title, an empty line, the text, then a closing CR LF added whatever the text ends with.
    // With an empty text this leaves three CR LF pairs after the stamp.
    return "Project Quillmar - problem report " + stamp + "\r\n\r\n" + text + "\r\n";
}

bool is_ascii(const std::string& text)
{
    // The cast matters where char is signed: the byte 0xC3 would be -61 there, less than 0x80, and
    // pass as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

// A local time as the stamp text; with round_down_to_even, as a DOS time
// (two-second steps) would hold it.
std::string stamp_now(bool round_down_to_even)
{
    ReportTime now = current_report_time();
    // Clears the lowest bit of the seconds: 9 becomes 8 and 8 stays 8. Minutes and hours are not
    // affected, since the value only goes down within its own minute.
    if (round_down_to_even)
        now.second &= ~1;
    return report_time_stamp(now);
}

// Reads the archive with both host readers and compares it with what is
// expected: the ordered entries first, exactly in that order, then the
// unordered ones (saves, in the walk's order) in any order. Every entry must
// be deflated, carry no comment, have the UTF-8 flag exactly when its name is
// not plain ASCII, and be dated between the two stamps. The last entry,
// after all of them, is launcher.txt with launcher_details.
void expect_archive(const std::wstring& archive, const std::vector<expected_entry>& ordered,
                    const std::vector<expected_entry>& unordered, const std::string& earliest,
                    const std::string& latest, const std::string& launcher_details = fixed_details_entry)
{
    const zip_reading reading = read_zip_on_host(archive);
    // An ASSERT in this helper returns from the helper, not from the test that called it, so
    // statements after the call in the test still run.
    ASSERT_EQ(reading.error, "") << narrow(archive);
    EXPECT_EQ(reading.comment_length, 0u);
    // The one extra entry is launcher.txt. The exact count has to hold before the loops below,
    // which index ordered by position and treat the last entry apart.
    ASSERT_EQ(reading.entries.size(), ordered.size() + unordered.size() + 1);
    EXPECT_EQ(reading.entries.back().name, "launcher.txt");
    EXPECT_EQ(reading.entries.back().data, launcher_details);
    // Runs over launcher.txt as well, so method, flag and time are checked for it too, although
    // its bytes were compared above.
    for (size_t i = 0; i < reading.entries.size(); ++i) {
        const zip_entry_seen& entry = reading.entries[i];
        SCOPED_TRACE("entry " + entry.name);
        // Method 8 is deflate in the zip format. It is asked of empty files too; a builder that
        // stored those plainly as method 0 would fail here.
        EXPECT_EQ(entry.method, 8) << "not deflated";
        EXPECT_EQ(entry.comment_length, 0u);
        EXPECT_EQ(entry.utf8_flag, !is_ascii(entry.name));
        // Zip names separate folders with forward slashes; a backslash from a Windows path would
        // be read as part of a file name by other systems.
        EXPECT_EQ(entry.name.find('\\'), std::string::npos);
        // Plain text comparison works as comparison of times, because the stamp runs from year to
        // second with a fixed width for each part. Tests that don't care about the time pass 0000
        // and 9999, which no four-digit year in use falls outside of.
        EXPECT_GE(entry.time, earliest);
        EXPECT_LE(entry.time, latest);
        if (i < ordered.size()) {
            EXPECT_EQ(entry.name, ordered[i].name) << "at position " << i;
            // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes; EXPECT_EQ would
            // try to print the contents, which run to 16 MiB in some cases.
            EXPECT_TRUE(entry.data == ordered[i].bytes)
                << entry.data.size() << " bytes, expected " << ordered[i].bytes.size();
        }
    }
    // A working copy from which each match is struck off. An entry that appears twice finds
    // nothing the second time and is reported as unexpected.
    std::vector<expected_entry> rest(unordered);
    // Starts after the ordered entries and stops one short of the end, where launcher.txt stands.
    // With 2 ordered and 1 unordered entry there are 4 in all, and the loop visits index 2 alone.
    for (size_t i = ordered.size(); i + 1 < reading.entries.size(); ++i) {
        const zip_entry_seen& entry = reading.entries[i];
        auto found =
            std::find_if(rest.begin(), rest.end(), [&](const expected_entry& e) { return e.name == entry.name; });
        if (found == rest.end()) {
            ADD_FAILURE() << "unexpected entry " << entry.name;
            // Goes on to the next entry, so one stray file does not hide what else is wrong with
            // the archive.
            continue;
        }
        EXPECT_TRUE(entry.data == found->bytes)
            << entry.name << ": " << entry.data.size() << " bytes, expected " << found->bytes.size();
        rest.erase(found);
    }
    // What is left was expected and never seen. Given the count checked above, a leftover comes
    // together with an unexpected entry.
    for (const expected_entry& missing : rest)
        ADD_FAILURE() << "missing entry " << missing.name;
}

// Stops at the first file that cannot be written, but as a helper it cannot end the calling test;
// the failure is recorded and the test goes on.
void write_files(const std::wstring& folder, const std::vector<file_item>& files)
{
    for (const file_item& file : files)
        ASSERT_TRUE(write_file_making_folders(path_join(folder, file.path), file.bytes)) << narrow(file.path);
}

std::string host_quoted(const std::wstring& path)
{
    // Single quotes keep blanks and other special characters of a path together for the host's
    // shell. The path itself must hold no single quote, which would end the quoting early.
    return "'" + unix_path(path) + "'";
}

// Keeps language_choice as the test found it; reports are English unless a
// case says otherwise.
class ProblemReport : public ::testing::Test {
protected:
    // 2 is English and 1 Portuguese, as in the language table further down. gtest makes a new
    // fixture object for each test, so a language stored by one test does not carry over into the
    // next.
    kept_language_choice language{2};
};

}  // namespace

// -----------------------------------------------------------------------------
// [SECTION] Rotated log names
// -----------------------------------------------------------------------------

TEST(ReportRules, RotatedLogNames)
{
    struct name_case {
        const wchar_t* name;
        bool rotated;
    };
    // The name must start with torvane_ and end in .log, both in lower case, with anything
    // between, even nothing: torvane_.log counts. torvane.log has no underscore and is refused
    // here; the builder takes that one by another rule, as the fallback when no rotated log
    // exists.
    const std::vector<name_case> cases = {
        {L"torvane_a.log", true},
        {L"torvane_2024-03-07.log", true},
        {L"torvane_.log", true},
        {L"torvane_a.b.log", true},
        {L"torvane_セーブ.log", true},
        // not rotated logs
        {L"torvane.log", false},
        {L"Torvane_x.log", false},
        {L"torvane_x.LOG", false},
        {L"other.log", false},
        {L"torvane_x.log.txt", false},
        {L"torvane_x.dmp", false},
        {L"torvane_", false},
        {L"torvane_log", false},
        {L"xtorvane_a.log", false},
        {L".log", false},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(narrow(c.name));
        EXPECT_EQ(is_rotated_log_name(c.name), c.rotated);
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Entries
// -----------------------------------------------------------------------------

TEST_F(ProblemReport, EntriesFollowTheFilesPresent)
{
    // Exactly at the size limit. The table uses it as it is for the save that is taken and with
    // one byte appended for the save that is left out.
    const std::string big = pattern_bytes(mib16, 7);
    // Compressible across the pieces the log is deflated in, which reach
    // back into each other.
    std::string long_log;
    // 3u << 19 is three pieces of 524288 bytes, 1572864 in all, and the 7 leaves a last piece of
    // seven bytes. The changing remainders keep the lines alike but not equal, so there is
    // something to compress across a border.
    for (int line = 0; long_log.size() < (3u << 19) + 7; ++line)
        long_log += "[21:05:" + std::to_string(line % 60) + "] frame " + std::to_string(line % 977) + " took 16 ms\r\n";
    // The loop stops only after a whole line has gone past the target; cutting back gives the
    // exact length that puts seven bytes into the last piece.
    long_log.resize((3u << 19) + 7);
    const std::vector<file_item> beside_launcher = {{L"VERSION.txt", "1.4.0 abcdef\r\n"},
                                                    {L"settings.ini", "[display]\r\nfullscreen=true\r\n"}};
    struct entries_case {
        const char* name;
        std::vector<file_item> base_files;
        std::vector<file_item> launcher_files;
        bool include_saves;
        std::vector<expected_entry> after_description;  // in this order
        // Kept apart from the ordered list because the saves come in the order the folder walk
        // finds them, which the file system decides.
        std::vector<expected_entry> saves;              // in any order, after the others
    };
    // The last two rotated logs by name go in, last first, and a dump follows only the very last.
    // From a, b and c with c.dmp come c.log, c.dmp and b.log. Order is by character code: B and C
    // come before lower-case a, so a.log leads, C.log follows and B.log stays out. torvane.log is
    // taken only when no rotated log is there, and logs in subfolders do not count.
    const std::vector<entries_case> cases = {
        // logs
        {"nothing at all", {}, {}, false, {}, {}},
        {"no logs and no torvane.log",
         {},
         beside_launcher,
         false,
         {{"VERSION.txt", "1.4.0 abcdef\r\n"}, {"settings.ini", "[display]\r\nfullscreen=true\r\n"}},
         {}},
        {"only torvane.log", {{L"torvane.log", "only log"}}, {}, false, {{"torvane.log", "only log"}}, {}},
        {"three rotated logs with a dump for the last",
         {{L"logs\\torvane_a.log", "A"},
          {L"logs\\torvane_b.log", "B"},
          {L"logs\\torvane_c.log", "C"},
          {L"logs\\torvane_c.dmp", "dump C"},
          {L"torvane.log", "not looked at"}},
         {},
         false,
         {{"logs/torvane_c.log", "C"}, {"logs/torvane_c.dmp", "dump C"}, {"logs/torvane_b.log", "B"}},
         {}},
        {"one rotated log",
         {{L"logs\\torvane_1.log", "one"}, {L"torvane.log", "not looked at"}},
         {},
         false,
         {{"logs/torvane_1.log", "one"}},
         {}},
        {"a dump only for the log before the last",
         {{L"logs\\torvane_a.log", "A"}, {L"logs\\torvane_a.dmp", "dump A"}, {L"logs\\torvane_b.log", "B"}},
         {},
         false,
         {{"logs/torvane_b.log", "B"}, {"logs/torvane_a.log", "A"}},
         {}},
        {"names that are not rotated logs",
         {{L"logs\\Torvane_x.log", "1"},
          {L"logs\\torvane_x.LOG", "2"},
          {L"logs\\other.log", "3"},
          {L"logs\\torvane.log", "4"},
          {L"logs\\torvane_x.log.txt", "5"},
          {L"logs\\sub\\torvane_z.log", "6"},
          {L"torvane.log", "the fallback"}},
         {},
         false,
         {{"torvane.log", "the fallback"}},
         {}},
        {"order by character code, case-sensitive",
         {{L"logs\\torvane_a.log", "a"}, {L"logs\\torvane_B.log", "B"}, {L"logs\\torvane_C.log", "C"}},
         {},
         false,
         {{"logs/torvane_a.log", "a"}, {"logs/torvane_C.log", "C"}},
         {}},
        {"a log name beyond the narrow code page",
         {{L"logs\\torvane_セーブ_ę.log", "log"}},
         {},
         false,
         {{"logs/torvane_\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96_\xC4\x99.log", "log"}},
         {}},
        {"a compressible log of three pieces and seven bytes",
         {{L"logs\\torvane_1.log", long_log}},
         {},
         false,
         {{"logs/torvane_1.log", long_log}},
         {}},
        {"empty source files count",
         {{L"torvane.log", ""}},
         {{L"VERSION.txt", ""}},
         false,
         {{"torvane.log", ""}, {"VERSION.txt", ""}},
         {}},
        // saves
        {"saves not asked for", {{L"userdata\\content\\a.sav", "save"}}, {}, false, {}, {}},
        {"saves at every depth",
         {{L"userdata\\content\\top.sav", "top"},
          {L"userdata\\content\\a\\b.sav", "b"},
          {L"userdata\\content\\a\\deeper\\c.sav", "c"},
          {L"userdata\\content\\empty.sav", ""},
          {L"userdata\\other.sav", "outside the content folder"}},
         {},
         true,
         {},
         {{"userdata/content/top.sav", "top"},
          {"userdata/content/a/b.sav", "b"},
          {"userdata/content/a/deeper/c.sav", "c"},
          {"userdata/content/empty.sav", ""}}},
        {"16 MiB and one byte more",
         {{L"userdata\\content\\exact.sav", big}, {L"userdata\\content\\over.sav", big + "!"}},
         {},
         true,
         {},
         {{"userdata/content/exact.sav", big}}},
        {"saves named in Portuguese and beyond",
         {{L"userdata\\content\\Conquistas\\ação é.sav", "pt"}, {L"userdata\\content\\セーブ.sav", "jp"}},
         {},
         true,
         {},
         {{"userdata/content/Conquistas/a\xC3\xA7\xC3\xA3o \xC3\xA9.sav", "pt"},
          {"userdata/content/\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96.sav", "jp"}}},
        {"no content folder", {{L"userdata\\a.sav", "save"}}, {}, true, {}, {}},
        // all kinds together
        {"everything, in its order",
         {{L"logs\\torvane_1.log", "one"},
          {L"logs\\torvane_2.log", "two"},
          {L"logs\\torvane_2.dmp", "dump"},
          {L"userdata\\content\\s.sav", "s"}},
         beside_launcher,
         true,
         {{"logs/torvane_2.log", "two"},
          {"logs/torvane_2.dmp", "dump"},
          {"logs/torvane_1.log", "one"},
          {"VERSION.txt", "1.4.0 abcdef\r\n"},
          {"settings.ini", "[display]\r\nfullscreen=true\r\n"}},
         {{"userdata/content/s.sav", "s"}}},
    };
    int index = 0;
    for (const entries_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder name of its own for each row, so files written for one row cannot turn up in
        // the archive of another.
        const report_folders folders = make_report_folders(L"entries-" + std::to_wstring(++index));
        write_files(folders.base, c.base_files);
        write_files(folders.launcher, c.launcher_files);
        // Entry times are kept in two-second steps, so an entry written at second 9 may read 8.
        // Without rounding this bound down, such an entry would seem older than the call.
        const std::string earliest = stamp_now(true);
        const ProblemReportResult result = build_problem_report_in(folders.base, description, c.include_saves, false,
                                                                   folders.places(), fixed_time, fixed_details);
        // Needs no rounding: a stored time is at most the real one, so it cannot pass a stamp
        // taken after the call.
        const std::string latest = stamp_now(false);
        // The rest of the row reads the archive, which there is none of after an error.
        ASSERT_EQ(result.error, "");
        // The 2 stands for descricao.txt, which every report has, and launcher.txt. Files left
        // out, such as the save one byte too big, are not counted.
        EXPECT_EQ(result.entries_added,
                  (int32_t)(2 + c.after_description.size() + c.saves.size()));  // and launcher.txt
        // descricao.txt comes first whatever files exist; the row's own entries follow in the
        // order given.
        std::vector<expected_entry> ordered = {{"descricao.txt", english_description_entry(fixed_stamp, description)}};
        ordered.insert(ordered.end(), c.after_description.begin(), c.after_description.end());
        expect_archive(result.archive_path, ordered, c.saves, earliest, latest);
    }
}

// What the page's summary line is made of: each kind counted as it went in,
// and the size of the archive as written.
TEST_F(ProblemReport, ContentsByKind)
{
    struct contents_case {
        const char* name;
        std::vector<file_item> base_files;
        std::vector<file_item> launcher_files;
        bool include_saves;
        ReportContents expected;  // archive_bytes aside
    };
    // Takes the five things that vary between rows. The description and launcher details are set
    // to true for all of them, as both go into a report even when no file is found.
    auto contents = [](int32_t logs, int32_t dumps, bool version, bool settings, int32_t saves) {
        ReportContents expected;
        expected.description = true;
        expected.logs = logs;
        expected.dumps = dumps;
        expected.version_file = version;
        expected.settings = settings;
        expected.saves = saves;
        expected.launcher_details = true;
        return expected;
    };
    // The fallback torvane.log counts as a log like a rotated one. A save that exists without
    // being asked for leaves the count at 0, so the numbers tell what went in, not what was found.
    const std::vector<contents_case> cases = {
        {"nothing but the description", {}, {}, false, contents(0, 0, false, false, 0)},
        {"the fallback log", {{L"torvane.log", "log"}}, {}, false, contents(1, 0, false, false, 0)},
        {"two logs, a dump, both launcher files and two saves",
         {{L"logs\\torvane_1.log", "one"},
          {L"logs\\torvane_2.log", "two"},
          {L"logs\\torvane_2.dmp", "dump"},
          {L"userdata\\content\\a.sav", "a"},
          {L"userdata\\content\\b\\c.sav", "c"}},
         {{L"VERSION.txt", "1.4.0"}, {L"settings.ini", "[general]\r\n"}},
         true,
         contents(2, 1, true, true, 2)},
        {"saves present but not asked for",
         {{L"userdata\\content\\a.sav", "a"}},
         {},
         false,
         contents(0, 0, false, false, 0)},
    };
    int index = 0;
    for (const contents_case& c : cases) {
        SCOPED_TRACE(c.name);
        const report_folders folders = make_report_folders(L"contents-" + std::to_wstring(++index));
        write_files(folders.base, c.base_files);
        write_files(folders.launcher, c.launcher_files);
        const ProblemReportResult result = build_problem_report_in(folders.base, description, c.include_saves, false,
                                                                   folders.places(), fixed_time, fixed_details);
        ASSERT_EQ(result.error, "");
        const ReportContents& got = result.contents;
        // Compared field by field so that a failure names the kind that was miscounted.
        EXPECT_EQ(got.description, c.expected.description);
        EXPECT_EQ(got.logs, c.expected.logs);
        EXPECT_EQ(got.dumps, c.expected.dumps);
        EXPECT_EQ(got.version_file, c.expected.version_file);
        EXPECT_EQ(got.settings, c.expected.settings);
        EXPECT_EQ(got.saves, c.expected.saves);
        EXPECT_EQ(got.launcher_details, c.expected.launcher_details);
        std::string bytes;
        ASSERT_TRUE(read_whole_file(result.archive_path, bytes));
        // Measured on the finished file. A size noted before the closing part of the archive was
        // written would come out too small.
        EXPECT_EQ(got.archive_bytes, bytes.size());
    }
}

// launcher.txt read back with Python's zipfile: the last entry, its lines in
// order, and nothing of the user's folders in it.
TEST_F(ProblemReport, LauncherDetailsEntry)
{
    struct details_case {
        const char* name;
        LauncherDetails details;
        std::vector<std::string> lines;
    };
    // Left as a fresh object: the expected lines show what each fact reads as when unknown, with
    // words of its own for the game (not checked) and the last check (none).
    LauncherDetails unknown;
    unknown.game = ReportGame();
    LauncherDetails portuguese = fixed_details;
    portuguese.portuguese = true;
    // Both language fields change together here, giving Portuguese (Brazil) in use and Portuguese
    // as the setting, so that neither half of the line can be made from a constant.
    portuguese.language_setting = 1;
    portuguese.game.state = "usa_confirmed";
    const std::vector<details_case> cases = {
        {"every fact known",
         fixed_details,
         {"launcher commit: 0123456789abcdef0123456789abcdef01234567", "launcher build date: 2024-03-01",
          "Windows: 10.0 build 19045", "game: not_usa",
          "default.xex SHA-256: ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789",
          "last check of the game files: 2026-12-19 06:03 UTC verify: 1 of 10 game files damaged or missing: "
          "data\\a.bin (missing)",
          "interface language: English (setting: automatic)"}},
        {"nothing known",
         unknown,
         {"launcher commit: unknown", "launcher build date: unknown", "Windows: unknown", "game: not checked",
          "default.xex SHA-256: unknown", "last check of the game files: none",
          "interface language: English (setting: automatic)"}},
        {"Portuguese chosen",
         portuguese,
         {"launcher commit: 0123456789abcdef0123456789abcdef01234567", "launcher build date: 2024-03-01",
          "Windows: 10.0 build 19045", "game: usa_confirmed",
          "default.xex SHA-256: ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789",
          "last check of the game files: 2026-12-19 06:03 UTC verify: 1 of 10 game files damaged or missing: "
          "data\\a.bin (missing)",
          "interface language: Portuguese (Brazil) (setting: Portuguese)"}},
    };
    int index = 0;
    for (const details_case& c : cases) {
        SCOPED_TRACE(c.name);
        const report_folders folders = make_report_folders(L"details-" + std::to_wstring(++index));
        // A log and a save are there so that the order means something: launcher.txt has to come
        // after the saves, not merely after the description.
        write_files(folders.base, {{L"torvane.log", "log"}, {L"userdata\\content\\a.sav", "a"}});
        const ProblemReportResult result =
            build_problem_report_in(folders.base, description, true, false, folders.places(), fixed_time, c.details);
        ASSERT_EQ(result.error, "");
        const zip_reading reading = read_zip_on_host(result.archive_path);
        ASSERT_EQ(reading.error, "");
        std::vector<std::string> names;
        for (const zip_entry_seen& entry : reading.entries)
            names.push_back(entry.name);
        const std::vector<std::string> expected_names = {"descricao.txt", "torvane.log", "userdata/content/a.sav",
                                                         "launcher.txt"};
        EXPECT_EQ(names, expected_names);
        const std::string text = reading.entries.back().data;
        std::vector<std::string> lines;
        // Cuts the text at each CR LF and steps over the two characters. For a, CR, LF, b, CR, LF
        // the ends are 1 and 4, the next starts 3 and 6, and 6 is the size, so the loop stops.
        // Text after the last CR LF finds no end and fails the ASSERT.
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << "a line without CR LF";
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        EXPECT_EQ(lines, c.lines);
        // The base, launcher and Desktop folders all lie below this root, so one search covers the
        // three paths.
        EXPECT_EQ(text.find(narrow(folders.root)), std::string::npos) << "a folder of the user in launcher.txt";
    }

    // This launcher's own facts.
    const LauncherDetails real = current_launcher_details(ReportGame(), false);
    EXPECT_EQ(real.commit, launcher_commit);
    EXPECT_EQ(real.build_date, launcher_build_date);
    // The first blank must be the one before the word build: in 10.0 build 19045 both searches
    // give 4. A text with neither also gives equal results, which is why the check for empty text
    // comes after it.
    EXPECT_EQ(real.windows_version.find(" build "), real.windows_version.find(' ')) << real.windows_version;
    EXPECT_FALSE(real.windows_version.empty());
}

// Pieces are compressed ahead on helper threads; without them the report
// thread compresses every piece itself, into the same archive.
TEST_F(ProblemReport, WithoutHelperThreadsTheSameArchive)
{
    std::string log;
    // At least 5 MiB of lines that resemble one another, enough for many pieces and thus for work
    // that helpers can take on ahead of the report thread.
    for (int line = 0; log.size() < (5u << 20); ++line)
        log += "battle " + std::to_string(line % 313) + ": duelist hit for " + std::to_string(line % 89) + "\r\n";
    // Three bytes past 2 MiB, so that the second file ends in a short piece too, this time with
    // data that hardly compresses.
    const std::string dump = pattern_bytes((2u << 20) + 3, 9);
    std::vector<std::string> archives;
    for (int refused : {0, 1000}) {
        SCOPED_TRACE(refused == 0 ? "with helpers" : "no helper can start");
        const report_folders folders = make_report_folders(L"helpers-" + std::to_wstring(refused));
        write_files(folders.base, {{L"logs\\torvane_1.log", log}, {L"logs\\torvane_1.dmp", dump}});
        // 0 lets every helper start; 1000 is meant to refuse them all, which leaves the report
        // thread to do the compression.
        refuse_threads_for_testing(refused);
        const ProblemReportResult result = build_problem_report_in(folders.base, description, false, false,
                                                                   folders.places(), fixed_time, fixed_details);
        // Set back right after the call and before any ASSERT can leave the test; otherwise later
        // tests in this process would still be refused threads.
        refuse_threads_for_testing(0);
        ASSERT_EQ(result.error, "");
        expect_archive(result.archive_path,
                       {{"descricao.txt", english_description_entry(fixed_stamp, description)},
                        {"logs/torvane_1.log", log},
                        {"logs/torvane_1.dmp", dump}},
                       {}, "0000", "9999");
        // Kept as raw bytes for the comparison after the loop; expect_archive has already shown
        // that each archive unpacks to the right files.
        std::string bytes;
        ASSERT_TRUE(read_whole_file(result.archive_path, bytes));
        archives.push_back(bytes);
    }
    // The pieces do not depend on who compressed them; only the times may differ.
    ASSERT_EQ(archives.size(), 2u);
    // Times take a fixed number of bytes in a zip, so a different clock reading changes bytes but
    // not the length. Pieces cut or compressed differently would most likely change it.
    EXPECT_EQ(archives[0].size(), archives[1].size());
}

// -----------------------------------------------------------------------------
// [SECTION] Description and archive name
// -----------------------------------------------------------------------------

TEST_F(ProblemReport, DescriptionAndNameInBothLanguages)
{
    struct language_case {
        const char* name;
        int32_t language;
        std::string description;
        std::wstring archive_name;
        std::string description_entry;
    };
    // The frame uses CR LF, while the text goes in byte for byte: the first row keeps its bare LF,
    // and the Portuguese one its CR LF. In the last row the s suffix makes a std::string with its
    // full length; from a plain literal the string would end at the zero byte.
    const std::vector<language_case> cases = {
        {"English", 2, "Crashed in battle 3.\nAgain, twice.", L"Quillmar-report-2024-03-07_21-05-09.zip",
         "Project Quillmar - problem report 2024-03-07_21-05-09\r\n\r\nCrashed in battle 3.\nAgain, twice.\r\n"},
        {"Portuguese", 1, "Travou na batalha 3.\r\nA\xC3\xA7\xC3\xA3o repetida.",
         L"Quillmar-relatorio-2024-03-07_21-05-09.zip",
         "Project Quillmar - relat\xC3\xB3rio de problema 2024-03-07_21-05-09\r\n\r\nTravou na batalha 3.\r\n"
         "A\xC3\xA7\xC3\xA3o repetida.\r\n"},
        {"English, empty description", 2, "", L"Quillmar-report-2024-03-07_21-05-09.zip",
         "Project Quillmar - problem report 2024-03-07_21-05-09\r\n\r\n\r\n"},
        {"Portuguese, empty description", 1, "", L"Quillmar-relatorio-2024-03-07_21-05-09.zip",
         "Project Quillmar - relat\xC3\xB3rio de problema 2024-03-07_21-05-09\r\n\r\n\r\n"},
        {"bytes kept as given", 2, "tab\there, a zero \0 inside, trailing blanks  \n\n"s,
         L"Quillmar-report-2024-03-07_21-05-09.zip",
         "Project Quillmar - problem report 2024-03-07_21-05-09\r\n\r\n"
         "tab\there, a zero \0 inside, trailing blanks  \n\n\r\n"s},
    };
    int index = 0;
    for (const language_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored to agree with the flag passed to the builder below, so the row holds whichever of
        // the two a piece of text is taken from.
        language_choice.store(c.language);
        const report_folders folders = make_report_folders(L"language-" + std::to_wstring(++index));
        const std::string earliest = stamp_now(true);
        const ProblemReportResult result = build_problem_report_in(folders.base, c.description, false, c.language == 1,
                                                                   folders.places(), fixed_time, fixed_details);
        const std::string latest = stamp_now(false);
        ASSERT_EQ(result.error, "");
        // The name of the archive follows the language, relatorio or report, while the entry
        // inside is called descricao.txt in both.
        EXPECT_EQ(result.archive_path, path_join(folders.desktop, c.archive_name));
        EXPECT_EQ(result.entries_added, 2);  // descricao.txt and launcher.txt
        // launcher.txt is still compared with the English fixed_details in the Portuguese rows:
        // its contents come from the details passed in, not from the language of the report.
        expect_archive(result.archive_path, {{"descricao.txt", c.description_entry}}, {}, earliest, latest);
    }
}

TEST_F(ProblemReport, TwoReportsInTheSameSecondShareTheName)
{
    const report_folders folders = make_report_folders(L"same-second");
    const ProblemReportResult first =
        build_problem_report_in(folders.base, "first", false, false, folders.places(), fixed_time, fixed_details);
    ASSERT_EQ(first.error, "");
    // Added between the two calls, so the second archive differs in the number of entries as well
    // as in its description.
    ASSERT_TRUE(write_whole_file(path_join(folders.base, L"torvane.log"), "log"));
    const ProblemReportResult second =
        build_problem_report_in(folders.base, "second", false, false, folders.places(), fixed_time, fixed_details);
    ASSERT_EQ(second.error, "");
    // The same fixed time gives the same name; no number is added to tell the two apart.
    EXPECT_EQ(second.archive_path, first.archive_path);
    // The later archive replaced the earlier one whole.
    expect_archive(second.archive_path,
                   {{"descricao.txt", english_description_entry(fixed_stamp, "second")}, {"torvane.log", "log"}}, {},
                   "0000", "9999");
}

// The real function: the time of the call, the Desktop Windows names, and
// VERSION.txt and settings.ini beside this test program.
TEST_F(ProblemReport, RealClockAndDesktop)
{
    PWSTR desktop = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &desktop)));
    const std::wstring desktop_path = desktop;
    // The shell allocates the path and the caller has to free it with CoTaskMemFree, which is
    // possible here because the wstring above holds its own copy.
    CoTaskMemFree(desktop);

    const report_folders folders = make_report_folders(L"real");
    ASSERT_TRUE(write_whole_file(path_join(folders.base, L"torvane.log"), "real log"));
    // Two lower bounds for two kinds of time: the archive's name shows full seconds and is checked
    // against this one, the entries have two-second steps and get the rounded one below.
    const std::string before = stamp_now(false);
    const std::string earliest = stamp_now(true);
    const ProblemReportResult result = build_problem_report(folders.base, "real", false, false);
    const std::string after = stamp_now(false);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(parent_path(result.archive_path), desktop_path);
    const std::wstring name = result.archive_path.substr(parent_path(result.archive_path).size() + 1);
    // Guards the fixed offsets that follow: Quillmar-report- has 16 characters, the stamp 19 and
    // .zip 4, which makes 39. Without it a shorter name could make substr throw or return the
    // wrong part.
    ASSERT_EQ(name.size(), std::wstring(L"Quillmar-report-2024-03-07_21-05-09.zip").size()) << narrow(name);
    EXPECT_EQ(name.substr(0, 16), L"Quillmar-report-");
    const std::string stamp = narrow(name.substr(16, 19));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);

    // Uses the stamp cut from the archive's name, so the title inside must show the very same
    // second, even if the clock moved on during the call.
    std::vector<expected_entry> ordered = {{"descricao.txt", english_description_entry(stamp, "real")},
                                           {"torvane.log", "real log"}};
    // Whether these two files lie beside the test program depends on where it runs. The expected
    // list is therefore built from what can be read now, in the builder's order: VERSION.txt, then
    // settings.ini.
    std::string bytes;
    if (read_whole_file(path_join(launcher_folder(), L"VERSION.txt"), bytes))
        ordered.push_back({"VERSION.txt", bytes});
    if (read_whole_file(settings_file_path(), bytes))
        ordered.push_back({"settings.ini", bytes});
    EXPECT_EQ(result.entries_added, (int32_t)ordered.size() + 1);  // and launcher.txt
    expect_archive(result.archive_path, ordered, {}, earliest, after,
                   launcher_details_entry(current_launcher_details(ReportGame(), false)));
    // This archive went to the real Desktop, not to a scratch folder, so the test has to remove
    // it.
    DeleteFileW(result.archive_path.c_str());
}

// -----------------------------------------------------------------------------
// [SECTION] Place of the archive
// -----------------------------------------------------------------------------

TEST_F(ProblemReport, WhereTheArchiveGoes)
{
    const std::wstring archive_name = L"Quillmar-report-2024-03-07_21-05-09.zip";
    struct place_case {
        const char* name;
        std::wstring desktop_below_root;  // the Desktop given to the builder; empty: none

        bool make_desktop;
        bool freeze_desktop;     // chattr +i: nothing can be created inside
        bool block_with_folder;  // a folder of the archive's name is in the way
        bool written;            // on the Desktop; else beside the launcher, saying why not on the Desktop
        WriteCause cause;        // what Windows said about the Desktop
        WriteTarget named;       // the Desktop folder, or the archive's file
    };
    // A refused Desktop shows in the cause and in what is named. With a missing folder it is Other
    // and the archive's file; with a frozen one, access denied and the folder; with a folder in
    // the way, access denied and the file. In the rows that are written, cause and named are
    // placeholders that no check reads.
    const std::vector<place_case> cases = {
        {"the given Desktop", L"given", true, false, false, true, WriteCause::Other, WriteTarget::File},
        {"a Desktop named beyond ASCII", L"Área de Trabalho ✓", true, false, false, true, WriteCause::Other,
         WriteTarget::File},
        {"no Desktop named: the launcher folder", L"", false, false, false, true, WriteCause::Other,
         WriteTarget::File},
        // a Desktop that cannot be written
        {"a missing Desktop folder", L"missing", false, false, false, false, WriteCause::Other, WriteTarget::File},
        {"a missing Desktop named beyond ASCII", L"Área de Trabalho ✓\\missing", false, false, false, false,
         WriteCause::Other, WriteTarget::File},
        {"a frozen Desktop", L"frozen", true, true, false, false, WriteCause::AccessDenied, WriteTarget::InFolder},
        {"a folder in the archive's place", L"given", true, false, true, false, WriteCause::AccessDenied,
         WriteTarget::File},
    };
    int index = 0;
    for (const place_case& c : cases) {
        SCOPED_TRACE(c.name);
        report_folders folders = make_report_folders(L"place-" + std::to_wstring(++index));
        // Replaces the Desktop that make_report_folders created. An empty name must stay empty,
        // since joining it to the root would name the root folder itself.
        folders.desktop = c.desktop_below_root.empty() ? L"" : path_join(folders.root, c.desktop_below_root);
        if (c.make_desktop) {
            ASSERT_TRUE(CreateDirectoryW(folders.desktop.c_str(), nullptr));
        }
        if (c.block_with_folder) {
            // A folder cannot be replaced by renaming a file onto it, so this lets the archive be
            // written and then stops it at its final name.
            ASSERT_TRUE(CreateDirectoryW(path_join(folders.desktop, archive_name).c_str(), nullptr));
        }
        if (c.freeze_desktop) {
            // The immutable flag stops even root from creating files inside; permission bits alone
            // would not, and the test runs as root to be able to set the flag.
            ASSERT_TRUE(run_host_command("/usr/bin/chattr +i " + host_quoted(folders.desktop)))
                << "chattr +i needs root on ext4";
        }
        const ProblemReportResult result = build_problem_report_in(folders.base, description, false, false,
                                                                   folders.places(), fixed_time, fixed_details);
        // Lifted straight after the call and before the checks, as an immutable folder left behind
        // could not be deleted by a later run.
        if (c.freeze_desktop) {
            ASSERT_TRUE(run_host_command("/usr/bin/chattr -i " + host_quoted(folders.desktop)));
        }

        const std::wstring on_desktop = path_join(folders.desktop, archive_name);
        // The launcher folder is expected in two cases: no Desktop was named, or the named one
        // refused. Only the second leaves a place_failure, which the branches below tell apart.
        const std::wstring expected_path =
            path_join(folders.desktop.empty() || !c.written ? folders.launcher : folders.desktop, archive_name);
        // A refused Desktop is no error of the report as long as another place takes it; the
        // refusal is told in place_failure instead.
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.archive_path, expected_path);
        EXPECT_EQ(result.entries_added, 2);  // descricao.txt and launcher.txt
        expect_archive(result.archive_path, {{"descricao.txt", english_description_entry(fixed_stamp, description)}},
                       {}, "0000", "9999");
        if (c.written) {
            EXPECT_EQ(result.place_failure, "");
            // saved_in tells the two launcher folder cases from the Desktop, so it must be right
            // even without any failure to report.
            EXPECT_EQ(result.saved_in, folders.desktop.empty() ? ReportPlace::LauncherFolder : ReportPlace::Desktop);
        } else {
            EXPECT_EQ(result.saved_in, ReportPlace::LauncherFolder);
            WriteFailure failure;
            ASSERT_TRUE(parse_write_failure(result.place_failure, failure)) << result.place_failure;
            EXPECT_EQ(failure.cause, c.cause) << result.place_failure;
            EXPECT_EQ(failure.target, c.named) << result.place_failure;
            // The path in the text is UTF-8, however it is spelled.
            EXPECT_EQ(failure.path, wide_to_utf8(c.named == WriteTarget::InFolder ? folders.desktop : on_desktop));
            // In the blocked row the folder put there by the test holds that path, so the
            // archive's absence cannot be checked by the path alone.
            if (!c.block_with_folder) {
                EXPECT_FALSE(path_exists(on_desktop));
            }
        }
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Bad input
// -----------------------------------------------------------------------------

TEST_F(ProblemReport, FilesThatCannotBeTakenAreLeftOut)
{
    struct bad_case {
        const char* name;
        std::vector<file_item> files;
        std::wstring locked;  // held open with no sharing while the report runs
        std::wstring huge;    // made sparse to huge_size
        int64_t huge_size;
        std::vector<expected_entry> after_description;
    };
    // A file that cannot be taken does not pull others in or out: with the last log locked, its
    // dump and the log before it still go in, in their usual order. The sizes are picked for
    // 32-bit trouble: 0x80000000 is one past the signed maximum, 0x100000005 cut to 32 bits would
    // be 5, and 0xC0000000 would turn negative.
    const std::vector<bad_case> cases = {
        {"a locked last log",
         {{L"logs\\torvane_a.log", "A"}, {L"logs\\torvane_b.log", "B"}, {L"logs\\torvane_b.dmp", "dump"}},
         L"logs\\torvane_b.log",
         L"",
         0,
         {{"logs/torvane_b.dmp", "dump"}, {"logs/torvane_a.log", "A"}}},
        {"a locked torvane.log", {{L"torvane.log", "log"}}, L"torvane.log", L"", 0, {}},
        // Sizes past a signed 32-bit count: such a file is no entry at all,
        // neither an empty one nor the first bytes of it.
        {"a last log of 2 GiB",
         {{L"logs\\torvane_a.log", "A"}, {L"logs\\torvane_b.dmp", "dump"}},
         L"",
         L"logs\\torvane_b.log",
         0x80000000LL,
         {{"logs/torvane_b.dmp", "dump"}, {"logs/torvane_a.log", "A"}}},
        {"a torvane.log of 4 GiB and 5 bytes", {}, L"", L"torvane.log", 0x100000005LL, {}},
        {"a dump of 3 GiB",
         {{L"logs\\torvane_a.log", "A"}},
         L"",
         L"logs\\torvane_a.dmp",
         0xC0000000LL,
         {{"logs/torvane_a.log", "A"}}},
        {"a logs folder that is a file",
         {{L"logs", "not a folder"}, {L"torvane.log", "log"}},
         L"",
         L"",
         0,
         {{"torvane.log", "log"}}},
        {"a dump that is a folder",
         {{L"logs\\torvane_a.log", "A"}, {L"logs\\torvane_a.dmp\\inside.txt", "x"}},
         L"",
         L"",
         0,
         {{"logs/torvane_a.log", "A"}}},
    };
    int index = 0;
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        const report_folders folders = make_report_folders(L"bad-" + std::to_wstring(++index));
        write_files(folders.base, c.files);
        if (!c.huge.empty()) {
            // The huge file is not among the files written above, so its folder may not exist yet.
            create_directories(extended_length_path(parent_path(path_join(folders.base, c.huge))));
            // Sparse, so that a file of several GiB takes next to no room on the disk and is made
            // at once.
            ASSERT_TRUE(make_sparse_file(path_join(folders.base, c.huge), c.huge_size));
        }
        HANDLE lock = INVALID_HANDLE_VALUE;
        if (!c.locked.empty()) {
            // Share mode 0 refuses every other open of the file while this handle lives, even one
            // for reading, as a game still writing its log might.
            lock = CreateFileW(path_join(folders.base, c.locked).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        }
        const ProblemReportResult result = build_problem_report_in(folders.base, description, false, false,
                                                                   folders.places(), fixed_time, fixed_details);
        // Closed before the checks, so that an ASSERT leaving the test does not keep the file
        // locked.
        if (lock != INVALID_HANDLE_VALUE)
            CloseHandle(lock);
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.entries_added, (int32_t)(2 + c.after_description.size()));  // and launcher.txt
        std::vector<expected_entry> ordered = {{"descricao.txt", english_description_entry(fixed_stamp, description)}};
        ordered.insert(ordered.end(), c.after_description.begin(), c.after_description.end());
        expect_archive(result.archive_path, ordered, {}, "0000", "9999");
    }
}

TEST_F(ProblemReport, SavesWalkDoesNotFollowFolderLinks)
{
    const report_folders folders = make_report_folders(L"links");
    const std::wstring content = path_join(folders.base, L"userdata\\content");
    const std::wstring outside = path_join(folders.root, L"outside");
    // u.sav lies one level above the content folder; it must stay out, as the walk starts at
    // content and no entry may come from above it.
    write_files(folders.base, {{L"userdata\\content\\real\\r.sav", "real"}, {L"userdata\\u.sav", "above"}});
    // x.sav can be reached only through the folder link, so its presence in the archive would show
    // that the link was followed.
    write_files(outside, {{L"x.sav", "outside file"}, {L"linked target.sav", "linked"}});
    const std::string content_unix = unix_path(content);
    // loops back to the folder itself and to its parent, a way out of the
    // tree, and a link to a single file
    ASSERT_TRUE(run_host_command("/bin/ln -s . '" + content_unix + "/loop'"));
    // A relative target counts from the folder that holds the link, so real/up leads back to
    // content. A walk that followed it would find real again below itself, with no end.
    ASSERT_TRUE(run_host_command("/bin/ln -s .. '" + content_unix + "/real/up'"));
    // An absolute target outside the base folder: this one does not loop, but would bring foreign
    // files into a report.
    ASSERT_TRUE(run_host_command("/bin/ln -s " + host_quoted(outside) + " '" + content_unix + "/elsewhere'"));
    ASSERT_TRUE(run_host_command("/bin/ln -s " + host_quoted(path_join(outside, L"linked target.sav")) + " '" +
                                 content_unix + "/linked.sav'"));

    const ProblemReportResult result =
        build_problem_report_in(folders.base, description, true, false, folders.places(), fixed_time, fixed_details);
    ASSERT_EQ(result.error, "");
    // The description, r.sav, linked.sav and launcher.txt. With the folder links followed there
    // would be more, such as r.sav a second time below loop.
    EXPECT_EQ(result.entries_added, 4);  // and launcher.txt
    // A link to a file is taken under the link's own name, inside the tree.
    expect_archive(result.archive_path, {{"descricao.txt", english_description_entry(fixed_stamp, description)}},
                   {{"userdata/content/real/r.sav", "real"}, {"userdata/content/linked.sav", "linked"}}, "0000",
                   "9999");
}

TEST_F(ProblemReport, SavesBelowAPathLongerThanMaxPath)
{
    const report_folders folders = make_report_folders(L"deep");
    std::wstring relative = L"userdata\\content";
    std::string entry = "userdata/content";
    // Each level adds 37 characters, or 38 from level 10 on. With userdata\\content and the file
    // name the relative path comes to 471, well past the 260 of MAX_PATH before the base folder is
    // even added.
    for (int level = 0; level < 12; ++level) {
        relative += L"\\a folder name of some thirty chars " + std::to_wstring(level);
        // Grows in step with the path above, with forward slashes, so the entry's name can be
        // compared in full at the end.
        entry += "/a folder name of some thirty chars " + std::to_string(level);
    }
    relative += L"\\deep.sav";
    entry += "/deep.sav";
    // Keeps the test honest: if the names or levels were shortened, the path could fit the
    // ordinary limit and the case would prove nothing.
    ASSERT_GT(path_join(folders.base, relative).size(), (size_t)MAX_PATH);
    write_files(folders.base, {{relative, "deep save"}});
    const ProblemReportResult result =
        build_problem_report_in(folders.base, description, true, false, folders.places(), fixed_time, fixed_details);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.entries_added, 3);  // and launcher.txt
    expect_archive(result.archive_path, {{"descricao.txt", english_description_entry(fixed_stamp, description)}},
                   {{entry, "deep save"}}, "0000", "9999");
}

// -----------------------------------------------------------------------------
// [SECTION] Failures while the archive is written
// -----------------------------------------------------------------------------

namespace {

// Every name directly inside folder.
std::set<std::wstring> names_in(const std::wstring& folder)
{
    // A set, so that two listings compare equal whatever order the file system returns the names
    // in.
    std::set<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(path_join(folder, L"*").c_str(), &data);
    // A folder that cannot be listed gives the same empty set as an empty folder.
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = data.cFileName;
        // Windows lists the folder itself and its parent under these two names; left in, they
        // would make an empty folder look occupied.
        if (name != L"." && name != L"..")
            names.insert(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

}  // namespace

// The archive is written under another name and renamed into place only
// once whole: a write that fails on the way leaves nothing under the
// archive's name, no temporary file, and an earlier archive of that name as
// it was.
TEST_F(ProblemReport, AFailedWriteLeavesNoArchiveAndNoTemporaryFile)
{
    const std::wstring archive_name = L"Quillmar-report-2024-03-07_21-05-09.zip";
    // Incompressible, so that the archive is as big as the log.
    const std::string big_log = pattern_bytes(3u << 20, 11);
    struct failure_case {
        const char* name;
        const char* disk_size;   // a disk of this size as the Desktop; none: the scratch folder
        bool earlier_archive;    // an archive of the same name is there before
        bool block_with_folder;  // a folder holds the archive's name
        // Has a default so that the rows which hold nothing open can leave it out.
        bool hold_earlier = false;  // another program holds the earlier archive open without sharing
    };
    // The first two rows fail while data is being written, the last two at the rename, when the
    // whole archive already exists under its temporary name. An earlier archive is present in one
    // row of each kind.
    const std::vector<failure_case> cases = {
        {"the disk fills up in the middle of the log", "1m", false, false},
        {"the disk fills up, with an earlier archive of the name", "1m", true, false},
        {"the rename at the end meets a folder", nullptr, false, true},
        {"the rename at the end meets an archive held open", nullptr, true, false, true},
    };
    int index = 0;
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        const report_folders folders = make_report_folders(L"write-failure-" + std::to_wstring(++index));
        write_files(folders.base, {{L"logs\\torvane_1.log", big_log}});
        // Declared inside the loop, so the disk lives until the row ends and the checks below
        // still look at the small disk, not at the folder it was mounted on.
        std::unique_ptr<small_disk> disk;
        if (c.disk_size != nullptr) {
            disk = std::make_unique<small_disk>(folders.desktop, c.disk_size);
            ASSERT_TRUE(disk->mounted) << "mounting a tmpfs needs root";
        }
        const std::wstring archive = path_join(folders.desktop, archive_name);
        const std::string earlier = "an earlier report";
        if (c.earlier_archive) {
            // Written after the mount; done before it, the file would be hidden beneath the small
            // disk and not be in the way at all.
            ASSERT_TRUE(write_whole_file(archive, earlier));
        }
        if (c.block_with_folder) {
            ASSERT_TRUE(CreateDirectoryW(archive.c_str(), nullptr));
        }
        // Taken once everything is prepared, so it already holds the earlier archive or the
        // blocking folder, and the comparison after the call shows only what the builder left.
        const std::set<std::wstring> before = names_in(folders.desktop);

        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.hold_earlier) {
            // Asks only to read, but shares nothing, so Windows refuses to replace the file while
            // the handle is open. That is reported as access denied, not as a file in use.
            held = CreateFileW(archive.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        const ProblemReportResult result = build_problem_report_in(folders.base, description, false, false,
                                                                   folders.places(), fixed_time, fixed_details);
        // Must come before the earlier archive is read back below, since the handle would refuse
        // that reader too.
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        // The launcher's folder took the report in the Desktop's place.
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.archive_path, path_join(folders.launcher, archive_name));
        EXPECT_EQ(result.saved_in, ReportPlace::LauncherFolder);
        WriteFailure failure;
        ASSERT_TRUE(parse_write_failure(result.place_failure, failure)) << result.place_failure;
        if (c.disk_size != nullptr) {
            EXPECT_EQ(failure.cause, WriteCause::DiskFull);
            // A full disk is told for the folder, since no single file is at fault; the failed
            // renames in the other branch name the archive itself.
            EXPECT_EQ(failure.path, wide_to_utf8(folders.desktop));
            // The counts have to make sense together: over 3 MiB needed against at most 1 MiB
            // free. Figures taken after the temporary file was deleted or before it was written
            // both satisfy this.
            EXPECT_GT(failure.bytes_needed, failure.bytes_free);
        } else {
            EXPECT_EQ(failure.cause, WriteCause::AccessDenied);
            EXPECT_EQ(failure.path, wide_to_utf8(archive));
        }
        // descricao.txt, the log and launcher.txt: the log is complete in the second place,
        // although the first attempt broke off in the middle of it.
        EXPECT_EQ(result.entries_added, 3);  // and launcher.txt
        // Nothing new in the folder: neither the archive nor a temporary file.
        EXPECT_EQ(names_in(folders.desktop), before);
        if (c.earlier_archive) {
            std::string bytes;
            EXPECT_TRUE(read_whole_file(archive, bytes));
            // The same set of names would not reveal an archive that was emptied or partly
            // overwritten, so the contents are compared as well.
            EXPECT_EQ(bytes, earlier);
        }
    }
}

// The places in turn: the Desktop, the launcher's folder, Documents. Each
// refused place keeps nothing of the report; when none takes it, the error
// starts with report_nowhere_text and tells what Windows said of the Desktop.
TEST_F(ProblemReport, EachPlaceInTurnAndNoneLeftHalfWritten)
{
    const std::wstring archive_name = L"Quillmar-report-2024-03-07_21-05-09.zip";
    struct turn_case {
        const char* name;
        bool freeze_launcher;
        bool freeze_documents;
        bool written;
        // Where the report is expected when written is true. In the other row it is a placeholder
        // that is not read.
        ReportPlace place;
    };
    const std::vector<turn_case> cases = {
        {"the launcher's folder refused too: Documents", true, false, true, ReportPlace::Documents},
        {"no place takes it", true, true, false, ReportPlace::Desktop},
    };
    int index = 0;
    for (const turn_case& c : cases) {
        SCOPED_TRACE(c.name);
        report_folders folders = make_report_folders(L"turns-" + std::to_wstring(++index));
        // A copy, because places() leaves the Documents folder unset and this test has to add it.
        ReportPlaces places = folders.places();
        places.documents_folder = path_join(folders.root, L"documents");
        ASSERT_TRUE(CreateDirectoryW(places.documents_folder.c_str(), nullptr));
        std::vector<std::unique_ptr<immutable_folder>> frozen;
        // The Desktop is frozen in both rows, since the later places are tried only after it has
        // refused.
        frozen.push_back(std::make_unique<immutable_folder>(folders.desktop));
        if (c.freeze_launcher)
            frozen.push_back(std::make_unique<immutable_folder>(folders.launcher));
        if (c.freeze_documents)
            frozen.push_back(std::make_unique<immutable_folder>(places.documents_folder));
        // Checked before the call: with a folder not really frozen, the report would land there
        // and the row would fail for a reason that has nothing to do with the builder.
        for (const auto& folder : frozen)
            ASSERT_TRUE(folder->active) << "chattr +i needs root on ext4";
        const ProblemReportResult result =
            build_problem_report_in(folders.base, description, false, false, places, fixed_time, fixed_details);
        // Destroys the guards and so thaws the folders as soon as the builder returns, before the
        // checks and before anything has to delete the folders.
        frozen.clear();

        WriteFailure failure;
        if (c.written) {
            EXPECT_EQ(result.error, "");
            EXPECT_EQ(result.saved_in, c.place);
            EXPECT_EQ(result.archive_path, path_join(places.documents_folder, archive_name));
            expect_archive(result.archive_path,
                           {{"descricao.txt", english_description_entry(fixed_stamp, description)}}, {}, "0000",
                           "9999");
            ASSERT_TRUE(parse_write_failure(result.place_failure, failure)) << result.place_failure;
        } else {
            const std::string nowhere = report_nowhere_text;
            // compare returns 0 when the error starts with the fixed text. An ASSERT, because the
            // next line cuts off that many characters and parses what is left as a record.
            ASSERT_EQ(result.error.compare(0, nowhere.size(), nowhere), 0) << result.error;
            ASSERT_TRUE(parse_write_failure(result.error.substr(nowhere.size()), failure)) << result.error;
            // Checked only here, as in the other row Documents holds the finished archive.
            EXPECT_EQ(names_in(places.documents_folder), std::set<std::wstring>());
        }
        // What was told is the Desktop's refusal.
        EXPECT_EQ(failure.cause, WriteCause::AccessDenied);
        // The launcher folder refused as well, and in the second row Documents too, yet the path
        // told is the Desktop's, the place tried first.
        EXPECT_EQ(failure.path, wide_to_utf8(folders.desktop));
        EXPECT_EQ(names_in(folders.desktop), std::set<std::wstring>());
        // The launcher folder was tried and refused in both rows, so it must be as empty as the
        // Desktop. No VERSION.txt or settings.ini was put there, which is why an empty set is
        // right.
        EXPECT_EQ(names_in(folders.launcher), std::set<std::wstring>());
    }
}

// A file that yields fewer bytes than its size while the archive is being
// written is left out, as one that cannot be opened is: the archive is
// written again without it, whole. A system file behind a link tells a size
// of 4096 bytes and holds a few.
TEST_F(ProblemReport, AFileEndingBeforeItsSizeIsLeftOut)
{
    // Big enough to need several pieces, so in the second row there is much data after the short
    // file that must come out whole once that file is dropped.
    const std::string dump = pattern_bytes(3u << 20, 5);
    const std::string short_file = "/sys/devices/system/cpu/online";
    struct short_case {
        const char* name;
        std::wstring linked;  // below the base folder, a link to the short file
        std::vector<file_item> files;
        std::vector<expected_entry> after_description;
    };
    // The short file stands in the middle of the order in the first row and near the front in the
    // second. In both, the remaining entries keep their order and their bytes.
    const std::vector<short_case> cases = {
        {"the dump, after the last log",
         L"logs\\torvane_b.dmp",
         {{L"logs\\torvane_a.log", "A"}, {L"logs\\torvane_b.log", "B"}},
         {{"logs/torvane_b.log", "B"}, {"logs/torvane_a.log", "A"}}},
        {"the last log, before a big dump",
         L"logs\\torvane_b.log",
         {{L"logs\\torvane_a.log", "A"}, {L"logs\\torvane_b.dmp", dump}},
         {{"logs/torvane_b.dmp", dump}, {"logs/torvane_a.log", "A"}}},
    };
    int index = 0;
    for (const short_case& c : cases) {
        SCOPED_TRACE(c.name);
        const report_folders folders = make_report_folders(L"short-file-" + std::to_wstring(++index));
        // Also creates the logs folder, in which the link is made next; without it ln would have
        // nowhere to put the link.
        write_files(folders.base, c.files);
        const std::wstring link_path = path_join(folders.base, c.linked);
        const std::string link_name = narrow(link_path.substr(parent_path(link_path).size() + 1));
        // The f lets ln replace a link left by an earlier run.
        ASSERT_TRUE(run_host_command("/bin/ln -sf " + short_file + " '" + unix_path(parent_path(link_path)) + "/" +
                                     link_name + "'"));
        const std::string link = host_quoted(path_join(folders.base, c.linked));
        // Checks the premise on the host: cat counts the bytes really delivered, stat with -L
        // tells the size of the target instead of the link, and the first must be above 0 but
        // below the second. On a system where they matched, the file would rightly be taken and
        // the row would fail misleadingly.
        ASSERT_TRUE(run_host_command("test $(cat " + link + " | wc -c) -gt 0 && test $(cat " + link +
                                     " | wc -c) -lt $(stat -L -c %s " + link + ")"))
            << short_file << " no longer ends before its size";

        const ProblemReportResult result = build_problem_report_in(folders.base, description, false, false,
                                                                   folders.places(), fixed_time, fixed_details);
        ASSERT_EQ(result.error, "");
        // The short file is not counted, although it was opened and begun in the first attempt:
        // the count has to come from the archive that was kept.
        EXPECT_EQ(result.entries_added, (int32_t)(2 + c.after_description.size()));  // and launcher.txt
        std::vector<expected_entry> ordered = {{"descricao.txt", english_description_entry(fixed_stamp, description)}};
        ordered.insert(ordered.end(), c.after_description.begin(), c.after_description.end());
        expect_archive(result.archive_path, ordered, {}, "0000", "9999");
        // The second attempt must leave one file only; a temporary file from the attempt that was
        // given up would show here as a second name.
        EXPECT_EQ(names_in(folders.desktop), std::set<std::wstring>{L"Quillmar-report-2024-03-07_21-05-09.zip"});
    }
}
