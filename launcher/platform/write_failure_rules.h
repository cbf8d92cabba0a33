// What Windows said when a write failed, as one English record the jobs pass
// up unchanged, and its wording on screen in each language.
//
// The record names the place and the cause, never a guess between two:
//   cannot write in FOLDER: CAUSE[ (the launcher's folder)]   something new could not be made in FOLDER
//   cannot write FILE: CAUSE[ (the launcher's folder)]        FILE could not be created, written or replaced
//   cannot move PATH: CAUSE[ (the launcher's folder)]         PATH could not be renamed or moved
// CAUSE is one of "access denied", "the disk is full (N bytes needed, M bytes
// free)", "the path is too long", "the file is open in another program",
// "the drive is read-only", or the system's own text with " (error N)".
// The tail " (the launcher's folder)" marks a place inside the launcher's
// folder, where moving the launcher folder is the way out.
//
// Pure rules over codes and text: no Windows calls, no state, any thread.
#pragma once

#include <cstdint>
#include <string>

enum class WriteCause : uint8_t { AccessDenied, DiskFull, PathTooLong, InUse, ReadOnlyDrive, Other };

// The cause of a Windows error code from a create, write, rename or delete.
[[nodiscard]] WriteCause write_cause_of(unsigned long code);

enum class WriteTarget : uint8_t { InFolder, File, Move };

struct WriteFailure {
    WriteTarget target = WriteTarget::File;
    std::string path;  // UTF-8, as Windows names it (no \\?\ form)
    WriteCause cause = WriteCause::Other;
    uint64_t bytes_needed = 0;  // DiskFull only
    uint64_t bytes_free = 0;    // DiskFull only
    unsigned long code = 0;     // Other only: the code and the system's text
    std::string system_text;
    bool in_launcher_folder = false;
};

// The record of a failure, in the form above.
[[nodiscard]] std::string write_failure_record(const WriteFailure& failure);

// Reads a record back; false when text is not one.
[[nodiscard]] bool parse_write_failure(const std::string& text, WriteFailure& failure);

// The screen's wording: the place, the cause in plain words and what to do.
[[nodiscard]] std::string word_write_failure(const WriteFailure& failure, bool portuguese);

// A size for people: "N KB" below 1 MiB, else "N MB"; whole units rounded
// up when round_up (then at least 1 KB), else down.
[[nodiscard]] std::string size_for_people(uint64_t bytes, bool round_up);
