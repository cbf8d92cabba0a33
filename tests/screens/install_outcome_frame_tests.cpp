// The install job's outcome on headless frames of the real interface: taken
// by the frame whatever page is open, the earlier status line cleared when
// an install starts, and a cancelled install saying so.
#include "page_frames.h"
#include "screens/pages.h"
#include "screens/screen.h"

using namespace page_frames;

namespace {

enum image_kind { installs, refused };

struct outcome_case {
    const char* name;
    image_kind image;
    Page open;  // the page shown when the install ends
    bool portuguese;
    const char* status;
    bool is_error;
    Page after;
    const char* install_button;  // the sidebar's second button afterwards
};

class InstallOutcome : public PageFrames {};

}  // namespace

TEST_F(InstallOutcome, TakenWhateverPageIsOpen)
{
    const char* const installed_text = "Game files installed! Now press \"BUILD THE GAME\".";
    const char* const refused_text =
        "Install failed: This disc image has no default.xex: it is not an Xbox 360 game "
        "disc.";
    const outcome_case cases[] = {
        // success: Home, with the installed game
        {"installed while Home is open", installs, Home, false, installed_text, false, Home, "Reinstall game"},
        {"installed while Options is open", installs, Options, false, installed_text, false, Home, "Reinstall game"},
        {"installed while Report is open", installs, Report, false, installed_text, false, Home, "Reinstall game"},
        {"installed while Install is open", installs, Install, false, installed_text, false, Home, "Reinstall game"},
        {"installed while Home is open, in Portuguese", installs, Home, true,
         "Arquivos do jogo instalados! Agora clique em \"RECOMPILAR O JOGO\".", false, Home, "Reinstalar jogo"},
        // failure: the page stays
        {"refused while Home is open", refused, Home, false, refused_text, true, Home, "Install game"},
        {"refused while Report is open", refused, Report, false, refused_text, true, Report, "Install game"},
        {"refused while Install is open, in Portuguese", refused, Install, true,
         "Não foi possível instalar: Esta imagem de disco não tem default.xex", true, Install, "Instalar jogo"},
    };
    for (const outcome_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        const std::wstring folder = launcher_folder_of_test(L"install-outcome");
        const std::wstring image =
            c.image == installs ? small_game_image(folder, L"game.iso") : image_without_game(folder, L"other.iso");
        ASSERT_FALSE(image.empty());
        current_page = Install;
        run_frame();
        // The user picked the image and went to another page before it ended.
        request_install(image, folder);
        current_page = c.open;
        ASSERT_TRUE(wait_for_job_end()) << "the install did not end within 60 s";
        run_frame();
        const frame_record frame = run_frame();
        EXPECT_EQ(current_install_job(), nullptr) << "the outcome was not taken";
        EXPECT_EQ(current_page, c.after);
        const seen_text status = frame.paragraph_with(c.status);
        ASSERT_FALSE(status.text.empty()) << c.status << "\n" << frame.describe();
        EXPECT_TRUE(status.whole);
        EXPECT_TRUE(same_colour(status.colour, c.is_error ? palette::accent_red : palette::success_green));
        EXPECT_NE(frame.item(c.install_button), nullptr) << frame.describe();
        if (c.image == installs) {
            // Home knows the game at once: no "Game not installed", and BUILD
            // THE GAME once the USA check is over.
            EXPECT_FALSE(installed_game.game_root.empty());
            EXPECT_FALSE(frame.shows(c.portuguese ? "Jogo não instalado." : "Game not installed.")) << frame.describe();
            ASSERT_TRUE(wait_for_usa_check());
            const frame_record checked = run_frame();
            const recorded_item* build = checked.item(c.portuguese ? "RECOMPILAR O JOGO" : "BUILD THE GAME");
            ASSERT_NE(build, nullptr) << checked.describe();
            EXPECT_TRUE(build->enabled);
            EXPECT_EQ(checked.item(c.portuguese ? "JOGAR" : "PLAY"), nullptr);
        }
        EXPECT_TRUE(wait_for_usa_check());
        installed_game.game_root.clear();
        game_state.store(not_installed);
        set_status("", false);
    }
}

TEST_F(InstallOutcome, StartClearsTheStatusLineAndCancelSaysSo)
{
    struct cancel_case {
        const char* name;
        bool portuguese;
        const char* refused_prefix;
        const char* kept_text;  // the refusal over the installed game says it stays
        const char* cancel_label;
        const char* cancel_text;
    };
    const cancel_case cases[] = {
        {"English", false, "Install failed: ", "Your installed game was not changed.", "Cancel",
         "Install cancelled. Your installed game was not changed."},
        {"Portuguese", true, "Não foi possível instalar: ", "Seu jogo instalado não foi alterado.", "Cancelar",
         "Instalação cancelada. Seu jogo instalado não foi alterado."},
    };
    for (const cancel_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        const std::wstring folder = launcher_folder_of_test(L"install-cancel");
        current_page = Install;
        // An installed game, then a refused image: its error is on the status line.
        request_install(small_game_image(folder, L"game.iso"), folder);
        ASSERT_TRUE(wait_for_job_end());
        run_frame();
        ASSERT_TRUE(wait_for_usa_check());
        current_page = Install;
        install_confirmed(image_without_game(folder, L"other.iso"), folder);
        ASSERT_TRUE(wait_for_job_end());
        frame_record frame = run_frames(2);
        ASSERT_TRUE(frame.shows(c.refused_prefix)) << frame.describe();
        EXPECT_TRUE(frame.paragraph_with(c.refused_prefix).text.find(c.kept_text) != std::string::npos)
            << frame.describe();

        // The next install starts (held running until its cancel): the old error goes.
        job_gate gate(held_install_bytes);
        install_confirmed(large_game_image(folder, L"large.iso"), folder);
        frame = run_frame();
        ASSERT_TRUE(install_running()) << "the install ended before the frames were checked";
        EXPECT_FALSE(frame.shows(c.refused_prefix)) << "the earlier error is still shown\n" << frame.describe();
        EXPECT_EQ(status_text, "");
        EXPECT_TRUE(frame.shows(" MB")) << "no progress view\n" << frame.describe();

        // Cancel: the picker again, and the cancel text on the status line.
        ASSERT_EQ(click_item(c.cancel_label, frame), "");
        ASSERT_TRUE(wait_for_job_end()) << "the cancelled install did not end within 60 s";
        frame = run_frames(2);
        EXPECT_EQ(current_install_job(), nullptr);
        EXPECT_EQ(current_page, Install);
        const seen_text status = frame.paragraph_with(c.cancel_text);
        ASSERT_FALSE(status.text.empty()) << frame.describe();
        EXPECT_TRUE(status.whole);
        EXPECT_TRUE(same_colour(status.colour, palette::success_green));
        EXPECT_NE(frame.item(c.portuguese ? "Escolher a ISO..." : "Choose the ISO..."), nullptr);
        // What the text promises.
        EXPECT_TRUE(path_exists(path_join(folder, L"game\\default.xex")));
        EXPECT_FALSE(path_exists(path_join(folder, L"game.partial")));
        EXPECT_TRUE(wait_for_usa_check());
        installed_game.game_root.clear();
        game_state.store(not_installed);
        set_status("", false);
    }
}
