// Fuzz target: the manifest of the game files over any bytes, as a damaged or
// tampered file in the game folder may hold them.
//
// Asserts: a refused text gives the damaged text and an empty manifest; an
// accepted one lists at most the walk's number of entries, every path safe
// below the game folder (no empty part, ".", "..", drive or separator of its
// own) and listed once in any letter case, the fingerprint 64 upper-case and
// every file's digest 64 lower-case hexadecimal digits; and what was read,
// written back, is the same text and reads the same.
#include "install/game_manifest_rules.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    GameManifest manifest;
    std::string error;
    if (!parse_manifest(text, manifest, error)) {
        if (error != manifest_damaged_text)
            fail("refused with another text", text);
        if (!manifest.files.empty() || !manifest.image_path.empty())
            fail("refused but not emptied", text);
        return 0;
    }
    if (manifest.files.size() > manifest_max_files)
        fail("more files than the walk can list", text);
    if (!is_digest(manifest.image_fingerprint, "ABCDEF"))
        fail("a fingerprint that is not 64 upper-case digits", text);
    std::set<std::string> places;
    for (const manifest_file& file : manifest.files) {
        if (!is_digest(file.digest, "abcdef"))
            fail("a digest that is not 64 lower-case digits", text);
        std::string place = file.relative_path;
        for (char& c : place)
            c = (char)toupper((unsigned char)c);
        if (!places.insert(place).second)
            fail("a path listed twice", text);
        if (!is_safe_relative_path(file.relative_path) || file.relative_path.find('/') != std::string::npos ||
            file.relative_path.find(':') != std::string::npos)
            fail("a path that could leave the game folder", text);
        for (const std::string& part : {std::string(".."), std::string(".")}) {
            if (file.relative_path == part || file.relative_path.rfind(part + "\\", 0) == 0 ||
                file.relative_path.find("\\" + part + "\\") != std::string::npos ||
                (file.relative_path.size() > part.size() &&
                 file.relative_path.compare(file.relative_path.size() - part.size() - 1, std::string::npos,
                                            "\\" + part) == 0))
                fail("a path with a . or .. part", text);
        }
    }
    const std::string written = format_manifest(manifest);
    if (written != text)
        fail("written back, it is another text", text);
    GameManifest again;
    if (!parse_manifest(written, again, error) || format_manifest(again) != written)
        fail("written back, it reads differently", text);
    return 0;
}
