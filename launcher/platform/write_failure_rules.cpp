/*
 * Sorts Windows error codes into causes, writes a failure as one line of text, reads such a line
 * back, and words it for the player in English or Portuguese. write_failure_record and
 * parse_write_failure are two halves of one format: the opening words, the launcher tail and the
 * fixed causes are shared constants, but the disk-full and error-code phrases are spelled out in
 * both, so a change to one half needs the same change in the other. The wording works from the
 * WriteFailure alone. Nothing is kept between calls.
 */
#include "platform/write_failure_rules.h"

#include <cstdio>
#include <cstring>

// [SECTION] Causes
// [SECTION] Records
// [SECTION] Wording

// -----------------------------------------------------------------------------
// [SECTION] Causes
// -----------------------------------------------------------------------------

WriteCause write_cause_of(unsigned long code)
{
    // The codes are plain numbers because this file includes no Windows header itself. Codes not
    // listed become Other, for which the record carries the number and the system's text.
    switch (code) {
    case 5:  // ERROR_ACCESS_DENIED
        return WriteCause::AccessDenied;
    case 39:   // ERROR_HANDLE_DISK_FULL
    case 112:  // ERROR_DISK_FULL
        return WriteCause::DiskFull;
    case 111:  // ERROR_BUFFER_OVERFLOW: a file name too long
    case 206:  // ERROR_FILENAME_EXCED_RANGE
        return WriteCause::PathTooLong;
    case 32:    // ERROR_SHARING_VIOLATION
    case 33:    // ERROR_LOCK_VIOLATION
    case 1224:  // ERROR_USER_MAPPED_FILE
        return WriteCause::InUse;
    case 19:  // ERROR_WRITE_PROTECT
        return WriteCause::ReadOnlyDrive;
    default:
        return WriteCause::Other;
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Records
// -----------------------------------------------------------------------------

namespace {

// This opening also begins with file_start, so the parser has to test it first.
const char in_folder_start[] = "cannot write in ";
const char file_start[] = "cannot write ";
const char move_start[] = "cannot move ";
const char launcher_tail[] = " (the launcher's folder)";

// Causes whose record text is constant. DiskFull and Other are absent because their texts carry
// numbers and are built and parsed separately.
struct FixedCause {
    WriteCause cause;
    const char* text;
};
// The texts are matched whole when a record is read, so rewording one makes records written with
// the old words unreadable.
const FixedCause fixed_causes[] = {
    {WriteCause::AccessDenied, "access denied"},
    {WriteCause::PathTooLong, "the path is too long"},
    {WriteCause::InUse, "the file is open in another program"},
    {WriteCause::ReadOnlyDrive, "the drive is read-only"},
};

bool ends_with(const std::string& text, const char* end)
{
    const size_t length = strlen(end);
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the ending.
    return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

bool starts_with(const std::string& text, const char* start)
{
    // A text shorter than start simply compares unequal.
    return text.compare(0, strlen(start), start) == 0;
}

// Digits only, at least one, no overflow past 64 bits.
bool read_number(const std::string& text, uint64_t& value)
{
    // Nineteen digits reach at most 9,999,999,999,999,999,999, below the 64-bit limit of about
    // 18.4 x 10^18, so the sum below cannot overflow; twenty digits could, and are refused.
    if (text.empty() || text.size() > 19)
        return false;
    // On a bad character value holds the digits read so far, so it counts only when the result is
    // true.
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (uint64_t)(c - '0');
    }
    return true;
}

// Tries the fixed texts, then the disk-full form, then the form with an error code. The failure
// may be partly filled when this returns false, which is why parse_write_failure passes its own
// local record.
bool parse_cause(const std::string& text, WriteFailure& failure)
{
    for (const FixedCause& fixed : fixed_causes)
        if (text == fixed.text) {
            failure.cause = fixed.cause;
            return true;
        }
    static const char full_start[] = "the disk is full (";
    static const char full_middle[] = " bytes needed, ";
    static const char full_end[] = " bytes free)";
    if (starts_with(text, full_start) && ends_with(text, full_end)) {
        // Cuts both ends off: "the disk is full (4096 bytes needed, 100 bytes free)" leaves "4096
        // bytes needed, 100", which full_middle then splits into 4096 and 100.
        const std::string numbers = text.substr(strlen(full_start), text.size() - strlen(full_start) - strlen(full_end));
        const size_t middle = numbers.find(full_middle);
        if (middle == std::string::npos)
            return false;
        if (!read_number(numbers.substr(0, middle), failure.bytes_needed) ||
            !read_number(numbers.substr(middle + strlen(full_middle)), failure.bytes_free))
            return false;
        failure.cause = WriteCause::DiskFull;
        return true;
    }
    static const char code_start[] = " (error ";
    // Searched from the end because the system's own text may contain the same words; only the
    // last " (error " belongs to the record.
    const size_t code_at = text.rfind(code_start);
    if (code_at == std::string::npos || !ends_with(text, ")"))
        return false;
    uint64_t code = 0;
    const size_t digits_at = code_at + strlen(code_start);
    // The length leaves out the closing parenthesis: "Some text (error 1234)" yields "1234". A
    // code above 32 bits is refused, as unsigned long on Windows could not hold it.
    if (!read_number(text.substr(digits_at, text.size() - 1 - digits_at), code) || code > 0xFFFFFFFFull)
        return false;
    failure.cause = WriteCause::Other;
    failure.code = (unsigned long)code;
    failure.system_text = text.substr(0, code_at);
    return true;
}

}  // namespace

// Builds opening, path, ": ", cause and, when marked, the launcher tail, in the order the parser
// takes them apart. Byte counts are written only for a full disk, and code and system text only
// for Other, so other causes lose those fields on the way through text.
std::string write_failure_record(const WriteFailure& failure)
{
    std::string record = failure.target == WriteTarget::InFolder ? in_folder_start
                         : failure.target == WriteTarget::Move   ? move_start
                                                                 : file_start;
    record += failure.path + ": ";
    switch (failure.cause) {
    case WriteCause::DiskFull:
        record += "the disk is full (" + std::to_string(failure.bytes_needed) + " bytes needed, " +
                  std::to_string(failure.bytes_free) + " bytes free)";
        break;
    case WriteCause::Other:
        record += failure.system_text + " (error " + std::to_string(failure.code) + ")";
        break;
    default:
        for (const FixedCause& fixed : fixed_causes)
            if (fixed.cause == failure.cause)
                record += fixed.text;
        break;
    }
    if (failure.in_launcher_folder)
        record += launcher_tail;
    return record;
}

// Takes a record apart from both ends: the opening gives the target, the tail the launcher mark,
// and the first ": " parts path from cause. The caller's failure is assigned only after everything
// has parsed, so a refused text leaves it untouched.
bool parse_write_failure(const std::string& text, WriteFailure& failure)
{
    WriteFailure read;
    std::string rest;
    // The order matters: tested after file_start, "cannot write in C:\A: access denied" would be
    // read as a file named "in C:\A".
    if (starts_with(text, in_folder_start)) {
        read.target = WriteTarget::InFolder;
        rest = text.substr(strlen(in_folder_start));
    } else if (starts_with(text, move_start)) {
        read.target = WriteTarget::Move;
        rest = text.substr(strlen(move_start));
    } else if (starts_with(text, file_start)) {
        read.target = WriteTarget::File;
        rest = text.substr(strlen(file_start));
    } else {
        return false;
    }
    // The tail has to go before the cause is parsed, since the cause is matched to its very end
    // and the tail would make every form fail.
    if (ends_with(rest, launcher_tail)) {
        read.in_launcher_folder = true;
        rest.resize(rest.size() - strlen(launcher_tail));
    }
    // A Windows path holds no ": " (a colon only follows the drive letter), so
    // the first one ends the path; the system's text may hold more.
    const size_t split = rest.find(": ");
    if (split == std::string::npos || split == 0)
        return false;
    read.path = rest.substr(0, split);
    if (!parse_cause(rest.substr(split + 2), read))
        return false;
    failure = read;
    return true;
}

// -----------------------------------------------------------------------------
// [SECTION] Wording
// -----------------------------------------------------------------------------

std::string size_for_people(uint64_t bytes, bool round_up)
{
    const uint64_t kib = 1024, mib = 1024 * 1024;
    if (bytes < mib) {
        // Adding kib - 1 before dividing rounds up: 1025 bytes become 2048 / 1024 = 2 KB, while
        // rounding down gives 1 KB. Just under 1 MB, rounding up can show "1024 KB".
        uint64_t kilobytes = round_up ? (bytes + kib - 1) / kib : bytes / kib;
        if (kilobytes == 0 && round_up)
            kilobytes = 1;  // something is needed
        return std::to_string(kilobytes) + " KB";
    }
    return std::to_string(round_up ? (bytes + mib - 1) / mib : bytes / mib) + " MB";
}

// Picks the sentence by cause first, then by target and language, and adds advice where the cause
// suggests some. The path goes in as recorded. Every cause but Other returns inside the switch;
// Other leaves it for the general sentence at the end.
std::string word_write_failure(const WriteFailure& failure, bool portuguese)
{
    const std::string& p = failure.path;
    const bool move = failure.target == WriteTarget::Move;
    const bool in_folder = failure.target == WriteTarget::InFolder;
    std::string text;
    switch (failure.cause) {
    case WriteCause::AccessDenied:
        if (portuguese)
            text = move        ? "O Windows não deixa o launcher mover " + p + "."
                   : in_folder ? "O Windows não deixa o launcher gravar em " + p + "."
                               : "O Windows não deixa o launcher gravar o arquivo " + p + ".";
        else
            text = move        ? "Windows does not let the launcher move " + p + "."
                   : in_folder ? "Windows does not let the launcher write in " + p + "."
                               : "Windows does not let the launcher write the file " + p + ".";
        // A folder that takes nothing new is the folder's own rule; a file or
        // a move refused where new files can be made is one something uses.
        if (in_folder && failure.in_launcher_folder)
            text += portuguese ? " Mova a pasta do launcher para uma pasta sua, como Documentos\\Project Quillmar, e "
                                 "abra o launcher de lá."
                               : " Move the launcher folder to a folder of your own, such as Documents\\Project "
                                 "Quillmar, and start it from there.";
        else if (!in_folder)
            text += portuguese ? (move ? " Feche qualquer programa que esteja usando isso, inclusive o jogo, e tente de "
                                         "novo."
                                       : " Feche qualquer programa que esteja usando esse arquivo, inclusive o jogo, e "
                                         "tente de novo.")
                               : " Close any program that is using it, the game included, and try again.";
        return text;
    case WriteCause::DiskFull: {
        const std::string free_text = size_for_people(failure.bytes_free, false);
        if (portuguese) {
            text = "Não há espaço livre suficiente no disco onde fica " + p + ": ";
            // A need of 0 means the amount is not known or not given, so only the free space is
            // told.
            if (failure.bytes_needed > 0)
                text += "são necessários " + size_for_people(failure.bytes_needed, true) + " e há " + free_text +
                        " livres.";
            else
                text += "há " + free_text + " livres.";
            return text + " Libere espaço nesse disco e tente de novo.";
        }
        text = "There is not enough free space on the disk holding " + p + ": ";
        if (failure.bytes_needed > 0)
            text += size_for_people(failure.bytes_needed, true) + " needed, " + free_text + " free.";
        else
            text += "only " + free_text + " free.";
        return text + " Free up space on that disk and try again.";
    }
    // The advice is the same for every target and does not depend on the launcher mark.
    case WriteCause::PathTooLong:
        return portuguese ? "O caminho " + p +
                                " é longo demais para o Windows. Mova a pasta do launcher para uma pasta com um caminho "
                                "mais curto, como C:\\Jogos\\Project Quillmar."
                          : "The path " + p +
                                " is too long for Windows. Move the launcher folder to a folder with a shorter path, "
                                "such as C:\\Games\\Project Quillmar.";
    case WriteCause::InUse:
        if (portuguese)
            return "Outro programa está com " + p + " aberto e não deixa o launcher " +
                   (move ? "movê-lo" : "gravar nele") + ". Feche esse programa (ou o jogo) e tente de novo.";
        return "Another program has " + p + " open and does not let the launcher " + (move ? "move" : "write") +
               " it. Close that program (or the game) and try again.";
    case WriteCause::ReadOnlyDrive:
        text = portuguese ? "O disco onde fica " + p + " é somente leitura: o launcher não consegue gravar nele."
                          : "The drive holding " + p + " is read-only: the launcher cannot write on it.";
        // Moving the launcher helps only when the refused path lies in its folder, so other paths
        // get the bare statement.
        if (failure.in_launcher_folder)
            text += portuguese ? " Mova a pasta do launcher para um disco que aceite gravação e abra o launcher de lá."
                               : " Move the launcher folder to a drive you can write on and start it from there.";
        return text;
    case WriteCause::Other:
        break;
    }
    // The number stays beside the system's text, so the error can still be identified when that
    // text is in another language or is only "error" and the code.
    const std::string detail = failure.system_text + (portuguese ? " (erro " : " (error ") +
                               std::to_string(failure.code) + ").";
    if (portuguese)
        return (move ? "Não foi possível mover " : in_folder ? "Não foi possível gravar em " : "Não foi possível gravar ") +
               p + ": " + detail;
    return (move ? "Could not move " : in_folder ? "Could not write in " : "Could not write ") + p + ": " + detail;
}
