// The screen's wording of the jobs' English error texts: every text the jobs
// set has a wording in both languages that keeps its varying part, the rows
// are reached in their order, and texts the table does not know pass through.
#include "install/install_job.h"
#include "install/xdvdfs.h"
#include "platform/localization_errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Sends English error records through screen_error_text and checks the sentences that come back,
// from three sides. The list of known records is checked for general properties in both languages,
// a few records are compared with their exact sentences, and near misses must return untouched. A
// further test goes the other way: it takes the rows from error_wordings, builds a record out of
// each and expects that same row to answer. The last test covers printable_name, which does not
// use the table.
struct known_case {
    const char* name;
    std::string record;  // as the job sets it
    std::string kept;    // the varying part, shown unchanged; empty for a fixed text
};

// Every error text the extractor, the install, the report, the jobs' threads,
// the build start and the update set, in the words the jobs use.
std::vector<known_case> known_texts()
{
    return {
        // the extractor
        {"cannot open", "cannot open the file", ""},
        {"no volume", "not an Xbox 360 disc image (no XDVDFS volume found)", ""},
        {"tree too deep", "directory tree too deep or too large", ""},
        {"table unreadable", "cannot read a directory table", ""},
        {"unsafe name", "unsafe file name in the image", ""},
        {"truncated image", "file outside the image (truncated ISO?)", ""},
        {"no default.xex", "default.xex not found in the image (not an Xbox 360 game disc?)", ""},
        {"disk space", disk_space_error_text(3500000000ull), "3337"},
        {"read", "read/write error on data\\pack_07.bin", "data\\pack_07.bin"},
        // what Windows said about a write, for the install, the repair, the report, the update and the build
        {"access denied", "cannot write in C:\\Program Files\\Project Quillmar: access denied (the launcher's folder)",
         "C:\\Program Files\\Project Quillmar"},
        {"full disk", "cannot write in D:\\Quillmar\\game.partial: the disk is full (3758096384 bytes needed, 1048576 "
         "bytes free)", "D:\\Quillmar\\game.partial"},
        {"in use", "cannot write D:\\Quillmar\\settings.ini: the file is open in another program",
         "D:\\Quillmar\\settings.ini"},
        {"a move refused", "cannot move D:\\Quillmar\\game: access denied (the launcher's folder)", "D:\\Quillmar\\game"},
        // the install
        {"files disappeared", "the extracted files disappeared from C:\\Users\\Ana\\Temp (temporary folder cleaned?)",
         "C:\\Users\\Ana\\Temp"},
        {"rename failed", "cannot rename game.partial to game: Access is denied.", "Access is denied."},
        {"launcher path too long", launcher_path_too_long_text, ""},
        {"install thread refused", install_thread_refused_text, ""},
        // any job
        {"out of memory", "out of memory", ""},
        {"no thread", "could not start a thread", ""},
        {"unexpected", "unexpected error", ""},
        // the report
        {"zip init", "zip init failed", ""},
        {"zip finalize", "zip finalize failed", ""},
        {"cannot write the archive",
         "cannot write C:\\Users\\Ana\\Desktop\\Quillmar-report-2024-03-07_21-05-09.zip: Unknown error. (error 1117)",
         "C:\\Users\\Ana\\Desktop\\Quillmar-report-2024-03-07_21-05-09.zip"},
        // the build
        {"no temporary folder", "no temp folder", ""},
        {"no PowerShell", "CreateProcess failed (2)", "2"},
        // updates
        {"GitHub unreachable", "GitHub not reachable", ""},
        {"version.txt status", "version.txt: HTTP 404", "404"},
        {"version.txt content", "version.txt: unexpected content", ""},
        {"unknown build", "unknown build", ""},
        {"download failed", "download failed", ""},
        {"download status", "download: HTTP 503", "503"},
        {"not an executable", "download: not an executable", ""},
        {"launcher path too long", "cannot write next to the launcher (its path is too long)", ""},
        {"digest mismatch", "download: SHA-256 does not match version.txt", ""},
        {"cannot replace the launcher", "cannot replace ProjectQuillmar.exe", ""},
        {"git missing", "git not found", ""},
        {"git not started", "could not start git", ""},
        {"git failed", "git failed", ""},
    };
}

}  // namespace

TEST(ErrorWording, EveryKnownTextInBothLanguages)
{
    for (const known_case& c : known_texts()) {
        SCOPED_TRACE(c.name);
        const std::string english = screen_error_text(c.record, false);
        const std::string portuguese = screen_error_text(c.record, true);
        // A text without a row comes back as it went in, so equality with the record means that no
        // row matched.
        EXPECT_NE(english, c.record) << "no wording";
        EXPECT_NE(portuguese, c.record) << "no wording";
        // Catches a row whose English sentence was copied into the Portuguese column.
        EXPECT_NE(portuguese, english) << "the same in both languages";
        // A sentence for the status line: capitalised, ended.
        EXPECT_TRUE(english[0] >= 'A' && english[0] <= 'Z') << english;
        EXPECT_TRUE(english.back() == '.' || english.back() == ')') << english;
        // A fixed text has no part to look for, and an empty string would be found in anything.
        if (!c.kept.empty()) {
            EXPECT_NE(english.find(c.kept), std::string::npos) << english;
            EXPECT_NE(portuguese.find(c.kept), std::string::npos) << portuguese;
        }
    }
}

TEST(ErrorWording, TheWordsAPlayerReads)
{
    struct wording_case {
        const char* name;
        std::string record;
        bool portuguese;
        std::string shown;
    };
    const std::vector<wording_case> cases = {
        {"not a disc image", "not an Xbox 360 disc image (no XDVDFS volume found)", false,
         "This file is not an Xbox 360 game disc image."},
        {"not a disc image, Portuguese", "not an Xbox 360 disc image (no XDVDFS volume found)", true,
         "Este arquivo não é uma imagem de disco de jogo do Xbox 360."},
        {"an incomplete copy", "file outside the image (truncated ISO?)", false,
         "The disc image is incomplete: the file ends before the data of the game does. Copy or download the .iso "
         "again."},
        {"disk space", "not enough disk space (3337 MB needed)", false,
         "Not enough free disk space: the game needs 3337 MB, plus 256 MB to spare."},
        {"disk space, Portuguese", "not enough disk space (3337 MB needed)", true,
         "Não há espaço livre suficiente no disco: o jogo precisa de 3337 MB, mais 256 MB de folga."},
        {"an HTTP status", "download: HTTP 503", true, "O download falhou com o erro HTTP 503."},
        // A text that only starts like a write failure keeps its own row.
        {"path too long beside the launcher", "cannot write next to the launcher (its path is too long)", false,
         "The new launcher cannot be saved: the launcher's folder path is too long (260 characters or more). Move the "
         "launcher to a folder with a shorter path."},
    };
    for (const wording_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(screen_error_text(c.record, c.portuguese), c.shown);
    }
}

TEST(ErrorWording, UnknownTextsPassThrough)
{
    const std::vector<std::string> unknown = {
        "",
        "cancelled",
        "something nobody wrote a row for",
        // the start of a row without its varying part, or its end missing
        "cannot write ",
        "cannot write C:\\x: ",
        "cannot write C:\\x: nobody's cause",
        "not enough disk space (",
        "not enough disk space (12 MB",
        "version.txt: HTTP ",
        // a row's text with more after it
        "git not found on PATH",
        "Cannot open the file",
    };
    for (const std::string& text : unknown) {
        SCOPED_TRACE(text);
        EXPECT_EQ(screen_error_text(text, false), text);
        EXPECT_EQ(screen_error_text(text, true), text);
    }
}

// Each row is the one that words its own texts: no earlier row takes them.
TEST(ErrorWording, EveryRowIsReached)
{
    size_t count = 0;
    // The call fills in count, which bounds the loop below.
    const ErrorWording* rows = error_wordings(count);
    // Without this an empty or cut table would pass, since the loop would have nothing to check.
    ASSERT_GT(count, 30u);
    for (size_t i = 0; i < count; ++i) {
        const ErrorWording& row = rows[i];
        SCOPED_TRACE(row.record_start);
        // One letter is the shortest varying part that can match. It is not a digit, so a row for
        // an HTTP status must also accept "version.txt: HTTP X".
        const std::string varying = row.exact ? "" : "X";
        // The end is added for exact rows too. The texts of a row are joined and measured as C
        // strings, so an unused one has to be an empty string, not null.
        const std::string record = std::string(row.record_start) + varying + row.record_end;
        // If an earlier row also matched this record, its sentence would come back instead and the
        // comparison would fail. The cure is to move the narrower row up.
        EXPECT_EQ(screen_error_text(record, false), std::string(row.english_start) + varying + row.english_end);
        EXPECT_EQ(screen_error_text(record, true), std::string(row.portuguese_start) + varying + row.portuguese_end);
        // A row with a varying part needs some words around it, or the player would see the bare
        // file name or number.
        EXPECT_TRUE(row.exact || strlen(row.english_end) + strlen(row.english_start) > 0);
    }
}

TEST(ErrorWording, RefusedNamesArePrintable)
{
    struct name_case {
        const char* name;
        // A std::string, because a name from an image can hold a zero byte. That row gives the
        // length 3 itself; without it the text would end after "a".
        std::string bytes;
        std::string shown;
    };
    // Control bytes and bytes from 0x7F up become \x and two upper-case hex digits, so 0x01 is
    // shown as \x01. Printable characters stay, even those that get a name refused, such as the
    // question mark. A backslash is not doubled, so the shown text is for reading and cannot be
    // turned back into the bytes with certainty.
    const std::vector<name_case> cases = {
        {"a question mark", "a?b", "a?b"},
        {"dot dot", "..", ".."},
        {"a control byte", std::string("a\x01z"), "a\\x01z"},
        {"a zero byte", std::string("a\0z", 3), "a\\x00z"},
        {"bytes from 0x7F up", "\x7F\x80\xFF", "\\x7F\\x80\\xFF"},
        {"a backslash", "a\\b", "a\\b"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printable_name(c.bytes), c.shown);
    }
}
