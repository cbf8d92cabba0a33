// The two test releases of the launcher (bin/release_a and bin/release_b),
// which the self-update's tests play an older and a newer release with: each
// carries its own commit and the local release server's repository URL, and
// each is a whole launcher that opens its window and closes cleanly.
#include "launcher_window.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const DWORD bound_ms = 60000;

bool contains(const std::string& bytes, const std::string& text)
{
    return bytes.find(text) != std::string::npos;
}

}  // namespace

TEST(TestReleases, EachCarriesItsCommitAndRuns)
{
    struct release_case {
        const char* name;
        const wchar_t* folder;
        std::string commit;
        std::string other_commit;
    };
    const std::vector<release_case> cases = {
        {"release a", L"release_a", std::string(40, 'a'), std::string(40, 'b')},
        {"release b", L"release_b", std::string(40, 'b'), std::string(40, 'a')},
    };
    for (const release_case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::wstring built = path_join(path_join(launcher_folder(), row.folder), L"ProjectQuillmar.exe");
        std::string bytes;
        ASSERT_TRUE(read_whole_file(built, bytes)) << narrow(built);
        EXPECT_EQ(bytes.compare(0, 2, "MZ"), 0);
        EXPECT_TRUE(contains(bytes, row.commit)) << "its own commit is missing";
        EXPECT_FALSE(contains(bytes, row.other_commit)) << "it carries the other release's commit";
        EXPECT_TRUE(contains(bytes, "https://localhost/quillmar-test/releases"));

        // A copy in a folder of its own, as a user would have it (outside the
        // temporary folder, where the launcher refuses to install).
        const std::wstring folder = L"C:\\quillmar-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"\\" + row.folder;
        const std::wstring program = path_join(folder, L"ProjectQuillmar.exe");
        remove_completely(folder);
        ASSERT_TRUE(create_directories(extended_length_path(folder)));
        ASSERT_TRUE(CopyFileW(built.c_str(), program.c_str(), FALSE));
        open_launcher launcher;
        open_window(launcher, program);
        ASSERT_NE(launcher.window, nullptr) << "no launcher window appeared";
        EXPECT_EQ(close_and_wait(launcher.process, launcher.window, bound_ms), 0u);
        remove_completely(folder);
    }
}
