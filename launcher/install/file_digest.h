// Digests of files and bytes.
//
// SHA-256 through BCrypt, as 64 upper-case hexadecimal digits: the USA check
// of default.xex, the launcher's self-update and the disc image's
// fingerprint, whose values are compared with published ones.
//
// BLAKE3 for the game files' manifest, as 64 lower-case hexadecimal digits,
// exactly what the standard b3sum tool prints for the same bytes. One
// blake3_hasher belongs to one thread.
//
// Callable from any thread; each call owns its file handle, its BCrypt
// objects and its buffer.
#pragma once

#include <blake3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

constexpr uint32_t digest_chunk_size = 1024 * 1024;

// Reads up to capacity bytes into buffer; sets transferred (0 at the end).
// False when the read failed.
using DigestReadFunction = std::function<bool(void* buffer, uint32_t capacity, uint32_t* transferred)>;

// Digest of everything read until a read returns 0 bytes; empty when BCrypt
// fails or a read fails, since the digest would then cover only part.
std::string sha256_hex_of_reads(const DigestReadFunction& read);

// Digest of a file's bytes; empty when it cannot be opened or hashed.
std::string sha256_file_hex(const std::wstring& path);

// Digest of bytes in memory; empty when BCrypt fails.
std::string sha256_hex_of_bytes(const void* data, size_t length);

// 64 upper-case hexadecimal digits of a 32-byte digest.
[[nodiscard]] std::string hex_of_digest(const uint8_t* digest);

// [SECTION] The game files' digests

constexpr size_t game_digest_length = BLAKE3_OUT_LEN;

// The digest of what the hasher was fed, in b3sum's form.
[[nodiscard]] std::string game_digest_hex(const blake3_hasher& hasher);
