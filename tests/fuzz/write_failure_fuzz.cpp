// Fuzz target: reading back a write failure's record from any text (a record
// travels through the jobs' error texts and the --report result file), and
// its wording in both languages.
//
// Asserts: a text read as a record writes back as a record that reads the
// same again, field for field; the wording keeps the path whole; a text not
// read as one leaves the fields as they were.
#include "platform/write_failure_rules.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] static void fail(const char* what, const std::string& text)
{
    fprintf(stderr, "write failure rules: %s: \"%s\"\n", what, text.c_str());
    abort();
}

static bool same(const WriteFailure& a, const WriteFailure& b)
{
    return a.target == b.target && a.path == b.path && a.cause == b.cause && a.bytes_needed == b.bytes_needed &&
           a.bytes_free == b.bytes_free && a.code == b.code && a.system_text == b.system_text &&
           a.in_launcher_folder == b.in_launcher_folder;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    WriteFailure read;
    read.path = "untouched";
    if (!parse_write_failure(text, read)) {
        if (read.path != "untouched")
            fail("a refused text changed the fields", text);
        return 0;
    }
    if (read.path.empty() || read.path.find(": ") != std::string::npos)
        fail("a path that cannot be told from its cause", text);
    const std::string record = write_failure_record(read);
    WriteFailure again;
    if (!parse_write_failure(record, again) || !same(read, again))
        fail("the record does not read back", text);
    for (const bool portuguese : {false, true}) {
        const std::string worded = word_write_failure(read, portuguese);
        if (worded.find(read.path) == std::string::npos)
            fail("the wording lost the path", text);
    }
    return 0;
}
