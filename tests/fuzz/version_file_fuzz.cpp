// Fuzz target: the release's version.txt over any bytes a server might send,
// against a small model of the rule written out here from its statement.
//
// Any bytes: the parser gives exactly the model's release line, commit and
// digest, reads a release number exactly where the model does, and
// accepts exactly what the model accepts. A file built from the input (a
// commit and a digest taken from it, laid out with the input's choice of
// line order, CR LF ends, blank, comment and earlier duplicate lines,
// surrounding blanks and a lower-case digest): accepted, with exactly that
// commit and that digest in upper case. Then each refusal the rule lists,
// applied to that file, is refused: a key in capitals or followed by a
// colon, a key not at the start of the line, a commit of 39 or 41 digits or
// with a character that is no hexadecimal digit, a digest of 63 or 65
// characters, a missing line, and a later bad line that replaces a good one
// (one of them per input, picked by the input).
#include "update/version_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

[[noreturn]] static void fail(const std::string& what, const std::string& text)
{
    std::string shown;
    for (const char c : text.substr(0, 300))
        shown += (c >= 0x20 && c < 0x7F) || c == '\n' ? c : '?';
    fprintf(stderr, "version.txt: %s:\n%s\n", what.c_str(), shown.c_str());
    abort();
}

// [SECTION] The model

struct Model {
    std::string release, commit, sha256;
    bool usable = false;
};

static bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

static std::string trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

static bool hexadecimal(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Lines end at line feeds; each is trimmed; "commit " and "sha256 " at its
// start name the fields, the last one winning; the digest in upper case.
static Model model(const std::string& bytes)
{
    Model m;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = trimmed(bytes.substr(start, end - start));
        start = end + 1;
        if (line.rfind("release ", 0) == 0) {
            m.release = trimmed(line.substr(8));
        } else if (line.rfind("commit ", 0) == 0) {
            m.commit = trimmed(line.substr(7));
        } else if (line.rfind("sha256 ", 0) == 0) {
            m.sha256 = trimmed(line.substr(7));
            for (char& c : m.sha256)
                if (c >= 'a' && c <= 'z')
                    c = (char)(c - 32);
        }
    }
    bool commit_ok = m.commit.size() == 40;
    for (const char c : m.commit)
        commit_ok = commit_ok && hexadecimal(c);
    m.usable = commit_ok && m.sha256.size() == 64;
    return m;
}

static void check_against_model(const std::string& text)
{
    const VersionFile file = parse_version_file(text);
    const Model m = model(text);
    if (file.release != m.release)
        fail("the release is \"" + file.release + "\" where the rule gives \"" + m.release + "\"", text);
    // A release number: 1 to 18 digits without a leading zero, or "0".
    bool number_expected = !m.release.empty() && m.release.size() <= 18 && (m.release[0] != '0' || m.release == "0");
    uint64_t expected_number = 0;
    for (const char c : m.release) {
        number_expected = number_expected && c >= '0' && c <= '9';
        expected_number = expected_number * 10 + (uint64_t)(c - '0');
    }
    uint64_t number = 0;
    if (parse_release_number(file.release, number) != number_expected)
        fail(number_expected ? "a release number the rule accepts was refused"
                             : "a release number the rule refuses was accepted",
             text);
    if (number_expected && number != expected_number)
        fail("the release number read differs from its digits", text);
    if (file.commit != m.commit)
        fail("the commit is \"" + file.commit + "\" where the rule gives \"" + m.commit + "\"", text);
    if (file.sha256 != m.sha256)
        fail("the digest is \"" + file.sha256 + "\" where the rule gives \"" + m.sha256 + "\"", text);
    if (version_file_usable(file) != m.usable)
        fail(m.usable ? "a file the rule accepts was refused" : "a file the rule refuses was accepted", text);
}

// [SECTION] Files built from the input

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
};

static std::string hex_digits(Reader& in, size_t count, bool upper)
{
    static const char lower_digits[] = "0123456789abcdef", upper_digits[] = "0123456789ABCDEF";
    std::string digits;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = in.next();
        digits += (upper || (b & 0x10) ? upper_digits : lower_digits)[b & 15];
    }
    return digits;
}

struct Layout {
    bool digest_first = false;
    bool crlf = false;
    std::string lead, tail;  // blanks and tabs around each line
    bool blank_lines = false, comment_line = false, earlier_duplicates = false;
};

static std::string file_of(const Layout& layout, const std::string& commit_line, const std::string& sha_line)
{
    const std::string end = layout.crlf ? "\r\n" : "\n";
    std::vector<std::string> lines;
    if (layout.earlier_duplicates) {
        lines.push_back("commit not-a-commit");
        lines.push_back("sha256 short");
    }
    if (layout.comment_line)
        lines.push_back("# released launcher");
    const std::string first = layout.digest_first ? sha_line : commit_line;
    const std::string second = layout.digest_first ? commit_line : sha_line;
    if (!first.empty())
        lines.push_back(first);
    if (layout.blank_lines)
        lines.push_back(" \t");
    if (!second.empty())
        lines.push_back(second);
    std::string text;
    for (const std::string& line : lines)
        text += layout.lead + line + layout.tail + end;
    return text;
}

static void check_built_files(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    const uint8_t choices = in.next();
    Layout layout;
    layout.digest_first = choices & 1;
    layout.crlf = choices & 2;
    layout.blank_lines = choices & 4;
    layout.comment_line = choices & 8;
    layout.earlier_duplicates = choices & 16;
    const uint8_t spaces = in.next();
    layout.lead = std::string(spaces & 3, ' ') + ((spaces & 4) ? "\t" : "");
    layout.tail = std::string((spaces >> 3) & 3, ' ') + ((spaces & 32) ? "\t" : "") + ((spaces & 64) ? "\r" : "");
    const std::string commit = hex_digits(in, 40, false);
    const std::string digest = hex_digits(in, 64, choices & 32);
    std::string upper_digest = digest;
    for (char& c : upper_digest)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 32);

    const std::string commit_line = "commit " + commit, sha_line = "sha256 " + digest;
    const std::string good = file_of(layout, commit_line, sha_line);
    check_against_model(good);
    const VersionFile file = parse_version_file(good);
    if (!version_file_usable(file) || file.commit != commit || file.sha256 != upper_digest)
        fail("a well-formed file does not give exactly its commit and digest", good);

    const char not_hex = "gxz-: "[in.next() % 6];
    std::string bad_commit = commit;
    bad_commit[in.next() % 40] = not_hex;
    struct refusal {
        const char* name;
        std::string commit_line, sha_line;
    };
    const refusal refusals[] = {
        {"a key in capitals", "Commit " + commit, sha_line},
        {"a key followed by a colon", commit_line, "sha256: " + digest},
        {"a key not at the start of the line", "# commit " + commit, sha_line},
        {"a commit of 39 digits", "commit " + commit.substr(1), sha_line},
        {"a commit of 41 digits", "commit " + commit + "0", sha_line},
        {"a commit with a character that is no digit", "commit " + bad_commit, sha_line},
        {"a digest of 63 characters", commit_line, "sha256 " + digest.substr(1)},
        {"a digest of 65 characters", commit_line, "sha256 " + digest + "F"},
        {"no commit line", "", sha_line},
        {"no digest line", commit_line, ""},
    };
    // One refusal per input (the input picks it), to keep each run cheap.
    const size_t count = sizeof refusals / sizeof refusals[0];
    const size_t pick = in.next() % (count + 1);
    if (pick < count) {
        const refusal& r = refusals[pick];
        const std::string text = file_of(layout, r.commit_line, r.sha_line);
        check_against_model(text);
        if (version_file_usable(parse_version_file(text)))
            fail(std::string("accepted with ") + r.name, text);
        return;
    }
    // The last occurrence wins: a bad line after good ones refuses the file.
    const std::string replaced = good + "commit " + commit.substr(0, 39) + "\n";
    check_against_model(replaced);
    if (version_file_usable(parse_version_file(replaced)))
        fail("accepted although a later commit line replaces the good one", replaced);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check_against_model(std::string(reinterpret_cast<const char*>(data), size));
    check_built_files(data, size);
    return 0;
}
