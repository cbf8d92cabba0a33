/*
 * Computes SHA-256 through BCrypt in two forms. A whole stream goes through sha256_hex_of_reads,
 * which pulls chunks from a callback until one comes back with 0 bytes; sha256_file_hex feeds it
 * from a file handle. The piece form uses a provider the caller keeps: open_piece_hasher must
 * succeed first, sha256_bytes then digests each piece, and file_digest_of_pieces hashes the row of
 * digests into one. The two forms give different digests for the same file, even one of a single
 * piece, so they cannot be compared.
 */
#include "install/file_digest.h"

#include "platform/handles.h"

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
    // Tells the end of the data from a failed read or hash, since the loop is left by break in
    // each case.
    bool complete = false;
    for (;;) {
        uint32_t got = 0;
        if (!read(buffer.get(), digest_chunk_size, &got))
            break;
        if (got == 0) {
            complete = true;
            break;
        }
        if (!BCRYPT_SUCCESS(BCryptHashData(hash.get(), buffer.get(), got, 0)))
            break;
    }

    uint8_t digest[32];
    const bool finished = complete && BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), digest, sizeof digest, 0));
    // The hash object was made from the provider, so it goes before the provider closes.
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

// -----------------------------------------------------------------------------
// [SECTION] Piece digests
// -----------------------------------------------------------------------------

uint64_t piece_count(uint64_t file_size)
{
    // Counts the partial piece without a rounding sum that could overflow: 2.5 MiB gives 2 + 1 =
    // 3, exactly 1 MiB gives 1.
    return file_size / piece_digest_size + (file_size % piece_digest_size != 0 ? 1 : 0);
}

bool open_piece_hasher(piece_hasher& hasher)
{
    return BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(hasher.algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0));
}

bool sha256_bytes(piece_hasher& hasher, const void* data, size_t length, uint8_t* digest)
{
    unique_bcrypt_hash hash;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(hasher.algorithm.get(), hash.put(), nullptr, 0, nullptr, 0, 0)))
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        // BCryptHashData takes a 32-bit length, so longer input goes in steps of at most 1 GiB.
        const ULONG part = length > 0x40000000u ? 0x40000000u : (ULONG)length;
        if (!BCRYPT_SUCCESS(BCryptHashData(hash.get(), const_cast<PUCHAR>(bytes), part, 0)))
            return false;
        bytes += part;
        length -= part;
    }
    return BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), digest, (ULONG)sha256_length, 0));
}

std::string file_digest_of_pieces(piece_hasher& hasher, const uint8_t* piece_digests, uint64_t pieces)
{
    uint8_t digest[sha256_length];
    if (!sha256_bytes(hasher, piece_digests, (size_t)(pieces * sha256_length), digest))
        return std::string();
    return hex_of_digest(digest);
}

std::string hex_of_digest(const uint8_t* digest)
{
    static const char alphabet[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * sha256_length);
    for (size_t i = 0; i < sha256_length; ++i) {
        // High half first: the byte 0x3F becomes "3F".
        text += alphabet[digest[i] >> 4];
        text += alphabet[digest[i] & 0x0F];
    }
    return text;
}
