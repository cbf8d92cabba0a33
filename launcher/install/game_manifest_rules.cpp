#include "install/game_manifest_rules.h"

#include "install/xdvdfs.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

const char manifest_damaged_text[] = "the manifest of the game files is damaged";

static const char first_line[] = "Project Quillmar game files 2";
// Carries its CR LF because it is compared with the start of the whole text, so a version such as
// 10 does not match. first_line has none, since LineReader strips it before the comparison.
static const char earlier_first_line[] = "Project Quillmar game files 1\r\n";
static const char digest_rule[] = "blake3";

std::string format_manifest(const GameManifest& manifest)
{
    std::string text;
    // Only an estimate: a file line takes 68 bytes for digest, tabs and line end, which leaves 32
    // for size and path. Longer ones just make the string grow.
    text.reserve(128 + manifest.files.size() * 100);
    char number[32];
    text += first_line;
    text += "\r\ndigest\t";
    text += digest_rule;
    text += "\r\nimage\t" + manifest.image_path;
    snprintf(number, sizeof number, "%llu", (unsigned long long)manifest.image_size);
    text += "\r\nimage size\t";
    text += number;
    text += "\r\nimage fingerprint\t" + manifest.image_fingerprint;
    snprintf(number, sizeof number, "%llu", (unsigned long long)manifest.files.size());
    text += "\r\nfiles\t";
    text += number;
    text += "\r\n";
    for (const manifest_file& file : manifest.files) {
        snprintf(number, sizeof number, "%llu", (unsigned long long)file.size);
        text += file.digest;
        text += '\t';
        text += number;
        text += '\t';
        text += file.relative_path;
        text += "\r\n";
    }
    return text;
}

// [SECTION] Parsing

namespace {
struct LineReader {
    const std::string& text;
    size_t at = 0;
    // The next line without its CR LF; false at the end or on a line without CR LF.
    bool next(std::string& line)
    {
        if (at >= text.size())
            return false;
        const size_t end = text.find("\r\n", at);
        // A last line cut off before its CR LF counts as no line, so a truncated text is refused.
        if (end == std::string::npos)
            return false;
        line.assign(text, at, end - at);
        at = end + 2;
        return true;
    }
};
}  // namespace

// Nineteen digits reach at most 9999999999999999999, below the 64-bit limit of
// 18446744073709551615, so the sum cannot overflow. On failure value may hold a part: "12x" leaves
// 12.
static bool parse_decimal(const std::string& digits, uint64_t& value)
{
    // As the manifest writes numbers: no sign, no leading zero, at most 19 digits.
    if (digits.empty() || digits.size() > 19 || (digits.size() > 1 && digits[0] == '0'))
        return false;
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (uint64_t)(c - '0');
    }
    return true;
}

// 64 hexadecimal digits of one letter case: upper for the image's SHA-256
// fingerprint, lower for the files' BLAKE3 digests, as b3sum prints them.
static bool is_digest(const std::string& text, char first_letter)
{
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= first_letter && c <= first_letter + 5)))
            return false;
    return true;
}

// "name<TAB>value" with exactly this name.
static bool field(const std::string& line, const char* name, std::string& value)
{
    const size_t length = strlen(name);
    // The length test comes first so that line[length] exists. The tab test keeps "image" from
    // matching an "image size" line, which has a space there.
    if (line.size() < length + 1 || line.compare(0, length, name) != 0 || line[length] != '\t')
        return false;
    value.assign(line, length + 1, std::string::npos);
    return true;
}

bool is_safe_relative_path(const std::string& relative_path)
{
    size_t start = 0;
    for (;;) {
        // "a\b" is checked as "a", then "b". A trailing backslash yields an empty last component,
        // which goes through the same check.
        const size_t end = relative_path.find('\\', start);
        const size_t stop = end == std::string::npos ? relative_path.size() : end;
        if (!is_safe_image_name(reinterpret_cast<const uint8_t*>(relative_path.data()) + start, stop - start))
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

bool parse_manifest(const std::string& text, GameManifest& manifest, std::string& error_text)
{
    manifest = GameManifest();
    LineReader reader{text};
    std::string line, value, size_text, count_text;
    uint64_t count = 0;
    // Stops at the first mismatch, by which time some fields may already sit in manifest; each
    // failure path therefore resets it. The limit on count is checked here, before count sizes any
    // allocation.
    const bool header =
        reader.next(line) && line == first_line && reader.next(line) && field(line, "digest", value) &&
        value == digest_rule && reader.next(line) && field(line, "image", manifest.image_path) && reader.next(line) &&
        field(line, "image size", size_text) && parse_decimal(size_text, manifest.image_size) && reader.next(line) &&
        field(line, "image fingerprint", manifest.image_fingerprint) && is_digest(manifest.image_fingerprint, 'A') &&
        reader.next(line) && field(line, "files", count_text) && parse_decimal(count_text, count) &&
        count <= manifest_max_files;
    if (!header) {
        error_text = manifest_damaged_text;
        manifest = GameManifest();
        return false;
    }
    manifest.files.reserve((size_t)count);
    std::unordered_set<std::string> listed;
    listed.reserve((size_t)count);
    for (uint64_t i = 0; i < count; ++i) {
        manifest_file file;
        // A missing line, a missing first tab and a missing second tab all end as npos in
        // second_tab, so one test covers them.
        const size_t first_tab = reader.next(line) ? line.find('\t') : std::string::npos;
        const size_t second_tab = first_tab == std::string::npos ? first_tab : line.find('\t', first_tab + 1);
        if (second_tab == std::string::npos) {
            error_text = manifest_damaged_text;
            manifest = GameManifest();
            return false;
        }
        file.digest.assign(line, 0, first_tab);
        file.relative_path.assign(line, second_tab + 1, std::string::npos);
        // The insert comes last and fails when the key is already present: "Data\A.bin" and
        // "data\a.BIN" share one key and make the manifest damaged.
        if (!is_digest(file.digest, 'a') ||
            !parse_decimal(line.substr(first_tab + 1, second_tab - first_tab - 1), file.size) ||
            !is_safe_relative_path(file.relative_path) || !listed.insert(path_key(file.relative_path)).second) {
            error_text = manifest_damaged_text;
            manifest = GameManifest();
            return false;
        }
        manifest.files.push_back(std::move(file));
    }
    // Text left after the counted files means the count was too small, which is damage as well.
    if (reader.at != text.size()) {
        error_text = manifest_damaged_text;
        manifest = GameManifest();
        return false;
    }
    return true;
}

bool is_earlier_manifest_format(const std::string& text)
{
    return text.compare(0, strlen(earlier_first_line), earlier_first_line) == 0;
}

// [SECTION] Paths written twice

std::string path_key(const std::string& relative_path)
{
    std::string key = relative_path;
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return key;
}

std::vector<size_t> last_written_per_path(const std::vector<std::string>& paths)
{
    // For "a", "b", "A" the map ends with A at 2 and B at 1, so the result is 1, 2. The second
    // pass walks the paths again because the map has no order of its own.
    std::vector<std::string> keys;
    keys.reserve(paths.size());
    std::unordered_map<std::string, size_t> last;
    last.reserve(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        keys.push_back(path_key(paths[i]));
        last[keys.back()] = i;
    }
    std::vector<size_t> kept;
    kept.reserve(last.size());
    for (size_t i = 0; i < paths.size(); ++i)
        if (last[keys[i]] == i)
            kept.push_back(i);
    return kept;
}

// [SECTION] Fingerprint

std::vector<uint64_t> fingerprint_sample_offsets(uint64_t image_size, uint64_t partition_base)
{
    std::vector<uint64_t> offsets;
    offsets.push_back(partition_base + xdvdfs_descriptor_offset);
    const uint64_t spread = fingerprint_sample_count - 1;
    // An image no larger than one sample gives 0, so all the spread samples start at its first
    // byte.
    const uint64_t last_start = image_size > fingerprint_sample_size ? image_size - fingerprint_sample_size : 0;
    for (uint64_t i = 0; i < spread; ++i)
        // The first byte's sample to the last byte's: last_start * i / (spread - 1),
        // in two steps so that no image size can overflow it.
        offsets.push_back(last_start / (spread - 1) * i + last_start % (spread - 1) * i / (spread - 1));
    return offsets;
}
