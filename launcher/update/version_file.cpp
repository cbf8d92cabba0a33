/*
 * Splits the text of a version.txt into its fields and judges them in separate steps. Parsing
 * reports no failure: a missing or malformed line shows only as an empty or odd field, so callers
 * test the result with version_file_usable and turn the release text into a number with
 * parse_release_number.
 */
#include "update/version_file.h"

#include "update/output_text.h"

#include <cstring>

VersionFile parse_version_file(const std::string& bytes)
{
    static const char release_key[] = "release ";
    static const char commit_key[] = "commit ";
    static const char sha256_key[] = "sha256 ";
    static const char signature_key[] = "signature ";
    VersionFile file;
    for (const std::string& line : split_lines(bytes)) {
        // A line shorter than the key compares unequal, so substr never starts past its end.
        if (line.compare(0, strlen(release_key), release_key) == 0) {
            file.release = trim(line.substr(strlen(release_key)));
        } else if (line.compare(0, strlen(commit_key), commit_key) == 0) {
            file.commit = trim(line.substr(strlen(commit_key)));
        } else if (line.compare(0, strlen(sha256_key), sha256_key) == 0) {
            file.sha256 = trim(line.substr(strlen(sha256_key)));
            for (char& c : file.sha256)
                if (c >= 'a' && c <= 'z')
                    c = (char)(c - 'a' + 'A');
        } else if (line.compare(0, strlen(signature_key), signature_key) == 0) {
            file.signature = trim(line.substr(strlen(signature_key)));
        }
    }
    return file;
}

bool is_valid_commit(const std::string& text)
{
    if (text.size() != 40)
        return false;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool lower = c >= 'a' && c <= 'f';
        const bool upper = c >= 'A' && c <= 'F';
        if (!digit && !lower && !upper)
            return false;
    }
    return true;
}

bool version_file_usable(const VersionFile& file)
{
    // The release number and signature play no part in this answer.
    return is_valid_commit(file.commit) && file.sha256.size() == 64;
}

bool parse_release_number(const std::string& text, uint64_t& out)
{
    out = 0;
    // Eighteen nines still fit in 64 bits, so the loop below cannot overflow; "0" passes, "07"
    // does not.
    if (text.empty() || text.size() > 18 || (text[0] == '0' && text.size() > 1))
        return false;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (uint64_t)(c - '0');
    }
    // Stored only after the whole text passed: "407" builds 4, 40, 407, while "12a" leaves out at
    // 0.
    out = value;
    return true;
}
