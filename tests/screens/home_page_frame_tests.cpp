// The Home page on headless frames of the real interface: its one main
// action in each situation, the temporary-folder warning, what an install
// in progress disables, and the status line kept in view at the default
// window size.
#include "build_runs.h"
#include "child_processes.h"
#include "page_frames.h"
#include "platform/build_constants.h"
#include "platform/text.h"
#include "screens/pages.h"
#include "screens/screen.h"
#include "update/build_process.h"

#include <cstring>

using namespace page_frames;

namespace {

// source\.git beside the launcher with built_commit behind launcher_commit:
// the situation in which Home offers the rebuild card.
struct managed_source_beside_launcher {
    // A single HEAD file under source\.git is all that is written, so the folder passes for a
    // checkout without git being run or anything being cloned.
    managed_source_beside_launcher()
    {
        folder = path_join(::launcher_folder(), L"source");
        write_file_making_folders(path_join(folder, L".git\\HEAD"), "ref: refs/heads/main\n");
    }
    // Takes the whole source folder away again, so a later case beside the same launcher folder
    // does not find a checkout it did not ask for.
    ~managed_source_beside_launcher() { remove_completely(folder); }
    std::wstring folder;
};

// One button the page must draw: found by its exact label, then compared on whether it can be
// pressed.
struct expected_item {
    const char* label;
    bool enabled;
};

// One row of the table: the situation to set up, then what Home must draw in it. The states and
// flags are written straight into the launcher's globals, except that building starts a real held
// build and behind_launcher also needs the source folder on disk.
struct main_action_case {
    const char* name;
    GameState state;
    bool compiled;
    bool behind_launcher;  // the rebuild card's situation
    bool building;
    std::vector<expected_item> shown;
    // Labels that may not be drawn at all; a disabled button with such a label fails the row too.
    std::vector<const char*> absent;
    const char* text;  // a paragraph the page shows, or none
};

// Compares the buttons of a frame with both lists and returns every mismatch in one string, empty
// when all is as expected. For example, a PLAY that should be disabled but can be pressed adds
// "PLAY" enabled; to the result, so one failed expectation names all the wrong buttons at once.
std::string labels_check(const frame_record& frame, const std::vector<expected_item>& shown,
                         const std::vector<const char*>& absent)
{
    std::string problems;
    // At most one problem is noted per label, the most basic first: missing, then wrongly enabled
    // or disabled, then out of view. A button scrolled out of view therefore fails even when its
    // state is right.
    for (const expected_item& e : shown) {
        const recorded_item* item = frame.item(e.label);
        if (item == nullptr)
            problems += std::string("no \"") + e.label + "\"; ";
        else if (item->enabled != e.enabled)
            problems += std::string("\"") + e.label + (item->enabled ? "\" enabled; " : "\" disabled; ");
        else if (!item->visible)
            problems += std::string("\"") + e.label + "\" out of view; ";
    }
    for (const char* label : absent)
        if (frame.item(label) != nullptr)
            problems += std::string("\"") + label + "\" shown; ";
    return problems;
}

// Shared by the rows below because a running build shows the same paragraph whether or not the
// game was compiled before, and whether or not it is behind the launcher.
const char* const building_text = "Building the game... follow it in the PowerShell window";
const char* const not_compiled_text = "The game is not compiled on this PC yet.";

// Adds nothing to the fixture; it only gives these tests the HomePage name.
class HomePage : public PageFrames {};

}  // namespace

// Sets up each row of the table in the same process, draws Home and checks its buttons and its
// paragraph. The globals carry over from row to row, so each row writes all those it depends on.
TEST_F(HomePage, MainActionInEachSituation)
{
    // The rows tell a current game from an outdated one by comparing built_commit with this value.
    // With an empty launcher commit the "current" rows would record no commit at all and prove
    // nothing.
    ASSERT_GE(strlen(launcher_commit), 7u) << "the build has no launcher commit (not built from a git checkout?)";
    const main_action_case cases[] = {
        // nothing to build yet
        {"no game installed",
         not_installed,
         false,
         false,
         false,
         {{"INSTALL THE GAME", true}},
         {"PLAY", "BUILD THE GAME", "Rebuild now"},
         "Game not installed."},
        {"game still being checked",
         checking,
         false,
         false,
         false,
         {{"PLAY", false}},
         {"BUILD THE GAME"},
         "Checking the game files..."},
        // installed, never compiled here
        {"USA game, not compiled",
         usa_confirmed,
         false,
         false,
         false,
         {{"BUILD THE GAME", true}},
         {"PLAY", "Rebuild now"},
         not_compiled_text},
        {"other release, not compiled",
         not_usa,
         false,
         false,
         false,
         {{"BUILD THE GAME", true}},
         {"PLAY"},
         not_compiled_text},
        // compiled
        {"compiled and current",
         usa_confirmed,
         true,
         false,
         false,
         {{"PLAY", true}},
         {"BUILD THE GAME", "Rebuild now"},
         "Game installed - USA version confirmed."},
        {"other release, compiled",
         not_usa,
         true,
         false,
         false,
         {{"PLAY", true}},
         {"BUILD THE GAME"},
         "Warning: default.xex is not the USA version"},
        {"compiled, behind the launcher",
         usa_confirmed,
         true,
         true,
         false,
         {{"Rebuild now", true}, {"PLAY", true}},
         {"BUILD THE GAME"},
         "The game has an update: it needs a rebuild"},
        // a build in its PowerShell window
        {"building, compiled before",
         usa_confirmed,
         true,
         false,
         true,
         {{"PLAY", false}},
         {"BUILD THE GAME", "Rebuild now"},
         building_text},
        {"building the first time",
         usa_confirmed,
         false,
         false,
         true,
         {{"PLAY", false}},
         {"BUILD THE GAME", "Rebuild now"},
         building_text},
        {"building while behind the launcher",
         usa_confirmed,
         true,
         true,
         true,
         {{"PLAY", false}},
         {"BUILD THE GAME", "Rebuild now"},
         building_text},
    };
    for (const main_action_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the if so that the folder lasts until the end of this row and is gone
        // before the next. It also stands before the build, so it is destroyed after it.
        std::unique_ptr<managed_source_beside_launcher> source;
        if (c.behind_launcher) {
            source.reset(new managed_source_beside_launcher());
            // Forty zeros have the length of a full commit id but differ from the launcher's own,
            // which makes the compiled game count as built from another commit.
            installed_game.built_commit = "0000000000000000000000000000000000000000";
        } else {
            // Written for each remaining row as well, since the zeros of an earlier row would
            // otherwise stay in the global and bring up the rebuild card.
            installed_game.built_commit = launcher_commit;
        }
        std::unique_ptr<held_build> build;
        if (c.building) {
            build.reset(new held_build(L"home-building"));
            std::string error;
            ASSERT_TRUE(build->start(error)) << error;
            // Confirms that the build is held before anything is drawn; had it ended already, the
            // frames would show the situation after a build instead.
            ASSERT_EQ(poll_build_process(), JobState::Running);
        }
        game_state.store(c.state);
        installed_game.game_compiled = c.compiled;
        const frame_record frame = run_frames(2);
        EXPECT_EQ(labels_check(frame, c.shown, c.absent), "") << frame.describe();
        EXPECT_TRUE(frame.shows(c.text)) << c.text << "\n" << frame.describe();
        if (c.building) {
            EXPECT_FALSE(frame.shows(not_compiled_text)) << "the building paragraph replaces the others";
            // The building rows follow one another in the table, so each build has to be let go,
            // waited for and taken by a frame before the next one starts. Otherwise the next row
            // would meet a build still running or an outcome that is not its own.
            build->release();
            ASSERT_TRUE(wait_until_no_build_runs()) << "the held build did not end";
            run_frame();  // the frame loop takes the build's outcome
        }
    }
}

TEST_F(HomePage, TemporaryFolderDisablesBuildAndChooseTheIso)
{
    struct banner_case {
        const char* name;
        bool temporary;
        Page page;
        const char* label;
    };
    // Permanent and temporary rows alternate, so the banner has to go as well as appear: the third
    // row passes only once the second row's environment has been undone.
    const banner_case cases[] = {
        {"Home in a permanent folder", false, Home, "BUILD THE GAME"},
        {"Home in a temporary folder", true, Home, "BUILD THE GAME"},
        {"Install in a permanent folder", false, Install, "Choose the ISO..."},
        {"Install in a temporary folder", true, Install, "Choose the ISO..."},
    };
    const char* const banner = "This launcher is running from a temporary folder";
    game_state.store(usa_confirmed);
    // An installed game that is not compiled is the situation in which Home's main action is BUILD
    // THE GAME, the button the Home rows look for.
    installed_game.game_compiled = false;
    for (const banner_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The system's temporary folder is the launcher folder's parent, as
        // when the launcher is opened straight from the browser's download.
        scoped_environment environment;
        // Windows consults TMP before TEMP when asked for the temporary folder, so both are
        // pointed at the same place and neither can lead elsewhere. The scoped object belongs to
        // this pass of the loop, which keeps the change out of the next row.
        if (c.temporary) {
            environment.set(L"TMP", parent_path(::launcher_folder()));
            environment.set(L"TEMP", parent_path(::launcher_folder()));
        }
        current_page = c.page;
        // The folder is asked about at most once a second.
        const bool settled =
            run_frames_until([&](const frame_record& f) { return f.shows(banner) == c.temporary; }, 5000);
        // Waits in both directions: a temporary row until the banner is drawn, a permanent one
        // until it is no longer drawn. Without the wait, a frame could still show the previous
        // row's answer.
        ASSERT_TRUE(settled) << "the banner did not " << (c.temporary ? "appear" : "go") << "\n"
                             << last_frame().describe();
        const frame_record frame = last_frame();
        const recorded_item* button = frame.item(c.label);
        ASSERT_NE(button, nullptr) << frame.describe();
        EXPECT_EQ(button->enabled, !c.temporary);
        if (c.temporary) {
            EXPECT_TRUE(same_colour(frame.paragraph_with(banner).colour, palette::accent_red));
            EXPECT_TRUE(frame.shows("Current folder: "));
        }
        // Pressing the disabled BUILD THE GAME starts nothing. ("Choose the
        // ISO..." is not pressed: enabled, it would open a modal dialog.)
        if (c.temporary && c.page == Home) {
            frame_record after;
            // An empty result only says that the click was made on the item. Whether the button
            // reacted is told by the checks after the next frame.
            ASSERT_EQ(click_item(c.label, after), "");
            run_frame();  // the outcome step would carry out the press
            // Any state but Running will do here. The empty status text then shows that the press
            // did not even lead to a refused or failed start, which would leave a message.
            EXPECT_NE(poll_build_process(), JobState::Running);
            EXPECT_EQ(status_text, "");
        }
    }
    // Later frames see a permanent folder again.
    ASSERT_TRUE(run_frames_until([&](const frame_record& f) { return !f.shows(banner); }, 5000));
}

// The buttons that would build or start the game are disabled while an
// install runs, and say why beside them, in the player's language.
TEST_F(HomePage, InstallInProgressDisablesBuildingAndPlaying)
{
    ASSERT_GE(strlen(launcher_commit), 7u) << "the build has no launcher commit (not built from a git checkout?)";
    // The two wordings of one button, chosen by the language of the pass.
    struct label {
        const char* english;
        const char* portuguese;
    };
    // One situation of Home and the buttons it offers there. Each listed button must be enabled
    // before the install, disabled during it and enabled again after the cancel.
    struct running_case {
        const char* name;
        GameState state;
        bool compiled;
        bool behind_launcher;
        std::vector<label> disabled;
    };
    const label build = {"BUILD THE GAME", "RECOMPILAR O JOGO"};
    const label rebuild = {"Rebuild now", "Recompilar agora"};
    const label play = {"PLAY", "JOGAR"};
    const running_case cases[] = {
        {"not compiled yet", usa_confirmed, false, false, {build}},
        {"compiled", usa_confirmed, true, false, {play}},
        {"compiled, behind the launcher", usa_confirmed, true, true, {rebuild, play}},
    };
    const std::wstring folder = launcher_folder_of_test(L"home-install-running");
    // A large image together with the gate keeps the install unfinished while several pages are
    // drawn; a small one could be done before the first check.
    const std::wstring image = large_game_image(folder, L"large.iso");
    ASSERT_FALSE(image.empty());
    // Each install holds until its cancel below.
    job_gate gate(held_install_bytes);
    // Two languages times three cases make six installs, all held by the one gate above and each
    // cancelled before the next is requested.
    for (const bool portuguese : {false, true}) {
        // The stored choice is 1 for Portuguese and 2 for English.
        language_choice.store(portuguese ? 1 : 2);
        const std::string reason = portuguese ? "Aguarde a instalação terminar." : "Wait for the install to finish.";
        for (const running_case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (portuguese ? ", in Portuguese" : ""));
            std::unique_ptr<managed_source_beside_launcher> source;
            if (c.behind_launcher)
                source.reset(new managed_source_beside_launcher());
            installed_game.built_commit = c.behind_launcher ? std::string(40, '0') : std::string(launcher_commit);
            game_state.store(c.state);
            installed_game.game_compiled = c.compiled;
            current_page = Home;
            // Two frames: a card that sizes itself to its content is drawn from its second.
            frame_record before = run_frames(2);
            // The check before the install is the control: only because these buttons can be
            // pressed now does finding them disabled later point to the install.
            for (const label& l : c.disabled) {
                const char* const text = portuguese ? l.portuguese : l.english;
                ASSERT_NE(before.item(text), nullptr) << text << "\n" << before.describe();
                EXPECT_TRUE(before.item(text)->enabled) << text << " before the install";
            }
            EXPECT_FALSE(before.shows(reason)) << before.describe();

            request_install(image, folder);
            // Only the sidebar is checked on the last three pages. Home comes first and gets a
            // second frame because its card needs one.
            for (Page page : {Home, Install, Options, Report}) {
                current_page = page;
                const frame_record frame = run_frames(page == Home ? 2 : 1);
                // Stops at once if the install is over, since enabled buttons and a missing
                // progress entry would then be right and the failures below misleading.
                ASSERT_TRUE(install_running()) << "the install ended before the frames were checked";
                // The sidebar shows the progress on every page.
                bool progress_shown = false;
                for (const recorded_item& item : frame.items)
                    if (item.label.back() == '%' && item.visible &&
                        (item.label.rfind("Installing... ", 0) == 0 || item.label.rfind("Instalando... ", 0) == 0))
                        progress_shown = true;
                EXPECT_TRUE(progress_shown) << "page " << page << "\n" << frame.describe();
                // While the install runs, the progress entry stands in the sidebar instead of the
                // install item; the end of the case checks that the item comes back.
                EXPECT_EQ(frame.item(portuguese ? "Instalar jogo" : "Install game"), nullptr);
                if (page != Home)
                    continue;
                for (const label& l : c.disabled) {
                    const char* const text = portuguese ? l.portuguese : l.english;
                    const recorded_item* item = frame.item(text);
                    ASSERT_NE(item, nullptr) << text << "\n" << frame.describe();
                    EXPECT_FALSE(item->enabled) << text << " while the install runs";
                    // The reason beside it: to its right, within its height, whole.
                    bool beside = false;
                    // The reason must be a line of its own, matching in full. For a button whose
                    // right edge is at x 300 and which spans y 100 to 140, the line has to start
                    // beyond 300 and lie between 99 and 141; the one unit of slack allows for
                    // rounding. With two disabled buttons, each needs its own line beside it.
                    for (const seen_text& line : frame.lines)
                        if (line.text == reason && line.min.x > item->max.x && line.min.y >= item->min.y - 1 &&
                            line.max.y <= item->max.y + 1 && line.whole && same_colour(line.colour, palette::hint_grey))
                            beside = true;
                    EXPECT_TRUE(beside) << "no reason beside " << text << "\n" << frame.describe();
                }
                EXPECT_TRUE(texts_cut_off(frame).empty()) << texts_cut_off(frame);
            }
            // Asks the launcher's own rule as well as the drawn buttons, while the install is
            // still held.
            EXPECT_FALSE(can_play());
            // Returns only after the install has ended, so the frames below see none running and
            // the next case can request its own.
            cancel_install_and_wait();
            current_page = Home;
            const frame_record after = run_frames(2);
            for (const label& l : c.disabled) {
                const char* const text = portuguese ? l.portuguese : l.english;
                ASSERT_NE(after.item(text), nullptr) << text;
                EXPECT_TRUE(after.item(text)->enabled) << text << " after the install";
            }
            EXPECT_FALSE(after.shows(reason)) << after.describe();
            EXPECT_NE(after.item(portuguese ? "Instalar jogo" : "Install game"), nullptr) << after.describe();
        }
    }
}

// Brings each status line about the way a player would: a real install first, then for some cases
// a build pressed on the page and ended with a chosen exit code. The text is then checked for
// wording, colour and place, with Home long enough to scroll.
TEST_F(HomePage, StatusLineStaysInViewAtTheDefaultSize)
{
    // One way of reaching a status line. The text is a part of the paragraph, enough to recognise
    // it, and is_error decides whether red or green is expected.
    struct status_case {
        const char* name;
        bool portuguese;
        const char* build_exit;  // the build's exit code, or no build
        const char* text;
        bool is_error;
    };
    // Exit code 0 still counts as an error here, because success also requires a built game and
    // the folder has none. That row's text stops just before the script's name, which is checked
    // separately below.
    const status_case cases[] = {
        {"after an install", false, nullptr, "Game files installed! Now press \"BUILD THE GAME\".", false},
        {"after an install, in Portuguese", true, nullptr,
         "Arquivos do jogo instalados! Agora clique em \"RECOMPILAR O JOGO\".", false},
        // The launcher folder of the test holds no built game.
        {"after a build that left no built game", false, "0",
         "The build ended without a built game: its script did not run (PowerShell ended without running ", true},
        {"after a failed build", false, "3", "The build failed (code 3). See the message in the PowerShell window",
         true},
        {"after a failed build, in Portuguese", true, "3", "A recompilação falhou (código 3).", true},
    };
    for (const status_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        // A real install in a launcher folder of the test's own: the long Home
        // page of a game that is installed and not compiled.
        const std::wstring folder = launcher_folder_of_test(L"home-status");
        request_install(small_game_image(folder, L"game.iso"), folder);
        // The job pointer turns null once a frame has taken the finished install, so frames have
        // to keep running while waiting; a plain sleep would never get there.
        ASSERT_TRUE(run_frames_until([](const frame_record&) { return current_install_job() == nullptr; }))
            << "the install was not taken within 60 s";
        // The test does not choose the page itself: Home must be current when the install has been
        // taken.
        ASSERT_EQ(current_page, Home);
        // The check of the installed files ends on its own time. Waiting for it and then drawing a
        // frame means the buttons pressed below belong to the settled state.
        ASSERT_TRUE(wait_for_usa_check()) << "the USA check did not end within 30 s";
        run_frame();

        std::unique_ptr<held_build> build;
        if (c.build_exit != nullptr) {
            build.reset(new held_build(L"home-status-build"));
            // Set before the buttons are pressed, because a child process gets its environment
            // when it is created. Here the page starts the build, not the held_build object, which
            // only prepares it and holds it.
            build->environment.set(L"QUILLMAR_POWERSHELL_EXIT", utf8_to_wide(c.build_exit));
            frame_record pressed;
            // The two labels differ only in their capitals in English: "BUILD THE GAME" on the
            // page opens the question, and "Build the game" confirms it.
            ASSERT_EQ(click_item(c.portuguese ? "RECOMPILAR O JOGO" : "BUILD THE GAME", pressed), "");
            run_frames(2);  // the first build asks first
            ASSERT_EQ(click_item(c.portuguese ? "Recompilar o jogo" : "Build the game", pressed), "");
            run_frame();  // the outcome step carries out the press
            ASSERT_EQ(poll_build_process(), JobState::Running) << status_text;
            const frame_record building = run_frame();
            const seen_text line =
                building.paragraph_with(c.portuguese ? "Recompilando o jogo: acompanhe"
                                                     : "Building the game: follow it in the PowerShell window");
            EXPECT_TRUE(line.whole && line.max.y <= 700) << "the build's status line is out of view\n"
                                                         << building.describe();
            // The order matters: the build is released, its process ends, a frame takes the exit
            // code and sets the status, and only then can the renewed check of the game be waited
            // for.
            build->release();
            ASSERT_TRUE(wait_until_no_build_runs()) << "the held build did not end";
            run_frame();  // takes the build's outcome, which checks the game again
            ASSERT_TRUE(wait_for_usa_check()) << "the USA check did not end within 30 s";
        }
        const frame_record frame = run_frames(2);
        const seen_text status = frame.paragraph_with(c.text);
        // A paragraph that is not found comes back with empty text. This stops the case there,
        // since the position and colour of a missing line mean nothing.
        ASSERT_FALSE(status.text.empty()) << "status line not drawn: " << c.text << "\n" << frame.describe();
        EXPECT_TRUE(status.whole) << frame.describe();
        EXPECT_LE(status.max.y, 700.0f);
        EXPECT_TRUE(same_colour(status.colour, c.is_error ? palette::accent_red : palette::success_green));
        // A file name stays whole on its line, and no line starts with a period.
        bool name_whole = false;
        // Goes through the lines as they are wrapped on screen, not whole paragraphs: a script
        // name split over two lines is found in neither. The search for a period looks at position
        // 0 only, so a period later in the line is fine.
        for (const seen_text& line : frame.lines) {
            EXPECT_NE(line.text.rfind('.', 0), 0u) << "a line starts with a period: " << line.text;
            name_whole = name_whole || line.text.find("quillmar_rebuild.ps1") != std::string::npos;
        }
        // Only the row about the script that did not run mentions the script, so the name is
        // required there alone.
        if (std::string(c.text).find("without running") != std::string::npos)
            EXPECT_TRUE(name_whole) << "the script's name is broken across lines\n" << frame.describe();
        // The page is longer than the window and scrolls above the status line.
        const recorded_window* body = frame.window("body");
        const recorded_window* page = frame.window("page");
        ASSERT_NE(body, nullptr);
        ASSERT_NE(page, nullptr);
        // Guards the test itself: if the page fitted in the window, the status line would be in
        // view without any of the layout being tested.
        EXPECT_GT(body->scroll_max_y, 0.0f) << "the page fits without scrolling: the case shows nothing";
        EXPECT_GE(status.min.y, body->max.y);
        EXPECT_EQ(page->scroll_max_y, 0.0f) << "the content area itself scrolls";
        // Lets the check of the game end before the job is destroyed and the status cleared, so
        // that the next case starts with no work or message left from this one.
        EXPECT_TRUE(wait_for_usa_check());
        destroy_install_job();
        set_status("", false);
    }
}
