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
#include <deque>
#include <memory>
#include <thread>
#include <vector>
#include <windows.h>

// [SECTION] Image file
// [SECTION] Copying pipeline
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
// [SECTION] Copying pipeline
// -----------------------------------------------------------------------------

static std::string narrow_relative_path(const std::wstring& relative_path)
{
    // Names from the image are printable ASCII, so each unit is one byte.
    return std::string(relative_path.begin(), relative_path.end());
}

static uint64_t pieces_of(uint64_t file_size)
{
    return file_size / extract_piece_size + (file_size % extract_piece_size != 0 ? 1 : 0);
}

namespace {

// The pipeline's lock and conditions are the system's slim reader/writer lock
// and condition variable: waits and wake-ups that find no contention stay in
// the process (under Wine as on Windows), where the C++ library's mutex and
// condition go through kernel objects on every contended step.
struct QUILLMAR_CAPABILITY("mutex") srw_mutex {
    SRWLOCK srw = SRWLOCK_INIT;
    void lock() QUILLMAR_ACQUIRE() { AcquireSRWLockExclusive(&srw); }
    void unlock() QUILLMAR_RELEASE() { ReleaseSRWLockExclusive(&srw); }
};

// Holds an srw_mutex for a scope; may let it go and take it back inside it.
class QUILLMAR_SCOPED_CAPABILITY srw_lock {
public:
    explicit srw_lock(srw_mutex& mutex) QUILLMAR_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~srw_lock() QUILLMAR_RELEASE()
    {
        if (held_)
            mutex_.unlock();
    }
    srw_lock(const srw_lock&) = delete;
    srw_lock& operator=(const srw_lock&) = delete;
    void unlock() QUILLMAR_RELEASE()
    {
        mutex_.unlock();
        held_ = false;
    }
    void lock() QUILLMAR_ACQUIRE()
    {
        mutex_.lock();
        held_ = true;
    }

private:
    friend struct srw_condition;
    srw_mutex& mutex_;
    bool held_ = true;
};

// Waits are written as loops around wait(), in the function holding the lock.
struct srw_condition {
    CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
    void wait(srw_lock& held) { SleepConditionVariableSRW(&condition, &held.mutex_.srw, INFINITE, 0); }
    void notify_one() { WakeConditionVariable(&condition); }
    void notify_all() { WakeAllConditionVariable(&condition); }
};

// One piece of one file on its way from the image to the disk. A slot's
// index sits in exactly one place at a time: the free list, one writer's
// queue, or the hands of the one thread that took it from there. Only that
// thread touches the slot then, so no piece can be read, hashed or written
// by two threads at once, or hashed twice.
struct PieceSlot {
    std::unique_ptr<uint8_t[]> data;
    uint64_t sequence = 0;  // the piece's number in the whole run
    uint32_t length = 0;
    uint32_t file = 0;  // index in the file list
    bool first_of_file = false;
    bool last_of_file = false;
};

// The run's shared state. A file belongs to one writer, which hashes and
// writes its pieces; the writers' queues are FIFO, so each writer gets them
// in the order they were read: a file's pieces in order, and a path listed
// twice written twice in walk order, the later one last.
struct CopyPipeline {
    const ImageContents& contents;
    const std::wstring& destination;
    extract_progress* progress;
    bool hashing;
    std::atomic<uint64_t> bytes_written{0};  // what a full disk was short of is the rest

    srw_mutex lock;
    srw_condition slot_freed;                   // the reading thread waits here
    std::vector<srw_condition> piece_to_write;  // per writer: it waits on its own
    std::vector<PieceSlot> slots;               // see PieceSlot: owned through its index
    std::vector<uint32_t> free_slots QUILLMAR_GUARDED_BY(lock);
    std::vector<std::deque<uint32_t>> to_write QUILLMAR_GUARDED_BY(lock);  // one queue per writer
    bool reading_done QUILLMAR_GUARDED_BY(lock) = false;                   // no more pieces come from the reader
    bool stopped QUILLMAR_GUARDED_BY(lock) = false;                        // a failure: reading stops at once
    // Pieces from this one on are not written (the failed one).
    uint64_t stop_at QUILLMAR_GUARDED_BY(lock) = UINT64_MAX;
    bool cancelled QUILLMAR_GUARDED_BY(lock) = false;     // reading stopped early; what was read is still written
    bool failure_told QUILLMAR_GUARDED_BY(lock) = false;  // a failure came before any cancel: error_text holds it
    std::string error_text QUILLMAR_GUARDED_BY(lock);     // the first failure's text before any cancel

    // Set before the threads start and only read after.
    std::vector<unsigned> writer_of;  // per file: the writer that writes it
    // Per file, written by its writer only; read by the calling thread once
    // every writer has ended.
    std::vector<std::string> digests;

    CopyPipeline(const ImageContents& c, const std::wstring& d, extract_progress* p, bool h)
        : contents(c), destination(d), progress(p), hashing(h)
    {
    }

    // A failure at piece `sequence`: the pieces before it are still
    // written, as a one-piece-at-a-time copy would have written them, and
    // the earliest failure is the one told.
    void fail(const std::string& text, uint64_t sequence) QUILLMAR_EXCLUDES(lock)
    {
        srw_lock guard(lock);
        stopped = true;
        if (sequence < stop_at) {
            stop_at = sequence;
            if (!cancelled) {
                failure_told = true;
                error_text = text;
            }
        }
        for (srw_condition& writer : piece_to_write)
            writer.notify_all();
        slot_freed.notify_all();
    }

    void free_slot(uint32_t slot) QUILLMAR_REQUIRES(lock)
    {
        free_slots.push_back(slot);
        slot_freed.notify_one();
    }

    void hand_to_writer(uint32_t slot) QUILLMAR_REQUIRES(lock)
    {
        const unsigned writer = writer_of[slots[slot].file];
        to_write[writer].push_back(slot);
        piece_to_write[writer].notify_one();
    }
};

}  // namespace

// What Windows said about a file being created or written: a refusal to make
// a new file or a read-only drive names the folder, a full disk the whole
// destination with what is still to be written, any other cause (a refused
// file already there, a folder in its place) the file itself.
static std::string output_failure_text(const CopyPipeline& run, const std::wstring& file, unsigned long code)
{
    const WriteCause cause = write_cause_of(code);
    const uint64_t written = run.bytes_written.load();
    const uint64_t left = run.contents.total > written ? run.contents.total - written : 0;
    if (cause == WriteCause::DiskFull)
        return write_failure_text(WriteTarget::InFolder, run.destination, code, left, std::wstring());
    return file_write_failure_text(file, code, 0, std::wstring());
}

// Hashes and writes the files given to this writer, each file's pieces in
// order. After a failure it still writes its pieces that come before the
// failed one.
static void write_pieces(CopyPipeline& run, unsigned writer)
{
    unique_handle output;
    blake3_hasher hasher;
    srw_lock guard(run.lock);
    for (;;) {
        std::deque<uint32_t>& queue = run.to_write[writer];
        while (queue.empty() && !run.reading_done)
            run.piece_to_write[writer].wait(guard);
        if (queue.empty())
            return;
        const uint32_t taken = queue.front();
        queue.pop_front();
        PieceSlot& slot = run.slots[taken];
        if (slot.sequence >= run.stop_at) {
            output.reset();
            run.free_slot(taken);
            continue;
        }
        guard.unlock();
        const image_file_entry& entry = run.contents.files[slot.file];
        if (run.hashing) {
            if (slot.first_of_file)
                blake3_hasher_init(&hasher);
            blake3_hasher_update(&hasher, slot.data.get(), slot.length);
            if (slot.last_of_file)
                run.digests[slot.file] = game_digest_hex(hasher);
        }
        std::string failure;
        if (slot.first_of_file) {
            const std::wstring output_path = path_join(run.destination, entry.relative_path);
            output.reset(CreateFileW(output_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!output)
                failure = output_failure_text(run, output_path, GetLastError());
        }
        if (failure.empty() && slot.length > 0) {
            DWORD written = 0;
            if (!WriteFile(output.get(), slot.data.get(), slot.length, &written, nullptr))
                failure = output_failure_text(run, path_join(run.destination, entry.relative_path), GetLastError());
            else if (written != slot.length)
                failure = output_failure_text(run, path_join(run.destination, entry.relative_path), ERROR_DISK_FULL);
            else
                run.bytes_written.fetch_add(written);
        }
        if (slot.last_of_file || !failure.empty()) {
            const bool created = (bool)output;
            output.reset();
            // A file cut short is no file of the game: it does not stay.
            if (!failure.empty() && created)
                DeleteFileW(path_join(run.destination, entry.relative_path).c_str());
        }
        if (!failure.empty())
            run.fail(failure, slot.sequence);
        else if (run.progress != nullptr && slot.length > 0) {
            run.progress->bytes_done.fetch_add(slot.length);
            wake_interface();  // the progress bar moves; the frame loop caps the rate
        }
        guard.lock();
        run.free_slot(taken);
    }
}

// The calling thread's part: reads every file's pieces in walk order into
// free slots, until the end, a failure or a cancel.
static void read_pieces(CopyPipeline& run, HANDLE image)
{
    uint64_t sequence = 0;
    uint64_t bytes_read = 0;
    for (uint32_t file = 0; file < run.contents.files.size(); ++file) {
        const image_file_entry& entry = run.contents.files[file];
        if (run.progress != nullptr) {
            mutex_lock guard(run.progress->lock);
            run.progress->current_file = narrow_relative_path(entry.relative_path);
        }
        const uint64_t pieces = pieces_of(entry.size);
        // An empty file still passes through once, to be hashed and created.
        for (uint64_t piece = 0; piece < (pieces == 0 ? 1 : pieces); ++piece) {
            const uint64_t offset = piece * extract_piece_size;
            const uint64_t left = entry.size - (pieces == 0 ? 0 : offset);
            const uint32_t length = left < extract_piece_size ? (uint32_t)left : extract_piece_size;
            uint32_t taken = 0;
            {
                srw_lock guard(run.lock);
                while (!run.stopped && run.free_slots.empty())
                    run.slot_freed.wait(guard);
                if (run.stopped)
                    return;
                taken = run.free_slots.back();
                run.free_slots.pop_back();
            }
            PieceSlot& slot = run.slots[taken];
            if (!slot.data)
                slot.data.reset(new uint8_t[extract_piece_size]);
            if (length > 0) {
                pace_job_read(bytes_read);
                uint32_t got = 0;
                if (!read_at(image, entry.offset + offset, slot.data.get(), length, &got) || got != length) {
                    run.fail("read/write error on " + narrow_relative_path(entry.relative_path), sequence);
                    return;
                }
                bytes_read += length;
            }
            slot.sequence = sequence++;
            slot.length = length;
            slot.file = file;
            slot.first_of_file = piece == 0;
            slot.last_of_file = piece + 1 >= pieces;
            {
                srw_lock guard(run.lock);
                run.hand_to_writer(taken);
            }
            // A cancel takes effect after a piece with bytes, as after a chunk.
            if (length > 0 && run.progress != nullptr && run.progress->cancel_requested.load()) {
                srw_lock guard(run.lock);
                run.cancelled = true;
                return;
            }
        }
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

// Makes every folder, then copies every file through the pipeline; with a
// manifest, fills its file list with the digests of the bytes it wrote, one
// entry for each place written, the last written there.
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

    const bool hashing = manifest != nullptr;
    const unsigned writers = extract_writing_threads;
    CopyPipeline run(contents, destination, progress, hashing);
    run.piece_to_write.resize(writers);
    // One path, in any letter case, always goes to one writer: an image that
    // lists it twice has it written twice in walk order, the later one last.
    run.writer_of.resize(contents.files.size());
    for (size_t file = 0; file < contents.files.size(); ++file) {
        uint32_t hash = 2166136261u;
        for (wchar_t c : contents.files[file].relative_path)
            hash = (hash ^ (uint32_t)(c >= L'a' && c <= L'z' ? c - 32 : c)) * 16777619u;
        run.writer_of[file] = hash % writers;
    }
    if (hashing)
        run.digests.resize(contents.files.size());
    run.slots.resize(extract_ring_pieces);
    {
        srw_lock guard(run.lock);  // no thread runs yet; the lock is the queues' rule
        for (uint32_t slot = 0; slot < extract_ring_pieces; ++slot)
            run.free_slots.push_back(slot);
        run.to_write.resize(writers);
    }

    std::vector<std::thread> threads;
    try {
        for (unsigned i = 0; i < writers; ++i)
            threads.emplace_back(write_pieces, std::ref(run), i);
        read_pieces(run, image);
    } catch (...) {
        run.fail("could not start the extraction (no thread could be created)", 0);
    }
    {
        srw_lock guard(run.lock);
        run.reading_done = true;
        for (srw_condition& writer : run.piece_to_write)
            writer.notify_all();
    }
    for (std::thread& thread : threads)
        thread.join();
    {
        srw_lock guard(run.lock);  // every thread has ended; the lock is the rule
        if (run.stopped || run.cancelled) {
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

    std::vector<std::string> paths;
    paths.reserve(contents.files.size());
    for (const image_file_entry& entry : contents.files)
        paths.push_back(narrow_relative_path(entry.relative_path));
    manifest->files.clear();
    for (const size_t file : last_written_per_path(paths)) {
        manifest_file listed;
        listed.relative_path = std::move(paths[file]);
        listed.size = contents.files[file].size;
        listed.digest = std::move(run.digests[file]);
        manifest->files.push_back(std::move(listed));
    }
    return true;
}

bool extract_disc_image(const std::wstring& image_path, const std::wstring& destination_folder,
                        extract_progress* progress, std::string& error_text, GameManifest* manifest)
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
