// The signature of a launcher release: the rule (the signed text, the
// signature line, the build's key list, the verdict) with the launcher's
// BCrypt check, on a key pair and a signature made once with openssl by the
// release tool's own signing (tools/write_version_file.py).
#include "platform/signature_check.h"
#include "update/release_signature.h"
#include "update/version_file.h"

#include <gtest/gtest.h>

namespace {

// These three values are the exact inputs the fixed signature below was made over. Changing one
// character of them, even the case of a digit, makes the rows expecting Verified fail until a new
// signature is made.
const std::string release = "5";
const std::string commit = "0123456789abcdef0123456789abcdef01234567";
const std::string digest = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
// The key that signed release, commit and digest, and one that did not.
const std::string signing_key =
    "529C28890429E160BC098C16771640FEC144926F9F4717C1343C256EB59FF894A209EB552B6ACFEFC57FF0E82627617F199D8556BF3FEC5634"
    "0A60CE11EFADF9";
// A well-formed key, so a list holding it parses; rows using it fail or pass on the signature
// check and not on the key's format.
const std::string other_key =
    "243A1A2F77E4DDA43746BE4DF020519F36727D1532D03089469FDEFB804460842207F83E03C5A39387BF327E21625FEBB59958D4851985793E"
    "0BBA1A73B2A32D";
const std::string signature =
    "31B0D54F77FC1402C6153031E4138047177763FC0300D68BCB5FD2FE6855760CCA418682604EB79DF9949422A7D3AAF32C53A4AEA66D63F2CC"
    "D548F38DF8AF1C";

// Adapts the key and signature types to the raw pointers the BCrypt check takes. It is handed to
// the judge as a callback, so the verdict rows run real cryptography.
bool bcrypt_check(const ReleaseKey& key, const std::string& text, const ReleaseSignature& given)
{
    return p256_signature_verifies(key.data(), text, given.data());
}

// Takes its text by value, so the shared constants stay as they are. Only A to Z change; digits
// and commas pass through.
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
    // The signature covers these bytes, so the heading, the field order and the line feed after
    // the last line all matter.
    EXPECT_EQ(release_signed_text(release, commit, digest),
              "ProjectQuillmar launcher release\nrelease 5\ncommit " + commit + "\nsha256 " + digest + "\n");
}

TEST(ReleaseSignature, KeyLists)
{
    struct keys_case {
        const char* name;
        std::string text;
        bool parses;
        // Keys expected in the output afterwards. A refused list must leave none, even when its
        // first entry is good, as in a key followed by a lone comma.
        size_t count;
    };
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
        // A fresh list for each row, so the count comes from that row's text alone.
        std::vector<ReleaseKey> keys;
        EXPECT_EQ(parse_trusted_keys(c.text, keys), c.parses);
        EXPECT_EQ(keys.size(), c.count);
    }
}

TEST(ReleaseSignature, Verdicts)
{
    VersionFile signed_file;
    signed_file.release = release;
    signed_file.commit = commit;
    signed_file.sha256 = digest;
    signed_file.signature = signature;
    // Returns a changed copy and leaves the signed file intact for the other rows. A field name
    // other than the first three sets the signature.
    const auto with = [&signed_file](const std::string& field, const std::string& value) {
        VersionFile file = signed_file;
        if (field == "release")
            file.release = value;
        else if (field == "commit")
            file.commit = value;
        else if (field == "sha256")
            file.sha256 = value;
        else
            file.signature = value;
        return file;
    };
    // The signature with one bit of s changed.
    std::string flipped = signature;
    // The last digit, C, becomes 0. The text keeps 128 upper-case hexadecimal digits, so it passes
    // the format rule and is refused by the check itself: Unverified, not Malformed.
    flipped[127] = flipped[127] == '0' ? '1' : '0';

    struct verdict_case {
        const char* name;
        VersionFile file;
        std::string keys;
        SignatureVerdict verdict;
    };
    // Malformed is for text of the wrong shape, Unverified for well-shaped text that no listed key
    // confirms. An empty signature gives Missing when a key is listed but NotRequired when the
    // list is empty. Release 05 equals 5 as a number, yet it changes the signed text and is
    // refused.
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
        {"the signature of a lower release number", with("release", "4"), signing_key, SignatureVerdict::Unverified},
        {"the signature of a higher release number", with("release", "6"), signing_key, SignatureVerdict::Unverified},
        {"the number written another way", with("release", "05"), signing_key, SignatureVerdict::Unverified},
        {"no release line", with("release", ""), signing_key, SignatureVerdict::Unverified},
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
        // The trace above names the row in a failure, and EXPECT lets the remaining rows run.
        EXPECT_EQ(judge_release_signature(c.file, c.keys, bcrypt_check), c.verdict);
    }
}
