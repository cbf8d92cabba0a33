// The ZIP writer over libzip: an archive opened on an empty buffer source,
// which is kept after the close to read the finished archive back.
#include "report/zip_writer.h"

#include <ctime>
#include <zip.h>

static zip_t* archive_of(ZipWriter& writer)
{
    return static_cast<zip_t*>(writer.archive);
}

static zip_source_t* source_of(ZipWriter& writer)
{
    return static_cast<zip_source_t*>(writer.source);
}

bool zip_writer_start(ZipWriter& writer)
{
    zip_writer_end(writer);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return false;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
        zip_source_free(source);
        return false;
    }
    // The archive releases its source on close; this reference keeps it.
    zip_source_keep(source);
    writer.archive = archive;
    writer.source = source;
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
    if (zip_set_file_compression(archive, (zip_uint64_t)index, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_mtime(archive, (zip_uint64_t)index, std::time(nullptr), 0) != 0) {
        // Taken out again; its bytes stay with the writer until the end.
        zip_delete(archive, (zip_uint64_t)index);
        return false;
    }
    return true;
}

bool zip_writer_finish(ZipWriter& writer, std::string& archive_bytes)
{
    archive_bytes.clear();
    zip_t* archive = archive_of(writer);
    zip_source_t* source = source_of(writer);
    if (archive == nullptr || source == nullptr) {
        zip_writer_end(writer);
        return false;
    }
    if (zip_close(archive) != 0) {
        zip_writer_end(writer);
        return false;
    }
    writer.archive = nullptr;
    bool ok = false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(source, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0 && zip_source_open(source) == 0) {
        archive_bytes.assign((size_t)stat.size, '\0');
        const zip_int64_t read = stat.size == 0 ? 0 : zip_source_read(source, &archive_bytes[0], stat.size);
        ok = read >= 0 && (zip_uint64_t)read == stat.size;
        zip_source_close(source);
    }
    if (!ok)
        archive_bytes.clear();
    zip_writer_end(writer);
    return ok;
}

void zip_writer_end(ZipWriter& writer)
{
    if (writer.archive != nullptr)
        zip_discard(archive_of(writer));
    if (writer.source != nullptr)
        zip_source_free(source_of(writer));
    writer.archive = nullptr;
    writer.source = nullptr;
    writer.contents.clear();
}
