// SHA-256 of a file through BCrypt, as 64 upper-case hexadecimal digits.
//
// Used by the game folder inspection's USA check thread and by the launcher's
// self-update. Callable from any thread; each call owns its file handle, its
// BCrypt objects and its 1 MiB buffer.
#pragma once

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
