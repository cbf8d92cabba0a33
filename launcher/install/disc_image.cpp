#include "install/disc_image.h"

#include "install/xdvdfs.h"
#include "platform/folders.h"
#include "platform/handles.h"
#include "platform/interface_wake.h"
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

// The image file and the context the walk reads it through.
struct OpenImage {
    unique_handle file;
    ImageContext context;
};

static bool open_image_file(const std::wstring& image_path, OpenImage& image, std::string& error_text)
{
    image.file.reset(CreateFileW(image_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!image.file) {
        error_text = "cannot open the file";
        return false;
    }
    LARGE_INTEGER image_size = {};
    GetFileSizeEx(image.file.get(), &image_size);

    const HANDLE file = image.file.get();
    image.context.image_size = (uint64_t)image_size.QuadPart;
    image.context.read = [file](uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred) {
        return read_at(file, offset, buffer, length, transferred);
    };
    return true;
}

bool holds_xdvdfs_volume(const std::wstring& image_path)
{
    OpenImage image;
    std::string error_text;
    uint32_t root_sector = 0;
    uint32_t root_size = 0;
    return open_image_file(image_path, image, error_text) &&
           find_xdvdfs_volume(image.context, root_sector, root_size, error_text);
}

// What the image holds, in the order the walk met it.
struct ImageContents {
    std::vector<image_file_entry> files;
    std::vector<std::wstring> directories;
    uint64_t total = 0;  // bytes of all files
};

// Finds the volume and walks its whole directory tree.
static bool read_image_contents(ImageContext& image, ImageContents& contents, std::string& error_text,
                                std::string* refused_name)
{
    uint32_t root_sector = 0;
    uint32_t root_size = 0;
    if (!find_xdvdfs_volume(image, root_sector, root_size, error_text))
        return false;
    return walk_directory_table(image, root_sector, root_size, L"", contents.files, contents.directories, 0, error_text,
                                refused_name);
}

// Adds up the sizes; false when the image holds no game.
static bool check_game_disc(ImageContents& contents, std::string& error_text)
{
    bool has_default_xex = false;
    for (const image_file_entry& entry : contents.files) {
        contents.total += entry.size;
        if (entry.relative_path == L"default.xex")
            has_default_xex = true;
    }
    if (!has_default_xex) {
        error_text = "default.xex not found in the image (not an Xbox 360 game disc?)";
        return false;
    }
    return true;
}

// -----------------------------------------------------------------------------
// [SECTION] Copying one file
// -----------------------------------------------------------------------------

static std::string narrow_relative_path(const std::wstring& relative_path)
{
    // Names from the image are printable ASCII, so each unit is one byte.
    return std::string(relative_path.begin(), relative_path.end());
}

// Copies one entry in chunks. False with error_text set when the copy stopped.
static bool copy_entry(HANDLE image, HANDLE output, const image_file_entry& entry, extract_progress* progress,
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
            wake_interface();  // the progress bar moves; the frame loop caps the rate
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

// Output goes through the extended-length form: names from the image such
// as CON or NUL.txt then stay plain files, and deep trees pass MAX_PATH.
static std::wstring create_destination(const std::wstring& destination_folder)
{
    std::wstring full_destination = absolute_path(destination_folder);
    if (full_destination.empty())
        full_destination = destination_folder;
    const std::wstring destination = extended_length_path(full_destination);
    create_directories(destination);  // a failure surfaces when the first file is created
    return destination;
}

// False only when the volume is known to lack the room; a volume that
// cannot be asked is tried.
static bool check_free_space(const std::wstring& destination, uint64_t total, std::string& error_text)
{
    ULARGE_INTEGER free_bytes = {};
    std::wstring space_query = destination;
    if (!is_path_separator(space_query.back()))
        space_query += L'\\';
    if (GetDiskFreeSpaceExW(space_query.c_str(), &free_bytes, nullptr, nullptr) &&
        !enough_free_space(free_bytes.QuadPart, total)) {
        error_text = disk_space_error_text(total);
        return false;
    }
    return true;
}

// Makes every folder, then copies every file in the order of the walk.
static bool copy_files(HANDLE image, const std::wstring& destination, const ImageContents& contents,
                       extract_progress* progress, std::string& error_text)
{
    for (const std::wstring& directory : contents.directories)
        create_directories(path_join(destination, directory));

    std::unique_ptr<uint8_t[]> buffer(new uint8_t[copy_chunk_size]);
    for (const image_file_entry& entry : contents.files) {
        if (progress != nullptr) {
            std::lock_guard<std::mutex> guard(progress->lock);
            progress->current_file = narrow_relative_path(entry.relative_path);
        }
        const std::wstring output_path = path_join(destination, entry.relative_path);
        const unique_handle output(
            CreateFileW(output_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!output) {
            error_text = "cannot create " + narrow_relative_path(entry.relative_path);
            return false;
        }
        if (!copy_entry(image, output.get(), entry, progress, buffer.get(), error_text))
            return false;
    }
    return true;
}

bool extract_disc_image(const std::wstring& image_path, const std::wstring& destination_folder,
                        extract_progress* progress, std::string& error_text)
{
    OpenImage image;
    if (!open_image_file(image_path, image, error_text))
        return false;

    ImageContents contents;
    if (!read_image_contents(image.context, contents, error_text,
                             progress != nullptr ? &progress->refused_name : nullptr))
        return false;
    if (!check_game_disc(contents, error_text))
        return false;

    const std::wstring destination = create_destination(destination_folder);
    if (!check_free_space(destination, contents.total, error_text))
        return false;

    if (progress != nullptr) {
        progress->bytes_total.store(contents.total);
        progress->bytes_done.store(0);
    }
    return copy_files(image.file.get(), destination, contents, progress, error_text);
}
