#include "install/disc_image.h"

#include "install/file_digest.h"
#include "install/read_pacing.h"
#include "install/xdvdfs.h"
#include "platform/folders.h"
#include "platform/handles.h"
#include "platform/interface_wake.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "platform/thread_safety.h"
#include "platform/write_failure.h"

#include <atomic>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>
#include <windows.h>

// [SECTION] Image file
// [SECTION] Copying threads
// [SECTION] Extraction
// [SECTION] Reading an image for the check and repair

// -----------------------------------------------------------------------------
// [SECTION] Image file
// -----------------------------------------------------------------------------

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

// SHA-256 over the image's size (8 bytes, little-endian) and its samples,
// each cut short at the end of the file.
static std::string fingerprint_of(HANDLE file, const ImageContext& context)
{
    const std::vector<uint64_t> offsets = fingerprint_sample_offsets(context.image_size, context.partition_base);
    std::vector<uint8_t> bytes(8 + offsets.size() * fingerprint_sample_size);
    for (int i = 0; i < 8; ++i)
        bytes[i] = (uint8_t)(context.image_size >> (8 * i));
    size_t used = 8;
    for (uint64_t offset : offsets) {
        if (offset >= context.image_size)
            continue;
        const uint64_t left = context.image_size - offset;
        const uint32_t length = left < fingerprint_sample_size ? (uint32_t)left : fingerprint_sample_size;
        uint32_t got = 0;
        if (!read_at(file, offset, &bytes[used], length, &got) || got != length)
            return std::string();
        used += length;
    }
    return sha256_hex_of_bytes(bytes.data(), used);
}

static std::wstring absolute_or_same(const std::wstring& path)
{
    const std::wstring full = absolute_path(path);
    return full.empty() ? path : full;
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

// The SHA-256 of default.xex at the image's root, read in pieces of the
// image itself; empty when a read fails or a cancel comes first.
static std::string default_xex_digest(HANDLE file, const ImageContents& contents, const extract_progress* progress)
{
    const image_file_entry* xex = nullptr;
    for (const image_file_entry& entry : contents.files)
        if (entry.relative_path == L"default.xex")
            xex = &entry;  // the one written last, as the extraction leaves it
    if (xex == nullptr)
        return std::string();
    uint64_t done = 0;
    return sha256_hex_of_reads([&](void* buffer, uint32_t capacity, uint32_t* transferred) {
        *transferred = 0;
        if (progress != nullptr && progress->cancel_requested.load())
            return false;
        const uint64_t left = xex->size - done;
        const uint32_t length = left < capacity ? (uint32_t)left : capacity;
        if (length == 0)
            return true;
        uint32_t got = 0;
        if (!read_at(file, xex->offset + done, buffer, length, &got) || got != length)
            return false;
        done += length;
        *transferred = length;
        return true;
    });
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
// [SECTION] Copying threads
// -----------------------------------------------------------------------------

static std::string narrow_relative_path(const std::wstring& relative_path)
{
    // Names from the image are printable ASCII, so each unit is one byte.
    return std::string(relative_path.begin(), relative_path.end());
}

namespace {

// The run's failure record is kept under the system's slim reader/writer
// lock, which stays in the process when nobody else holds it (under Wine as
// on Windows).
struct QUILLMAR_CAPABILITY("mutex") srw_mutex {
    SRWLOCK srw = SRWLOCK_INIT;
    void lock() QUILLMAR_ACQUIRE() { AcquireSRWLockExclusive(&srw); }
    void unlock() QUILLMAR_RELEASE() { ReleaseSRWLockExclusive(&srw); }
};

// Holds an srw_mutex for a scope.
class QUILLMAR_SCOPED_CAPABILITY srw_lock {
public:
    explicit srw_lock(srw_mutex& mutex) QUILLMAR_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~srw_lock() QUILLMAR_RELEASE() { mutex_.unlock(); }
    srw_lock(const srw_lock&) = delete;
    srw_lock& operator=(const srw_lock&) = delete;

private:
    srw_mutex& mutex_;
};

// The run's shared state. Each file to write is taken by exactly one copying
// thread, which reads, hashes and writes all of it from its first byte to
// its last with a buffer of its own: no piece is ever handed between
// threads, so none can be hashed or written twice. A path the image lists
// twice (in any letter case) is written once, from its last entry, which is
// what writing both in walk order would leave.
struct CopyRun {
    const ImageContents& contents;
    const std::wstring& destination;
    HANDLE image;
    extract_progress* progress;
    bool hashing;
    std::atomic<uint64_t> bytes_written{0};  // what a full disk was short of is the rest

    std::vector<size_t> order;           // files to write, largest first; set before the threads start
    std::atomic<size_t> next{0};         // the next place in `order` to take
    std::atomic<uint64_t> bytes_read{0}; // of the image so far, for the read pacing
    std::atomic<bool> stop{false};       // a failure or a cancel: every thread ends after its piece
    std::atomic<bool> failed{false};     // a failure stopped the run: files cut short do not stay

    srw_mutex lock;
    bool cancelled QUILLMAR_GUARDED_BY(lock) = false;     // the user's cancel stopped the run
    bool failure_told QUILLMAR_GUARDED_BY(lock) = false;  // a failure came before any cancel: error_text holds it
    std::string error_text QUILLMAR_GUARDED_BY(lock);     // the first failure's text before any cancel

    // Per file, written by the thread that wrote it; read by the calling
    // thread once every copying thread has ended.
    std::vector<std::string> digests;

    CopyRun(const ImageContents& c, const std::wstring& d, HANDLE i, extract_progress* p, bool h)
        : contents(c), destination(d), image(i), progress(p), hashing(h)
    {
    }

    void fail(const std::string& text) QUILLMAR_EXCLUDES(lock)
    {
        srw_lock guard(lock);
        if (!cancelled && !failure_told) {
            failure_told = true;
            error_text = text;
        }
        failed.store(true);
        stop.store(true);
    }

    void cancel() QUILLMAR_EXCLUDES(lock)
    {
        srw_lock guard(lock);
        cancelled = true;
        stop.store(true);
    }
};

}  // namespace

// What Windows said about a file being created or written: a refusal to make
// a new file or a read-only drive names the folder, a full disk the whole
// destination with what is still to be written, any other cause (a refused
// file already there, a folder in its place) the file itself.
static std::string output_failure_text(const CopyRun& run, const std::wstring& file, unsigned long code)
{
    const WriteCause cause = write_cause_of(code);
    const uint64_t written = run.bytes_written.load();
    const uint64_t left = run.contents.total > written ? run.contents.total - written : 0;
    if (cause == WriteCause::DiskFull)
        return write_failure_text(WriteTarget::InFolder, run.destination, code, left, std::wstring());
    return file_write_failure_text(file, code, 0, std::wstring());
}

// Copies one file of the image, piece by piece; false when it stopped early.
// The file is created even when empty, and hashed when the run hashes. A
// file that a failure cut short is no file of the game: it does not stay.
static bool copy_one_file(CopyRun& run, size_t file, uint8_t* buffer, blake3_hasher& hasher)
{
    const image_file_entry& entry = run.contents.files[file];
    if (run.progress != nullptr) {
        mutex_lock guard(run.progress->lock);
        run.progress->current_file = narrow_relative_path(entry.relative_path);
    }
    const std::wstring output_path = path_join(run.destination, entry.relative_path);
    unique_handle output(
        CreateFileW(output_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output) {
        run.fail(output_failure_text(run, output_path, GetLastError()));
        return false;
    }
    const auto write_failed = [&](unsigned long code) {
        run.fail(output_failure_text(run, output_path, code));
        output.reset();
        DeleteFileW(output_path.c_str());
        return false;
    };
    if (run.hashing)
        blake3_hasher_init(&hasher);
    for (uint64_t offset = 0; offset < entry.size; offset += extract_piece_size) {
        if (run.stop.load()) {
            // Stopped by another thread's failure: this file is cut short too.
            // A cancel leaves it as it is, for the caller removes the folder.
            if (run.failed.load()) {
                output.reset();
                DeleteFileW(output_path.c_str());
            }
            return false;
        }
        const uint64_t left = entry.size - offset;
        const uint32_t length = left < extract_piece_size ? (uint32_t)left : extract_piece_size;
        pace_job_read(run.bytes_read.fetch_add(length));
        uint32_t got = 0;
        if (!read_at(run.image, entry.offset + offset, buffer, length, &got) || got != length) {
            run.fail("read/write error on " + narrow_relative_path(entry.relative_path));
            return false;
        }
        DWORD written = 0;
        if (!WriteFile(output.get(), buffer, length, &written, nullptr))
            return write_failed(GetLastError());
        if (written != length)
            return write_failed(ERROR_DISK_FULL);
        run.bytes_written.fetch_add(written);
        if (run.hashing)
            blake3_hasher_update(&hasher, buffer, length);
        if (run.progress != nullptr) {
            run.progress->bytes_done.fetch_add(length);
            wake_interface();  // the progress bar moves; the frame loop caps the rate
            // A cancel takes effect after a piece with bytes.
            if (run.progress->cancel_requested.load()) {
                run.cancel();
                return false;
            }
        }
    }
    if (run.hashing)
        run.digests[file] = game_digest_hex(hasher);
    return true;
}

// One copying thread: takes the next file until none is left or the run
// stops.
static void copy_files_in_turn(CopyRun& run)
{
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[extract_piece_size]);
    blake3_hasher hasher;
    while (!run.stop.load()) {
        const size_t place = run.next.fetch_add(1);
        if (place >= run.order.size())
            return;
        copy_one_file(run, run.order[place], buffer.get(), hasher);
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Extraction
// -----------------------------------------------------------------------------

// Output goes through the extended-length form: names from the image such
// as CON or NUL.txt then stay plain files, and deep trees pass MAX_PATH.
static bool create_destination(const std::wstring& destination_folder, uint64_t total, std::wstring& destination,
                               std::string& error_text)
{
    std::wstring full_destination = absolute_path(destination_folder);
    if (full_destination.empty())
        full_destination = destination_folder;
    destination = extended_length_path(full_destination);
    std::wstring refused_in;
    unsigned long code = 0;
    if (create_directories(destination, refused_in, code))
        return true;
    error_text = write_failure_text(WriteTarget::InFolder, refused_in.empty() ? destination : refused_in, code,
                                    total, std::wstring());
    return false;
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
        // What enough_free_space asks for: the game and 256 MiB to spare.
        const uint64_t needed = total + 0x10000000ull;
        error_text = write_failure_text(WriteTarget::InFolder, destination, ERROR_DISK_FULL, needed, std::wstring());
        return false;
    }
    return true;
}

// Makes every folder, then copies every file on a few threads; with a
// manifest, fills its file list with the digests of the bytes it wrote, one
// entry for each place written, the last entry listed for it.
static bool copy_files(HANDLE image, const std::wstring& destination, const ImageContents& contents,
                       extract_progress* progress, std::string& error_text, GameManifest* manifest)
{
    for (const std::wstring& directory : contents.directories) {
        std::wstring refused_in;
        unsigned long code = 0;
        if (!create_directories(path_join(destination, directory), refused_in, code)) {
            const WriteTarget target = write_cause_of(code) == WriteCause::PathTooLong ? WriteTarget::File
                                                                                        : WriteTarget::InFolder;
            const std::wstring named = target == WriteTarget::File ? path_join(destination, directory) : refused_in;
            error_text = write_failure_text(target, named, code, contents.total, std::wstring());
            return false;
        }
    }

    std::vector<std::string> paths;
    paths.reserve(contents.files.size());
    for (const image_file_entry& entry : contents.files)
        paths.push_back(narrow_relative_path(entry.relative_path));

    const bool hashing = manifest != nullptr;
    CopyRun run(contents, destination, image, progress, hashing);
    run.order = last_written_per_path(paths);
    // The largest files first, so that no thread is left with a large one at
    // the end while the others have nothing to do.
    std::stable_sort(run.order.begin(), run.order.end(),
                     [&contents](size_t a, size_t b) { return contents.files[a].size > contents.files[b].size; });
    if (hashing)
        run.digests.resize(contents.files.size());
    const unsigned wanted = extract_copying_threads;
    const unsigned thread_count = run.order.size() < wanted ? (run.order.empty() ? 1 : (unsigned)run.order.size()) : wanted;

    std::vector<std::thread> threads;
    try {
        for (unsigned i = 1; i < thread_count; ++i)
            threads.emplace_back(copy_files_in_turn, std::ref(run));
    } catch (...) {
        // Fewer threads: the calling thread's share below still does all the work.
    }
    copy_files_in_turn(run);
    for (std::thread& thread : threads)
        thread.join();
    {
        srw_lock guard(run.lock);  // every thread has ended; the lock is the rule
        if (run.failure_told || run.cancelled) {
            // A failure before the cancel is what is told; a failure after it
            // does not count, since the user asked to stop.
            const bool ended_by_cancel = run.cancelled && !run.failure_told;
            error_text = ended_by_cancel ? "cancelled" : run.error_text;
            if (progress != nullptr)
                progress->ended_by_cancel = ended_by_cancel;
            return false;
        }
    }
    if (!hashing)
        return true;

    manifest->files.clear();
    std::vector<size_t> listed_order = run.order;
    std::sort(listed_order.begin(), listed_order.end());  // walk order
    for (const size_t file : listed_order) {
        manifest_file listed;
        listed.relative_path = std::move(paths[file]);
        listed.size = contents.files[file].size;
        listed.digest = std::move(run.digests[file]);
        manifest->files.push_back(std::move(listed));
    }
    return true;
}

bool extract_disc_image(const std::wstring& image_path, const std::wstring& destination_folder,
                        extract_progress* progress, std::string& error_text, GameManifest* manifest,
                        const DiscCheck* check)
{
    if (progress != nullptr)
        progress->ended_by_cancel = false;
    OpenImage image;
    if (!open_image_file(image_path, image, error_text))
        return false;

    ImageContents contents;
    if (!read_image_contents(image.context, contents, error_text,
                             progress != nullptr ? &progress->refused_name : nullptr))
        return false;
    if (!check_game_disc(contents, error_text))
        return false;
    if (check != nullptr) {
        const std::string digest = default_xex_digest(image.file.get(), contents, progress);
        if (progress != nullptr && progress->cancel_requested.load()) {
            error_text = "cancelled";
            progress->ended_by_cancel = true;
            return false;
        }
        if (digest.empty()) {
            error_text = "read/write error on default.xex";
            return false;
        }
        if (!(*check)(digest, error_text)) {
            if (progress != nullptr)
                progress->ended_by_cancel = progress->cancel_requested.load();
            return false;
        }
    }

    std::wstring destination;
    if (!create_destination(destination_folder, contents.total, destination, error_text))
        return false;
    if (!check_free_space(destination, contents.total, error_text))
        return false;

    if (progress != nullptr) {
        progress->bytes_total.store(contents.total);
        progress->bytes_done.store(0);
    }
    if (manifest != nullptr) {
        manifest->image_path = wide_to_utf8(absolute_or_same(image_path));
        manifest->image_size = image.context.image_size;
        manifest->image_fingerprint = fingerprint_of(image.file.get(), image.context);
        if (manifest->image_fingerprint.empty()) {
            error_text = "cannot read the disc image's fingerprint";
            return false;
        }
    }
    return copy_files(image.file.get(), destination, contents, progress, error_text, manifest);
}

// -----------------------------------------------------------------------------
// [SECTION] Reading an image for the check and repair
// -----------------------------------------------------------------------------

bool open_disc_image(const std::wstring& image_path, DiscImage& image, std::string& error_text)
{
    OpenImage opened;
    if (!open_image_file(image_path, opened, error_text))
        return false;
    ImageContents contents;
    if (!read_image_contents(opened.context, contents, error_text, nullptr) || !check_game_disc(contents, error_text))
        return false;
    image.file = std::move(opened.file);
    const HANDLE file = image.file.get();
    image.context = opened.context;
    image.context.read = [file](uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred) {
        return read_at(file, offset, buffer, length, transferred);
    };
    image.files = std::move(contents.files);
    image.directories = std::move(contents.directories);
    image.total = contents.total;
    return true;
}

bool read_disc_image(const DiscImage& image, uint64_t offset, void* buffer, uint32_t length)
{
    uint32_t got = 0;
    return read_at(image.file.get(), offset, buffer, length, &got) && got == length;
}

std::string disc_image_fingerprint(const DiscImage& image)
{
    return fingerprint_of(image.file.get(), image.context);
}
