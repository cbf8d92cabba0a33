// Fuzz target: the manifest of the game files over any bytes, as a damaged or
// tampered file in the game folder may hold them, and over any list of files
// the install could hand the writer.
//
// Asserts, reading the bytes as a manifest: a refused text gives the damaged
// text and an empty manifest; an accepted one lists at most the walk's
// number of entries, every path passes the reference rule below and is
// listed once in any letter case, the fingerprint is 64 upper-case and every
// file's digest 64 lower-case hexadecimal digits; and what was read, written
// back, is the same text and reads the same.
//
// Asserts, taking the bytes as a list of files for the writer (pieces split
// at zero bytes: the image path, then relative paths): the written text is
// accepted exactly when every path passes the reference rule and no two
// share a place in any letter case, and then reads back as the same list;
// and the same text with one listed path added again in another letter case
// is refused.
#include "install/game_manifest_rules.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

[[noreturn]] static void fail(const std::string& what, const std::string& text)
{
    fprintf(stderr, "manifest: %s: \"%s\"\n", what.c_str(), text.substr(0, 300).c_str());
    abort();
}

static bool is_digest(const std::string& text, const char* letters)
{
    if (text.size() != 64)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c != '\0' && strchr(letters, c) != nullptr)))
            return false;
    return true;
}

// The reference rule of a path that stays below the game folder, written
// from what Windows takes as a name, not from the launcher's own code:
// backslash-separated parts, each one non-empty, neither "." nor "..", of
// printable ASCII without / : * ? " < > | (so no drive, no stream, no other
// separator).
static bool reference_safe_path(const std::string& path)
{
    std::string part;
    const auto part_ok = [](const std::string& p) {
        if (p.empty() || p == "." || p == "..")
            return false;
        for (const char c : p) {
            const unsigned char u = (unsigned char)c;
            if (u < 0x20 || u > 0x7E)
                return false;
            for (const char bad : std::string("/:*?\"<>|"))
                if (c == bad)
                    return false;
        }
        return true;
    };
    for (const char c : path) {
        if (c == '\\') {
            if (!part_ok(part))
                return false;
            part.clear();
        } else {
            part += c;
        }
    }
    return part_ok(part);
}

static std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return text;
}

static void read_the_bytes_as_a_manifest(const std::string& text)
{
    GameManifest manifest;
    std::string error;
    if (!parse_manifest(text, manifest, error)) {
        if (error != manifest_damaged_text)
            fail("refused with another text", text);
        if (!manifest.files.empty() || !manifest.image_path.empty())
            fail("refused but not emptied", text);
        return;
    }
    if (manifest.files.size() > manifest_max_files)
        fail("more files than the walk can list", text);
    if (!is_digest(manifest.image_fingerprint, "ABCDEF"))
        fail("a fingerprint that is not 64 upper-case digits", text);
    std::set<std::string> places;
    for (const manifest_file& file : manifest.files) {
        if (!is_digest(file.digest, "abcdef"))
            fail("a digest that is not 64 lower-case digits", text);
        if (!places.insert(upper(file.relative_path)).second)
            fail("a path listed twice", text);
        if (!reference_safe_path(file.relative_path))
            fail("a path that could leave the game folder", text);
    }
    const std::string written = format_manifest(manifest);
    if (written != text)
        fail("written back, it is another text", text);
    GameManifest again;
    if (!parse_manifest(written, again, error) || format_manifest(again) != written)
        fail("written back, it reads differently", text);
}

static void write_the_bytes_as_a_list(const std::string& bytes)
{
    std::vector<std::string> pieces(1);
    for (const char c : bytes) {
        if (c == '\0')
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    GameManifest manifest;
    // A path the player chose: Windows allows no control character in one.
    for (const char c : pieces[0])
        if ((unsigned char)c >= 0x20)
            manifest.image_path += c;
    manifest.image_size = bytes.size() * 2048ull;
    manifest.image_fingerprint = std::string(64, 'A' + (char)(bytes.size() % 6));
    bool expect_accepted = true;
    std::set<std::string> places;
    for (size_t i = 1; i < pieces.size(); ++i) {
        manifest_file file;
        file.relative_path = pieces[i];
        file.size = pieces[i].size() * 1048577ull;
        file.digest = std::string(64, "0123456789abcdef"[i % 16]);
        if (!reference_safe_path(file.relative_path) || !places.insert(upper(file.relative_path)).second)
            expect_accepted = false;
        manifest.files.push_back(file);
    }
    const std::string written = format_manifest(manifest);
    GameManifest back;
    std::string error;
    const bool accepted = parse_manifest(written, back, error);
    if (accepted != expect_accepted)
        fail(expect_accepted ? "a written list was refused" : "a list with an unsafe or twice-listed path was accepted",
             written);
    if (!accepted) {
        if (error != manifest_damaged_text)
            fail("a written list was refused with another text", written);
        return;
    }
    if (back.image_path != manifest.image_path || back.image_size != manifest.image_size ||
        back.image_fingerprint != manifest.image_fingerprint || back.files.size() != manifest.files.size())
        fail("a written list read back differently", written);
    for (size_t i = 0; i < back.files.size(); ++i)
        if (back.files[i].relative_path != manifest.files[i].relative_path ||
            back.files[i].size != manifest.files[i].size || back.files[i].digest != manifest.files[i].digest)
            fail("a written file read back differently", written);

    // One listed path again, in another letter case where it has letters.
    if (manifest.files.empty())
        return;
    manifest_file twice = manifest.files[bytes.size() % manifest.files.size()];
    for (char& c : twice.relative_path)
        c = (char)(islower((unsigned char)c) ? toupper((unsigned char)c) : tolower((unsigned char)c));
    manifest.files.push_back(twice);
    if (parse_manifest(format_manifest(manifest), back, error))
        fail("a path listed twice was accepted", format_manifest(manifest));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    read_the_bytes_as_a_manifest(bytes);
    write_the_bytes_as_a_list(bytes);
    return 0;
}
