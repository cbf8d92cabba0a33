// SHA-256 of a file through BCrypt, as 64 upper-case hexadecimal digits.
//
// Used by the game folder inspection's USA check thread and by the launcher's
// self-update. Callable from any thread; each call owns its file handle, its
// BCrypt objects and its 1 MiB buffer.
//
// The game files' manifest digests a file piece by piece (piece_digest_size
// bytes each), so that the pieces of one big file can be hashed on several
// threads at once: a piece_hasher belongs to one thread.
#pragma once

#include "platform/handles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr uint32_t digest_chunk_size = 1024 * 1024;

// Reads up to capacity bytes into buffer; sets transferred (0 at the end).
// False when the read failed.
using DigestReadFunction = std::function<bool(void* buffer, uint32_t capacity, uint32_t* transferred)>;

// Digest of everything read until a read returns 0 bytes; empty when BCrypt
// fails or a read fails, since the digest would then cover only part.
std::string sha256_hex_of_reads(const DigestReadFunction& read);

// Digest of a file's bytes; empty when it cannot be opened or hashed.
std::string sha256_file_hex(const std::wstring& path);

// [SECTION] Piece digests

constexpr uint32_t piece_digest_size = 1024 * 1024;
constexpr size_t sha256_length = 32;

// The pieces a file of this size has: one per started piece_digest_size, none
// for an empty file.
[[nodiscard]] uint64_t piece_count(uint64_t file_size);

// One thread's BCrypt SHA-256 provider.
struct piece_hasher {
    unique_bcrypt_algorithm algorithm;
};
[[nodiscard]] bool open_piece_hasher(piece_hasher& hasher);

// SHA-256 of length bytes into digest (sha256_length bytes). False when BCrypt failed.
[[nodiscard]] bool sha256_bytes(piece_hasher& hasher, const void* data, size_t length, uint8_t* digest);

// A file's digest in the manifest: the SHA-256 of its pieces' SHA-256 digests
// one after the other (of nothing, for an empty file), as 64 upper-case
// hexadecimal digits; empty when BCrypt failed.
[[nodiscard]] std::string file_digest_of_pieces(piece_hasher& hasher, const uint8_t* piece_digests, uint64_t pieces);

// 64 upper-case hexadecimal digits.
[[nodiscard]] std::string hex_of_digest(const uint8_t* digest);
