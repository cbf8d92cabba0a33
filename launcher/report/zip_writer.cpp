// The ZIP writer over libzip. Two kinds of source of our own feed the
// library: the archive's output, a temporary file beside the archive that is
// renamed into place when the library commits it, and one source per entry
// read from a file, which yields exactly the size taken when it was added,
// deflated on several threads (chunked_deflate.h).
//
// The library calls both from zip_close on the writer's thread. Nothing may
// be thrown through the library: every callback catches what it meets and
// answers with an error.
//
// [SECTION] Archive output
// [SECTION] Entries read from files
// [SECTION] Writer
#include "report/zip_writer.h"

#include "platform/handles.h"
#include "platform/path_rules.h"
#include "report/chunked_deflate.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <windows.h>
#include <zip.h>

namespace {

// Writes reach the file in pieces of this size; the library hands over 8 KiB at a time.
const size_t output_buffer_bytes = 1 << 20;

}  // namespace

// -----------------------------------------------------------------------------
// [SECTION] Archive output
// -----------------------------------------------------------------------------

struct ZipArchiveFile {
    std::wstring final_path;      // extended-length
    std::wstring temporary_path;  // extended-length; empty until the write begins
    unique_handle file;
    bool failed = false;    // making, writing, closing or renaming the file failed
    unsigned long windows_error = 0;  // what Windows said at the first failure
    bool failed_at_rename = false;    // the whole archive was written; only its rename failed
    uint64_t position = 0;  // where the library writes next
    uint64_t extent = 0;    // the end of what the library has written
    std::string pending;    // bytes from buffer_start on, not yet in the file
    uint64_t buffer_start = 0;
    unsigned long flush_error = 0;  // Windows' code when flush failed
    zip_error_t error;

    ZipArchiveFile() { zip_error_init(&error); }
    ~ZipArchiveFile()
    {
        discard();
        zip_error_fini(&error);
    }

    int64_t fail(int zip_code, unsigned long code)
    {
        if (!failed)
            windows_error = code == 0 ? ERROR_WRITE_FAULT : code;
        failed = true;
        zip_error_set(&error, zip_code, EIO);
        return -1;
    }

    // Closes and removes the temporary file, if one is left.
    void discard()
    {
        file.reset();
        if (!temporary_path.empty())
            DeleteFileW(temporary_path.c_str());
        temporary_path.clear();
        pending.clear();
    }

    bool flush()
    {
        if (pending.empty())
            return true;
        LARGE_INTEGER offset;
        offset.QuadPart = (LONGLONG)buffer_start;
        if (!SetFilePointerEx(file.get(), offset, nullptr, FILE_BEGIN)) {
            flush_error = GetLastError();
            return false;
        }
        size_t done = 0;
        while (done < pending.size()) {
            DWORD written = 0;
            const DWORD piece = (DWORD)std::min<size_t>(pending.size() - done, 1u << 30);
            if (!WriteFile(file.get(), pending.data() + done, piece, &written, nullptr)) {
                flush_error = GetLastError();
                return false;
            }
            if (written == 0) {
                flush_error = ERROR_DISK_FULL;  // nothing more would go onto the disk
                return false;
            }
            done += written;
        }
        buffer_start += pending.size();
        pending.clear();
        return true;
    }

    int64_t begin_write()
    {
        discard();
        failed = false;
        position = 0;
        extent = 0;
        buffer_start = 0;
        // A name of this process and this attempt: a report made beside
        // another in the same second never meets its temporary file.
        static LONG attempt = 0;
        DWORD refused = 0;
        for (int tries = 0; tries < 16; ++tries) {
            const std::wstring candidate = final_path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                           std::to_wstring(InterlockedIncrement(&attempt)) + L".partial";
            file.reset(CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file) {
                temporary_path = candidate;
                pending.reserve(output_buffer_bytes);
                return 0;
            }
            refused = GetLastError();
            if (refused != ERROR_FILE_EXISTS && refused != ERROR_ALREADY_EXISTS)
                break;
        }
        return fail(ZIP_ER_TMPOPEN, refused);
    }

    int64_t write(const void* data, uint64_t length)
    {
        if (!file)
            return fail(ZIP_ER_WRITE, 0);
        if (position != buffer_start + pending.size() || pending.size() + length > output_buffer_bytes) {
            if (!flush())
                return fail(ZIP_ER_WRITE, flush_error);
            buffer_start = position;
        }
        pending.append(static_cast<const char*>(data), (size_t)length);
        position += length;
        extent = std::max(extent, position);
        return (int64_t)length;
    }

    int64_t seek_write(void* data, uint64_t length)
    {
        const zip_int64_t target = zip_source_seek_compute_offset(position, extent, data, length, &error);
        if (target < 0)
            return -1;
        position = (uint64_t)target;
        return 0;
    }

    int64_t commit_write()
    {
        if (!file)
            return fail(ZIP_ER_WRITE, 0);
        const bool flushed = flush();
        // Closed here, not by the owner: a failed close is a failed write.
        const bool closed = close_now(file);
        const unsigned long close_error = closed ? 0 : GetLastError();
        if (!flushed || !closed) {
            discard();
            return fail(ZIP_ER_WRITE, !flushed ? flush_error : close_error);
        }
        // Replaces an earlier archive of the same name only now, whole.
        if (!MoveFileExW(temporary_path.c_str(), final_path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            const unsigned long code = GetLastError();
            discard();
            failed_at_rename = true;
            return fail(ZIP_ER_RENAME, code);
        }
        temporary_path.clear();
        return 0;
    }

    zip_int64_t call(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        // The archive starts empty: there is nothing to read from it.
        case ZIP_SOURCE_STAT:
            zip_error_set(&error, ZIP_ER_READ, ENOENT);
            return -1;
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
            return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
            return begin_write();
        case ZIP_SOURCE_WRITE:
            return write(data, length);
        case ZIP_SOURCE_SEEK_WRITE:
            return seek_write(data, length);
        case ZIP_SOURCE_TELL_WRITE:
            return (zip_int64_t)position;
        case ZIP_SOURCE_COMMIT_WRITE:
            return commit_write();
        case ZIP_SOURCE_ROLLBACK_WRITE:
            discard();
            return 0;
        case ZIP_SOURCE_REMOVE:
            // An archive without entries is never written, so there is nothing to remove.
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_FREE:
            return 0;  // the writer owns this record
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                                  ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                                  ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

// libzip's callback for a source record of ours. Whatever is thrown inside
// (out of memory while gathering bytes) fails the archive, never the process.
template <typename Source>
static zip_int64_t source_callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    Source& source = *static_cast<Source*>(user);
    try {
        return source.call(data, length, command);
    } catch (...) {
        zip_error_set(&source.error, ZIP_ER_MEMORY, 0);
        return -1;
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Entries read from files
// -----------------------------------------------------------------------------

struct ZipEntryFile {
    std::string name;
    std::wstring path;
    uint64_t size = 0;  // what the entry holds: the file's first size bytes
    ChunkedDeflate deflate;
    bool ended = false;   // the whole stream was handed over
    uint32_t crc = 0;     // of the bytes read, once ended; the library asks after closing
    bool failed = false;  // the file could not be opened or ended before size
    zip_error_t error;

    ZipEntryFile() { zip_error_init(&error); }
    ~ZipEntryFile()
    {
        chunked_deflate_close(deflate);
        zip_error_fini(&error);
    }

    int64_t fail()
    {
        if (chunked_deflate_failure(deflate) == ChunkedFailure::memory) {
            zip_error_set(&error, ZIP_ER_MEMORY, 0);
        } else {
            failed = true;  // a file cut short or unreadable is no entry
            zip_error_set(&error, ZIP_ER_READ, EIO);
        }
        return -1;
    }

    zip_int64_t call(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            ended = false;
            if (!chunked_deflate_open(deflate, path, size, chunked_deflate_helpers()))
                return fail();
            return 0;
        case ZIP_SOURCE_READ: {
            const int64_t given = chunked_deflate_read(deflate, data, length);
            if (given < 0)
                return fail();
            if (given == 0) {
                ended = true;
                crc = chunked_deflate_crc(deflate);
            }
            return given;
        }
        case ZIP_SOURCE_CLOSE:
            chunked_deflate_close(deflate);
            return 0;
        // Handed over already deflated, so the library neither compresses
        // nor checksums it again; the size is known from the start, the CRC
        // at the end.
        case ZIP_SOURCE_STAT: {
            zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
            if (stat == nullptr)
                return -1;
            zip_stat_init(stat);
            stat->size = size;
            stat->comp_method = ZIP_CM_DEFLATE;
            stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD;
            if (ended) {
                stat->crc = crc;
                stat->valid |= ZIP_STAT_CRC;
            }
            return 0;
        }
        // What the library's own deflate at level 9 declares: version 2.0
        // and the "maximum compression" bit.
        case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
            zip_file_attributes_t* attributes = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, length, &error);
            if (attributes == nullptr)
                return -1;
            attributes->valid |= ZIP_FILE_ATTRIBUTES_VERSION_NEEDED | ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
            attributes->version_needed = 20;
            attributes->general_purpose_bit_mask = 0x0836;
            attributes->general_purpose_bit_flags = 1 << 1;
            return sizeof(*attributes);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_FREE:
            return 0;  // the writer owns this record
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_GET_FILE_ATTRIBUTES,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

// -----------------------------------------------------------------------------
// [SECTION] Writer
// -----------------------------------------------------------------------------

static zip_t* archive_of(ZipWriter& writer)
{
    return static_cast<zip_t*>(writer.archive);
}

ZipWriter::ZipWriter() = default;

ZipWriter::~ZipWriter()
{
    zip_writer_end(*this);
}

bool zip_writer_start(ZipWriter& writer, const std::wstring& archive_path)
{
    zip_writer_end(writer);
    auto output = std::make_unique<ZipArchiveFile>();
    output->final_path = is_absolute_path(archive_path) ? extended_length_path(archive_path) : archive_path;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(source_callback<ZipArchiveFile>, output.get(), &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return false;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
        zip_source_free(source);
        return false;
    }
    writer.archive = archive;
    writer.output = std::move(output);
    return true;
}

// Level 9 and the time of adding, as every entry gets them; false (and the
// entry taken out again) when the library refuses either.
static bool set_entry_form(zip_t* archive, zip_int64_t index)
{
    if (zip_set_file_compression(archive, (zip_uint64_t)index, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_mtime(archive, (zip_uint64_t)index, std::time(nullptr), 0) != 0) {
        zip_delete(archive, (zip_uint64_t)index);
        return false;
    }
    return true;
}

bool zip_writer_add(ZipWriter& writer, const std::string& name, std::string&& bytes)
{
    zip_t* archive = archive_of(writer);
    if (archive == nullptr)
        return false;
    // A deque keeps its elements in place, so the library's pointer stays valid.
    writer.contents.push_back(std::move(bytes));
    const std::string& kept = writer.contents.back();
    zip_source_t* entry_source = zip_source_buffer(archive, kept.data(), kept.size(), 0);
    if (entry_source == nullptr) {
        writer.contents.pop_back();
        return false;
    }
    const zip_int64_t index = zip_file_add(archive, name.c_str(), entry_source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(entry_source);
        writer.contents.pop_back();
        return false;
    }
    // Taken out again on failure; its bytes stay with the writer until the end.
    return set_entry_form(archive, index);
}

bool zip_writer_add_file(ZipWriter& writer, const std::string& name, const std::wstring& source_path, uint64_t size)
{
    zip_t* archive = archive_of(writer);
    if (archive == nullptr)
        return false;
    auto entry = std::make_unique<ZipEntryFile>();
    entry->name = name;
    entry->path = source_path;
    entry->size = size;
    zip_source_t* entry_source = zip_source_function(archive, source_callback<ZipEntryFile>, entry.get());
    if (entry_source == nullptr)
        return false;
    const zip_int64_t index = zip_file_add(archive, name.c_str(), entry_source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(entry_source);
        return false;
    }
    // Kept even when refused below: the library may still hold its source.
    writer.files.push_back(std::move(entry));
    return set_entry_form(archive, index);
}

ZipFinish zip_writer_finish(ZipWriter& writer)
{
    ZipFinish finish;
    zip_t* archive = archive_of(writer);
    if (archive == nullptr || !writer.output) {
        zip_writer_end(writer);
        return finish;
    }
    if (zip_close(archive) == 0) {
        writer.archive = nullptr;  // closed and freed by the library
        finish.written = true;
    } else {
        for (const std::unique_ptr<ZipEntryFile>& entry : writer.files)
            if (entry->failed) {
                finish.unreadable_entry = entry->name;
                break;
            }
        finish.cannot_write = finish.unreadable_entry.empty() && writer.output->failed;
        if (finish.cannot_write) {
            finish.windows_error = writer.output->windows_error;
            finish.at_rename = writer.output->failed_at_rename;
            finish.bytes_needed = writer.output->extent;
        }
    }
    zip_writer_end(writer);
    return finish;
}

void zip_writer_end(ZipWriter& writer)
{
    // Discarding the archive rolls back an unfinished write, which removes
    // the temporary file; the output's own end makes sure of it.
    if (writer.archive != nullptr)
        zip_discard(archive_of(writer));
    writer.archive = nullptr;
    writer.output.reset();
    writer.files.clear();
    writer.contents.clear();
}
