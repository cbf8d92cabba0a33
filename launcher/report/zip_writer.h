// A ZIP archive assembled in memory: entries are added from buffers and the
// finished archive comes back as one block of bytes, to be written in one go.
//
// Every entry is deflated at level 9 and stamped with the current local time;
// names are UTF-8 with "/" separators; no comments are written. The library
// flags a name as UTF-8 (general-purpose bit 11) only when it is not plain
// ASCII, which reads the same either way.
//
// One writer belongs to the thread that started it. It owns the library's
// archive and the entries' bytes until zip_writer_finish or zip_writer_end.
#pragma once

#include <deque>
#include <string>

struct ZipWriter {
    void* archive = nullptr;  // the library's archive, over an in-memory source
    void* source = nullptr;   // that source, kept past the archive's close
    std::deque<std::string> contents;  // entry bytes, read by the library when finishing
};

// An empty archive in memory; false when the library cannot start one.
bool zip_writer_start(ZipWriter& writer);

// Adds an entry with these bytes under name; false when the entry is refused
// (an invalid or repeated name). The writer keeps the bytes.
bool zip_writer_add(ZipWriter& writer, const std::string& name, std::string&& bytes);

// Compresses every entry and hands the whole archive over; false on failure.
// Either way the writer is ended.
bool zip_writer_finish(ZipWriter& writer, std::string& archive_bytes);

// Drops everything the writer holds; safe to call twice.
void zip_writer_end(ZipWriter& writer);
