// The check and repair of the game files as a player meets them on real
// frames of the Options page: "Verify game files" by mouse and by keyboard,
// the progress on the page and in the sidebar with Cancel, the outcome said
// once (in the section, or on the status line of another page), the verdict
// kept to the install it was made on, the game state looked at again after
// the work, and "Repair from the disc image" after damage was found.
#include "install/game_files.h"
#include "host/imgui_access.h"
#include "install/game_manifest.h"
#include "page_frames.h"
#include "screens/game_files_panel.h"
#include "screens/install_confirmation.h"
#include "screens/pages.h"
#include "screens/screen.h"

using namespace page_frames;

namespace {

class GameFilesPage : public PageFrames {
protected:
    void SetUp() override
    {
        PageFrames::SetUp();
        // Tall enough for the whole Options page: its buttons are clicked
        // where they are drawn, without scrolling.
        stop_page_harness();
        ASSERT_EQ(start_page_harness(1.0f, ImVec2(1120, 1800)), "");
    }

    void TearDown() override
    {
        cancel_game_files_job_and_wait();
        run_frame();  // the outcome step takes what is left
        PageFrames::TearDown();
    }
};

bool status_shows(const std::string& part)
{
    return status_text.find(part) != std::string::npos;
}

// Frames until the job ended and its outcome was taken, and until the look
// at the game it makes (its USA check) is over: the page as the player sees
// it a moment after the work.
frame_record frames_until_taken()
{
    EXPECT_TRUE(run_frames_until([](const frame_record&) {
        return current_game_files_job() == nullptr && !game_files_job_running();
    })) << "the work did not end within 60 s";
    EXPECT_TRUE(wait_for_usa_check()) << "the USA check did not end within 30 s";
    return run_frame();
}

// How many times a text shows in a frame, its section and the status line alike.
int times_shown(const frame_record& frame, const std::string& part)
{
    int count = 0;
    for (const seen_text& paragraph : frame.paragraphs())
        for (size_t at = paragraph.text.find(part); at != std::string::npos; at = paragraph.text.find(part, at + 1))
            ++count;
    return count;
}

// The sidebar's Options button while a check runs: "Verifying... N%".
const recorded_item* sidebar_progress(const frame_record& frame)
{
    for (const recorded_item& item : frame.items)
        if (item.label.rfind("Verifying... ", 0) == 0)
            return &item;
    return nullptr;
}

}  // namespace

// A player's whole way: the game installed from the Install page, a file
// damaged, Verify with its progress on the page, Repair with its own, and
// Verify once more finds everything intact.
TEST_F(GameFilesPage, InstallDamageVerifyRepairAndVerifyAgain)
{
    const std::wstring folder = launcher_folder_of_test(L"game-files-player");
    const std::wstring image = path_join(folder, L"torvane.iso");
    ASSERT_EQ(write_tree_image_file(image, {tree_file("default.xex", pattern_bytes(3 << 20, 1)),
                                            tree_directory("data", {tree_file("levels.pak", pattern_bytes(5 << 20, 2)),
                                                                    tree_file("small.bin", pattern_bytes(900, 3))})}),
              "");
    current_page = Install;
    request_install(image, folder);
    ASSERT_TRUE(run_frames_until([](const frame_record&) { return status_shows("Game files installed!"); }))
        << "the install did not end within 60 s; status: " << status_text;
    ASSERT_TRUE(wait_for_usa_check());
    const std::wstring levels = path_join(folder, L"game\\data\\levels.pak");
    std::string good;
    ASSERT_TRUE(read_whole_file(levels, good));
    std::string bad = good;
    bad[(4 << 20) + 3] ^= 0x10;
    ASSERT_TRUE(write_whole_file(levels, bad));

    current_page = Options;
    frame_record frame = run_frames(2);
    {
        job_gate held;
        ASSERT_EQ(click_item("Verify game files", frame), "");
        ASSERT_TRUE(run_frames_until([&](const frame_record& seen) {
            return held.holding() && seen.shows("Checking the game files...") && seen.shows("/ 3 files") &&
                   seen.item("Cancel") != nullptr;
        })) << "the check's progress was not drawn within 60 s";
    }
    frame = frames_until_taken();
    EXPECT_EQ(times_shown(frame, "1 game file is damaged or missing: data\\levels.pak."), 1) << frame.describe();
    EXPECT_EQ(status_text, "");

    {
        job_gate held;
        ASSERT_EQ(click_item("Repair from the disc image", frame), "");
        ASSERT_TRUE(run_frames_until([&](const frame_record& seen) {
            return held.holding() &&
                   (seen.shows("Checking the game files...") || seen.shows("Repairing the damaged game files..."));
        })) << "the repair's progress was not drawn within 60 s";
    }
    frame = frames_until_taken();
    EXPECT_EQ(times_shown(frame, "Repaired 1 game file: all 3 are intact now."), 1) << frame.describe();
    EXPECT_EQ(status_text, "");
    std::string now;
    ASSERT_TRUE(read_whole_file(levels, now));
    EXPECT_TRUE(now == good) << "levels.pak is not as the image holds it";

    // A repair looks at the game again (its USA check), as after an install.
    ASSERT_TRUE(wait_for_usa_check()) << "the USA check did not end within 30 s";
    frame = run_frame();
    ASSERT_EQ(click_item("Verify game files", frame), "");
    frame = frames_until_taken();
    EXPECT_EQ(times_shown(frame, "All 3 game files are intact."), 1) << frame.describe();
    EXPECT_EQ(status_text, "");
}

TEST_F(GameFilesPage, VerifyFindsTheDamageAndRepairMendsIt)
{
    const std::wstring folder = launcher_folder_of_test(L"game-files-page");
    const std::wstring image = small_game_image(folder, L"game.iso");
    ASSERT_FALSE(image.empty());
    std::string error;
    ASSERT_TRUE(install_game_from_image(image, folder, nullptr, error)) << error;
    installed_game.game_root = folder;
    game_state.store(usa_confirmed);
    const std::wstring data = path_join(folder, L"game\\data.bin");
    std::string good;
    ASSERT_TRUE(read_whole_file(data, good));
    std::string bad = good;
    bad[100] ^= 1;
    ASSERT_TRUE(write_whole_file(data, bad));

    current_page = Options;
    frame_record frame = run_frames(2);
    const recorded_item* verify = frame.item("Verify game files");
    ASSERT_NE(verify, nullptr) << frame.describe();
    EXPECT_TRUE(verify->enabled);
    EXPECT_EQ(frame.item("Repair from the disc image"), nullptr) << "repair is offered before any damage is known";
    ASSERT_EQ(click_item("Verify game files", frame), "");
    frame = frames_until_taken();
    EXPECT_EQ(times_shown(frame, "1 game file is damaged or missing: data.bin."), 1) << frame.describe();
    EXPECT_TRUE(same_colour(frame.paragraph_with("damaged or missing").colour, palette::accent_red));

    ASSERT_NE(frame.item("Repair from the disc image"), nullptr) << frame.describe();
    ASSERT_EQ(click_item("Repair from the disc image", frame), "");
    frame = frames_until_taken();
    EXPECT_EQ(times_shown(frame, "Repaired 1 game file: all 2 are intact now."), 1) << frame.describe();
    EXPECT_TRUE(same_colour(frame.paragraph_with("Repaired").colour, palette::success_green));
    std::string now;
    ASSERT_TRUE(read_whole_file(data, now));
    EXPECT_TRUE(now == good) << "data.bin is not as the image holds it";
}

TEST_F(GameFilesPage, ProgressShowsOnThePageAndInTheSidebarAndCancelStopsIt)
{
    // A game folder whose manifest lists 8 GiB of sparse data: checking it
    // takes seconds, while frames are drawn.
    const std::wstring folder = launcher_folder_of_test(L"game-files-progress");
    const std::wstring game = path_join(folder, L"game");
    ASSERT_TRUE(write_file_making_folders(path_join(game, L"default.xex"), "XEX2 game"));
    GameManifest manifest;
    manifest.image_path = "C:\\nowhere\\game.iso";
    manifest.image_fingerprint = std::string(64, 'A');
    manifest.files.push_back({"default.xex", 9, std::string(64, 'b')});
    for (int i = 0; i < 8; ++i) {
        const std::wstring name = L"filler" + std::to_wstring(i);
        ASSERT_TRUE(make_sparse_file(path_join(game, name), 1ll << 30));
        manifest.files.push_back({narrow(name), 1ull << 30, std::string(64, 'c')});
    }
    std::string error;
    ASSERT_TRUE(write_game_manifest(game, manifest, error)) << error;
    installed_game.game_root = folder;
    game_state.store(usa_confirmed);

    current_page = Options;
    frame_record frame = run_frames(2);
    // By keyboard: Tab moves the focus through the page until it reaches the button.
    const recorded_item* verify = frame.item("Verify game files");
    ASSERT_NE(verify, nullptr) << frame.describe();
    const ImGuiID verify_id = verify->id;
    bool focused = false;
    for (int i = 0; i < 80 && !focused; ++i) {
        press_key(ImGuiKey_Tab);
        focused = focused_item_id() == verify_id;
    }
    ASSERT_TRUE(focused) << "Tab never reached \"Verify game files\"";
    // The check holds after its first pieces until the Cancel below.
    job_gate gate(held_install_bytes);
    press_key(ImGuiKey_Enter);
    frame = run_frame();
    ASSERT_TRUE(game_files_job_running()) << "Enter did not start the check; status: " << status_text;

    bool page_progress = false, sidebar = false;
    ASSERT_TRUE(run_frames_until([&](const frame_record& seen) {
        page_progress = page_progress || (seen.shows("Checking the game files...") && seen.shows("/ 9 files") &&
                                          seen.item("Cancel") != nullptr);
        sidebar = sidebar || sidebar_progress(seen) != nullptr;
        return (page_progress && sidebar) || !game_files_job_running();
    })) << "no progress seen within 60 s";
    ASSERT_TRUE(page_progress && sidebar) << "the check ended before its progress was drawn";
    frame = last_frame();
    ASSERT_EQ(click_item("Cancel", frame), "");
    ASSERT_TRUE(run_frames_until([](const frame_record&) { return !game_files_job_running(); }))
        << "the cancel was not taken within 60 s";
    frame = run_frame();
    EXPECT_EQ(times_shown(frame, "Verification cancelled."), 1) << frame.describe();
    EXPECT_EQ(sidebar_progress(frame), nullptr);
    EXPECT_NE(frame.item("Options"), nullptr) << "the sidebar button did not get its name back";
}

// The check and the install do not run side by side, whichever starts first.
TEST_F(GameFilesPage, CheckAndInstallRefuseEachOther)
{
    const std::wstring folder = launcher_folder_of_test(L"game-files-install");
    const std::wstring small = small_game_image(folder, L"small.iso");
    ASSERT_FALSE(small.empty());
    std::string error;
    ASSERT_TRUE(install_game_from_image(small, folder, nullptr, error)) << error;
    installed_game.game_root = folder;
    game_state.store(usa_confirmed);
    current_page = Options;

    // An install held running (over the installed game, so it asks first):
    // the check is refused, in words. The gate holds the check below too,
    // until the test ends.
    job_gate gate(held_install_bytes);
    request_install(large_game_image(folder, L"large.iso"), folder);
    run_frame();
    ASSERT_TRUE(install_replace_waiting()) << "replacing the installed game did not ask";
    answer_install_replace(true);
    ASSERT_TRUE(install_running());
    request_game_files_work(GameFilesWork::Verify, L"");
    EXPECT_FALSE(game_files_job_running());
    EXPECT_EQ(status_text, "The game files cannot be checked yet: Wait for the install to finish.");
    set_status("", false);
    const frame_record frame = run_frame();
    const recorded_item* verify = frame.item("Verify game files");
    ASSERT_NE(verify, nullptr) << frame.describe();
    EXPECT_FALSE(verify->enabled) << "Verify is offered while the game folder is being replaced";
    // Beside the disabled button, why.
    const seen_text why = frame.paragraph_with("Wait for the install to finish.");
    ASSERT_FALSE(why.text.empty()) << frame.describe();
    EXPECT_TRUE(why.whole);
    EXPECT_TRUE(same_colour(why.colour, palette::hint_grey));
    EXPECT_GE(why.min.x, verify->max.x) << "the reason is not beside the button";
    cancel_install_and_wait();
    run_frame();
    destroy_install_job();

    // A check of 8 GiB of sparse files, held running: the install is refused.
    const std::wstring game = path_join(folder, L"game");
    GameManifest manifest;
    manifest.image_path = "C:\\nowhere\\game.iso";
    manifest.image_fingerprint = std::string(64, 'A');
    for (int i = 0; i < 8; ++i) {
        const std::wstring name = L"filler" + std::to_wstring(i);
        ASSERT_TRUE(make_sparse_file(path_join(game, name), 1ll << 30));
        manifest.files.push_back({narrow(name), 1ull << 30, std::string(64, 'c')});
    }
    ASSERT_TRUE(write_game_manifest(game, manifest, error)) << error;
    request_game_files_work(GameFilesWork::Verify, L"");
    ASSERT_TRUE(game_files_job_running()) << status_text;
    request_install(small, folder);
    EXPECT_FALSE(install_running());
    EXPECT_EQ(status_text, "The install cannot start yet: Wait for the check of the game files to finish.");
}

// An install of an older launcher has no list of its files: the player is
// asked for the image, another image is refused in words and changes
// nothing, and the image it came from makes the list.
TEST_F(GameFilesPage, AnOldInstallTakesItsListOnlyFromItsOwnImage)
{
    const std::wstring folder = launcher_folder_of_test(L"game-files-old-install");
    const std::wstring image = small_game_image(folder, L"game.iso");
    ASSERT_FALSE(image.empty());
    std::string error;
    ASSERT_TRUE(install_game_from_image(image, folder, nullptr, error)) << error;
    const std::wstring game = path_join(folder, L"game");
    const std::wstring manifest = path_join(game, game_manifest_name);
    ASSERT_TRUE(DeleteFileW(manifest.c_str()));
    const std::wstring other = path_join(folder, L"other.iso");
    ASSERT_EQ(write_tree_image_file(other, {tree_file("default.xex", "XEX2 another game"),
                                            tree_file("data.bin", pattern_bytes(70000, 7))}),
              "");
    installed_game.game_root = folder;
    game_state.store(usa_confirmed);
    const std::map<std::wstring, std::string> before = list_tree(game);

    current_page = Options;
    frame_record frame = run_frames(2);
    ASSERT_EQ(click_item("Verify game files", frame), "");
    frame = frames_until_taken();
    EXPECT_TRUE(frame.shows("older launcher")) << frame.describe();
    EXPECT_NE(frame.item("Choose the disc image..."), nullptr) << frame.describe();

    // What the file dialog would hand over.
    request_game_files_work(GameFilesWork::Verify, other);
    frame = frames_until_taken();
    EXPECT_EQ(times_shown(frame, "This is not the disc image this game was installed from."), 1) << frame.describe();
    EXPECT_NE(frame.item("Choose the disc image..."), nullptr) << "another try is not offered";
    EXPECT_EQ(tree_difference(list_tree(game), before), "") << "the other image changed the game folder";

    request_game_files_work(GameFilesWork::Verify, image);
    frame = frames_until_taken();
    EXPECT_TRUE(frame.shows("All 2 game files are intact. The list of the game files was made from the disc image."))
        << frame.describe();
    EXPECT_TRUE(path_exists(manifest));
}

// A verdict is of the install it was made on: after a new install the
// Options page shows no verdict and offers nothing of the game before.
TEST_F(GameFilesPage, ANewInstallDropsTheVerdictOfTheGameBefore)
{
    const std::wstring folder = launcher_folder_of_test(L"game-files-new-install");
    const std::wstring small = small_game_image(folder, L"small.iso");
    const std::wstring bigger = path_join(folder, L"bigger.iso");
    ASSERT_EQ(write_tree_image_file(bigger, {tree_file("default.xex", "XEX2 game"),
                                             tree_file("data.bin", pattern_bytes(70000, 7)),
                                             tree_directory("more", {tree_file("a.bin", pattern_bytes(500, 1)),
                                                                     tree_file("b.bin", pattern_bytes(600, 2))})}),
              "");
    current_page = Install;
    request_install(small, folder);
    ASSERT_TRUE(run_frames_until([](const frame_record&) { return status_shows("Game files installed!"); }))
        << "the install did not end within 60 s; status: " << status_text;
    ASSERT_TRUE(wait_for_usa_check());
    ASSERT_TRUE(DeleteFileW(path_join(folder, L"game\\data.bin").c_str()));

    current_page = Options;
    frame_record frame = run_frames(2);
    ASSERT_EQ(click_item("Verify game files", frame), "");
    frame = frames_until_taken();
    ASSERT_TRUE(frame.shows("1 game file is damaged or missing: data.bin.")) << frame.describe();
    ASSERT_NE(frame.item("Repair from the disc image"), nullptr) << frame.describe();

    current_page = Install;
    install_confirmed(bigger, folder);
    ASSERT_TRUE(run_frames_until([](const frame_record&) { return status_shows("Game files installed!"); }))
        << "the second install did not end within 60 s; status: " << status_text;
    ASSERT_TRUE(wait_for_usa_check());
    frame = run_frame();
    ASSERT_EQ(click_item("Options", frame), "");
    frame = run_frames(2);
    EXPECT_FALSE(frame.shows("damaged or missing")) << frame.describe();
    EXPECT_EQ(frame.item("Repair from the disc image"), nullptr) << "a repair of the game before is offered";

    ASSERT_EQ(click_item("Verify game files", frame), "");
    frame = frames_until_taken();
    EXPECT_EQ(times_shown(frame, "All 4 game files are intact."), 1) << frame.describe();
}

// A check that finds default.xex missing is what Home says next: no USA
// verdict and no BUILD THE GAME over a game without its default.xex; the
// repair still works on that folder, and Home offers the build again.
TEST_F(GameFilesPage, AVerifyThatFindsTheGameGoneIsWhatHomeSays)
{
    const std::wstring folder = launcher_folder_of_test(L"game-files-xex-missing");
    const std::wstring image = small_game_image(folder, L"game.iso");
    ASSERT_FALSE(image.empty());
    current_page = Install;
    request_install(image, folder);
    ASSERT_TRUE(run_frames_until([](const frame_record&) { return status_shows("Game files installed!"); }))
        << "the install did not end within 60 s; status: " << status_text;
    ASSERT_TRUE(wait_for_usa_check());
    frame_record frame = run_frame();
    ASSERT_NE(frame.item("BUILD THE GAME"), nullptr) << frame.describe();
    ASSERT_TRUE(DeleteFileW(path_join(folder, L"game\\default.xex").c_str()));

    ASSERT_EQ(click_item("Options", frame), "");
    frame = run_frames(2);
    ASSERT_EQ(click_item("Verify game files", frame), "");
    frame = frames_until_taken();
    EXPECT_EQ(times_shown(frame, "1 game file is damaged or missing: default.xex."), 1) << frame.describe();
    const recorded_item* repair = frame.item("Repair from the disc image");
    ASSERT_NE(repair, nullptr) << frame.describe();
    EXPECT_TRUE(repair->enabled) << "the folder without default.xex cannot be repaired";

    ASSERT_EQ(click_item("Home", frame), "");
    frame = run_frames(2);
    EXPECT_EQ(frame.item("BUILD THE GAME"), nullptr) << "BUILD THE GAME is offered over a game without default.xex";
    EXPECT_FALSE(frame.shows("Game installed")) << frame.describe();
    EXPECT_FALSE(frame.shows("is not the USA version")) << frame.describe();
    EXPECT_TRUE(frame.shows("Game not installed.")) << frame.describe();

    ASSERT_EQ(click_item("Options", frame), "");
    frame = run_frames(2);
    ASSERT_EQ(click_item("Repair from the disc image", frame), "");
    frame = frames_until_taken();
    EXPECT_EQ(times_shown(frame, "Repaired 1 game file: all 2 are intact now."), 1) << frame.describe();
    EXPECT_TRUE(path_exists(path_join(folder, L"game\\default.xex")));
    ASSERT_EQ(click_item("Home", frame), "");
    frame = run_frames(2);
    EXPECT_NE(frame.item("BUILD THE GAME"), nullptr) << frame.describe();
    EXPECT_FALSE(frame.shows("Game not installed.")) << frame.describe();
}

// A result is said once: where the player is when the work ends. Ended on
// another page, it is on the status line; on Options, in the section only.
TEST_F(GameFilesPage, TheOutcomeIsShownOnce)
{
    const std::wstring folder = launcher_folder_of_test(L"game-files-once");
    const std::wstring image = small_game_image(folder, L"game.iso");
    ASSERT_FALSE(image.empty());
    std::string error;
    ASSERT_TRUE(install_game_from_image(image, folder, nullptr, error)) << error;
    installed_game.game_root = folder;
    game_state.store(usa_confirmed);

    for (const bool portuguese : {false, true}) {
        SCOPED_TRACE(portuguese ? "Portuguese" : "English");
        language_choice.store(portuguese ? 1 : 2);
        const std::string intact =
            portuguese ? "Todos os 2 arquivos do jogo estão intactos." : "All 2 game files are intact.";
        const std::string options = portuguese ? "Opções" : "Options";
        const std::string home = portuguese ? "Início" : "Home";
        const std::string verify = portuguese ? "Verificar arquivos do jogo" : "Verify game files";
        current_page = Options;
        frame_record frame = run_frames(2);
        // Ends on Options.
        ASSERT_EQ(click_item(verify, frame), "");
        frame = frames_until_taken();
        EXPECT_EQ(times_shown(frame, intact), 1) << frame.describe();
        EXPECT_EQ(status_text, "");

        // Ends on Home.
        {
            job_gate held;
            ASSERT_EQ(click_item(verify, frame), "");
            ASSERT_TRUE(held.wait_until_holding()) << "the check did not start";
            frame = run_frame();
            ASSERT_EQ(click_item(home, frame), "");
        }
        frame = frames_until_taken();
        EXPECT_EQ(status_text, intact);
        EXPECT_EQ(times_shown(frame, intact), 1) << frame.describe();
        ASSERT_EQ(click_item(options, frame), "");
        frame = run_frames(2);
        EXPECT_EQ(times_shown(frame, intact), 1) << frame.describe();
        EXPECT_EQ(status_text, "");
    }
}

namespace {

// Every text of the page a player cannot read whole across, the page
// scrolled from its top to its end; empty when there is none.
std::string cut_off_on_the_whole_page()
{
    frame_record frame = run_frames(3);
    std::string found = texts_cut_off(frame);
    const recorded_window* body = frame.window("body");
    if (body == nullptr)
        return found + "  no page body\n";
    const float view = body->max.y - body->min.y;
    for (float y = view / 2; y < body->scroll_max_y + view / 2; y += view / 2) {
        frame = scroll_window_to("body", y);
        found += texts_cut_off(frame);
        body = frame.window("body");
        if (body == nullptr)
            break;
    }
    scroll_window_to("body", 0);
    return found;
}

}  // namespace

// Repair in the player's language: the image moved away is asked for; a file
// that is no disc image is refused in plain words and the way to choose
// another stays; the image at its new place repairs the game, and the next
// repair finds it there by itself. At every window size, no text is cut.
TEST_F(GameFilesPage, RepairFromAMovedImageInThePlayersLanguage)
{
    struct language_case {
        const char* name;
        int32_t choice;
        const char* verify;
        const char* repair;
        const char* choose;
        const char* not_an_image;
        const char* repaired;
    };
    const language_case cases[] = {
        {"English", 2, "Verify game files", "Repair from the disc image", "Choose the disc image...",
         "Could not repair the game files: This file is not an Xbox 360 game disc image.",
         "Repaired 1 game file: all 2 are intact now."},
        {"Portuguese", 1, "Verificar arquivos do jogo", "Reparar a partir da imagem de disco",
         "Escolher a imagem de disco...",
         "Não foi possível reparar os arquivos do jogo: Este arquivo não é uma imagem de disco de jogo do Xbox 360.",
         "1 arquivo do jogo reparado: todos os 2 estão intactos agora."},
    };
    const ImVec2 sizes[] = {ImVec2(900, 600), ImVec2(1120, 700), ImVec2(1800, 1100)};
    for (const language_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.choice);
        const std::wstring folder = launcher_folder_of_test(L"game-files-moved-image");
        const std::wstring first_place = small_game_image(folder, L"game.iso");
        ASSERT_FALSE(first_place.empty());
        std::string error;
        ASSERT_TRUE(install_game_from_image(first_place, folder, nullptr, error)) << error;
        installed_game.game_root = folder;
        game_state.store(usa_confirmed);
        const std::wstring new_place = path_join(folder, L"moved\\game.iso");
        ASSERT_TRUE(create_directories(extended_length_path(parent_path(new_place))));
        ASSERT_TRUE(MoveFileW(first_place.c_str(), new_place.c_str()));
        const std::wstring not_an_image = path_join(folder, L"notes.iso");
        ASSERT_TRUE(write_whole_file(not_an_image, std::string(100000, 'x')));
        const std::wstring data = path_join(folder, L"game\\data.bin");
        std::string good;
        ASSERT_TRUE(read_whole_file(data, good));
        ASSERT_TRUE(DeleteFileW(data.c_str()));

        current_page = Options;
        frame_record frame = run_frames(2);
        ASSERT_EQ(click_item(c.verify, frame), "");
        frame = frames_until_taken();
        ASSERT_NE(frame.item(c.repair), nullptr) << frame.describe();
        for (const ImVec2& size : sizes) {
            SCOPED_TRACE(std::to_string((int)size.x) + " x " + std::to_string((int)size.y));
            stop_page_harness();
            ASSERT_EQ(start_page_harness(1.0f, client_size(size, 1.0f)), "");
            EXPECT_EQ(cut_off_on_the_whole_page(), "") << last_frame().describe();
        }
        stop_page_harness();
        ASSERT_EQ(start_page_harness(1.0f, ImVec2(1120, 1800)), "");
        frame = run_frames(2);
        ASSERT_EQ(click_item(c.repair, frame), "");
        frame = frames_until_taken();
        EXPECT_TRUE(frame.shows(c.choose)) << frame.describe();

        // The dialog hands over a file that is no disc image.
        request_game_files_work(GameFilesWork::Repair, not_an_image);
        frame = frames_until_taken();
        EXPECT_EQ(times_shown(frame, c.not_an_image), 1) << frame.describe();
        EXPECT_FALSE(frame.shows("XDVDFS")) << frame.describe();
        const recorded_item* choose = frame.item(c.choose);
        ASSERT_NE(choose, nullptr) << "the way to choose another image went away\n" << frame.describe();
        EXPECT_TRUE(choose->enabled);
        for (const ImVec2& size : sizes) {
            SCOPED_TRACE(std::to_string((int)size.x) + " x " + std::to_string((int)size.y));
            stop_page_harness();
            ASSERT_EQ(start_page_harness(1.0f, client_size(size, 1.0f)), "");
            EXPECT_EQ(cut_off_on_the_whole_page(), "") << last_frame().describe();
        }
        stop_page_harness();
        ASSERT_EQ(start_page_harness(1.0f, ImVec2(1120, 1800)), "");

        // Then the image at its new place.
        request_game_files_work(GameFilesWork::Repair, new_place);
        frame = frames_until_taken();
        EXPECT_EQ(times_shown(frame, c.repaired), 1) << frame.describe();
        std::string now;
        ASSERT_TRUE(read_whole_file(data, now));
        EXPECT_TRUE(now == good);

        // Damaged again: Repair, without choosing, takes the image from its new place.
        ASSERT_TRUE(DeleteFileW(data.c_str()));
        frame = run_frame();
        ASSERT_EQ(click_item(c.verify, frame), "");
        frame = frames_until_taken();
        ASSERT_EQ(click_item(c.repair, frame), "");
        frame = frames_until_taken();
        EXPECT_EQ(times_shown(frame, c.repaired), 1) << "the new place was not remembered\n" << frame.describe();
        EXPECT_EQ(frame.item(c.choose), nullptr) << frame.describe();
        forget_game_files_verdict();
    }
}

// The check's bar reads as the install's does: its overlay white over the red
// fill and dark over the grey; and the line below gives the rate and the time
// left once the check has run its first seconds, from the first file on.
TEST_F(GameFilesPage, TheChecksOverlayReadsOnTheFillAndTheEstimateComes)
{
    const std::wstring folder = launcher_folder_of_test(L"game-files-overlay");
    const std::wstring game = path_join(folder, L"game");
    ASSERT_TRUE(write_file_making_folders(path_join(game, L"default.xex"), "XEX2 game"));
    GameManifest manifest;
    manifest.image_path = "C:\\nowhere\\game.iso";
    manifest.image_fingerprint = std::string(64, 'A');
    manifest.files.push_back({"default.xex", 9, std::string(64, 'b')});
    for (int i = 0; i < 8; ++i) {
        const std::wstring name = L"filler" + std::to_wstring(i);
        ASSERT_TRUE(make_sparse_file(path_join(game, name), 1ll << 30));
        manifest.files.push_back({narrow(name), 1ull << 30, std::string(64, 'c')});
    }
    std::string error;
    ASSERT_TRUE(write_game_manifest(game, manifest, error)) << error;
    installed_game.game_root = folder;
    game_state.store(usa_confirmed);
    current_page = Options;
    frame_record frame = run_frames(2);

    // Paced whatever the machine: about 400 MiB/s, held short of the end.
    const uint64_t total_bytes = (8ull << 30) + 9;
    job_gate gate(0);
    ASSERT_EQ(click_item("Verify game files", frame), "");
    bool seen_white = false, seen_dark = false, seen_estimate = false;
    const ULONGLONG paced_from = GetTickCount64();
    const ULONGLONG deadline = paced_from + 60000;
    while (game_files_job_running() && GetTickCount64() < deadline && !(seen_white && seen_dark && seen_estimate)) {
        gate.allow(paced_allowance(0, 400ull << 20, paced_from, GetTickCount64(), total_bytes - (512ull << 20)));
        game_files_job* job = current_game_files_job();
        const uint64_t before = job->bytes_done.load();
        frame = run_frame();
        const uint64_t after = job->bytes_done.load();
        const recorded_item* cancel = frame.item("Cancel");
        const seen_text heading = frame.paragraph_with("Checking the game files...");
        const recorded_window* body = frame.window("body");
        if (cancel == nullptr || heading.text.empty() || body == nullptr)
            continue;
        const ImGuiStyle& style = ImGui::GetStyle();
        const float left = cancel->min.x + style.FrameBorderSize;
        const float right = body->work_right - style.FrameBorderSize;
        const float fill_before = left + (right - left) * (float)((double)before / (double)total_bytes);
        const float fill_after = left + (right - left) * (float)((double)after / (double)total_bytes);
        for (const seen_text& line : frame.lines) {
            if (line.min.y <= heading.max.y || line.max.y >= cancel->min.y || line.text.find('%') != std::string::npos)
                continue;
            if (line.text.find("files") == std::string::npos && line.text.find("MB") == std::string::npos &&
                line.text.find_first_of("0123456789") == std::string::npos)
                continue;
            SCOPED_TRACE(line.text);
            if (same_colour(line.colour, palette::white)) {
                seen_white = true;
                EXPECT_LE(line.max.x, fill_after + line.font_size) << "white text over the grey";
            } else {
                seen_dark = true;
                EXPECT_TRUE(same_colour(line.colour, palette::body_text));
                EXPECT_GE(line.min.x, fill_before - line.font_size) << "dark text over the red fill";
            }
        }
        const seen_text estimate = frame.paragraph_with("%  \xC2\xB7  ");
        if (estimate.text.find("MB/s  \xC2\xB7  ") != std::string::npos &&
            estimate.text.find(" left") != std::string::npos)
            seen_estimate = true;
    }
    EXPECT_TRUE(seen_dark) << "no overlay over the grey";
    EXPECT_TRUE(seen_white) << "the overlay over the fill is not white";
    EXPECT_TRUE(seen_estimate) << "no rate and time left while the check ran";
    if (game_files_job* job = current_game_files_job())
        job->cancel_requested.store(true);
    gate.let_go();
}
