// The signature of a launcher release: version.txt's "signature" line, an
// ECDSA P-256 signature (r then s, 32 bytes each, as 128 upper-case
// hexadecimal digits) over the SHA-256 of a fixed text made from the file's
// release number, commit and digest, and the list of public keys a launcher build trusts.
//
// Pure logic over text: no Windows calls, callable from any thread, no state.
// The check itself (hash and ECDSA) comes in as a callback; the launcher's
// is platform/signature_check.h.
#pragma once

#include "update/version_file.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// An uncompressed P-256 point without its 0x04 prefix: X then Y, 32 bytes each.
using ReleaseKey = std::array<uint8_t, 64>;
// r then s, 32 bytes each.
using ReleaseSignature = std::array<uint8_t, 64>;

// The text a release signature covers, exactly:
// "ProjectQuillmar launcher release\nrelease <number>\ncommit <commit>\nsha256 <digest>\n".
// The number is in it so that no signature of one release can stand for
// another; launchers from before it verify the text without that line, and
// so refuse a release signed in this form.
[[nodiscard]] std::string release_signed_text(const std::string& release, const std::string& commit,
                                              const std::string& sha256);

// Exactly 128 upper-case hexadecimal digits into 64 bytes; false otherwise.
[[nodiscard]] bool parse_release_signature(const std::string& text, ReleaseSignature& out);

// The build's key list: keys of 128 upper-case hexadecimal digits separated
// by commas, nothing else. An empty text is an empty list. False (and an
// empty list) when any entry is malformed.
[[nodiscard]] bool parse_trusted_keys(const std::string& text, std::vector<ReleaseKey>& out);

enum class SignatureVerdict {
    NotRequired,  // the build trusts no key: releases are taken unsigned
    Missing,      // keys are trusted, the file has no signature line
    Malformed,    // a signature line that is not 128 upper-case hex digits, or a broken key list
    Unverified,   // no trusted key verifies it
    Verified,
};

// Whether key signed text with signature (SHA-256, then ECDSA P-256).
using SignatureCheck =
    std::function<bool(const ReleaseKey& key, const std::string& text, const ReleaseSignature& signature)>;

// The verdict on a parsed version.txt under the build's key list (the text of
// parse_trusted_keys). A key list that does not parse trusts nothing and
// refuses every release as Malformed.
[[nodiscard]] SignatureVerdict judge_release_signature(const VersionFile& file, const std::string& trusted_keys,
                                                       const SignatureCheck& check);
