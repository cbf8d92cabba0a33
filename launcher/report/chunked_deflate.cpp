// The pieces of a chunked deflate: a ring of slots filled by the reader in
// file order, compressed by whoever takes them first (a helper or the
// reader), and emptied by the reader in the same order.
//
// [SECTION] Pieces
// [SECTION] Helpers
// [SECTION] Reader
#include "report/chunked_deflate.h"

#include "platform/handles.h"
#include "platform/job_thread.h"
#include "platform/thread_safety.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include <windows.h>
#include <zlib.h>

namespace {

// The window a piece may reach back into: deflate's whole window.
const size_t dictionary_bytes = 32 << 10;

enum class SlotState { free, filled, compressing, done };

struct slot {
    SlotState state = SlotState::free;
    uint64_t index = 0;      // the piece's place in the file
    bool last = false;       // ends the stream (Z_FINISH) instead of a sync flush
    std::string dictionary;  // the 32 KiB before the piece
    std::string input;
    std::string output;
    bool out_of_memory = false;
};

}  // namespace

struct ChunkedDeflateState {
    // Guards the slots and stopping; work_ready wakes the helpers, work_done the reader.
    annotated_mutex lock;
    mutex_condition work_ready;
    mutex_condition work_done;
    std::vector<slot> slots QUILLMAR_GUARDED_BY(lock);
    bool stopping QUILLMAR_GUARDED_BY(lock) = false;

    // The reader's own, touched by it alone.
    unique_handle file;
    uint64_t size = 0;
    uint64_t read_so_far = 0;
    uint64_t next_fill = 0;  // the next piece to read from the file
    uint64_t next_emit = 0;  // the next piece to hand out
    uint64_t pieces = 0;
    std::string tail;            // the last 32 KiB read, the next piece's dictionary
    size_t emitting = SIZE_MAX;  // the slot being handed out
    size_t emitted = 0;          // bytes of it handed out
    uint32_t crc = 0;
    bool ended = false;
    ChunkedFailure failure = ChunkedFailure::none;
    z_stream reader_stream{};
    bool reader_stream_ready = false;
};

namespace {

// -----------------------------------------------------------------------------
// [SECTION] Pieces
// -----------------------------------------------------------------------------

// Compresses one piece with a stream already set up for level 9; false when
// the memory ran out.
bool compress_piece(z_stream& stream, slot& piece)
{
    if (deflateReset(&stream) != Z_OK)
        return false;
    if (!piece.dictionary.empty() &&
        deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(piece.dictionary.data()),
                             (uInt)piece.dictionary.size()) != Z_OK)
        return false;
    piece.output.resize(deflateBound(&stream, (uLong)piece.input.size()) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(piece.input.empty() ? nullptr : &piece.input[0]);
    stream.avail_in = (uInt)piece.input.size();
    size_t produced = 0;
    const int flush = piece.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        if (produced == piece.output.size())
            piece.output.resize(piece.output.size() * 2);
        stream.next_out = reinterpret_cast<Bytef*>(&piece.output[produced]);
        stream.avail_out = (uInt)(piece.output.size() - produced);
        const int outcome = deflate(&stream, flush);
        produced = piece.output.size() - stream.avail_out;
        if (outcome == Z_STREAM_END)
            break;
        if (outcome != Z_OK && outcome != Z_BUF_ERROR)
            return false;
        // A sync flush is complete once deflate left output room unused.
        if (!piece.last && stream.avail_in == 0 && stream.avail_out > 0)
            break;
    }
    piece.output.resize(produced);
    return true;
}

// The parameters the library's own deflate uses: level 9, the whole window,
// the largest memory level, raw deflate.
bool start_stream(z_stream& stream)
{
    stream = z_stream{};
    return deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK;
}

// Takes a filled piece, if any, and compresses it on this thread. Called and
// returns with the lock held.
bool compress_one_waiting(ChunkedDeflateState& state, mutex_lock& held, z_stream& stream) QUILLMAR_REQUIRES(state.lock)
{
    auto found = std::find_if(state.slots.begin(), state.slots.end(),
                              [](const slot& s) { return s.state == SlotState::filled; });
    if (found == state.slots.end())
        return false;
    slot& piece = *found;
    piece.state = SlotState::compressing;
    bool ok = false;
    {
        mutex_unlocked released(held, state.lock);
        try {
            ok = compress_piece(stream, piece);
        } catch (...) {
            ok = false;  // a piece's output could not grow
        }
    }
    piece.out_of_memory = !ok;
    piece.state = SlotState::done;
    state.work_done.notify_all();
    return true;
}

// -----------------------------------------------------------------------------
// [SECTION] Helpers
// -----------------------------------------------------------------------------

void run_helper(const std::shared_ptr<ChunkedDeflateState>& shared) noexcept
{
    ChunkedDeflateState& state = *shared;
    z_stream stream;
    if (!start_stream(stream))
        return;  // the reader does the work alone
    try {
        mutex_lock held(state.lock);
        while (!state.stopping) {
            if (!compress_one_waiting(state, held, stream))
                state.work_ready.wait(held);
        }
    } catch (...) {
        // A lock that failed: the reader compresses what is left.
    }
    deflateEnd(&stream);
}

// -----------------------------------------------------------------------------
// [SECTION] Reader
// -----------------------------------------------------------------------------

// Reads the next piece of the file into a free slot; false when the file
// failed. Called with the lock held; reads without it.
bool fill_slot(ChunkedDeflateState& state, mutex_lock& held, slot& piece) QUILLMAR_REQUIRES(state.lock)
{
    piece.state = SlotState::compressing;  // the reader's until filled
    piece.index = state.next_fill;
    piece.last = state.next_fill + 1 == state.pieces;
    const size_t length = (size_t)std::min<uint64_t>(chunk_bytes, state.size - state.read_so_far);
    bool ok = true;
    {
        mutex_unlocked released(held, state.lock);
        piece.dictionary = state.tail;
        piece.input.resize(length);
        size_t done = 0;
        while (done < length) {
            DWORD got = 0;
            if (!ReadFile(state.file.get(), &piece.input[done], (DWORD)(length - done), &got, nullptr) || got == 0) {
                ok = false;  // cut short or unreadable
                break;
            }
            done += got;
        }
        if (ok) {
            state.crc = (uint32_t)crc32(state.crc, reinterpret_cast<const Bytef*>(piece.input.data()), (uInt)length);
            state.read_so_far += length;
            // Every piece but the last is longer than the window.
            const size_t keep = std::min(dictionary_bytes, piece.input.size());
            state.tail.assign(piece.input, piece.input.size() - keep, keep);
            state.next_fill += 1;
        }
    }
    piece.state = ok ? SlotState::filled : SlotState::free;
    if (ok)
        state.work_ready.notify_one();
    return ok;
}

int64_t fail(ChunkedDeflateState& state, ChunkedFailure failure)
{
    state.failure = failure;
    return -1;
}

}  // namespace

bool chunked_deflate_open(ChunkedDeflate& deflate, const std::wstring& path, uint64_t size, int helpers)
{
    chunked_deflate_close(deflate);
    auto state = std::make_shared<ChunkedDeflateState>();
    state->size = size;
    state->pieces = size == 0 ? 1 : (size + chunk_bytes - 1) / chunk_bytes;
    state->crc = (uint32_t)crc32(0, nullptr, 0);
    deflate.state = state;
    // The sharing of the C runtime's fopen: a file its writer holds without
    // sharing is not taken.
    state->file.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!state->file) {
        state->failure = ChunkedFailure::file;
        return false;
    }
    if (!start_stream(state->reader_stream)) {
        state->failure = ChunkedFailure::memory;
        return false;
    }
    state->reader_stream_ready = true;
    const int used = state->pieces > 1 ? std::max(0, helpers) : 0;
    // Two pieces per worker keep everyone busy while the reader reads ahead.
    {
        mutex_lock held(state->lock);  // no helper runs yet; the lock is the slots' rule
        state->slots.resize((size_t)(2 * (used + 1)));
    }
    for (int i = 0; i < used; ++i)
        if (!start_detached_thread([state]() { run_helper(state); }))
            break;
    return true;
}

int64_t chunked_deflate_read(ChunkedDeflate& deflate, void* data, uint64_t length)
{
    if (!deflate.state)
        return -1;
    ChunkedDeflateState& state = *deflate.state;
    if (state.failure != ChunkedFailure::none)
        return -1;
    char* out = static_cast<char*>(data);
    uint64_t given = 0;
    mutex_lock held(state.lock);
    while (given < length) {
        if (state.emitting != SIZE_MAX) {
            slot& piece = state.slots[state.emitting];
            const size_t piece_bytes = (size_t)std::min<uint64_t>(length - given, piece.output.size() - state.emitted);
            memcpy(out + given, piece.output.data() + state.emitted, piece_bytes);
            state.emitted += piece_bytes;
            given += piece_bytes;
            if (state.emitted == piece.output.size()) {
                std::string().swap(piece.output);
                piece.state = SlotState::free;
                state.emitting = SIZE_MAX;
                state.next_emit += 1;
            }
            continue;
        }
        if (state.next_emit == state.pieces) {
            state.ended = true;
            break;
        }
        // Keep the ring full, then take the next piece in order, compressing
        // pieces here while it is not ready.
        for (slot& piece : state.slots) {
            if (state.next_fill == state.pieces)
                break;
            if (piece.state == SlotState::free && !fill_slot(state, held, piece))
                return fail(state, ChunkedFailure::file);
        }
        auto next = std::find_if(state.slots.begin(), state.slots.end(), [&](const slot& s) {
            return s.index == state.next_emit &&
                   (s.state == SlotState::filled || s.state == SlotState::compressing || s.state == SlotState::done);
        });
        if (next == state.slots.end())
            return fail(state, ChunkedFailure::file);  // not read: cannot happen while the ring holds it
        while (next->state != SlotState::done) {
            if (!compress_one_waiting(state, held, state.reader_stream))
                state.work_done.wait(held);
        }
        if (next->out_of_memory)
            return fail(state, ChunkedFailure::memory);
        state.emitting = (size_t)(next - state.slots.begin());
        state.emitted = 0;
    }
    return (int64_t)given;
}

ChunkedFailure chunked_deflate_failure(const ChunkedDeflate& deflate)
{
    return deflate.state ? deflate.state->failure : ChunkedFailure::none;
}

uint32_t chunked_deflate_crc(const ChunkedDeflate& deflate)
{
    return deflate.state ? deflate.state->crc : 0;
}

void chunked_deflate_close(ChunkedDeflate& deflate)
{
    if (!deflate.state)
        return;
    ChunkedDeflateState& state = *deflate.state;
    {
        mutex_lock held(state.lock);
        state.stopping = true;
    }
    state.work_ready.notify_all();
    state.file.reset();
    if (state.reader_stream_ready)
        deflateEnd(&state.reader_stream);
    state.reader_stream_ready = false;
    // The helpers hold the state until they leave; the pieces go with it.
    deflate.state.reset();
}

int chunked_deflate_helpers()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return (int)std::min<unsigned>(3, processors > 1 ? processors - 1 : 0);
}
