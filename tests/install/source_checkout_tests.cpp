// Recognising a source checkout around the launcher folder, on real folders.
#include "platform/path_rules.h"
#include "test_files.h"
#include "install/source_checkout.h"

#include <gtest/gtest.h>

// The launcher's folder must have a name starting with build in lower case, and its parent must
// hold all three marks. Each refused row breaks just one of these conditions, so a failure points
// at the condition that was lost.
TEST(SourceCheckout, ThreeFileRule)
{
    // These paths are relative to the candidate, so launcher\main.cpp lies beside the folder the
    // launcher runs from, not inside it.
    const std::vector<std::wstring> all_marks = {L".git\\HEAD", L"launcher\\main.cpp", L"tools\\scripts\\update.ps1"};
    struct checkout_case {
        const char* name;
        std::wstring launcher;            // folder name below the candidate
        std::vector<std::wstring> files;  // below the candidate
        bool checkout;
    };
    const std::vector<checkout_case> cases = {
        {"build", L"build", all_marks, true},
        {"build-x64", L"build-x64", all_marks, true},
        {"build2", L"build2", all_marks, true},
        {".git as a file, as in a worktree",
         L"build",
         {L".git", L"launcher\\main.cpp", L"tools\\scripts\\update.ps1"},
         true},
        // folder names
        {"Build, capitalised", L"Build", all_marks, false},
        {"name containing build later", L"xbuild", all_marks, false},
        {"buil, one letter short", L"buil", all_marks, false},
        {"bin", L"bin", all_marks, false},
        // missing marks
        {"no .git", L"build", {L"launcher\\main.cpp", L"tools\\scripts\\update.ps1"}, false},
        {"no launcher\\main.cpp", L"build", {L".git\\HEAD", L"tools\\scripts\\update.ps1"}, false},
        {"no tools\\scripts\\update.ps1", L"build", {L".git\\HEAD", L"launcher\\main.cpp"}, false},
        {"update.ps1 elsewhere", L"build", {L".git\\HEAD", L"launcher\\main.cpp", L"tools\\update.ps1"}, false},
    };
    int index = 0;
    for (const checkout_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each row keeps marks written for one row from completing a later
        // row that lacks them.
        const std::wstring candidate = make_scratch_folder(L"checkout-" + std::to_wstring(index++));
        const std::wstring launcher = path_join(candidate, c.launcher);
        // Writing the program also creates the launcher's folder, which none of the marks would
        // do.
        ASSERT_TRUE(write_file_making_folders(path_join(launcher, L"ProjectQuillmar.exe"), "x"));
        for (const std::wstring& file : c.files)
            ASSERT_TRUE(write_file_making_folders(path_join(candidate, file), "x"));
        // A checkout is reported as the candidate, the parent of the folder passed in; a refusal
        // is an empty path.
        EXPECT_EQ(narrow(find_source_checkout_in(launcher)), c.checkout ? narrow(candidate) : "");
    }
}
