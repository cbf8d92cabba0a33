// The version.txt that tools/write_version_file.py wrote and signed for the
// second test release (release number 2), read by the launcher's own update
// check rules and its signature check. Runs in the CTest entry
// release_version_file, which names the file, the executable and the keys of
// the test build (the first signed it).
#include "child_processes.h"
#include "install/file_digest.h"
#include "platform/build_constants.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "test_files.h"
#include "platform/signature_check.h"
#include "update/release_signature.h"
#include "update/version_file.h"

#include <gtest/gtest.h>

#include <windows.h>

TEST(ReleaseTool, VersionFileOfTheBuiltLauncher)
{
    wchar_t path[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"QUILLMAR_RELEASE_VERSION_FILE", path, MAX_PATH), 0u)
        << "run by the CTest entry release_version_file";
    std::string bytes;
    ASSERT_TRUE(read_whole_file(path, bytes));
    const VersionFile file = parse_version_file(bytes);
    EXPECT_TRUE(version_file_usable(file)) << bytes;
    uint64_t release = 0;
    EXPECT_TRUE(parse_release_number(file.release, release)) << bytes;
    EXPECT_EQ(release, 2u);
    wchar_t executable[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"QUILLMAR_RELEASE_EXECUTABLE", executable, MAX_PATH), 0u);
    EXPECT_EQ(file.commit, std::string(40, 'b'));
    EXPECT_EQ(file.sha256, sha256_file_hex(executable));

    char keys[1024] = {};
    ASSERT_GT(GetEnvironmentVariableA("QUILLMAR_RELEASE_TRUSTED_KEYS", keys, sizeof keys), 0u);
    const auto check = [](const ReleaseKey& key, const std::string& text, const ReleaseSignature& signature) {
        return p256_signature_verifies(key.data(), text, signature.data());
    };
    EXPECT_EQ(judge_release_signature(file, keys, check), SignatureVerdict::Verified) << bytes;
    // The signature covers the number: the same file under another one is refused.
    VersionFile renumbered = file;
    renumbered.release = "3";
    EXPECT_EQ(judge_release_signature(renumbered, keys, check), SignatureVerdict::Unverified);
    // Only the first key signed it.
    const std::string second_key = std::string(keys).substr(129);
    EXPECT_EQ(judge_release_signature(file, second_key, check), SignatureVerdict::Unverified);
}
