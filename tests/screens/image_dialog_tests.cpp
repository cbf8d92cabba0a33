// Choosing the disc image leaves the current directory where it was. Windows'
// open dialog moves it to the folder the file was picked in (under Wine it
// does so in some prefixes and not in others), and the current directory is
// the first place the game root is looked for: a stand-in for the dialog
// moves it the same way, with the layout that shows the harm, an image kept
// beside an older game\default.xex.
#include "install/game_folder.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "screens/image_dialog.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// What the user does in the dialog: goes to the image's folder and, when
// chosen is set, picks the image there.
struct user_in_dialog {
    static std::wstring image;
    static bool chosen;

    static BOOL WINAPI pick(OPENFILENAMEW* dialog)
    {
        SetCurrentDirectoryW(parent_path(image).c_str());
        if (!chosen)
            return FALSE;
        wcsncpy(dialog->lpstrFile, image.c_str(), dialog->nMaxFile - 1);
        return TRUE;
    }
};
std::wstring user_in_dialog::image;
bool user_in_dialog::chosen = false;

class ImageDialog : public ::testing::Test {
protected:
    void TearDown() override { SetCurrentDirectoryW(saved_.c_str()); }

private:
    std::wstring saved_ = current_directory();
};

}  // namespace

TEST_F(ImageDialog, CurrentDirectoryIsPutBack)
{
    struct dialog_case {
        const char* name;
        bool chosen;
    };
    const std::vector<dialog_case> cases = {
        {"an image chosen", true},
        {"cancelled after browsing", false},
    };
    for (const dialog_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = make_scratch_folder(L"image-dialog");
        // The downloads folder: the image beside an older install's game.
        const std::wstring downloads = path_join(folder, L"Downloads");
        ASSERT_TRUE(write_file_making_folders(path_join(downloads, L"game\\default.xex"), "an older game"));
        user_in_dialog::image = path_join(downloads, L"Torvane.iso");
        ASSERT_TRUE(write_whole_file(user_in_dialog::image, "image"));
        // Where the user started the launcher, with the game it installed.
        const std::wstring started_in = path_join(folder, L"Games");
        ASSERT_TRUE(write_file_making_folders(path_join(started_in, L"game\\default.xex"), "the installed game"));
        ASSERT_TRUE(SetCurrentDirectoryW(started_in.c_str()));
        user_in_dialog::chosen = c.chosen;

        const std::wstring chosen = choose_disc_image(nullptr, user_in_dialog::pick);

        EXPECT_EQ(narrow(chosen), c.chosen ? narrow(user_in_dialog::image) : "");
        EXPECT_EQ(narrow(current_directory()), narrow(absolute_path(started_in)));
        EXPECT_EQ(narrow(find_game_root()), narrow(absolute_path(started_in)))
            << "the image's folder became the game root";
    }
}
