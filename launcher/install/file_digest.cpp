/*
 * Turns bytes into hexadecimal digest text: SHA-256 through the Windows BCrypt functions, and the
 * closing step of a BLAKE3 hash that the caller has fed. Files and memory blocks both go through
 * sha256_hex_of_reads, which pulls pieces from a callback until one comes back empty. A SHA-256
 * that fails part way gives an empty string, not the digest of a part. SHA-256 text is upper-case
 * and BLAKE3 text lower-case, so a plain comparison must keep to one form.
 */
#include "install/file_digest.h"

#include "platform/handles.h"

#include <cstring>
#include <memory>
#include <windows.h>
#include <bcrypt.h>

std::string sha256_hex_of_reads(const DigestReadFunction& read)
{
    unique_bcrypt_algorithm algorithm;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return std::string();
    unique_bcrypt_hash hash;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm.get(), hash.put(), nullptr, 0, nullptr, 0, 0)))
        return std::string();

    std::unique_ptr<uint8_t[]> buffer(new uint8_t[digest_chunk_size]);
    bool complete = false;
    for (;;) {
        uint32_t got = 0;
        if (!read(buffer.get(), digest_chunk_size, &got))
            break;
        // Only a successful read of zero bytes ends the data; a false read leaves complete unset.
        // Empty input still gets a digest.
        if (got == 0) {
            complete = true;
            break;
        }
        if (!BCRYPT_SUCCESS(BCryptHashData(hash.get(), buffer.get(), got, 0)))
            break;
    }

    uint8_t digest[32];
    const bool finished = complete && BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), digest, sizeof digest, 0));
    // The hash goes before the provider it was created from.
    hash.reset();
    algorithm.reset();
    if (!finished)
        return std::string();

    return hex_of_digest(digest);
}

std::string sha256_file_hex(const std::wstring& path)
{
    const unique_handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        return std::string();
    return sha256_hex_of_reads([&file](void* buffer, uint32_t capacity, uint32_t* transferred) {
        DWORD got = 0;
        const BOOL ok = ReadFile(file.get(), buffer, capacity, &got, nullptr);
        *transferred = got;
        return ok != FALSE;
    });
}

std::string sha256_hex_of_bytes(const void* data, size_t length)
{
    const uint8_t* next = static_cast<const uint8_t*>(data);
    size_t left = length;
    return sha256_hex_of_reads([&next, &left](void* buffer, uint32_t capacity, uint32_t* transferred) {
        // With 10 bytes left and a capacity of 4, the calls give 4, 4, 2 and then 0, which ends
        // the loop.
        const size_t part = left < capacity ? left : capacity;
        memcpy(buffer, next, part);
        next += part;
        left -= part;
        *transferred = (uint32_t)part;
        return true;
    });
}

std::string hex_of_digest(const uint8_t* digest)
{
    static const char alphabet[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(64);
    for (size_t i = 0; i < 32; ++i) {
        // High half first: 0xA7 becomes "A7". The caller must pass 32 readable bytes.
        text += alphabet[digest[i] >> 4];
        text += alphabet[digest[i] & 0x0F];
    }
    return text;
}

// -----------------------------------------------------------------------------
// [SECTION] The game files' digests
// -----------------------------------------------------------------------------

std::string game_digest_hex(const blake3_hasher& hasher)
{
    uint8_t digest[game_digest_length];
    blake3_hasher_finalize(&hasher, digest, sizeof digest);
    static const char alphabet[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * game_digest_length);
    for (const uint8_t byte : digest) {
        text += alphabet[byte >> 4];
        text += alphabet[byte & 0x0F];
    }
    return text;
}
