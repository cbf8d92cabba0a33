// Fuzz target: the release's version.txt over any bytes a server might send.
//
// Asserts: the fields are trimmed and hold no line feed; the digest holds no
// lower-case letter; each field comes from the input (the digest up to case);
// usable means exactly a 40-digit hexadecimal commit and a 64-character
// digest; and what was read, written back as the release tool writes it,
// reads the same.
#include "update/output_text.h"
#include "update/version_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] static void fail(const std::string& what, const std::string& text)
{
    fprintf(stderr, "version.txt: %s: \"%s\"\n", what.c_str(), text.substr(0, 300).c_str());
    abort();
}

static std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return text;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const VersionFile file = parse_version_file(text);
    for (const std::string* field : {&file.commit, &file.sha256}) {
        if (trim(*field) != *field || field->find('\n') != std::string::npos)
            fail("a field that is not trimmed or holds a line feed", text);
    }
    if (upper(file.sha256) != file.sha256)
        fail("a digest with lower-case letters", text);
    if (!file.commit.empty() && text.find(file.commit) == std::string::npos)
        fail("a commit that is not in the text", text);
    if (!file.sha256.empty() && upper(text).find(file.sha256) == std::string::npos)
        fail("a digest that is not in the text", text);

    bool hexadecimal = file.commit.size() == 40;
    for (const char c : file.commit)
        hexadecimal = hexadecimal && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    if (version_file_usable(file) != (hexadecimal && file.sha256.size() == 64))
        fail("usable disagrees with the commit and digest rules", text);

    std::string written;
    if (!file.commit.empty())
        written += "commit " + file.commit + "\n";
    if (!file.sha256.empty())
        written += "sha256 " + file.sha256 + "\n";
    const VersionFile again = parse_version_file(written);
    if (again.commit != file.commit || again.sha256 != file.sha256)
        fail("written back, it reads differently", text);
    return 0;
}
