// What a failed install says on headless frames of the real interface, in
// both languages: the job's English text in the player's words, the refused
// name of an unsafe image, and whether the installed game is still there.
// And files dropped on the window: a real WM_DROPFILES with an HDROP through
// the window procedure, turned into the same install as the file dialog's or
// refused on the status line.
#include "page_frames.h"
#include "screens/activities.h"
#include "screens/pages.h"
#include "screens/screen.h"
#include "host/window.h"
#include "update/self_update.h"

#include <shellapi.h>
#include <shlobj.h>

using namespace page_frames;

namespace {

// A drop as the shell makes it: DROPFILES followed by the wide names, each
// ending in a zero, and a second zero at the end. The window procedure frees it.
HDROP make_drop(const std::vector<std::wstring>& files)
{
    size_t characters = 1;
    for (const std::wstring& file : files)
        characters += file.size() + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + characters * sizeof(wchar_t));
    if (memory == nullptr)
        return nullptr;
    DROPFILES* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    wchar_t* names = reinterpret_cast<wchar_t*>(drop + 1);
    for (const std::wstring& file : files) {
        wcscpy(names, file.c_str());
        names += file.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

void drop_on_window(const std::vector<std::wstring>& files)
{
    window_procedure(main_window, WM_DROPFILES, reinterpret_cast<WPARAM>(make_drop(files)), 0);
}

class InstallWords : public PageFrames {};

}  // namespace

TEST_F(InstallWords, FailuresInThePlayersLanguage)
{
    struct failure_case {
        const char* name;
        bool portuguese;
        bool game_before;  // a game is installed when the image is tried
        std::vector<tree_item> image;
        std::vector<std::string> shown;      // parts of the status line, in order
        std::vector<std::string> not_shown;  // parts it must not have
    };
    const std::vector<tree_item> unsafe = {tree_file("default.xex", "x"), tree_file("a|b", "x")};
    const std::vector<tree_item> no_game = {tree_file("readme.txt", "not a game")};
    const std::vector<failure_case> cases = {
        // first install: no game to keep
        {"no default.xex",
         false,
         false,
         no_game,
         // which image: after two drops a player could not tell
         {"Install failed: This disc image has no default.xex: it is not an Xbox 360 game disc.",
          "Image: \"tried.iso\"."},
         {"not found in the image", "Your installed game was not changed."}},
        {"no default.xex, Portuguese",
         true,
         false,
         no_game,
         {"Não foi possível instalar: Esta imagem de disco não tem default.xex: não é um disco de jogo do Xbox 360.",
          "Imagem: \"tried.iso\"."},
         {"Seu jogo instalado não foi alterado."}},
        {"unsafe name",
         false,
         false,
         unsafe,
         {"Install failed: The disc image holds a file name that cannot be written safely", "Refused name: \"a|b\"."},
         {"unsafe file name in the image"}},
        // over an installed game, which stays
        {"unsafe name over a game",
         false,
         true,
         unsafe,
         {"Refused name: \"a|b\".", "Image: \"tried.iso\".", "Your installed game was not changed."},
         {}},
        {"unsafe name over a game, Portuguese",
         true,
         true,
         unsafe,
         {"Não foi possível instalar: A imagem de disco tem um nome de arquivo", "Nome recusado: \"a|b\".",
          "Seu jogo instalado não foi alterado."},
         {}},
        {"no default.xex over a game",
         false,
         true,
         no_game,
         {"it is not an Xbox 360 game disc.", "Your installed game was not changed."},
         {"Refused name"}},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        const std::wstring folder = launcher_folder_of_test(L"install-words");
        current_page = Install;
        if (c.game_before) {
            request_install(small_game_image(folder, L"game.iso"), folder);
            ASSERT_TRUE(wait_for_job_end());
            run_frame();
            ASSERT_TRUE(wait_for_usa_check());
            current_page = Install;
        }
        const std::wstring image = path_join(folder, L"tried.iso");
        ASSERT_EQ(write_tree_image_file(image, c.image), "");
        install_confirmed(image, folder);
        ASSERT_TRUE(wait_for_job_end());
        const frame_record frame = run_frames(2);
        EXPECT_TRUE(status_is_error);
        size_t at = 0;
        for (const std::string& part : c.shown) {
            const size_t found = status_text.find(part, at);
            EXPECT_NE(found, std::string::npos) << "missing \"" << part << "\" in " << status_text;
            if (found != std::string::npos)
                at = found + part.size();
        }
        for (const std::string& part : c.not_shown)
            EXPECT_EQ(status_text.find(part), std::string::npos) << status_text;
        // As drawn: the whole line, wrapped inside the page.
        const seen_text shown = frame.paragraph_with(c.shown.back());
        EXPECT_FALSE(shown.text.empty()) << frame.describe();
        EXPECT_TRUE(shown.whole);
        EXPECT_TRUE(same_colour(shown.colour, palette::accent_red));
        EXPECT_EQ(path_exists(path_join(folder, L"game\\default.xex")), c.game_before);
        EXPECT_TRUE(wait_for_usa_check());
        installed_game.game_root.clear();
        game_state.store(not_installed);
        set_status("", false);
    }
}

TEST_F(InstallWords, DroppedFiles)
{
    const std::wstring folder = make_scratch_folder(L"dropped");
    const std::wstring not_an_image = path_join(folder, L"holiday photo.iso");
    ASSERT_TRUE(write_whole_file(not_an_image, std::string(70000, 'p')));
    const std::wstring second = path_join(folder, L"second.iso");
    ASSERT_TRUE(write_whole_file(second, "x"));
    struct drop_case {
        const char* name;
        bool portuguese;
        std::vector<std::wstring> files;
        bool installs;      // an install runs (and fails: the file is no disc image)
        std::string shown;  // on the status line afterwards
    };
    const std::vector<drop_case> cases = {
        {"a file that is no disc image",
         false,
         {not_an_image},
         true,
         "Install failed: This file is not an Xbox 360 game disc image."},
        {"a file that is no disc image, Portuguese",
         true,
         {not_an_image},
         true,
         "Não foi possível instalar: Este arquivo não é uma imagem de disco de jogo do Xbox 360."},
        {"two files", false, {not_an_image, second}, false, "Drop one file at a time: the game's .iso file."},
        {"a folder", false, {folder}, false, "That is not a file: drop the game's .iso file."},
        {"a folder, Portuguese", true, {folder}, false, "Isso não é um arquivo: solte o arquivo .iso do jogo."},
        {"a file that is gone",
         false,
         {path_join(folder, L"gone.iso")},
         false,
         "That is not a file: drop the game's .iso file."},
    };
    for (const drop_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        current_page = Home;
        set_status("before the drop", false);
        run_frame();
        drop_on_window(c.files);
        run_frame();  // the frame takes the drop
        EXPECT_EQ(current_page, Install) << "the drop shows the Install page";
        if (c.installs) {
            EXPECT_NE(current_install_job(), nullptr) << "no install started";
            ASSERT_TRUE(wait_for_job_end());
        }
        const frame_record frame = run_frames(2);
        EXPECT_EQ(current_install_job(), nullptr);
        const seen_text shown = frame.paragraph_with(c.shown);
        EXPECT_FALSE(shown.text.empty()) << c.shown << "\n" << frame.describe();
        EXPECT_TRUE(same_colour(shown.colour, palette::accent_red));
        // Taken once: the next frame finds nothing to do.
        set_status("", false);
        run_frame();
        EXPECT_EQ(status_text, "");
    }
}

TEST_F(InstallWords, ADropWhileAnInstallRunsIsRefused)
{
    const std::wstring folder = launcher_folder_of_test(L"drop-while-running");
    current_page = Install;
    job_gate gate(held_install_bytes);  // the install holds until its cancel below
    request_install(large_game_image(folder, L"large.iso"), folder);
    frame_record frame = run_frame();
    ASSERT_TRUE(install_running());
    install_job* running = current_install_job();
    current_page = Options;
    drop_on_window({small_game_image(folder, L"game.iso")});
    frame = run_frame();
    EXPECT_EQ(current_install_job(), running) << "the running install was replaced";
    EXPECT_TRUE(frame.shows("An install is already running")) << frame.describe();
    EXPECT_EQ(current_page, Options);
    running->cancel_requested.store(true);
    ASSERT_TRUE(wait_for_job_end());
}

// While the window waits for a newly installed launcher to come up, this
// process ends with the hand-over: a dropped image starts no install, and
// the refusal says why; an update check counts the hand-over as the
// download it ends.
TEST_F(InstallWords, ADropWhileTheNewLauncherStartsIsRefused)
{
    const std::wstring folder = launcher_folder_of_test(L"drop-while-handing-over");
    current_page = Home;
    run_frame();
    set_handover_state_for_test(Handover::Waiting);
    EXPECT_TRUE(running_activities().has(Activity::Download));
    drop_on_window({small_game_image(folder, L"game.iso")});
    run_frame();
    EXPECT_EQ(current_install_job(), nullptr) << "an install started during the hand-over";
    EXPECT_EQ(status_text, "The install cannot start yet: the new launcher is starting.");
    EXPECT_TRUE(status_is_error);
    set_handover_state_for_test(Handover::None);
    EXPECT_FALSE(running_activities().has(Activity::Download));
}
