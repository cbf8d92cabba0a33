// The release's version.txt as the update check reads it.
#include "update/version_file.h"

#include <gtest/gtest.h>

namespace {

// 40 hexadecimal digits, the one length of commit that the rows below find usable. The letters are
// lower case on purpose, because the parser must hand a commit back in the case it was written in.
const std::string commit_a = "0123456789abcdef0123456789abcdef01234567";
// The same 64-digit digest in both cases. Feeding in this one and expecting sha_upper shows that
// parsing raises a digest to upper case, so later comparisons need only one form.
const std::string sha_lower = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string sha_upper = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";

}  // namespace

// Reading and judging are tested apart: parse_version_file picks out the values even when they are
// malformed, and version_file_usable then decides on their form. A short commit such as "0123456"
// therefore comes back unchanged and only the verdict turns false.
TEST(VersionFile, Lines)
{
    struct version_case {
        const char* name;
        std::string bytes;
        // The expected field after parsing, empty when no line has exactly the key "commit"
        // followed by a blank and a value. "Commit" and "commit:" both leave it empty.
        std::string commit;
        std::string sha256;
        bool usable;
    };
    // The digest length is tested on both sides of 64: substr(1) drops the first digit and leaves
    // 63, and the appended "0" makes 65. Both are stored in full, neither cut nor padded, and both
    // make the file unusable.
    const std::vector<version_case> cases = {
        // what the release tool writes, and its variants
        {"as written by the release", "commit " + commit_a + "\nsha256 " + sha_upper + "\n", commit_a, sha_upper, true},
        {"lines in the other order", "sha256 " + sha_upper + "\ncommit " + commit_a + "\n", commit_a, sha_upper, true},
        {"CR LF line ends", "commit " + commit_a + "\r\nsha256 " + sha_upper + "\r\n", commit_a, sha_upper, true},
        {"blank and comment lines, indented keys, no last line feed",
         "# launcher release\n\n   commit " + commit_a + "  \n\t\nsha256 \t" + sha_upper, commit_a, sha_upper, true},
        {"lower-case digest stored in upper case", "commit " + commit_a + "\nsha256 " + sha_lower + "\n", commit_a,
         sha_upper, true},
        {"upper-case commit is a commit", "commit 0123456789ABCDEF0123456789ABCDEF01234567\nsha256 " + sha_upper,
         "0123456789ABCDEF0123456789ABCDEF01234567", sha_upper, true},
        {"last occurrence of a key wins",
         "commit ffffffffffffffffffffffffffffffffffffffff\nsha256 " + sha_upper + "\ncommit " + commit_a + "\n",
         commit_a, sha_upper, true},
        // unexpected content
        {"capitalised key", "Commit " + commit_a + "\nsha256 " + sha_upper + "\n", "", sha_upper, false},
        {"colon instead of the blank", "commit: " + commit_a + "\nsha256: " + sha_upper + "\n", "", "", false},
        {"63-character digest", "commit " + commit_a + "\nsha256 " + sha_upper.substr(1) + "\n", commit_a,
         sha_upper.substr(1), false},
        {"65-character digest", "commit " + commit_a + "\nsha256 " + sha_upper + "0\n", commit_a, sha_upper + "0",
         false},
        {"short commit", "commit 0123456\nsha256 " + sha_upper + "\n", "0123456", sha_upper, false},
        {"commit with a non-hexadecimal digit", "commit " + commit_a.substr(1) + "g\nsha256 " + sha_upper + "\n",
         commit_a.substr(1) + "g", sha_upper, false},
        {"missing digest", "commit " + commit_a + "\n", commit_a, "", false},
        {"empty file", "", "", "", false},
        {"an HTML page", "<html><body>Not Found</body></html>", "", "", false},
        {"key without value", "commit \nsha256 \n", "", "", false},
    };
    for (const version_case& c : cases) {
        // Adds the row's name to a failure message. The checks are EXPECT, not ASSERT, so one
        // failing row doesn't hide those after it.
        SCOPED_TRACE(c.name);
        const VersionFile file = parse_version_file(c.bytes);
        EXPECT_EQ(file.commit, c.commit);
        EXPECT_EQ(file.sha256, c.sha256);
        EXPECT_EQ(version_file_usable(file), c.usable);
    }
}

// The signature line beside the two others. Launchers from before signed
// releases read commit and digest the same whatever the signature line holds.
TEST(VersionFile, SignatureLine)
{
    // Count and character, so the parentheses matter: braces would be taken as a list of
    // characters. 128 is also the length of sha_lower twice, so the lower-case row has the right
    // length and differs in its characters alone.
    const std::string signature(128, 'A');
    const std::string release = "commit " + commit_a + "\nsha256 " + sha_upper + "\n";
    struct signature_case {
        const char* name;
        std::string bytes;
        std::string signature;
    };
    // Unlike the digest, a signature isn't raised to upper case, and its bytes aren't checked
    // while parsing: even \x01 and \xff come through.
    const std::vector<signature_case> cases = {
        {"as the release tool signs", release + "signature " + signature + "\n", signature},
        {"first, with CR LF and blanks", "  signature \t" + signature + " \r\n" + release, signature},
        {"kept as written: lower case is no signature", release + "signature " + sha_lower + sha_lower + "\n",
         sha_lower + sha_lower},
        {"the last one wins", release + "signature x\nsignature " + signature + "\n", signature},
        {"a capitalised key is another line", release + "Signature " + signature + "\n", ""},
        {"without the line", release, ""},
        {"a line with anything at all", release + "signature \x01\xff not hex\n", "\x01\xff not hex"},
    };
    for (const signature_case& c : cases) {
        SCOPED_TRACE(c.name);
        const VersionFile file = parse_version_file(c.bytes);
        EXPECT_EQ(file.signature, c.signature);
        EXPECT_EQ(file.commit, commit_a);
        EXPECT_EQ(file.sha256, sha_upper);
        // Holds for the row without a signature too, so a usable file says nothing about its
        // signature.
        EXPECT_TRUE(version_file_usable(file));
    }
}

// The release number beside the other lines: kept as written, and read as a
// number only in its one written form.
TEST(VersionFile, ReleaseLine)
{
    const std::string release = "commit " + commit_a + "\nsha256 " + sha_upper + "\n";
    struct release_case {
        const char* name;
        std::string bytes;
        // The text expected from the parser, refused forms included. Blanks around the value are
        // dropped but inner ones stay, so "release 1 2" gives "1 2".
        std::string release;
        bool parses;
        uint64_t number;
    };
    // The limit is 18 digits, not what uint64_t can hold: 1000000000000000000 would fit, yet it's
    // refused for having 19.
    const std::vector<release_case> cases = {
        // read
        {"as the release tool writes it", "release 12\n" + release, "12", true, 12},
        {"last, with CR LF and blanks", release + "  release \t7 \r\n", "7", true, 7},
        {"the last one wins", "release 3\n" + release + "release 4\n", "4", true, 4},
        {"a developer build's number", "release 0\n" + release, "0", true, 0},
        {"the largest number", "release 999999999999999999\n" + release, "999999999999999999", true,
         999999999999999999ull},
        // refused
        {"without the line", release, "", false, 0},
        {"a leading zero", "release 012\n" + release, "012", false, 0},
        {"19 digits", "release 1000000000000000000\n" + release, "1000000000000000000", false, 0},
        {"a sign", "release +5\n" + release, "+5", false, 0},
        {"negative", "release -5\n" + release, "-5", false, 0},
        {"a fraction", "release 1.5\n" + release, "1.5", false, 0},
        {"a blank inside", "release 1 2\n" + release, "1 2", false, 0},
        {"hexadecimal", "release 0x10\n" + release, "0x10", false, 0},
        {"a capitalised key is another line", "Release 5\n" + release, "", false, 0},
        {"a colon after the key is another line", "release: 5\n" + release, "", false, 0},
    };
    for (const release_case& c : cases) {
        SCOPED_TRACE(c.name);
        const VersionFile file = parse_version_file(c.bytes);
        EXPECT_EQ(file.release, c.release);
        EXPECT_EQ(file.commit, commit_a);
        // Starts at a value no row expects, so a refusal that left the output untouched would
        // fail: it must be set to 0. Since "release 0" also gives 0, only the return value tells
        // the two apart.
        uint64_t number = 99;
        EXPECT_EQ(parse_release_number(file.release, number), c.parses);
        EXPECT_EQ(number, c.number);
    }
}
