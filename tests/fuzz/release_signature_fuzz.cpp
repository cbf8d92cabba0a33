// Fuzz target: the release signature rule over any key list and version.txt.
// The input's first line is the build's key list, the rest a version.txt.
//
// Asserts: the key list parses exactly when it is comma-separated keys of 128
// upper-case hexadecimal digits, and the keys written back give the list; a
// signature parses exactly when it is 128 upper-case hexadecimal digits and
// written back gives it; the verdict is NotRequired exactly without keys,
// Malformed for a broken list or signature, Missing without a signature line,
// and Verified only when a trusted key's check said so, every check being
// asked about the exact signed text of the file's commit and digest.
#include "update/release_signature.h"
#include "update/version_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] static void fail(const std::string& what, const std::string& text)
{
    fprintf(stderr, "release signature: %s: \"%s\"\n", what.c_str(), text.substr(0, 400).c_str());
    abort();
}

static std::string hex_of(const std::array<uint8_t, 64>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

static bool is_upper_hex_128(const std::string& text)
{
    if (text.size() != 128)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t line_end = input.find('\n');
    const std::string key_list = input.substr(0, line_end);
    const std::string version = line_end == std::string::npos ? std::string() : input.substr(line_end + 1);

    std::vector<ReleaseKey> keys;
    const bool keys_parse = parse_trusted_keys(key_list, keys);
    bool keys_expected = true;
    if (!key_list.empty()) {
        size_t start = 0;
        for (;;) {
            const size_t comma = key_list.find(',', start);
            const std::string entry = key_list.substr(start, comma == std::string::npos ? comma : comma - start);
            keys_expected = keys_expected && is_upper_hex_128(entry);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    if (keys_parse != keys_expected)
        fail("the key list's verdict disagrees with its form", key_list);
    if (keys_parse) {
        std::string written;
        for (const ReleaseKey& key : keys)
            written += (written.empty() ? "" : ",") + hex_of(key);
        if (written != key_list)
            fail("the keys written back differ from the list", key_list);
    } else if (!keys.empty()) {
        fail("a refused key list left keys", key_list);
    }

    const VersionFile file = parse_version_file(version);
    ReleaseSignature signature;
    const bool signature_parses = parse_release_signature(file.signature, signature);
    if (signature_parses != is_upper_hex_128(file.signature))
        fail("the signature's verdict disagrees with its form", file.signature);
    if (signature_parses && hex_of(signature) != file.signature)
        fail("the signature written back differs", file.signature);

    const std::string signed_text = release_signed_text(file.release, file.commit, file.sha256);
    if (signed_text != "ProjectQuillmar launcher release\nrelease " + file.release + "\ncommit " + file.commit +
                           "\nsha256 " + file.sha256 + "\n")
        fail("the signed text is not the fixed form", signed_text);

    // A stand-in for ECDSA: a key "verifies" when its first byte and the
    // signature's add up to 0x5A.
    bool any_said_yes = false;
    const SignatureVerdict verdict =
        judge_release_signature(file, key_list,
                                [&](const ReleaseKey& key, const std::string& text, const ReleaseSignature& given) {
                                    if (text != signed_text)
                                        fail("a check was asked about another text", text);
                                    if (!signature_parses || given != signature)
                                        fail("a check was given another signature", file.signature);
                                    const bool yes = (uint8_t)(key[0] + given[0]) == 0x5A;
                                    any_said_yes = any_said_yes || yes;
                                    return yes;
                                });
    SignatureVerdict expected;
    if (key_list.empty())
        expected = SignatureVerdict::NotRequired;
    else if (!keys_parse)
        expected = SignatureVerdict::Malformed;
    else if (file.signature.empty())
        expected = SignatureVerdict::Missing;
    else if (!signature_parses)
        expected = SignatureVerdict::Malformed;
    else
        expected = any_said_yes ? SignatureVerdict::Verified : SignatureVerdict::Unverified;
    if (verdict != expected)
        fail("the verdict is " + std::to_string((int)verdict) + " instead of " + std::to_string((int)expected), input);
    return 0;
}
