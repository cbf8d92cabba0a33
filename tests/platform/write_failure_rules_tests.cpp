// What Windows said about a failed write: each code its own cause, the
// record read back as it was written, and the words a player reads for each
// cause in both languages, none guessing between two causes.
#include "platform/write_failure_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks the rules that turn a failed write into words, one stage per test: a Windows error code
// becomes a cause, a filled-in failure becomes a one-line record and parses back to the same
// fields, and a parsed record becomes a sentence for the player. The wording table starts from
// record strings, so a parser that breaks fails there as well as in the round trip. Nothing here
// writes to a disk; the tests are tables of strings and numbers, and SCOPED_TRACE puts the row at
// hand into the message of a failed check.
TEST(WriteFailure, EachCodeItsCause)
{
    struct code_case {
        unsigned long code;
        WriteCause cause;
    };
    // Several codes share a cause: 112 and 39 both mean a full disk, 206 and 111 a path too long,
    // and 32, 33 and 1224 a file in use. Rows with Other pin the fallback: 2 and 3, a missing file
    // or folder, get no cause of their own, nor does 0, and 0xFFFFFFFF tries the largest 32-bit
    // code.
    const std::vector<code_case> cases = {
        {5, WriteCause::AccessDenied},      {112, WriteCause::DiskFull},     {39, WriteCause::DiskFull},
        {206, WriteCause::PathTooLong},     {111, WriteCause::PathTooLong},  {32, WriteCause::InUse},
        {33, WriteCause::InUse},            {1224, WriteCause::InUse},       {19, WriteCause::ReadOnlyDrive},
        {2, WriteCause::Other},             {3, WriteCause::Other},          {0, WriteCause::Other},
        {0xFFFFFFFFul, WriteCause::Other},
    };
    for (const code_case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(write_cause_of(c.code), c.cause);
    }
}

TEST(WriteFailure, RecordsReadBackAsWritten)
{
    struct record_case {
        const char* name;
        WriteFailure failure;
        std::string record;
    };
    // Fills in four fields and leaves the byte counts, the code and the system text as a fresh
    // WriteFailure has them. The comparisons after parsing therefore also check that a record
    // without those parts leaves them untouched.
    const auto make = [](WriteTarget target, const char* path, WriteCause cause, bool home) {
        WriteFailure failure;
        failure.target = target;
        failure.path = path;
        failure.cause = cause;
        failure.in_launcher_folder = home;
        return failure;
    };
    // The need of 3758096384 bytes is above 2147483647, so a count kept in a signed 32-bit number
    // on the way out or back would fail this row.
    WriteFailure full = make(WriteTarget::InFolder, "D:\\Q\\game.partial", WriteCause::DiskFull, true);
    full.bytes_needed = 3758096384ull;
    full.bytes_free = 12;
    WriteFailure other = make(WriteTarget::File, "D:\\Q\\a.bin", WriteCause::Other, false);
    other.code = 1117;
    // The text holds a colon with a blank, which also separates the path from the reason, and a
    // pair of parentheses, which also wraps the error code. The parser has to end the path at the
    // first such colon and take 1117 from the end of the record.
    other.system_text = "The request failed due to a fatal device hardware error: see (x): y.";
    const std::vector<record_case> cases = {
        {"access denied in a folder", make(WriteTarget::InFolder, "C:\\Program Files\\Project Quillmar",
                                           WriteCause::AccessDenied, true),
         "cannot write in C:\\Program Files\\Project Quillmar: access denied (the launcher's folder)"},
        {"a full disk", full,
         "cannot write in D:\\Q\\game.partial: the disk is full (3758096384 bytes needed, 12 bytes free) (the "
         "launcher's folder)"},
        {"a path too long", make(WriteTarget::File, "D:\\Q\\a.bin", WriteCause::PathTooLong, false),
         "cannot write D:\\Q\\a.bin: the path is too long"},
        {"a file open elsewhere", make(WriteTarget::File, "D:\\Q\\settings.ini", WriteCause::InUse, true),
         "cannot write D:\\Q\\settings.ini: the file is open in another program (the launcher's folder)"},
        {"a read-only drive", make(WriteTarget::InFolder, "E:\\", WriteCause::ReadOnlyDrive, false),
         "cannot write in E:\\: the drive is read-only"},
        {"a move", make(WriteTarget::Move, "D:\\Q\\game", WriteCause::AccessDenied, true),
         "cannot move D:\\Q\\game: access denied (the launcher's folder)"},
        {"the system's own words, with colons in them", other,
         "cannot write D:\\Q\\a.bin: The request failed due to a fatal device hardware error: see (x): y. (error "
         "1117)"},
        {"a name beyond ASCII", make(WriteTarget::InFolder, "C:\\Users\\Joã\\Área de Trabalho", WriteCause::AccessDenied,
                                     false),
         "cannot write in C:\\Users\\Joã\\Área de Trabalho: access denied"},
    };
    for (const record_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write_failure_record(c.failure), c.record);
        // A new object for each row, so that a field the parser forgets to set cannot pass on a
        // value left by the row before.
        WriteFailure read;
        // Parses the expected literal, not the output of write_failure_record, so a mistake made
        // the same way in both directions still shows. The fields mean nothing after a refused
        // parse, hence ASSERT.
        ASSERT_TRUE(parse_write_failure(c.record, read));
        EXPECT_EQ(read.target, c.failure.target);
        EXPECT_EQ(read.path, c.failure.path);
        EXPECT_EQ(read.cause, c.failure.cause);
        EXPECT_EQ(read.bytes_needed, c.failure.bytes_needed);
        EXPECT_EQ(read.bytes_free, c.failure.bytes_free);
        EXPECT_EQ(read.code, c.failure.code);
        EXPECT_EQ(read.system_text, c.failure.system_text);
        // In the full disk row the record ends in two groups in parentheses, the byte counts and
        // then the folder note; the flag depends on the second and must not disturb the reading of
        // the first.
        EXPECT_EQ(read.in_launcher_folder, c.failure.in_launcher_folder);
    }
}

TEST(WriteFailure, TextsThatAreNoRecord)
{
    // Near misses, each wrong in one place: an empty path or reason, words after a known reason, a
    // missing closing parenthesis, a count that is no number. 99999999999999999999 is beyond the
    // 64-bit maximum 18446744073709551615 and 99999999999 beyond the 32-bit 4294967295, so both
    // must be refused, not wrapped. The capital C in the last row shows that letter case counts.
    const std::vector<std::string> texts = {
        "",
        "cannot write ",
        "cannot write C:\\x",
        "cannot write : access denied",
        "cannot write C:\\x: ",
        "cannot write C:\\x: access denied, maybe",
        "cannot write C:\\x: the disk is full (12 bytes needed, 3 bytes free",
        "cannot write C:\\x: the disk is full (12 bytes needed, lots of bytes free)",
        "cannot write C:\\x: the disk is full (99999999999999999999 bytes needed, 3 bytes free)",
        "cannot write C:\\x: something (error 12x)",
        "cannot write C:\\x: something (error 99999999999)",
        "cannot write next to the launcher (its path is too long)",
        "cannot create media\\f4.bin",
        "Cannot write C:\\x: access denied",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        WriteFailure read;
        EXPECT_FALSE(parse_write_failure(text, read));
    }
}

// The words on screen: the place, the cause and what to do; the advice to
// move the launcher folder only where moving it helps.
TEST(WriteFailure, TheWordsAPlayerReads)
{
    struct wording_case {
        const char* name;
        std::string record;
        std::string english;
        std::string portuguese;
    };
    // The advice depends on target and flag as well as cause. Access denied in a folder advises
    // moving the launcher only with the launcher's folder note; for a file or a move the advice is
    // to close programs. A need is rounded up and free space down: 300 bytes needed read as 1 KB,
    // 1572864 free as 1 MB. A need of 0 means unknown and drops out of the sentence.
    const std::vector<wording_case> cases = {
        {"the launcher's folder refused",
         "cannot write in C:\\Program Files\\Project Quillmar: access denied (the launcher's folder)",
         "Windows does not let the launcher write in C:\\Program Files\\Project Quillmar. Move the launcher folder to a "
         "folder of your own, such as Documents\\Project Quillmar, and start it from there.",
         "O Windows não deixa o launcher gravar em C:\\Program Files\\Project Quillmar. Mova a pasta do launcher para "
         "uma pasta sua, como Documentos\\Project Quillmar, e abra o launcher de lá."},
        {"the Desktop refused", "cannot write in C:\\Users\\Ana\\Desktop: access denied",
         "Windows does not let the launcher write in C:\\Users\\Ana\\Desktop.",
         "O Windows não deixa o launcher gravar em C:\\Users\\Ana\\Desktop."},
        {"a file refused", "cannot write D:\\Q\\settings.ini: access denied (the launcher's folder)",
         "Windows does not let the launcher write the file D:\\Q\\settings.ini. Close any program that is using it, the "
         "game included, and try again.",
         "O Windows não deixa o launcher gravar o arquivo D:\\Q\\settings.ini. Feche qualquer programa que esteja usando "
         "esse arquivo, inclusive o jogo, e tente de novo."},
        {"a move refused", "cannot move D:\\Q\\game: access denied (the launcher's folder)",
         "Windows does not let the launcher move D:\\Q\\game. Close any program that is using it, the game included, "
         "and try again.",
         "O Windows não deixa o launcher mover D:\\Q\\game. Feche qualquer programa que esteja usando isso, inclusive o "
         "jogo, e tente de novo."},
        {"a full disk", "cannot write in D:\\Q\\game.partial: the disk is full (3758096384 bytes needed, 1572864 bytes "
                        "free) (the launcher's folder)",
         "There is not enough free space on the disk holding D:\\Q\\game.partial: 3584 MB needed, 1 MB free. Free up "
         "space on that disk and try again.",
         "Não há espaço livre suficiente no disco onde fica D:\\Q\\game.partial: são necessários 3584 MB e há 1 MB "
         "livres. Libere espaço nesse disco e tente de novo."},
        {"a full disk, small sizes", "cannot write D:\\Q\\settings.ini: the disk is full (300 bytes needed, 0 bytes free)",
         "There is not enough free space on the disk holding D:\\Q\\settings.ini: 1 KB needed, 0 KB free. Free up "
         "space on that disk and try again.",
         "Não há espaço livre suficiente no disco onde fica D:\\Q\\settings.ini: são necessários 1 KB e há 0 KB "
         "livres. Libere espaço nesse disco e tente de novo."},
        {"a full disk, need unknown", "cannot write in D:\\Q: the disk is full (0 bytes needed, 2048 bytes free)",
         "There is not enough free space on the disk holding D:\\Q: only 2 KB free. Free up space on that disk and try "
         "again.",
         "Não há espaço livre suficiente no disco onde fica D:\\Q: há 2 KB livres. Libere espaço nesse disco e tente de "
         "novo."},
        {"a path too long", "cannot write D:\\Q\\a.bin: the path is too long",
         "The path D:\\Q\\a.bin is too long for Windows. Move the launcher folder to a folder with a shorter path, such "
         "as C:\\Games\\Project Quillmar.",
         "O caminho D:\\Q\\a.bin é longo demais para o Windows. Mova a pasta do launcher para uma pasta com um caminho "
         "mais curto, como C:\\Jogos\\Project Quillmar."},
        {"a file open elsewhere", "cannot write D:\\Q\\settings.ini: the file is open in another program",
         "Another program has D:\\Q\\settings.ini open and does not let the launcher write it. Close that program (or "
         "the game) and try again.",
         "Outro programa está com D:\\Q\\settings.ini aberto e não deixa o launcher gravar nele. Feche esse programa "
         "(ou o jogo) e tente de novo."},
        {"a folder open elsewhere, to be moved", "cannot move D:\\Q\\game: the file is open in another program",
         "Another program has D:\\Q\\game open and does not let the launcher move it. Close that program (or the "
         "game) and try again.",
         "Outro programa está com D:\\Q\\game aberto e não deixa o launcher movê-lo. Feche esse programa (ou o jogo) "
         "e tente de novo."},
        {"a read-only drive", "cannot write in E:\\Games: the drive is read-only (the launcher's folder)",
         "The drive holding E:\\Games is read-only: the launcher cannot write on it. Move the launcher folder to a "
         "drive you can write on and start it from there.",
         "O disco onde fica E:\\Games é somente leitura: o launcher não consegue gravar nele. Mova a pasta do "
         "launcher para um disco que aceite gravação e abra o launcher de lá."},
        {"anything else, in the system's words", "cannot write D:\\Q\\a.bin: Data error. (error 23)",
         "Could not write D:\\Q\\a.bin: Data error. (error 23).",
         "Não foi possível gravar D:\\Q\\a.bin: Data error. (erro 23)."},
    };
    for (const wording_case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFailure failure;
        ASSERT_TRUE(parse_write_failure(c.record, failure));
        EXPECT_EQ(word_write_failure(failure, false), c.english);
        // True picks Portuguese. The system's own words stay as Windows gave them, and the label
        // before the code is translated: (error 23) becomes (erro 23).
        EXPECT_EQ(word_write_failure(failure, true), c.portuguese);
    }
}

TEST(WriteFailure, SizesForPeople)
{
    // With true the size is rounded up, as for space needed, and never falls below 1 KB; with
    // false it is rounded down, as for free space, and may reach 0 KB.
    EXPECT_EQ(size_for_people(0, true), "1 KB");
    EXPECT_EQ(size_for_people(0, false), "0 KB");
    EXPECT_EQ(size_for_people(1, false), "0 KB");
    EXPECT_EQ(size_for_people(2047, false), "1 KB");
    // The unit is picked from the byte count before rounding: 1048575 is one byte short of a
    // megabyte, so it stays in KB and rounds up to 1024 KB.
    EXPECT_EQ(size_for_people(1048575, true), "1024 KB");
    EXPECT_EQ(size_for_people(1048576, true), "1 MB");
    // One byte past a megabyte: up gives 2 MB, down 1 MB, so a shortage is not worded as enough
    // room.
    EXPECT_EQ(size_for_people(1048577, true), "2 MB");
    EXPECT_EQ(size_for_people(1048577, false), "1 MB");
    // The largest 64-bit count: 2^64 - 1 divided by 2^20 is just under 2^44, so rounding down
    // gives 17592186044415. MB is the largest unit, however big the number.
    EXPECT_EQ(size_for_people(0xFFFFFFFFFFFFFFFFull, false), "17592186044415 MB");
}
