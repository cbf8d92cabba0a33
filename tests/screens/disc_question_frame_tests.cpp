// The question before an image that is not the USA release is installed, on
// headless frames of the real interface: the install reads default.xex from
// the image's own directory tables and hashes it before writing anything; the
// USA release installs unasked; any other disc asks "This disc image is not
// the USA release of Torvane: Arena Duelists: ..." with the focus on "Choose
// another image", which ends the install with nothing written and leaves the
// focus on the picker; "Install it anyway" installs; an image without
// default.xex is refused with nothing written.
#include "install/file_digest.h"
#include "page_frames.h"
#include "host/imgui_access.h"
#include "platform/text.h"
#include "screens/install_confirmation.h"
#include "screens/pages.h"

using namespace page_frames;

namespace {

// Runs the install question for discs that are not the USA release through a fixture that replaces
// the expected USA digest with the SHA-256 of a short made-up default.xex, so small generated
// images can stand for either kind of disc. The tests build an image in the fixture's folder,
// request its install, run frames until the question shows or the job is over, then check the
// folder, the page and the status line. The digest, language_choice, current_page and status_text
// live outside the fixture, so they must be set before the request that depends on them.
const char usa_xex[] = "XEX2 the USA release";
const char other_xex[] = "XEX2 the European release";

// The writer's error text is dropped: a failed write shows only as an empty path, which a test can
// assert on before using it.
std::wstring image_with_xex(const std::wstring& folder, const std::wstring& name, const std::string& xex)
{
    const std::wstring path = path_join(folder, name);
    const std::string error =
        write_tree_image_file(path, {tree_file("default.xex", xex), tree_file("data.bin", pattern_bytes(70000, 3))});
    return error.empty() ? path : std::wstring();
}

std::string installed_xex(const std::wstring& folder)
{
    std::string bytes;
    // A missing or unreadable file gives an empty string, which equals neither test content, so
    // the comparison fails in plain sight.
    return read_whole_file(path_join(path_join(folder, L"game"), L"default.xex"), bytes) ? bytes : std::string();
}

// The wording is repeated here, so a change to the question in the interface has to be made in
// both languages here too.
const char* question_text(bool portuguese)
{
    return portuguese ? "Esta imagem de disco não é a versão americana (USA) de Torvane: Arena Duelists: o jogo pode "
                        "não funcionar. Instalar mesmo assim?"
                      : "This disc image is not the USA release of Torvane: Arena Duelists: the game may not work. "
                        "Install it anyway?";
}

const char* choose_other_label(bool portuguese)
{
    return portuguese ? "Escolher outra imagem" : "Choose another image";
}

const char* install_anyway_label(bool portuguese)
{
    return portuguese ? "Instalar mesmo assim" : "Install it anyway";
}

std::string focused_label(const frame_record& frame)
{
    const ImGuiID focus = focused_item_id();
    for (const recorded_item& item : frame.items)
        if (item.id == focus && focus != 0)
            return item.submitted;
    return "<none>";
}

// The picker's main action: the first found image's row, or "Choose the ISO...".
bool focus_on_picker(const frame_record& frame, bool portuguese)
{
    const std::string label = focused_label(frame);
    return label == (portuguese ? "Escolher a ISO..." : "Choose the ISO...") ||
           label.find("##iso0") != std::string::npos;
}

class DiscQuestion : public PageFrames {
protected:
    void SetUp() override
    {
        PageFrames::SetUp();
        // strlen leaves out the terminating null, as the std::string written into the image does:
        // 20 bytes are hashed, not the array's 21, or the USA image would not match.
        set_install_usa_digest_for_testing(sha256_hex_of_bytes(usa_xex, strlen(usa_xex)));
        folder = launcher_folder_of_test(L"disc-question");
        current_page = Install;
    }

    void TearDown() override
    {
        PageFrames::TearDown();
        // The digest is not held by the fixture, so the one made for these tests would otherwise
        // stay set after them.
        set_install_usa_digest_for_testing("");
    }

    // Asks for the install and runs frames until the question shows.
    bool asked(const std::wstring& image, bool portuguese)
    {
        request_install(image, folder);
        // Over an installed game the replace question comes first. Left unanswered, it would keep
        // the disc's question from showing and the wait below would run out.
        if (install_replace_waiting())
            answer_install_replace(true);
        return run_frames_until([portuguese](const frame_record& f) { return f.shows(question_text(portuguese)); },
                                30000);
    }

    bool nothing_written() const
    {
        // Holds only where no game was installed before; a test that starts from an installed game
        // has to check game.partial and the old default.xex separately.
        return !path_exists(path_join(folder, L"game.partial")) && !path_exists(path_join(folder, L"game"));
    }

    std::wstring folder;
};

}  // namespace

TEST_F(DiscQuestion, TheUsaReleaseInstallsUnasked)
{
    const std::wstring image = image_with_xex(folder, L"usa.iso", usa_xex);
    ASSERT_FALSE(image.empty());
    request_install(image, folder);
    bool asked_once = false;
    ASSERT_TRUE(run_frames_until(
        [&](const frame_record& f) {
            // Remembered over all the frames, since a question that showed briefly would be missed
            // by looking at the last frame alone.
            asked_once = asked_once || f.shows(question_text(false));
            return current_install_job() == nullptr;
        },
        60000))
        << last_frame().describe();
    EXPECT_FALSE(asked_once) << "the USA release was asked about";
    // Also catches a request that started no job, for which the wait above would end at once.
    EXPECT_EQ(installed_xex(folder), usa_xex);
    EXPECT_EQ(current_page, Home);
}

TEST_F(DiscQuestion, AnotherDiscAsksFirstAndTheAnswersDoWhatTheySay)
{
    enum class answer_by { click_install, click_other, enter, escape };
    // The installs field picks the checks made after the job: the new default.xex and Home, or an
    // untouched folder and the picker.
    struct question_case {
        const char* name;
        bool portuguese;
        answer_by answer;
        bool installs;
    };
    const question_case cases[] = {
        {"Enter on the first focus chooses another image", false, answer_by::enter, false},
        {"click Choose another image", false, answer_by::click_other, false},
        {"Escape chooses another image, Portuguese", true, answer_by::escape, false},
        {"click Install it anyway", false, answer_by::click_install, true},
        {"click Install it anyway, Portuguese", true, answer_by::click_install, true},
    };
    int index = 0;
    for (const question_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        // A row that installs leaves a game behind. The fifth row follows such a row, and without
        // this it would fail nothing_written while the question waits.
        remove_completely(path_join(folder, L"game"));
        current_page = Install;
        run_frames(2);
        // A new number for each row, other1.iso to other5.iso, so the name check below cannot pass
        // on text left from an earlier row.
        const std::wstring image = image_with_xex(folder, L"other" + std::to_wstring(++index) + L".iso", other_xex);
        ASSERT_FALSE(image.empty());
        ASSERT_TRUE(asked(image, c.portuguese)) << last_frame().describe();
        frame_record frame = run_frame();
        // Asked before anything is written: no staging folder, no game.
        EXPECT_TRUE(nothing_written());
        // default.xex has already been read and hashed by now, and that reading must not count as
        // install progress.
        EXPECT_EQ(current_install_job()->bytes_done.load(), 0u);
        const seen_text said = frame.paragraph_with(question_text(c.portuguese));
        EXPECT_TRUE(said.whole) << said.text;
        EXPECT_NE(said.text.find("other" + std::to_string(index) + ".iso"), std::string::npos) << said.text;
        EXPECT_EQ(texts_cut_off(frame), "");
        EXPECT_EQ(focused_label(frame), choose_other_label(c.portuguese)) << "the focus is not on the safe answer";
        switch (c.answer) {
        case answer_by::click_install:
            ASSERT_EQ(click_item(install_anyway_label(c.portuguese), frame), "");
            break;
        case answer_by::click_other:
            ASSERT_EQ(click_item(choose_other_label(c.portuguese), frame), "");
            break;
        case answer_by::enter:
            // No key moves the focus first, so Enter answers with whatever the question focused
            // when it opened.
            press_key(ImGuiKey_Enter);
            break;
        case answer_by::escape:
            press_key(ImGuiKey_Escape);
            break;
        }
        ASSERT_TRUE(wait_for_job_end()) << "the install did not end within 60 s";
        frame = run_frames(3);
        EXPECT_FALSE(frame.shows(question_text(c.portuguese)));
        ASSERT_EQ(current_install_job(), nullptr);
        if (c.installs) {
            // The USA check that follows an install must be over before the next row deletes the
            // game folder.
            EXPECT_TRUE(wait_for_usa_check());
            EXPECT_EQ(installed_xex(folder), other_xex) << "Install it anyway did not install";
            EXPECT_EQ(current_page, Home);
        } else {
            EXPECT_TRUE(nothing_written()) << "another image was chosen, yet something was written";
            EXPECT_EQ(current_page, Install);
            EXPECT_EQ(status_text, "") << "choosing another image is no failure";
            EXPECT_TRUE(focus_on_picker(frame, c.portuguese)) << "focus on " << focused_label(frame);
        }
    }
}

TEST_F(DiscQuestion, ReadsWholeAtEverySizeInBothLanguages)
{
    // One image serves all six rounds, three sizes in two languages, because each round ends with
    // Escape and installs nothing.
    const std::wstring image = image_with_xex(folder, L"other.iso", other_xex);
    ASSERT_FALSE(image.empty());
    const ImVec2 sizes[] = {ImVec2(900, 600), ImVec2(1120, 700), ImVec2(1800, 1100)};
    for (const ImVec2 size : sizes) {
        for (const bool portuguese : {false, true}) {
            SCOPED_TRACE(std::to_string((int)size.x) + " x " + std::to_string((int)size.y) +
                         (portuguese ? ", Portuguese" : ", English"));
            stop_page_harness();
            ASSERT_EQ(start_page_harness(1.0f, client_size(size, 1.0f)), "");
            language_choice.store(portuguese ? 1 : 2);
            current_page = Install;
            ASSERT_TRUE(asked(image, portuguese)) << last_frame().describe();
            const frame_record frame = run_frames(2);
            EXPECT_EQ(texts_cut_off(frame), "");
            const recorded_item* install = frame.item(install_anyway_label(portuguese));
            const recorded_item* other = frame.item(choose_other_label(portuguese));
            // ASSERT, not EXPECT, because both pointers are dereferenced just below.
            ASSERT_NE(install, nullptr);
            ASSERT_NE(other, nullptr);
            EXPECT_TRUE(install->visible && other->visible);
            press_key(ImGuiKey_Escape);
            ASSERT_TRUE(wait_for_job_end());
            // These frames let the page take the job's end before the next round stops the harness
            // and asks again.
            run_frames(2);
            EXPECT_TRUE(nothing_written());
        }
    }
}

TEST_F(DiscQuestion, OverAnInstalledGameAnotherImageLeavesItAsItWas)
{
    const std::wstring usa = image_with_xex(folder, L"usa.iso", usa_xex);
    ASSERT_FALSE(usa.empty());
    install_confirmed(usa, folder);
    ASSERT_TRUE(wait_for_job_end());
    run_frame();
    ASSERT_TRUE(wait_for_usa_check());
    ASSERT_EQ(installed_xex(folder), usa_xex);
    current_page = Install;
    run_frames(2);
    // The replace question first, then the disc's.
    ASSERT_TRUE(asked(image_with_xex(folder, L"other.iso", other_xex), false)) << last_frame().describe();
    // The replace question was already answered yes inside asked, so this shows that the yes alone
    // does not touch the old game.
    frame_record clicked;
    ASSERT_EQ(click_item(choose_other_label(false), clicked), "");
    ASSERT_TRUE(wait_for_job_end());
    run_frames(2);
    EXPECT_EQ(installed_xex(folder), usa_xex) << "the installed game changed";
    EXPECT_FALSE(path_exists(path_join(folder, L"game.partial")));
    EXPECT_EQ(status_text, "");
}

TEST_F(DiscQuestion, ACancelWhileItWaitsEndsTheInstall)
{
    // As closing the launcher or the closing screen's cancel does.
    ASSERT_TRUE(asked(image_with_xex(folder, L"other.iso", other_xex), false)) << last_frame().describe();
    request_install_cancel(current_install_job());
    // Nothing answers the question here, so only the cancel can end the job; the limit is shorter
    // than the default wait.
    ASSERT_TRUE(wait_for_job_end(20000)) << "the install waited on after its cancel";
    const frame_record frame = run_frames(2);
    EXPECT_FALSE(frame.shows(question_text(false)));
    EXPECT_TRUE(nothing_written());
}

TEST_F(DiscQuestion, AnImageWithoutDefaultXexIsRefusedWithNothingWritten)
{
    request_install(image_without_game(folder, L"nogame.iso"), folder);
    ASSERT_TRUE(wait_for_job_end());
    const frame_record frame = run_frames(2);
    EXPECT_FALSE(frame.shows(question_text(false)));
    EXPECT_TRUE(nothing_written());
    // Unlike choosing another image, which leaves the status line empty, this refusal is reported
    // as an error. Only the start of the message is checked, so the reason may be reworded.
    EXPECT_TRUE(status_is_error);
    EXPECT_NE(status_text.find("Install failed: "), std::string::npos) << status_text;
}
