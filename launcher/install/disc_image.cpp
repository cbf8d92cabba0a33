#include "install/disc_image.h"

#include "install/xdvdfs.h"
#include "platform/folders.h"
#include "platform/path_rules.h"

#include <memory>
#include <vector>
#include <windows.h>

// [SECTION] Image file
// [SECTION] Copying one file
// [SECTION] Extraction

// -----------------------------------------------------------------------------
// [SECTION] Image file
// -----------------------------------------------------------------------------

static constexpr uint32_t copy_chunk_size = 4 * 1024 * 1024;

// Positional read on a synchronous handle: the offset travels in the
// OVERLAPPED record, so nothing depends on a shared file position.
static bool read_at(HANDLE file, uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred)
{
    OVERLAPPED overlapped = {};
    overlapped.Offset = (DWORD)(offset & 0xFFFFFFFFu);
    overlapped.OffsetHigh = (DWORD)(offset >> 32);
    DWORD got = 0;
    const BOOL ok = ReadFile(file, buffer, length, &got, &overlapped);
    *transferred = got;
    return ok != FALSE;
}

struct handle_closer {
    HANDLE handle;
    ~handle_closer()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

// -----------------------------------------------------------------------------
// [SECTION] Copying one file
// -----------------------------------------------------------------------------

static std::string narrow_relative_path(const std::wstring& relative_path)
{
    // Names from the image are printable ASCII, so each unit is one byte.
    return std::string(relative_path.begin(), relative_path.end());
}

// Copies one entry in chunks. False with error_text set when the copy stopped.
static bool copy_entry(HANDLE image, HANDLE output, const ImageFileEntry& entry, ExtractProgress* progress,
                       uint8_t* buffer, std::string& error_text)
{
    uint64_t copied = 0;
    while (copied < entry.size) {
        const uint64_t remaining = entry.size - copied;
        const uint32_t chunk = remaining < copy_chunk_size ? (uint32_t)remaining : copy_chunk_size;
        bool failed = false;
        uint32_t got = 0;
        if (!read_at(image, entry.offset + copied, buffer, chunk, &got) || got != chunk) {
            failed = true;
        } else {
            DWORD written = 0;
            if (!WriteFile(output, buffer, chunk, &written, nullptr) || written != chunk)
                failed = true;
        }
        if (failed)
            error_text = "read/write error on " + narrow_relative_path(entry.relative_path);
        copied += chunk;
        if (progress != nullptr) {
            progress->bytes_done.fetch_add(chunk);
            if (progress->cancel_requested.load()) {
                error_text = "cancelled";
                return false;
            }
        }
        if (failed)
            return false;
    }
    return true;
}

// -----------------------------------------------------------------------------
// [SECTION] Extraction
// -----------------------------------------------------------------------------

bool extract_disc_image(const std::wstring& image_path, const std::wstring& destination_folder,
                        ExtractProgress* progress, std::string& error_text)
{
    HANDLE image_handle = CreateFileW(image_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (image_handle == INVALID_HANDLE_VALUE) {
        error_text = "cannot open the file";
        return false;
    }
    handle_closer image_closer{image_handle};

    LARGE_INTEGER image_size = {};
    GetFileSizeEx(image_handle, &image_size);

    ImageContext image;
    image.image_size = (uint64_t)image_size.QuadPart;
    image.read = [image_handle](uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred) {
        return read_at(image_handle, offset, buffer, length, transferred);
    };

    uint32_t root_sector = 0;
    uint32_t root_size = 0;
    if (!find_xdvdfs_volume(image, root_sector, root_size, error_text))
        return false;

    std::vector<ImageFileEntry> files;
    std::vector<std::wstring> directories;
    if (!walk_directory_table(image, root_sector, root_size, L"", files, directories, 0, error_text))
        return false;

    uint64_t total = 0;
    bool has_default_xex = false;
    for (const ImageFileEntry& entry : files) {
        total += entry.size;
        if (entry.relative_path == L"default.xex")
            has_default_xex = true;
    }
    if (!has_default_xex) {
        error_text = "default.xex not found in the image (not an Xbox 360 game disc?)";
        return false;
    }

    // Output goes through the extended-length form: names from the image such
    // as CON or NUL.txt then stay plain files, and deep trees pass MAX_PATH.
    std::wstring full_destination = absolute_path(destination_folder);
    if (full_destination.empty())
        full_destination = destination_folder;
    const std::wstring destination = extended_length_path(full_destination);
    create_directories(destination);  // a failure surfaces when the first file is created

    ULARGE_INTEGER free_bytes = {};
    std::wstring space_query = destination;
    if (!is_path_separator(space_query.back()))
        space_query += L'\\';
    if (GetDiskFreeSpaceExW(space_query.c_str(), &free_bytes, nullptr, nullptr) &&
        !enough_free_space(free_bytes.QuadPart, total)) {
        error_text = disk_space_error_text(total);
        return false;
    }

    if (progress != nullptr) {
        progress->bytes_total.store(total);
        progress->bytes_done.store(0);
    }

    for (const std::wstring& directory : directories)
        create_directories(path_join(destination, directory));

    std::unique_ptr<uint8_t[]> buffer(new uint8_t[copy_chunk_size]);
    for (const ImageFileEntry& entry : files) {
        if (progress != nullptr) {
            std::lock_guard<std::mutex> guard(progress->lock);
            progress->current_file = narrow_relative_path(entry.relative_path);
        }
        const std::wstring output_path = path_join(destination, entry.relative_path);
        HANDLE output = CreateFileW(output_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (output == INVALID_HANDLE_VALUE) {
            error_text = "cannot create " + narrow_relative_path(entry.relative_path);
            return false;
        }
        const bool copied = copy_entry(image_handle, output, entry, progress, buffer.get(), error_text);
        CloseHandle(output);
        if (!copied)
            return false;
    }
    return true;
}
