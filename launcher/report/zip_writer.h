// A ZIP archive streamed into its file: entries come from small buffers or
// from files that are read piece by piece while the archive is written, so
// no entry and no archive is ever held whole in memory.
//
// The archive is written under a temporary name in its own folder and renamed
// into place only once it is complete: a failure at any point leaves no file
// under the archive's name (an earlier file of that name stays as it was) and
// removes the temporary file.
//
// Every entry is deflated at level 9 and stamped with the local time at which
// it was added; names are UTF-8 with "/" separators; no comments are written.
// The library flags a name as UTF-8 (general-purpose bit 11) only when it is
// not plain ASCII, which reads the same either way.
//
// One writer belongs to the thread that started it. It owns the library's
// archive, the buffered entries' bytes and the state of the files being read
// until zip_writer_end.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct ZipArchiveFile;  // the temporary file and the archive's place
struct ZipEntryFile;    // one entry read from a file

struct ZipWriter {
    void* archive = nullptr;  // the library's archive, over output
    std::unique_ptr<ZipArchiveFile> output;
    std::deque<std::string> contents;                  // bytes of the entries added from memory
    std::vector<std::unique_ptr<ZipEntryFile>> files;  // entries read from files, as added

    ZipWriter();
    ~ZipWriter();  // ends the writer if zip_writer_end was not called
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
};

// An empty archive that zip_writer_finish will write to archive_path (an
// absolute path); false when the library cannot start one. Nothing is created
// on disk yet.
[[nodiscard]] bool zip_writer_start(ZipWriter& writer, const std::wstring& archive_path);

// Adds an entry with these bytes under name; false when the entry is refused
// (an invalid or repeated name). The writer keeps the bytes.
[[nodiscard]] bool zip_writer_add(ZipWriter& writer, const std::string& name, std::string&& bytes);

// Adds an entry whose bytes are the first size bytes of the file at
// source_path, read when the archive is written; false when refused.
[[nodiscard]] bool zip_writer_add_file(ZipWriter& writer, const std::string& name, const std::wstring& source_path,
                                       uint64_t size);

struct ZipFinish {
    bool written = false;          // the whole archive is in its place
    bool cannot_write = false;     // its temporary file could not be made, written or renamed
    unsigned long windows_error = 0;  // cannot_write: what Windows said
    bool at_rename = false;           // cannot_write: the archive was whole, its rename into place failed
    uint64_t bytes_needed = 0;        // cannot_write: the archive's size as far as it was written
    std::string unreadable_entry;  // the entry whose file could not be opened or read to its size
};

// Compresses every entry into the temporary file and renames it into place.
// Either way the writer is ended; on failure no file is left under the
// archive's name nor under the temporary one.
[[nodiscard]] ZipFinish zip_writer_finish(ZipWriter& writer);

// Drops everything the writer holds and removes an unfinished temporary
// file; safe to call twice.
void zip_writer_end(ZipWriter& writer);
