/*
 * Hashes the text, wraps the raw key in the blob BCrypt imports, then verifies the signature over
 * the digest; the first call that fails ends the check with false.
 */
#include "platform/signature_check.h"

#include "platform/handles.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>

static bool sha256_of(const std::string& text, uint8_t (&digest)[32])
{
    unique_bcrypt_algorithm algorithm;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return false;
    // Declared after algorithm, so it is destroyed before the provider it was created from.
    unique_bcrypt_hash hash;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm.get(), hash.put(), nullptr, 0, nullptr, 0, 0)))
        return false;
    if (!BCRYPT_SUCCESS(BCryptHashData(hash.get(), (PUCHAR)text.data(), (ULONG)text.size(), 0)))
        return false;
    return BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), digest, sizeof digest, 0));
}

bool p256_signature_verifies(const uint8_t* key, const std::string& text, const uint8_t* signature)
{
    uint8_t digest[32];
    if (!sha256_of(text, digest))
        return false;
    unique_bcrypt_algorithm algorithm;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)))
        return false;
    // BCRYPT_ECCPUBLIC_BLOB: the header, then X and Y.
    uint8_t blob[sizeof(BCRYPT_ECCKEY_BLOB) + 64];
    BCRYPT_ECCKEY_BLOB header;
    header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    // Bytes per coordinate, not of the whole key: 32 for X and 32 for Y make the 64 copied behind
    // the 8-byte header.
    header.cbKey = 32;
    memcpy(blob, &header, sizeof header);
    memcpy(blob + sizeof header, key, 64);
    unique_bcrypt_key public_key;
    if (!BCRYPT_SUCCESS(BCryptImportKeyPair(algorithm.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, public_key.put(), blob,
                                            sizeof blob, 0)))
        return false;
    // A mismatch comes back as an error status, so one success test covers it and a failed call
    // alike.
    const NTSTATUS status =
        BCryptVerifySignature(public_key.get(), nullptr, digest, sizeof digest, const_cast<PUCHAR>(signature), 64, 0);
    return BCRYPT_SUCCESS(status);
}
