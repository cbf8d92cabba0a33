// Fuzz target: the "commit: " line rule of game_build.txt over any file
// content.
//
// Asserts: the result carries no line feed and no trailing space or carriage
// return; a non-empty result follows "commit: " at the start of a line of the
// input; no such line gives an empty result; and only the first such line
// counts: a later "commit: " line added after the input changes nothing unless
// the input had none.
#include "install/game_folder_rules.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

[[noreturn]] static void fail(const std::string& what, const std::string& text)
{
    fprintf(stderr, "build record: %s: \"%s\"\n", what.c_str(), text.substr(0, 300).c_str());
    abort();
}

static std::string commit_of(const std::string& text)
{
    std::istringstream record(text);
    return commit_from_build_record(record);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string commit = commit_of(text);

    if (commit.find('\n') != std::string::npos)
        fail("a line feed in the commit", text);
    if (!commit.empty() && (commit.back() == ' ' || commit.back() == '\r'))
        fail("a trailing space or carriage return kept", text);

    const bool has_line = text.rfind("commit: ", 0) == 0 || text.find("\ncommit: ") != std::string::npos;
    if (!has_line && !commit.empty())
        fail("a commit without a \"commit: \" line", text);
    if (!commit.empty() && text.rfind("commit: " + commit, 0) != 0 &&
        text.find("\ncommit: " + commit) == std::string::npos)
        fail("the commit \"" + commit + "\" does not follow \"commit: \" at a line's start", text);

    const std::string later = commit_of(text + "\ncommit: later");
    if (later != (has_line ? commit : std::string("later")))
        fail("a later line changed the commit to \"" + later + "\"", text);
    return 0;
}
