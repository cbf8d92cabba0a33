/*
 * Decides whether a release may be taken, by joining two strict parsers with the text that was
 * signed. The key list is judged first, then the signature, and the callback sees only values that
 * parsed. The verdict rests on the arguments alone, and every failure ends in a verdict other than
 * Verified.
 */
#include "update/release_signature.h"

// Lower case gives -1 as well, so each byte has just one accepted spelling.
static int upper_hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Exactly 128 upper-case hexadecimal digits into 64 bytes.
static bool parse_64_bytes(const std::string& text, std::array<uint8_t, 64>& out)
{
    if (text.size() != 128)
        return false;
    for (size_t i = 0; i < 64; ++i) {
        const int high = upper_hex_value(text[2 * i]);
        const int low = upper_hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // "A7" gives 10 * 16 + 7 = 167; the highest pair, "FF", gives 255 and still fits. After a
        // later bad digit, out keeps the bytes already converted.
        out[i] = (uint8_t)(high * 16 + low);
    }
    return true;
}

std::string release_signed_text(const std::string& release, const std::string& commit, const std::string& sha256)
{
    return "ProjectQuillmar launcher release\nrelease " + release + "\ncommit " + commit + "\nsha256 " + sha256 + "\n";
}

bool parse_release_signature(const std::string& text, ReleaseSignature& out)
{
    return parse_64_bytes(text, out);
}

bool parse_trusted_keys(const std::string& text, std::vector<ReleaseKey>& out)
{
    out.clear();
    if (text.empty())
        return true;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string entry = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        ReleaseKey key;
        if (!parse_64_bytes(entry, key)) {
            out.clear();
            return false;
        }
        out.push_back(key);
        if (comma == std::string::npos)
            return true;
        // After a trailing comma, start equals the text's size: substr then yields an empty entry,
        // which fails the length test and refuses the whole list.
        start = comma + 1;
    }
}

SignatureVerdict judge_release_signature(const VersionFile& file, const std::string& trusted_keys,
                                         const SignatureCheck& check)
{
    if (trusted_keys.empty())
        return SignatureVerdict::NotRequired;
    std::vector<ReleaseKey> keys;
    if (!parse_trusted_keys(trusted_keys, keys))
        return SignatureVerdict::Malformed;
    if (file.signature.empty())
        return SignatureVerdict::Missing;
    ReleaseSignature signature;
    if (!parse_release_signature(file.signature, signature))
        return SignatureVerdict::Malformed;
    const std::string text = release_signed_text(file.release, file.commit, file.sha256);
    // One key that verifies is enough.
    for (const ReleaseKey& key : keys)
        if (check(key, text, signature))
            return SignatureVerdict::Verified;
    return SignatureVerdict::Unverified;
}
