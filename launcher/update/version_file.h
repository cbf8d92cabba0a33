// The version.txt of the launcher release: the release's number, which commit
// the released launcher was built from, the SHA-256 of its executable and the
// release's signature (update/release_signature.h). Written by the release tool
// (tools/write_version_file.py), read by the update check.
//
// Pure logic over bytes: no Windows calls, callable from any thread, no state.
#pragma once

#include <cstdint>
#include <string>

// What a version.txt names; a missing line leaves its field empty.
struct VersionFile {
    // The release's number as written, trimmed: a whole number that only
    // grows from one release to the next (parse_release_number).
    std::string release;
    std::string commit;  // as written, trimmed
    std::string sha256;  // trimmed, in upper case
    // Trimmed, as written (case matters: only upper-case digits are a
    // signature). Launchers from before signed releases skip this line as
    // any other unknown one, so they keep reading signed files.
    std::string signature;
};

// Lines are trimmed and empty ones skipped; "release ", "commit ", "sha256 "
// and "signature " (the key, one blank) at the start of a line give the fields,
// the last occurrence winning; keys are case-sensitive and every other line
// is ignored.
[[nodiscard]] VersionFile parse_version_file(const std::string& bytes);

// Exactly 40 hexadecimal digits, either case.
[[nodiscard]] bool is_valid_commit(const std::string& text);

// A version.txt the update check accepts: a valid commit and a SHA-256 of
// exactly 64 characters.
[[nodiscard]] bool version_file_usable(const VersionFile& file);

// A release number: 1 to 18 decimal digits without a leading zero (so that
// each number has one written form, the one the signature covers), or "0".
// False for anything else, and for an empty text.
[[nodiscard]] bool parse_release_number(const std::string& text, uint64_t& out);
