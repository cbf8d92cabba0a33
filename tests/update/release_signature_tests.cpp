// The signature of a launcher release: the rule (the signed text, the
// signature line, the build's key list, the verdict) with the launcher's
// BCrypt check, on a key pair and a signature made once with openssl by the
// release tool's own signing (tools/write_version_file.py).
#include "platform/signature_check.h"
#include "update/release_signature.h"
#include "update/version_file.h"

#include <gtest/gtest.h>

namespace {

// Fixed inputs pass through the release rule one stage at a time: first the text that gets signed,
// then the parsing of the key list, then the verdict that combines both with the real signature
// check. The constants below belong together, since the signature holds only for this commit and
// digest under signing_key. The table rows spoil one input each, so a wrong verdict points at a
// single rule.
const std::string commit = "0123456789abcdef0123456789abcdef01234567";
const std::string digest = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
// The key that signed commit and digest, and one that did not.
const std::string signing_key =
    "722717A68ACEAD09268363E40DD0A04E9A816DC60CC202A238F1963F6BF91C3E7AE33C9A2A50CFF804C191E559F4D5BA76352C55AC52B8855F"
    "840F4CA84D70FD";
const std::string other_key =
    "224A3EC83A9CBE0C735940F3F7AD6AD0FB7D435267590ABF468311ED873823E4A4459C88ACB357E470D0B723DB6CB831D2F91B737A6BF4F576"
    "F2852406E691A6";
// 128 upper-case hex digits over the exact text of release_signed_text(commit, digest). A change
// to commit, digest or the layout of that text calls for a new signature here.
const std::string signature =
    "92A23D44A6B77ACE6611C2942B372C67A9085F86243AD80314594679395275E8FF9004D60C9F423888BA8A4FAB03387520141E027A46F6425F"
    "7434C054AEC48F";

// Adapts the platform check to the callback that judge_release_signature takes. Only pointers are
// passed on for key and signature, so their lengths rest on the two types.
bool bcrypt_check(const ReleaseKey& key, const std::string& text, const ReleaseSignature& given)
{
    return p256_signature_verifies(key.data(), text, given.data());
}

// Touches A to Z alone, so the digits and the length stay and letter case is the one thing a row
// tests.
std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return text;
}

}  // namespace

TEST(ReleaseSignature, SignedText)
{
    // Spelled out in full because the signature covers every byte, including the newline after the
    // digest.
    EXPECT_EQ(release_signed_text(commit, digest),
              "ProjectQuillmar launcher release\ncommit " + commit + "\nsha256 " + digest + "\n");
}

TEST(ReleaseSignature, KeyLists)
{
    struct keys_case {
        const char* name;
        std::string text;
        bool parses;
        size_t count;
    };
    // One bad entry voids the whole list: a valid key followed by a lone comma must give 0 keys,
    // not 1.
    const std::vector<keys_case> cases = {
        {"no key", "", true, 0},
        {"one key", signing_key, true, 1},
        {"two keys", signing_key + "," + other_key, true, 2},
        {"a key in lower case", lower(signing_key), false, 0},
        {"a key one digit short", signing_key.substr(1), false, 0},
        {"an empty entry", signing_key + ",", false, 0},
        {"a blank after the comma", signing_key + ", " + other_key, false, 0},
        {"semicolons between keys", signing_key + ";" + other_key, false, 0},
    };
    for (const keys_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each row, so the count can't include keys from the row before.
        std::vector<ReleaseKey> keys;
        EXPECT_EQ(parse_trusted_keys(c.text, keys), c.parses);
        EXPECT_EQ(keys.size(), c.count);
    }
}

TEST(ReleaseSignature, Verdicts)
{
    VersionFile signed_file;
    signed_file.commit = commit;
    signed_file.sha256 = digest;
    signed_file.signature = signature;
    // Copies signed_file and replaces one field, leaving the original intact for the other rows.
    // Any field name besides commit and sha256 sets the signature.
    const auto with = [&signed_file](const std::string& field, const std::string& value) {
        VersionFile file = signed_file;
        if (field == "commit")
            file.commit = value;
        else if (field == "sha256")
            file.sha256 = value;
        else
            file.signature = value;
        return file;
    };
    // The signature with one bit of s changed.
    std::string flipped = signature;
    // Index 127 is the last of the 128 digits. Here F becomes 0, which keeps the signature well
    // formed, so the row expects Unverified and not Malformed.
    flipped[127] = flipped[127] == '0' ? '1' : '0';

    struct verdict_case {
        const char* name;
        VersionFile file;
        std::string keys;
        SignatureVerdict verdict;
    };
    // Malformed stands for text that breaks the format, in the signature or in the key list;
    // Unverified for well-formed input that fails the check. The altered commit (f123...) and
    // digest (F011...) therefore keep their length and letter case.
    const std::vector<verdict_case> cases = {
        // accepted
        {"signed by the one trusted key", signed_file, signing_key, SignatureVerdict::Verified},
        {"signed by the second of two trusted keys", signed_file, other_key + "," + signing_key,
         SignatureVerdict::Verified},
        {"no key trusted: taken as before", with("signature", ""), "", SignatureVerdict::NotRequired},
        // refused
        {"no signature line", with("signature", ""), signing_key, SignatureVerdict::Missing},
        {"signed by a key not trusted", signed_file, other_key, SignatureVerdict::Unverified},
        {"the signature of another commit", with("commit", "f" + commit.substr(1)), signing_key,
         SignatureVerdict::Unverified},
        {"another executable's digest", with("sha256", "F" + digest.substr(1)), signing_key,
         SignatureVerdict::Unverified},
        {"a changed signature", with("signature", flipped), signing_key, SignatureVerdict::Unverified},
        {"a signature one digit short", with("signature", signature.substr(1)), signing_key,
         SignatureVerdict::Malformed},
        {"a signature one digit long", with("signature", signature + "0"), signing_key, SignatureVerdict::Malformed},
        {"a signature in lower case", with("signature", lower(signature)), signing_key, SignatureVerdict::Malformed},
        {"a signature that is not hexadecimal", with("signature", "G" + signature.substr(1)), signing_key,
         SignatureVerdict::Malformed},
        {"a key list that does not parse trusts nothing", signed_file, signing_key + ",", SignatureVerdict::Malformed},
    };
    for (const verdict_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(judge_release_signature(c.file, c.keys, bcrypt_check), c.verdict);
    }
}
