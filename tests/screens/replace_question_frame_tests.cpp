// The question before an install replaces an installed game, on headless
// frames of the real interface: a first install starts at once; over a game,
// an install started from the file dialog's path, a found image's row or a
// drop asks "Replace the installed game?" (saying the saves are kept), and
// the mouse and the keyboard answer it. The pad's answers are in
// gamepad_frame_tests.cpp.
#include "install/iso_search.h"
#include "page_frames.h"
#include "screens/install_confirmation.h"
#include "platform/text.h"
#include "screens/pages.h"

#include <knownfolders.h>
#include <shlobj.h>

using namespace page_frames;

namespace {

// An image whose game holds a file of its own name, to tell which was installed.
std::wstring marked_image(const std::wstring& folder, const std::wstring& name, const std::string& mark)
{
    // The second file has mark as both its name and its content. A failed write gives an empty
    // path, which the caller has to check.
    const std::wstring path = path_join(folder, name);
    const std::string error =
        write_tree_image_file(path, {tree_file("default.xex", "XEX2 game"), tree_file(mark, mark)});
    return error.empty() ? path : std::wstring();
}

// Compares the content as well as the name, so an empty or half-written file does not count, and
// neither does one that cannot be read.
bool installed_has(const std::wstring& folder, const std::string& mark)
{
    std::string bytes;
    return read_whole_file(path_join(path_join(folder, L"game"), utf8_to_wide(mark)), bytes) && bytes == mark;
}

// Adds an installed game to the clean start of PageFrames. SetUp does not install it: a test that
// needs one calls install_first.
class ReplaceQuestion : public PageFrames {
protected:
    // Leaves first.iso in the folder after the install, so that a test can put the first game back
    // from it.
    void install_first()
    {
        folder = launcher_folder_of_test(L"replace-question");
        current_page = Install;
        // The first install: nothing to replace, nothing asked.
        request_install(marked_image(folder, L"first.iso", "first.bin"), folder);
        EXPECT_FALSE(install_replace_waiting()) << "a first install asked";
        // The order matters: this wait runs no frames, so the frame after it takes the outcome,
        // and the USA check is waited for last, before it could change the state under a later
        // step.
        EXPECT_TRUE(wait_for_job_end()) << "the first install did not end within 60 s";
        run_frame();
        EXPECT_TRUE(wait_for_usa_check());
        EXPECT_TRUE(installed_has(folder, "first.bin")) << "the first install did not install";
    }

    // Holds the images and, under game, the installed game. Empty until install_first has run.
    std::wstring folder;
};

}  // namespace

// A game in the launcher folder itself, where an image found on the PC installs.
struct game_beside_launcher {
    game_beside_launcher()
    {
        folder = path_join(::launcher_folder(), L"game");
        existed = path_exists(folder);
        if (!existed)
            made = write_file_making_folders(path_join(folder, L"default.xex"), "XEX2 game");
    }
    // Removes the folder only when the constructor wrote it, also when a failed ASSERT leaves the
    // test early.
    ~game_beside_launcher()
    {
        if (made)
            remove_completely(folder);
    }
    std::wstring folder;
    bool existed = false;
    // Stays false when the folder was there before and when the write failed; existed tells the
    // two apart.
    bool made = false;
};

// The cases share one installed game, so each has to end with first.bin in place: one that keeps
// leaves it alone, and one that replaces installs first.iso again at its end.
TEST_F(ReplaceQuestion, AskedOverAGameAndAnsweredByMouseAndKeyboard)
{
    install_first();
    if (HasFatalFailure())
        return;
    // dialog_path begins on Install and requests a single path; drop begins on Home and hands over
    // a list of paths.
    enum class start_from { dialog_path, drop };
    // The keyboard answers rest on the layout: the first focus is on the button that keeps, and
    // Left moves from it to the one that replaces.
    enum class answer_by { click_replace, click_keep, enter, escape, left_then_enter };
    struct question_case {
        const char* name;
        bool portuguese;
        start_from start;
        answer_by answer;
        bool replaced;
    };
    const question_case cases[] = {
        {"dialog, click Replace", false, start_from::dialog_path, answer_by::click_replace, true},
        {"drop, click Keep", false, start_from::drop, answer_by::click_keep, false},
        {"dialog, Enter on the first focus keeps", false, start_from::dialog_path, answer_by::enter, false},
        {"drop, Escape keeps", false, start_from::drop, answer_by::escape, false},
        {"drop, Left then Enter replaces", false, start_from::drop, answer_by::left_then_enter, true},
        {"dialog, click Replace, Portuguese", true, start_from::dialog_path, answer_by::click_replace, true},
        {"drop, Escape keeps, Portuguese", true, start_from::drop, answer_by::escape, false},
    };
    int index = 0;
    for (const question_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        // A mark of its own for each case, second1.bin for the first, so that a file from an
        // earlier case cannot pass for this one's. index is raised here, before the image and the
        // question's text use it.
        const std::string mark = "second" + std::to_string(++index) + ".bin";
        const std::wstring image = marked_image(folder, L"second" + std::to_wstring(index) + L".iso", mark);
        ASSERT_FALSE(image.empty());
        current_page = c.start == start_from::drop ? Home : Install;
        // Gives the question something to clear: a case that keeps expects an empty status line
        // afterwards.
        set_status("an earlier message", false);
        run_frames(2);
        if (c.start == start_from::drop)
            request_dropped_install({image}, folder);
        else
            request_install(image, folder);
        frame_record frame = run_frames(2);
        ASSERT_TRUE(install_replace_waiting());
        EXPECT_FALSE(install_running()) << "the install started before the answer";
        EXPECT_TRUE(frame.shows(c.portuguese ? "Substituir o jogo instalado?" : "Replace the installed game?"))
            << frame.describe();
        const seen_text said =
            frame.paragraph_with(c.portuguese ? "Seus saves e logs são mantidos." : "Your saves and logs are kept.");
        ASSERT_FALSE(said.text.empty()) << frame.describe();
        // The name as drawn may wrap after its dot: compared without the spaces of the joined lines.
        std::string joined;
        for (const char ch : said.text)
            if (ch != ' ')
                joined += ch;
        EXPECT_NE(joined.find("second" + std::to_string(index) + ".iso"), std::string::npos) << said.text;
        EXPECT_TRUE(said.whole);
        EXPECT_EQ(texts_cut_off(frame), "");
        const char* const replace_label = c.portuguese ? "Substituir o jogo" : "Replace the game";
        const char* const keep_label = c.portuguese ? "Manter o jogo instalado" : "Keep the installed game";
        // The clicks find a button by its label in the frame drawn above, so the label has to be
        // in the case's language; the keys go to whatever has the focus.
        switch (c.answer) {
        case answer_by::click_replace:
            ASSERT_EQ(click_item(replace_label, frame), "");
            break;
        case answer_by::click_keep:
            ASSERT_EQ(click_item(keep_label, frame), "");
            break;
        case answer_by::enter:
            press_key(ImGuiKey_Enter);
            break;
        case answer_by::escape:
            press_key(ImGuiKey_Escape);
            break;
        case answer_by::left_then_enter:
            press_key(ImGuiKey_LeftArrow);
            press_key(ImGuiKey_Enter);
            break;
        }
        frame = run_frames(2);
        EXPECT_FALSE(install_replace_waiting()) << "the question is still waiting";
        EXPECT_FALSE(frame.shows(c.portuguese ? "Substituir o jogo instalado?" : "Replace the installed game?"));
        if (c.replaced) {
            // Checked before the wait, because wait_for_job_end returns true at once when no
            // install is running and would not notice a yes that started nothing.
            ASSERT_TRUE(current_install_job() != nullptr) << "yes started no install";
            ASSERT_TRUE(wait_for_job_end());
            run_frame();
            ASSERT_TRUE(wait_for_usa_check());
            EXPECT_TRUE(installed_has(folder, mark)) << "the new image was not installed";
        } else {
            // Holds only if the job of the case before is gone, which is why that case runs a
            // frame after its last job ended.
            EXPECT_EQ(current_install_job(), nullptr) << "no started an install";
            EXPECT_TRUE(installed_has(folder, "first.bin")) << "the installed game changed";
            // For a drop this is a change of page: the case began on Home, and the question
            // brought the player here.
            EXPECT_EQ(current_page, Install);
            EXPECT_EQ(status_text, "");
            // Kept: the page goes on as before, back on its next frame.
            frame = run_frame();
            EXPECT_NE(frame.item(c.portuguese ? "Escolher a ISO..." : "Choose the ISO..."), nullptr);
        }
        // Every test of the case starts from the first game.
        if (c.replaced) {
            // The question waits as soon as the request is made, so it can be answered without
            // drawing a frame. Without this install, the Keep case after the first one would look
            // for first.bin and find the game of second1.bin.
            request_install(path_join(folder, L"first.iso"), folder);
            answer_install_replace(true);
            ASSERT_TRUE(wait_for_job_end());
            run_frame();
            ASSERT_TRUE(wait_for_usa_check());
        }
    }
}

// The game lies in the launcher's own folder here, so install_first is not used. Locals go in
// reverse order: the image is deleted first, then the game folder.
TEST_F(ReplaceQuestion, AskedForAFoundImagesRow)
{
    const game_beside_launcher game;
    ASSERT_FALSE(game.existed) << "a game folder was left beside the test program";
    ASSERT_TRUE(game.made);
    const std::wstring downloads = downloads_folder();
    ASSERT_FALSE(downloads.empty());
    // downloads_folder ignores whether making the folder worked, so it is asked for again here
    // with the result checked.
    ASSERT_TRUE(create_directories(extended_length_path(downloads)));
    // Deletes the image on each way out, a failed ASSERT included, so that later searches of
    // Downloads do not find it.
    struct removed_at_end {
        std::wstring path;
        ~removed_at_end() { remove_completely(path); }
    } image{marked_image(downloads, L"Quillmar replace row.iso", "row.bin")};
    ASSERT_FALSE(image.path.empty());
    // A search an earlier page started would not see the new file: it ends first.
    ASSERT_TRUE(wait_until(20000, [] { return !iso_search_view().running; })) << "the search never ended";
    // One frame on Home first, so that Install is entered anew and its search can see the new
    // file.
    current_page = Home;
    run_frame();
    current_page = Install;
    ASSERT_TRUE(run_frames_until([](const frame_record& f) { return f.shows("Quillmar replace row.iso"); }, 20000))
        << last_frame().describe();
    const frame_record frame = run_frame();
    // The row is recognised by a part of its label but clicked by the string it was submitted
    // with. With several matches the last one counts; with none the string stays empty and the
    // test stops.
    std::string row;
    for (const recorded_item& item : frame.items)
        if (item.label.find("Quillmar replace row.iso") != std::string::npos)
            row = item.submitted;
    ASSERT_FALSE(row.empty()) << frame.describe();
    frame_record clicked;
    ASSERT_EQ(click_item(row, clicked), "");
    run_frame();
    EXPECT_TRUE(install_replace_waiting()) << "one click on a row replaced the game unasked";
    EXPECT_FALSE(install_running());
    EXPECT_TRUE(run_frame().shows("Replace the installed game?"));
    // Escape has to leave nothing behind, neither a waiting question nor an install job.
    press_key(ImGuiKey_Escape);
    run_frame();
    EXPECT_FALSE(install_replace_waiting());
    EXPECT_EQ(current_install_job(), nullptr);
    std::string xex;
    EXPECT_TRUE(read_whole_file(path_join(game.folder, L"default.xex"), xex) && xex == "XEX2 game");
}
