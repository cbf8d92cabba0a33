// Deflating one file at level 9 on several threads: the file is cut into
// pieces of chunk_bytes, each piece is compressed on its own with the 32 KiB
// before it as its dictionary and ended on a byte boundary (a sync flush), and
// the pieces are handed out in order, which together make one raw deflate
// stream. A file of one piece comes out exactly as a single deflate of it.
//
// Threads: the reader (the thread that opens and reads a ChunkedDeflate)
// reads the file, computes the CRC-32 and compresses pieces itself whenever
// the one it needs is not ready; helper threads started through
// start_detached_thread compress the pieces ahead. A helper that cannot start
// only makes it slower. Memory stays within a few pieces per helper, whatever
// the file's size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The size of one piece: small enough to keep several in flight in little
// memory, large enough that the seams cost next to nothing.
const size_t chunk_bytes = 512 << 10;

struct ChunkedDeflateState;  // the pieces in flight and the helpers' queue

enum class ChunkedFailure {
    none,
    file,    // the file could not be opened or ended before the size
    memory,  // the memory for a piece ran out
};

struct ChunkedDeflate {
    std::shared_ptr<ChunkedDeflateState> state;  // shared with the helpers while they work
};

// Opens the file and starts up to helpers helper threads (none for a file of
// one piece). Reads exactly size bytes from the file's start.
[[nodiscard]] bool chunked_deflate_open(ChunkedDeflate& deflate, const std::wstring& path, uint64_t size, int helpers);

// Up to length bytes of the compressed stream into data; 0 at its end, -1 on
// failure (chunked_deflate_failure tells which).
int64_t chunked_deflate_read(ChunkedDeflate& deflate, void* data, uint64_t length);

ChunkedFailure chunked_deflate_failure(const ChunkedDeflate& deflate);

// The CRC-32 of the size bytes read; valid once read has returned 0.
uint32_t chunked_deflate_crc(const ChunkedDeflate& deflate);

// Closes the file and lets the helpers go; they end after the piece they hold.
void chunked_deflate_close(ChunkedDeflate& deflate);

// How many helpers a report uses: the processors there are, less the one the
// reader runs on, at most 3, so that the interface and the game keep a share.
[[nodiscard]] int chunked_deflate_helpers();
