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

#include <cstring>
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
    piece_hasher hasher;
    if (!open_piece_hasher(hasher))
        return std::string();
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
    uint8_t digest[sha256_length];
    if (!sha256_bytes(hasher, bytes.data(), used, digest))
        return std::string();
    return hex_of_digest(digest);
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

unsigned extract_hashing_threads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned wanted = cores > 1 ? cores - 1 : 1;
    return wanted < 8 ? wanted : 8;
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

// One piece of one file on its way from the image to the disk. A slot is
// free again once its piece is both hashed and written.
struct PieceSlot {
    std::unique_ptr<uint8_t[]> data;
    uint64_t sequence = 0;  // the piece's number in the whole run
    uint32_t length = 0;
    uint32_t file = 0;          // index in the file list
    uint64_t digest_index = 0;  // where its digest goes in the run's digest table
    bool first_of_file = false;
    bool last_of_file = false;
    bool in_use = false;
    bool hashed = false;
    bool written = false;
};

// The run's shared state, guarded by lock. Each kind of thread waits on its
// own condition, so that a piece wakes only who can take it.
struct CopyPipeline {
    const ImageContents& contents;
    const std::wstring& destination;
    extract_progress* progress;
    bool hashing;
    unsigned writers;

    srw_mutex lock;
    srw_condition piece_to_hash;   // hashing threads wait here
    srw_condition piece_to_write;  // writing threads wait here
    srw_condition slot_freed;      // the reading thread waits here
    // A slot's fields are the lock's too, but for the data and the piece's
    // place while a thread has taken the slot (in_use, not yet hashed or
    // written by it): that thread alone touches them then.
    std::vector<PieceSlot> slots QUILLMAR_GUARDED_BY(lock);
    uint64_t pieces_read QUILLMAR_GUARDED_BY(lock) = 0;   // pieces handed to the ring so far
    uint64_t next_to_hash QUILLMAR_GUARDED_BY(lock) = 0;  // the next piece a hashing thread takes
    bool reading_done QUILLMAR_GUARDED_BY(lock) = false;  // no more pieces come
    bool stopped QUILLMAR_GUARDED_BY(lock) = false;       // a failure: reading and hashing stop at once
    // Pieces from this one on are not written (the failed one).
    uint64_t stop_at QUILLMAR_GUARDED_BY(lock) = UINT64_MAX;
    bool cancelled QUILLMAR_GUARDED_BY(lock) = false;        // reading stopped early; what was read is still written
    bool failure_told QUILLMAR_GUARDED_BY(lock) = false;     // a failure came before any cancel: error_text holds it
    std::string error_text QUILLMAR_GUARDED_BY(lock);        // the first failure's text before any cancel
    std::vector<uint8_t> digests QUILLMAR_GUARDED_BY(lock);  // sha256_length bytes per piece, in file order

    // Set before the threads start and only read after.
    std::vector<unsigned> writer_of;  // per file: the writer that writes it
    // The reading thread's own; read by the calling thread once all have ended.
    std::vector<uint64_t> first_digest;  // per file: its first piece's index in digests

    CopyPipeline(const ImageContents& c, const std::wstring& d, extract_progress* p, bool h, unsigned w)
        : contents(c), destination(d), progress(p), hashing(h), writers(w)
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
        wake_everyone();
    }

    void wake_everyone()
    {
        piece_to_hash.notify_all();
        piece_to_write.notify_all();
        slot_freed.notify_all();
    }

    void release_if_done(PieceSlot& slot) QUILLMAR_REQUIRES(lock)
    {
        if (slot.hashed && slot.written) {
            slot.in_use = false;
            slot_freed.notify_one();
        }
    }
};

}  // namespace

// Takes pieces in order and digests them; one per hashing thread.
static void hash_pieces(CopyPipeline& run)
{
    piece_hasher hasher;
    if (!open_piece_hasher(hasher)) {
        run.fail("cannot compute SHA-256 (BCrypt refused)", 0);
        return;
    }
    srw_lock guard(run.lock);
    for (;;) {
        while (!(run.stopped || run.next_to_hash < run.pieces_read || run.reading_done))
            run.piece_to_hash.wait(guard);
        if (run.stopped || run.next_to_hash >= run.pieces_read)
            return;  // stopped, or everything read has been taken
        PieceSlot& slot = run.slots[run.next_to_hash % run.slots.size()];
        ++run.next_to_hash;
        if (slot.hashed)
            continue;  // an empty file's piece: nothing to hash
        guard.unlock();
        uint8_t digest[sha256_length];
        const bool ok = sha256_bytes(hasher, slot.data.get(), slot.length, digest);
        guard.lock();
        if (!ok) {
            guard.unlock();
            run.fail("cannot compute SHA-256 of " + narrow_relative_path(run.contents.files[slot.file].relative_path),
                     slot.sequence);
            return;
        }
        memcpy(&run.digests[slot.digest_index * sha256_length], digest, sha256_length);
        slot.hashed = true;
        run.release_if_done(slot);
    }
}

// Writes the files given to this writer, each file's pieces in order. After a
// failure it still writes its pieces that come before the failed one.
static void write_pieces(CopyPipeline& run, unsigned writer)
{
    unique_handle output;
    uint64_t scan = 0;  // pieces before this one are written or not this writer's
    srw_lock guard(run.lock);
    for (;;) {
        PieceSlot* mine = nullptr;
        const auto ready = [&]() QUILLMAR_REQUIRES(run.lock) {
            for (; scan < run.pieces_read && scan < run.stop_at; ++scan) {
                PieceSlot& slot = run.slots[scan % run.slots.size()];
                // A slot that moved on held a piece of another writer.
                if (slot.in_use && slot.sequence == scan && run.writer_of[slot.file] == writer) {
                    mine = &slot;
                    return true;
                }
            }
            return run.reading_done || run.stopped;
        };
        while (!ready())
            run.piece_to_write.wait(guard);
        if (mine == nullptr)
            return;
        PieceSlot& slot = *mine;
        const image_file_entry& entry = run.contents.files[slot.file];
        guard.unlock();
        std::string failure;
        if (slot.first_of_file) {
            const std::wstring output_path = path_join(run.destination, entry.relative_path);
            output.reset(CreateFileW(output_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!output)
                failure = "cannot create " + narrow_relative_path(entry.relative_path);
        }
        if (failure.empty() && slot.length > 0) {
            DWORD written = 0;
            if (!WriteFile(output.get(), slot.data.get(), slot.length, &written, nullptr) || written != slot.length)
                failure = "read/write error on " + narrow_relative_path(entry.relative_path);
        }
        if (slot.last_of_file)
            output.reset();
        if (!failure.empty()) {
            run.fail(failure, slot.sequence);
            return;
        }
        if (run.progress != nullptr && slot.length > 0) {
            run.progress->bytes_done.fetch_add(slot.length);
            wake_interface();  // the progress bar moves; the frame loop caps the rate
        }
        guard.lock();
        slot.written = true;
        ++scan;
        run.release_if_done(slot);
    }
}

// The calling thread's part: reads every file's pieces in walk order into
// the ring, until the end, a failure or a cancel.
static void read_pieces(CopyPipeline& run, HANDLE image)
{
    uint64_t digest_index = 0;
    uint64_t bytes_read = 0;
    for (uint32_t file = 0; file < run.contents.files.size(); ++file) {
        const image_file_entry& entry = run.contents.files[file];
        if (run.progress != nullptr) {
            mutex_lock guard(run.progress->lock);
            run.progress->current_file = narrow_relative_path(entry.relative_path);
        }
        run.first_digest[file] = digest_index;
        const uint64_t pieces = piece_count(entry.size);
        // An empty file still passes through the ring once, to be created.
        for (uint64_t piece = 0; piece < (pieces == 0 ? 1 : pieces); ++piece) {
            const uint64_t offset = piece * piece_digest_size;
            const uint64_t left = entry.size - (pieces == 0 ? 0 : offset);
            const uint32_t length = left < piece_digest_size ? (uint32_t)left : piece_digest_size;
            srw_lock guard(run.lock);
            PieceSlot& slot = run.slots[run.pieces_read % run.slots.size()];
            while (!(run.stopped || !slot.in_use))
                run.slot_freed.wait(guard);
            if (run.stopped)
                return;
            const uint64_t sequence = run.pieces_read;  // only this thread moves it
            guard.unlock();
            if (!slot.data)
                slot.data.reset(new uint8_t[piece_digest_size]);
            uint32_t got = 0;
            if (length > 0)
                pace_job_read(bytes_read);
            bytes_read += length;
            if (length > 0 &&
                (!read_at(image, entry.offset + offset, slot.data.get(), length, &got) || got != length)) {
                run.fail("read/write error on " + narrow_relative_path(entry.relative_path), sequence);
                return;
            }
            guard.lock();
            slot.sequence = run.pieces_read;
            slot.length = length;
            slot.file = file;
            slot.digest_index = digest_index;
            slot.first_of_file = piece == 0;
            slot.last_of_file = piece + 1 >= pieces;
            slot.in_use = true;
            slot.written = false;
            // An empty piece has nothing to hash.
            slot.hashed = !run.hashing || length == 0;
            ++run.pieces_read;
            if (length > 0)
                ++digest_index;
            if (!slot.hashed)
                run.piece_to_hash.notify_one();
            run.piece_to_write.notify_all();
            guard.unlock();
            // A cancel takes effect after a piece with bytes, as after a chunk.
            if (length > 0 && run.progress != nullptr && run.progress->cancel_requested.load()) {
                srw_lock relock(run.lock);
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

// Makes every folder, then copies every file through the pipeline; with a
// manifest, fills its file list from the digests of the pieces.
static bool copy_files(HANDLE image, const std::wstring& destination, const ImageContents& contents,
                       extract_progress* progress, std::string& error_text, GameManifest* manifest)
{
    for (const std::wstring& directory : contents.directories)
        create_directories(path_join(destination, directory));

    const bool hashing = manifest != nullptr;
    const unsigned hashers = hashing ? extract_hashing_threads() : 0;
    const unsigned writers = extract_writing_threads;
    CopyPipeline run(contents, destination, progress, hashing, writers);
    const unsigned ring = hashers + writers + 4;
    run.first_digest.resize(contents.files.size());
    // One path, in any letter case, always goes to one writer: an image that
    // lists it twice has it written twice in walk order, the later one last.
    run.writer_of.resize(contents.files.size());
    for (size_t file = 0; file < contents.files.size(); ++file) {
        uint32_t hash = 2166136261u;
        for (wchar_t c : contents.files[file].relative_path)
            hash = (hash ^ (uint32_t)(c >= L'a' && c <= L'z' ? c - 32 : c)) * 16777619u;
        run.writer_of[file] = hash % writers;
    }
    uint64_t all_pieces = 0;
    for (const image_file_entry& entry : contents.files)
        all_pieces += piece_count(entry.size);

    {
        srw_lock guard(run.lock);  // no thread runs yet; the lock is the ring's rule
        run.slots.resize(ring < extract_ring_pieces ? ring : extract_ring_pieces);
        if (hashing)
            run.digests.resize((size_t)(all_pieces * sha256_length));
    }

    std::vector<std::thread> threads;
    try {
        for (unsigned i = 0; i < hashers; ++i)
            threads.emplace_back(hash_pieces, std::ref(run));
        for (unsigned i = 0; i < writers; ++i)
            threads.emplace_back(write_pieces, std::ref(run), i);
        read_pieces(run, image);
    } catch (...) {
        run.fail("could not start the extraction (no thread could be created)", 0);
    }
    {
        srw_lock guard(run.lock);
        run.reading_done = true;
        run.wake_everyone();
    }
    for (std::thread& thread : threads)
        thread.join();
    std::vector<uint8_t> digests;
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
        digests.swap(run.digests);
    }
    if (!hashing)
        return true;

    piece_hasher hasher;
    if (!open_piece_hasher(hasher)) {
        error_text = "cannot compute SHA-256 (BCrypt refused)";
        return false;
    }
    manifest->files.clear();
    manifest->files.reserve(contents.files.size());
    for (size_t file = 0; file < contents.files.size(); ++file) {
        const image_file_entry& entry = contents.files[file];
        manifest_file listed;
        listed.relative_path = narrow_relative_path(entry.relative_path);
        listed.size = entry.size;
        const uint64_t first = run.first_digest[file];
        const uint8_t* pieces = digests.empty() ? nullptr : &digests[(size_t)(first * sha256_length)];
        listed.digest = file_digest_of_pieces(hasher, pieces, piece_count(entry.size));
        if (listed.digest.empty()) {
            error_text = "cannot compute SHA-256 of " + listed.relative_path;
            return false;
        }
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

    const std::wstring destination = create_destination(destination_folder);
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
