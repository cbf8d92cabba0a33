// The questions before a long job is stopped or started on one press, on
// headless frames of the real interface: "Stop the installation?" (asked by
// the frame loop when Quit or the close box come during an install) with the
// focus on "Keep installing"; and the first BUILD THE GAME, which asks first
// and says what it installs, while "Rebuild now" of a built game does not.
// The frame loop's side of the stop question is in lifecycle_e2e_tests.cpp.
#include "build_runs.h"
#include "page_frames.h"
#include "host/imgui_access.h"
#include "platform/build_constants.h"
#include "platform/text.h"
#include "screens/long_job_questions.h"
#include "screens/pages.h"
#include "update/build_process.h"

#include <cstring>

using namespace page_frames;

namespace {

std::string focused_label(const frame_record& frame)
{
    // An id of 0 means that nothing has the focus, so the loop refuses it even if a recorded item
    // carries 0.
    const ImGuiID focus = focused_item_id();
    for (const recorded_item& item : frame.items)
        if (item.id == focus && focus != 0)
            return item.submitted;
    return "<none>";
}

const char* stop_title(bool portuguese)
{
    return portuguese ? "Parar a instalação?" : "Stop the installation?";
}

// Just the beginning of the paragraph: it stops inside the parenthesis, after "C:", so whatever
// the page says beyond that is left unchecked. Both languages must stop at the same place.
const char* build_text(bool portuguese)
{
    return portuguese ? "A primeira recompilação instala as ferramentas de compilação neste PC: Visual Studio Build "
                        "Tools, LLVM, CMake, Ninja, Python e Git (~8 GB no disco C:"
                      : "The first build installs the build tools on this PC: Visual Studio Build Tools, LLVM, CMake, "
                        "Ninja, Python and Git (~8 GB on drive C:";
}

class LongJobQuestions : public PageFrames {
protected:
    void TearDown() override
    {
        // A failed ASSERT leaves a test before it has taken the answer. Taking it here, while the
        // harness still stands, keeps a leftover answer out of the next test.
        static_cast<void>(take_stop_install_answer());
        PageFrames::TearDown();
    }
};

}  // namespace

// Each row holds a real install at a fixed point, raises the question, answers it in one way and
// compares the answer taken. The question only reports the answer; the test ends the install
// itself.
TEST_F(LongJobQuestions, StoppingAnInstallIsAskedWithTheFocusOnKeepInstalling)
{
    const std::wstring folder = launcher_folder_of_test(L"stop-question");
    const std::wstring image = large_game_image(folder, L"big.iso");
    ASSERT_FALSE(image.empty());
    enum class answer_by { enter, escape, click_stop, click_keep, install_ends };
    struct stop_case {
        const char* name;
        bool portuguese;
        ImVec2 size;
        answer_by answer;
        StopAnswer expected;
    };
    const stop_case cases[] = {
        {"Enter on the first focus keeps installing", false, ImVec2(1120, 700), answer_by::enter,
         StopAnswer::KeepRunning},
        {"Escape keeps installing, Portuguese, 900 x 600", true, ImVec2(900, 600), answer_by::escape,
         StopAnswer::KeepRunning},
        {"click Keep installing, 1800 x 1100", false, ImVec2(1800, 1100), answer_by::click_keep,
         StopAnswer::KeepRunning},
        {"click Stop and close, Portuguese, 1800 x 1100", true, ImVec2(1800, 1100), answer_by::click_stop,
         StopAnswer::Stop},
        {"click Stop and close, 900 x 600", false, ImVec2(900, 600), answer_by::click_stop, StopAnswer::Stop},
        {"the install ends while asked: the close goes ahead", false, ImVec2(1120, 700), answer_by::install_ends,
         StopAnswer::NothingToStop},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows differ in window size, which is given when the harness starts, so each row
        // begins with a fresh one.
        stop_page_harness();
        ASSERT_EQ(start_page_harness(1.0f, client_size(c.size, 1.0f)), "");
        // 1 selects Portuguese and 2 English.
        language_choice.store(c.portuguese ? 1 : 2);
        // The gate has to exist before the install is requested. It keeps the job from finishing
        // while the question is on screen, which would turn the expected answers into
        // NothingToStop.
        job_gate gate(held_install_bytes);
        current_page = Install;
        request_install(image, folder);
        // Asking before the job really runs would test a question with nothing to stop.
        ASSERT_TRUE(gate.wait_until_holding()) << "the install did not start";
        run_frames(2);
        ask_before_stopping_install();
        frame_record frame = run_frames(2);
        ASSERT_TRUE(frame.shows(stop_title(c.portuguese))) << frame.describe();
        EXPECT_EQ(texts_cut_off(frame), "");
        const char* const keep = c.portuguese ? "Continuar instalando" : "Keep installing";
        const char* const stop = c.portuguese ? "Parar e fechar" : "Stop and close";
        EXPECT_EQ(focused_label(frame), keep);
        ASSERT_NE(frame.item(stop), nullptr);
        EXPECT_TRUE(frame.item(stop)->visible && frame.item(keep)->visible);
        // Showing the question must not count as an answer. This also proves that the value taken
        // after the switch comes from the action of the row.
        EXPECT_EQ(take_stop_install_answer(), StopAnswer::None) << "answered before any answer";
        switch (c.answer) {
        case answer_by::enter:
            press_key(ImGuiKey_Enter);
            break;
        case answer_by::escape:
            press_key(ImGuiKey_Escape);
            break;
        case answer_by::click_stop:
            // click_item gives an empty text when it could click, and otherwise the reason why
            // not.
            ASSERT_EQ(click_item(stop, frame), "");
            break;
        case answer_by::click_keep:
            ASSERT_EQ(click_item(keep, frame), "");
            break;
        // Nobody answers here: the job is cancelled from outside while the question stands, and
        // the question has to close on its own with NothingToStop.
        case answer_by::install_ends:
            cancel_install_and_wait();
            break;
        }
        // The extra frames let the question close and the focus move before either is looked at.
        frame = run_frames(3);
        EXPECT_FALSE(stop_install_question_waiting());
        EXPECT_FALSE(frame.shows(stop_title(c.portuguese)));
        EXPECT_EQ(take_stop_install_answer(), c.expected);
        if (c.expected == StopAnswer::KeepRunning) {
            // Nothing was stopped, and the focus is on the install's Cancel.
            EXPECT_TRUE(install_running());
            EXPECT_EQ(focused_label(frame), c.portuguese ? "Cancelar" : "Cancel");
        }
        // In the KeepRunning rows the install is still alive here. It must end before the next row
        // stops the harness and requests another install into the same folder.
        gate.let_go();
        cancel_install_and_wait();
        run_frames(2);
    }
}

// A small image is installed for real to reach the state "installed but never compiled". Six
// passes (three sizes, two languages) then decline the question, and a last part accepts it.
TEST_F(LongJobQuestions, TheFirstBuildAsksFirstAndSaysWhatItInstalls)
{
    const std::wstring folder = launcher_folder_of_test(L"first-build");
    request_install(small_game_image(folder, L"game.iso"), folder);
    // The page offers the first build once no install job is left, so the frames run until the job
    // is gone.
    ASSERT_TRUE(run_frames_until([](const frame_record&) { return current_install_job() == nullptr; }));
    ASSERT_TRUE(wait_for_usa_check());
    ASSERT_FALSE(installed_game.game_compiled);
    const ImVec2 sizes[] = {ImVec2(900, 600), ImVec2(1120, 700), ImVec2(1800, 1100)};
    for (const ImVec2 size : sizes) {
        for (const bool portuguese : {false, true}) {
            SCOPED_TRACE(std::to_string((int)size.x) + (portuguese ? ", Portuguese" : ", English"));
            stop_page_harness();
            ASSERT_EQ(start_page_harness(1.0f, client_size(size, 1.0f)), "");
            language_choice.store(portuguese ? 1 : 2);
            current_page = Home;
            frame_record frame = run_frames(3);
            const char* const build_label = portuguese ? "RECOMPILAR O JOGO" : "BUILD THE GAME";
            ASSERT_EQ(click_item(build_label, frame), "");
            frame = run_frames(2);
            // Any state but Running will do, since the point is that the single press launched
            // nothing.
            EXPECT_NE(poll_build_process(), JobState::Running) << "one press started the first build";
            EXPECT_TRUE(first_build_question_waiting());
            const seen_text said = frame.paragraph_with(build_text(portuguese));
            EXPECT_TRUE(said.whole) << frame.describe();
            EXPECT_EQ(texts_cut_off(frame), "");
            EXPECT_EQ(focused_label(frame), portuguese ? "Agora não" : "Not now");
            press_key(ImGuiKey_Enter);  // the first focus: not now
            frame = run_frames(3);
            EXPECT_FALSE(first_build_question_waiting());
            EXPECT_NE(poll_build_process(), JobState::Running) << "Not now started the build";
            EXPECT_EQ(focused_label(frame), build_label) << "the focus did not come back to the main action";
        }
    }
    // Yes starts it.
    held_build build(L"first-build-yes");
    // The last pass of the loops was 1800 x 1100 in Portuguese and declined the build, so the page
    // still stands in that language and the labels below are Portuguese.
    frame_record frame = run_frames(2);
    ASSERT_EQ(click_item("RECOMPILAR O JOGO", frame), "");
    run_frames(2);
    // The button of the question differs from the one on the page only in its capitals, so the
    // label must be spelled exactly.
    ASSERT_EQ(click_item("Recompilar o jogo", frame), "");
    run_frame();
    EXPECT_EQ(poll_build_process(), JobState::Running) << status_text;
    // The build is held so that Running can be seen above; it has to be let go before waiting for
    // its end.
    build.release();
    EXPECT_TRUE(wait_until_no_build_runs());
    run_frame();
    EXPECT_TRUE(wait_for_usa_check());
}

// The state of a built game is written straight into the globals instead of installing and
// compiling one, then a single press has to start the build.
TEST_F(LongJobQuestions, RebuildingABuiltGameDoesNotAsk)
{
    ASSERT_GE(strlen(launcher_commit), 7u) << "the build has no launcher commit";
    const std::wstring source = path_join(::launcher_folder(), L"source");
    // A lone HEAD file makes the folder look like a checked-out source; there is no real
    // repository behind it.
    ASSERT_TRUE(write_file_making_folders(path_join(source, L".git\\HEAD"), "ref: refs/heads/main\n"));
    game_state.store(usa_confirmed);
    installed_game.game_root = ::launcher_folder();
    installed_game.game_compiled = true;
    installed_game.built_commit = "0000000000000000000000000000000000000000";
    current_page = Home;
    // Held before the click, so the build started by it cannot finish before its state is polled.
    held_build build(L"rebuild-no-question");
    frame_record frame = run_frames(3);
    ASSERT_EQ(click_item("Rebuild now", frame), "") << frame.describe();
    run_frame();
    EXPECT_FALSE(first_build_question_waiting());
    EXPECT_EQ(poll_build_process(), JobState::Running) << status_text;
    build.release();
    EXPECT_TRUE(wait_until_no_build_runs());
    run_frame();
    // The folder lies beside the launcher, where later tests would find it as a source that is
    // already there.
    remove_completely(source);
}
