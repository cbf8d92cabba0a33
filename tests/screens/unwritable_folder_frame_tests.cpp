// A launcher folder that cannot be written, and writes that fail, as a player
// meets them on real frames: the warning on Home and Install before anything
// starts, the actions that write there kept off with the reason, and every
// failed write of a job told in Windows' own terms in both languages, with
// nothing half-written left behind.
#include "install/game_files.h"
#include "page_frames.h"
#include "platform/write_failure.h"
#include "report/report_job.h"
#include "screens/game_files_panel.h"
#include "screens/pages.h"
#include "screens/job_outcomes.h"
#include "screens/screen.h"
#include "update/build_process.h"

#include <knownfolders.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

using namespace page_frames;

namespace {

// Shared base of the tests below. Each of them works on real frames with a folder, disk or file
// that refuses writes, so the fixture's part is to start from a fresh harness and to leave no
// running job and no probed test folder for the next test.
class UnwritableFolder : public PageFrames {
protected:
    // The base class prepares its own state first. The harness is then stopped and started again
    // at scale 1.0 with a 1120 by 1800 window, because the game files buttons must be on the frame
    // to be found and clicked.
    void SetUp() override
    {
        PageFrames::SetUp();
        // Tall enough for the whole Options page, its game files buttons included.
        stop_page_harness();
        ASSERT_EQ(start_page_harness(1.0f, ImVec2(1120, 1800)), "");
    }

    // A failed ASSERT leaves a test body at once and skips the clean-up at its end, so what must
    // not outlive a test is undone here.
    void TearDown() override
    {
        // The job is ended and waited for before the folder setting and the harness go, so that it
        // does not run on while they are taken down. The empty path puts the probe back to its
        // normal folder.
        cancel_game_files_job_and_wait();
        set_probed_folder_for_test(std::wstring());
        PageFrames::TearDown();
    }
};

// Every name in a folder, one level.
std::set<std::wstring> names_in(const std::wstring& folder)
{
    // Holds names alone, not sizes or contents: comparing two of these sets shows files that
    // appeared or vanished, while a file changed in place needs its bytes read as well.
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(path_join(folder, L"*").c_str(), &found);
    // A folder that cannot be listed gives an empty set, the same answer as an empty folder.
    // Callers that expect an empty set therefore also accept a folder that is gone.
    if (search == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileW has already delivered the first entry, so the body runs before FindNextFileW
    // is asked for another. A while loop here would lose that entry.
    do {
        const std::wstring name = found.cFileName;
        // Windows lists the folder itself and its parent among the entries; without this test an
        // empty folder would not compare equal to an empty set.
        if (name != L"." && name != L"..")
            names.insert(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// A folder of exactly length characters below a scratch folder.
std::wstring folder_of_length(const std::wstring& name, size_t length)
{
    const std::wstring root = make_scratch_folder(name);
    // The separator is added before the length is measured, so it counts toward the total.
    std::wstring folder = root + L"\\";
    // One name of q's fills the path up to the length. With a root of 40 characters the separator
    // makes 41, and a length of 245 adds 204 more. A root already that long still gets one q, so
    // the result is then longer than asked.
    folder += std::wstring(length > folder.size() ? length - folder.size() : 1, L'q');
    // The extended-length form keeps Windows' ordinary path limit from stopping the test's own
    // folder creation. The plain path is what goes back to the caller.
    create_directories(extended_length_path(folder));
    return folder;
}

// Makes a folder immutable for as long as it lives, through the links the
// prefix's shell folders are (chattr does not follow a link); only a folder
// inside the test prefix or a scratch folder is ever frozen.
struct frozen_place {
    // Set only once the resolved place has been accepted. The destructor uses this same text, so
    // the folder that was frozen is the one released.
    std::string unix_folder;
    // Stays false on every early return of the constructor, so callers must check it before they
    // rely on the folder being frozen.
    bool active = false;
    // Resolves the folder's links on the host, checks that the result lies in an allowed place,
    // and only then sets the immutable flag. A constructor has no return value, so each way of
    // giving up shows as active left false.
    explicit frozen_place(const std::wstring& folder)
    {
        // The host command's output comes back through a file. All instances use the same file
        // name, which works because each one reads its answer before its constructor ends.
        const std::wstring answer = path_join(make_scratch_folder(L"frozen-place"), L"resolved.txt");
        if (!run_host_command("/usr/bin/readlink -f '" + unix_path(folder) + "' > '" + unix_path(answer) + "'"))
            return;
        std::string resolved;
        if (!read_whole_file(answer, resolved))
            return;
        // readlink ends its answer with a newline. Left on, it would spoil the comparison with the
        // build folder and end up inside the quoted chattr argument.
        while (!resolved.empty() && resolved.back() == '\n')
            resolved.pop_back();
        // The prefix's own folder is found from the path of its C drive, which may run through
        // dosdevices or name drive_c directly. For "/p/dosdevices/c:" as for "/p/drive_c" the cut
        // falls at 2, which leaves "/p".
        const std::string c_drive = unix_path(L"C:\\");
        size_t cut = c_drive.find("/dosdevices/");
        if (cut == std::string::npos)
            cut = c_drive.rfind("/drive_c");
        const std::string build_tree = unix_path(launcher_folder());
        // The slash after the prefix is part of the comparison: with "/p" as the prefix,
        // "/p/users/x" is inside and "/p2/users/x" is not. Without a cut there is no known prefix,
        // and nothing counts as inside it.
        const bool in_prefix =
            cut != std::string::npos && resolved.compare(0, cut + 1, c_drive.substr(0, cut) + "/") == 0;
        // The launcher's folder must match exactly; a folder below it does not qualify by this
        // rule. The test for an empty path keeps two empty answers from counting as a match.
        const bool in_build = !build_tree.empty() && resolved == build_tree;
        if (resolved.empty() || (!in_prefix && !in_build))
            return;
        unix_folder = resolved;
        active = run_host_command("/usr/bin/chattr +i '" + unix_folder + "'");
    }
    // A copy would clear the flag when it was destroyed, while the first object still counted on a
    // frozen folder. Declaring these deleted also leaves the type without a move, so it is held
    // through a pointer where it goes into a container.
    frozen_place(const frozen_place&) = delete;
    frozen_place& operator=(const frozen_place&) = delete;
    ~frozen_place()
    {
        // Only a flag this object set is cleared. This also runs when a failed ASSERT leaves the
        // test early, so the folder does not stay frozen for later tests.
        if (active)
            run_host_command("/usr/bin/chattr -i '" + unix_folder + "'");
    }
};

// A text as read on the frame, where the soft breaks of a long unbroken
// name show as spaces: compared without spaces.
std::string without_spaces(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// The frames' way to a page: entering it asks the folder again.
frame_record enter(Page page)
{
    // The detour makes the page change real even when the wanted page is already the current one:
    // Home is reached from Options, any other page from Home. The frame in between is what lets
    // the change be noticed.
    current_page = page == Home ? Options : Home;
    run_frame();
    current_page = page;
    return run_frames(2);
}

}  // namespace

// Known before it matters: whichever way Windows refuses the launcher's
// folder, Home and Install say so before anything starts, every action that
// writes there is off, and once the folder can be written again, entering a
// page finds it so.
// The check or repair ended and its outcome was taken, and the look at the
// game that follows it (the USA check) is done: the buttons are back.
static bool game_files_work_ended()
{
    // Two waits in a row: first until no job is held and none runs, then for the USA check, which
    // is skipped if the first wait fails. A false answer means that one of them did not finish,
    // and the callers stop there.
    return run_frames_until([](const frame_record&) {
               return current_game_files_job() == nullptr && !game_files_job_running();
           }) &&
           wait_for_usa_check();
}

// Every paragraph of a frame, one a line: where the Options page says how a
// check or repair of the game files ended.
static std::string shown_paragraphs(const frame_record& frame)
{
    // The newline after each paragraph keeps neighbours apart, so a message searched for in this
    // text must stand whole within one paragraph.
    std::string shown;
    for (const seen_text& paragraph : frame.paragraphs())
        shown += paragraph.text + "\n";
    return shown;
}

// Each case prepares an installed game and a folder, makes the folder unwritable in one of three
// ways, and checks Home, Install and Options against the same sentence. The actions are also
// called directly, past their disabled buttons. Last, the cause is removed and the pages are
// entered again.
TEST_F(UnwritableFolder, KnownBeforeItMattersAndWhatStaysOff)
{
    enum class Cause { Immutable, FullDisk, PathPastTheLimit };
    struct folder_case {
        const char* name;
        Cause cause;
        bool portuguese;
        // A function and not a string, because the folder's name is known only once the loop has
        // made it. The lambdas capture nothing, so they convert to this plain pointer.
        std::string (*said)(const std::string& folder);
    };
    const folder_case cases[] = {
        {"immutable", Cause::Immutable, false,
         [](const std::string& folder) {
             return "Windows does not let the launcher write in " + folder +
                    ". Move the launcher folder to a folder of your own, such as Documents\\Project Quillmar, and "
                    "start it from there.";
         }},
        {"immutable, in Portuguese", Cause::Immutable, true,
         [](const std::string& folder) {
             return "O Windows não deixa o launcher gravar em " + folder +
                    ". Mova a pasta do launcher para uma pasta sua, como Documentos\\Project Quillmar, e abra o "
                    "launcher de lá.";
         }},
        {"a full disk", Cause::FullDisk, false,
         [](const std::string& folder) {
             return "There is not enough free space on the disk holding " + folder +
                    ": 1 KB needed, 0 KB free. Free up space on that disk and try again.";
         }},
        {"a full disk, in Portuguese", Cause::FullDisk, true,
         [](const std::string& folder) {
             return "Não há espaço livre suficiente no disco onde fica " + folder +
                    ": são necessários 1 KB e há 0 KB livres. Libere espaço nesse disco e tente de novo.";
         }},
        {"a path past the limit", Cause::PathPastTheLimit, false,
         [](const std::string& folder) {
             return "The path " + folder +
                    " is too long for Windows. Move the launcher folder to a folder with a shorter path, such as "
                    "C:\\Games\\Project Quillmar.";
         }},
        {"a path past the limit, in Portuguese", Cause::PathPastTheLimit, true,
         [](const std::string& folder) {
             return "O caminho " + folder +
                    " é longo demais para o Windows. Mova a pasta do launcher para uma pasta com um caminho mais "
                    "curto, como C:\\Jogos\\Project Quillmar.";
         }},
    };
    int index = 0;
    for (const folder_case& c : cases) {
        SCOPED_TRACE(c.name);
        // In these tests 1 selects Portuguese and 2 English. It is set before any text is
        // produced, since the status messages are compared in the language of the case.
        language_choice.store(c.portuguese ? 1 : 2);
        // Only one branch is evaluated, so the index rises by one per case, and the game folder
        // below reuses it. A folder of 245 characters exists without trouble, but with the
        // separator and the closing null it leaves 13 characters for a file name within the usual
        // 260.
        const std::wstring folder = c.cause == Cause::PathPastTheLimit
                                        ? folder_of_length(L"unwritable-long-" + std::to_wstring(++index), 245)
                                        : make_scratch_folder(L"unwritable-" + std::to_wstring(++index));
        const std::wstring image = small_game_image(make_scratch_folder(L"unwritable-image"), L"game.iso");
        ASSERT_FALSE(image.empty());
        // An installed game, not built yet: BUILD THE GAME and Verify are offered.
        const std::wstring game_root = make_scratch_folder(L"unwritable-game-" + std::to_wstring(index));
        std::string error;
        // Installed by a direct call, with no page and no job involved, so the frames that follow
        // start with a finished install and an idle launcher.
        ASSERT_TRUE(install_game_from_image(image, game_root, nullptr, error)) << error;
        installed_game.game_root = game_root;
        game_state.store(usa_confirmed);
        // The probe is pointed at the test's folder instead of the launcher's own. Setting the
        // path does not make the pages look again; the enter calls below do that.
        set_probed_folder_for_test(folder);

        // Held through pointers so that the folder can be released in the middle of the case, by
        // the resets below, and is still released if an ASSERT leaves early.
        std::unique_ptr<immutable_folder> frozen;
        std::unique_ptr<small_disk> disk;
        if (c.cause == Cause::Immutable) {
            frozen.reset(new immutable_folder(folder));
            ASSERT_TRUE(frozen->active) << "chattr +i needs root on ext4";
        } else if (c.cause == Cause::FullDisk) {
            // The small disk is mounted over the folder, so the filler must be written after this
            // line to land on it and not in the folder beneath.
            disk.reset(new small_disk(folder, "64k"));
            ASSERT_TRUE(disk->mounted) << "mounting a tmpfs needs root";
            // Filled to its last block by a file of the player's.
            const HANDLE filler = CreateFileW(path_join(folder, L"filler.bin").c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(filler, INVALID_HANDLE_VALUE);
            const std::string block(4096, 'f');
            DWORD written = 0;
            // Ends at the first write that fails or comes up short, whichever way the full disk
            // shows itself. In blocks of 4096 bytes a disk of 64k takes at most 16 rounds.
            while (WriteFile(filler, block.data(), (DWORD)block.size(), &written, nullptr) && written == block.size())
                ;
            CloseHandle(filler);
        }
        // Taken after the filler is written, so the filler is part of what the folder held, and a
        // file left by the probe would be the only difference.
        const std::set<std::wstring> before = names_in(folder);
        const std::string said = c.said(narrow(folder));
        const char* const stays_off =
            c.portuguese ? "Até lá o launcher não instala, não recompila, não se atualiza e não verifica os arquivos "
                           "do jogo."
                         : "Until then the launcher does not install, build or update, nor check the game files.";

        // Home: the warning, and BUILD THE GAME off with the reason beside it.
        frame_record frame = enter(Home);
        // The paragraph is found by its first 30 bytes and compared in full on the next line.
        // "Windows does not let the launcher write in " is already 43 bytes, so for that message
        // the search does not depend on the folder's name, which may be broken across lines.
        const seen_text warning = frame.paragraph_with(said.substr(0, 30));
        EXPECT_EQ(without_spaces(warning.text), without_spaces(said)) << frame.describe();
        EXPECT_TRUE(same_colour(warning.colour, palette::accent_red));
        EXPECT_TRUE(frame.shows(stays_off)) << frame.describe();
        const recorded_item* build = frame.item(c.portuguese ? "RECOMPILAR O JOGO" : "BUILD THE GAME");
        ASSERT_NE(build, nullptr) << frame.describe();
        EXPECT_FALSE(build->enabled);
        EXPECT_TRUE(frame.shows(c.portuguese ? "Desligado enquanto a pasta do launcher não puder ser gravada"
                                             : "Off while the launcher's folder cannot be written"))
            << frame.describe();

        // Install: the same warning, "Choose the ISO..." off, and an image
        // brought another way (a drop, a found image) refused with the reason.
        frame = enter(Install);
        EXPECT_EQ(without_spaces(frame.paragraph_with(said.substr(0, 30)).text), without_spaces(said))
            << frame.describe();
        const recorded_item* choose = frame.item(c.portuguese ? "Escolher a ISO..." : "Choose the ISO...");
        ASSERT_NE(choose, nullptr) << frame.describe();
        EXPECT_FALSE(choose->enabled);
        // Called directly, since a dropped or found image does not pass through the button. The
        // refusal has to come from the request itself, and the status must then be the short
        // introduction followed by exactly the sentence the pages show.
        request_install(image, folder);
        EXPECT_EQ(current_install_job(), nullptr) << "an install started";
        EXPECT_EQ(status_text, std::string(c.portuguese ? "O jogo não pode ser instalado: "
                                                        : "The game cannot be installed: ") +
                                   said);
        EXPECT_TRUE(status_is_error);

        // The build, Verify and Repair refuse too, whatever asks for them.
        set_status("", false);
        start_build();
        // rfind with position 0 can match only at the very start, so this asks whether the status
        // begins with the text. The status was cleared just before, which keeps the install's
        // refusal from being mistaken for this one.
        EXPECT_EQ(status_text.rfind(c.portuguese ? "A recompilação não pode começar: " : "The build cannot start: ", 0),
                  0u)
            << status_text;
        // The message alone would not prove that nothing was started, so the build process is
        // asked too.
        EXPECT_NE(poll_build_process(), JobState::Running);
        frame = enter(Options);
        const recorded_item* verify = frame.item(c.portuguese ? "Verificar arquivos do jogo" : "Verify game files");
        ASSERT_NE(verify, nullptr) << frame.describe();
        EXPECT_FALSE(verify->enabled);
        EXPECT_TRUE(frame.shows(said.substr(0, 30))) << frame.describe();
        // The same way past the disabled button as for the install: the request is made directly
        // and must leave no job running and the reason in the status.
        request_game_files_work(GameFilesWork::Verify, std::wstring());
        EXPECT_FALSE(game_files_job_running());
        EXPECT_NE(status_text.find(said), std::string::npos) << status_text;

        // The probe left nothing behind, the folder holds what it held.
        EXPECT_TRUE(names_in(folder) == before);

        // Writable again: entering Home finds it so.
        set_status("", false);
        // Removes the cause while the launcher still holds its earlier answer. The pages must drop
        // the warning because they are entered again, not because the test tells them anything.
        frozen.reset();
        disk.reset();
        // A path that is too long cannot be cured in place as the other two causes can, so the
        // probe is given a short folder instead.
        if (c.cause == Cause::PathPastTheLimit)
            set_probed_folder_for_test(make_scratch_folder(L"unwritable-short"));
        frame = enter(Home);
        EXPECT_FALSE(frame.shows(said.substr(0, 30))) << frame.describe();
        EXPECT_FALSE(frame.shows(stays_off));
        // Looked up again because the earlier pointer describes the frame on which the button was
        // off.
        build = frame.item(c.portuguese ? "RECOMPILAR O JOGO" : "BUILD THE GAME");
        ASSERT_NE(build, nullptr);
        EXPECT_TRUE(build->enabled);
        frame = enter(Install);
        choose = frame.item(c.portuguese ? "Escolher a ISO..." : "Choose the ISO...");
        ASSERT_NE(choose, nullptr);
        EXPECT_TRUE(choose->enabled);

        // The installed game and its state are shared by all cases and tests, so they go back to
        // not installed before the next case builds its own.
        installed_game.game_root.clear();
        game_state.store(not_installed);
        set_status("", false);
        set_probed_folder_for_test(std::wstring());
    }
}

// Every write failure of the install says what Windows said, in the player's
// words: the place, the cause and what to do; nothing is half-written.
TEST_F(UnwritableFolder, InstallFailuresInWindowsWords)
{
    // The first three stop the install while it fills game.partial. The last lets it get as far as
    // putting the new game in place of the old one, which is why its expected sentence speaks of
    // moving and not of writing.
    enum class Where { StagingImmutable, StagingHeldOpen, StagingFullDisk, GameImmutable };
    struct install_case {
        const char* name;
        Where where;
        bool portuguese;
    };
    const install_case cases[] = {
        {"the staging folder immutable", Where::StagingImmutable, false},
        {"the staging folder immutable, in Portuguese", Where::StagingImmutable, true},
        {"a file in the staging folder held open", Where::StagingHeldOpen, false},
        {"a file in the staging folder held open, in Portuguese", Where::StagingHeldOpen, true},
        {"the staging folder on a full disk", Where::StagingFullDisk, false},
        {"the staging folder on a full disk, in Portuguese", Where::StagingFullDisk, true},
        {"the game folder immutable", Where::GameImmutable, false},
        {"the game folder immutable, in Portuguese", Where::GameImmutable, true},
    };
    int index = 0;
    for (const install_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        const std::wstring folder = launcher_folder_of_test(L"install-words-" + std::to_wstring(++index));
        const std::wstring image = small_game_image(folder, L"game.iso");
        ASSERT_FALSE(image.empty());
        const std::wstring partial = path_join(folder, L"game.partial");
        const std::wstring game = path_join(folder, L"game");
        const std::string pn = narrow(partial);
        const std::string gn = narrow(game);
        std::string expected;
        std::unique_ptr<immutable_folder> frozen;
        std::unique_ptr<small_disk> disk;
        // Doubles as the mark of the held-open case: the checks after the install choose their
        // branch by it.
        HANDLE held = INVALID_HANDLE_VALUE;
        const char* move_advice_en =
            " Move the launcher folder to a folder of your own, such as Documents\\Project Quillmar, and start it "
            "from there.";
        const char* move_advice_pt =
            " Mova a pasta do launcher para uma pasta sua, como Documentos\\Project Quillmar, e abra o launcher de lá.";
        switch (c.where) {
        case Where::StagingImmutable:
            // The folder is made beforehand and then frozen, so that creating it is not what
            // fails: the refusal comes when something is put into it.
            ASSERT_TRUE(CreateDirectoryW(partial.c_str(), nullptr));
            frozen.reset(new immutable_folder(partial));
            ASSERT_TRUE(frozen->active) << "chattr +i needs root on ext4";
            expected = c.portuguese ? "O Windows não deixa o launcher gravar em " + pn + "." + move_advice_pt
                                    : "Windows does not let the launcher write in " + pn + "." + move_advice_en;
            break;
        case Where::StagingHeldOpen:
            // The file bears the name of one of the game's own files, so the install has to write
            // at this very path. Its contents are distinctive enough to show later that nothing
            // touched them.
            ASSERT_TRUE(write_file_making_folders(path_join(partial, L"default.xex"), "another program's"));
            // A share mode of 0 refuses any other open of the file for as long as the handle
            // lives, which is how a program that locks its files appears to the launcher.
            held = CreateFileW(path_join(partial, L"default.xex").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
            expected = c.portuguese ? "Outro programa está com " + pn +
                                          "\\default.xex aberto e não deixa o launcher gravar nele. Feche esse "
                                          "programa (ou o jogo) e tente de novo."
                                    : "Another program has " + pn +
                                          "\\default.xex open and does not let the launcher write it. Close that "
                                          "program (or the game) and try again.";
            break;
        case Where::StagingFullDisk: {
            ASSERT_TRUE(CreateDirectoryW(partial.c_str(), nullptr));
            disk.reset(new small_disk(partial, "1m"));
            ASSERT_TRUE(disk->mounted) << "mounting a tmpfs needs root";
            ULARGE_INTEGER free_bytes = {};
            ASSERT_TRUE(GetDiskFreeSpaceExW((partial + L"\\").c_str(), &free_bytes, nullptr, nullptr));
            // The free space is measured and not assumed, as the disk's own bookkeeping may take
            // some of it. The shift rounds down: 1048576 bytes give 1 MB, one byte less gives 0.
            // The space needed is rounded up instead.
            const std::string free_mb = std::to_string(free_bytes.QuadPart >> 20);
            // The game (70009 bytes) and 256 MiB to spare, in whole MB rounded up.
            expected = c.portuguese ? "Não há espaço livre suficiente no disco onde fica " + pn +
                                          ": são necessários 257 MB e há " + free_mb +
                                          " MB livres. Libere espaço nesse disco e tente de novo."
                                    : "There is not enough free space on the disk holding " + pn + ": 257 MB needed, " +
                                          free_mb + " MB free. Free up space on that disk and try again.";
        } break;
        case Where::GameImmutable:
            // A first install has to succeed so that there is a game folder to freeze. Its job and
            // the USA check that follows must both be over before the flag is set, or the freeze
            // would disturb them and not the second install.
            request_install(image, folder);
            ASSERT_TRUE(wait_for_job_end());
            run_frames(2);
            ASSERT_TRUE(wait_for_usa_check());
            ASSERT_TRUE(path_exists(path_join(game, L"default.xex")));
            frozen.reset(new immutable_folder(game));
            ASSERT_TRUE(frozen->active) << "chattr +i needs root on ext4";
            expected = c.portuguese ? "O Windows não deixa o launcher mover " + gn +
                                          ". Feche qualquer programa que esteja usando isso, inclusive o jogo, e tente "
                                          "de novo."
                                    : "Windows does not let the launcher move " + gn +
                                          ". Close any program that is using it, the game included, and try again.";
            break;
        }
        // Taken after the switch, so in the frozen game case it holds the first install, while in
        // the three staging cases no game folder has been made yet.
        const std::map<std::wstring, std::string> game_before = list_tree(game);
        current_page = Install;
        run_frame();
        set_status("", false);
        install_confirmed(image, folder);
        ASSERT_TRUE(wait_for_job_end()) << "the install did not end within 60 s";
        const frame_record frame = run_frames(2);
        const std::string shown =
            std::string(c.portuguese ? "Não foi possível instalar: " : "Install failed: ") + expected;
        // Only the beginning is compared, so the status may go on after the expected sentence. A
        // status shorter than the sentence still fails, since substr then returns less.
        EXPECT_EQ(status_text.substr(0, shown.size()), shown);
        EXPECT_TRUE(status_is_error);
        EXPECT_TRUE(frame.shows(shown.substr(0, 40))) << frame.describe();

        // Nothing half-written: the game as it was, no staging files but the
        // other program's, no backup left.
        EXPECT_TRUE(list_tree(game) == game_before);
        EXPECT_FALSE(path_exists(path_join(folder, L"game.old")));
        if (held != INVALID_HANDLE_VALUE) {
            // The test's own read below would be refused too while this handle is open, as it
            // shares nothing.
            CloseHandle(held);
            std::string bytes;
            EXPECT_TRUE(read_whole_file(path_join(partial, L"default.xex"), bytes));
            EXPECT_EQ(bytes, "another program's");
            EXPECT_EQ(names_in(partial), std::set<std::wstring>({L"default.xex"}));
        } else {
            // Passes both when the staging folder was removed and when it was left empty, since
            // names_in answers the same for the two.
            EXPECT_EQ(names_in(partial), std::set<std::wstring>());
        }
        // Released only after the checks: once unmounted, the path would show the folder beneath
        // the small disk and no longer what the install left on it.
        frozen.reset();
        disk.reset();
        installed_game.game_root.clear();
        game_state.store(not_installed);
        set_status("", false);
    }
}

// The repair meets a game file another program holds open: it says so, the
// file is left as it is, and no repair file stays beside it.
TEST_F(UnwritableFolder, RepairOfAFileHeldOpenSaysSo)
{
    struct repair_case {
        const char* name;
        bool portuguese;
    };
    const repair_case cases[] = {{"English", false}, {"Portuguese", true}};
    int index = 0;
    for (const repair_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        const std::wstring folder = launcher_folder_of_test(L"repair-held-" + std::to_wstring(++index));
        const std::wstring image = small_game_image(folder, L"game.iso");
        ASSERT_FALSE(image.empty());
        std::string error;
        ASSERT_TRUE(install_game_from_image(image, folder, nullptr, error)) << error;
        installed_game.game_root = folder;
        game_state.store(usa_confirmed);
        // The install puts the game in a folder named game below the one it is given, which is why
        // the game root is the outer folder.
        const std::wstring data = path_join(folder, L"game\\data.bin");
        std::string good;
        // The right bytes are kept before the file is damaged; they are what the second repair is
        // measured against.
        ASSERT_TRUE(read_whole_file(data, good));
        ASSERT_TRUE(write_whole_file(data, "damaged"));

        current_page = Options;
        frame_record frame = run_frames(2);
        // The check runs while the file is still free, so that it can read it and find the damage.
        // Held open this early, the file would give the check a different problem to report.
        ASSERT_EQ(click_item(c.portuguese ? "Verificar arquivos do jogo" : "Verify game files", frame), "");
        ASSERT_TRUE(game_files_work_ended()) << "no outcome; status: " << status_text;
        frame = run_frame();
        // The other program opens it now, after the check found the damage.
        const HANDLE held = CreateFileW(data.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        set_status("", false);
        ASSERT_EQ(click_item(c.portuguese ? "Reparar a partir da imagem de disco" : "Repair from the disc image", frame),
                  "");
        ASSERT_TRUE(game_files_work_ended()) << "no outcome; status: " << status_text;
        // Closed once the job has ended and before the file is read back, because the handle
        // shares nothing and would refuse the test's own read as well.
        CloseHandle(held);
        const std::string outcome = shown_paragraphs(run_frame());
        // Windows refuses to replace a file open without sharing as it
        // refuses any write: access denied, where new files can be made.
        const std::string said =
            c.portuguese ? "O Windows não deixa o launcher gravar o arquivo " + narrow(data) +
                               ". Feche qualquer programa que esteja usando esse arquivo, inclusive o jogo, e tente de "
                               "novo."
                         : "Windows does not let the launcher write the file " + narrow(data) +
                               ". Close any program that is using it, the game included, and try again.";
        EXPECT_NE(outcome.find(said), std::string::npos) << outcome;
        set_status("", false);
        std::string bytes;
        ASSERT_TRUE(read_whole_file(data, bytes));
        EXPECT_EQ(bytes, "damaged");
        // Looks for the word anywhere in a name, so a working copy is caught whether it was named
        // before or after the file it stands for.
        for (const std::wstring& name : names_in(path_join(folder, L"game")))
            EXPECT_EQ(name.find(L"repair"), std::wstring::npos) << narrow(name);
        // Released, the file is repaired as any other.
        frame = run_frame();
        // The button must still be there after the refusal: a failed repair may not clear the
        // damage that the check found.
        ASSERT_EQ(click_item(c.portuguese ? "Reparar a partir da imagem de disco" : "Repair from the disc image", frame),
                  "");
        ASSERT_TRUE(game_files_work_ended()) << "no outcome; status: " << status_text;
        ASSERT_TRUE(read_whole_file(data, bytes));
        EXPECT_TRUE(bytes == good);
        installed_game.game_root.clear();
        game_state.store(not_installed);
        set_status("", false);
    }
}

// The repair on a disk that has filled up: it says how much it needs and how
// much is free, and leaves no part of a file behind.
TEST_F(UnwritableFolder, RepairOnAFullDiskSaysSo)
{
    struct full_case {
        const char* name;
        bool portuguese;
        // Just the opening words: the folder's name and the figures follow them on the frame and
        // are checked separately.
        const char* start;
    };
    const full_case cases[] = {
        {"English", false, "There is not enough free space on the disk holding "},
        {"Portuguese", true, "Não há espaço livre suficiente no disco onde fica "},
    };
    int index = 0;
    for (const full_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        const std::wstring folder = launcher_folder_of_test(L"repair-full-" + std::to_wstring(++index));
        const std::wstring image = small_game_image(folder, L"game.iso");
        ASSERT_FALSE(image.empty());
        std::string error;
        ASSERT_TRUE(install_game_from_image(image, folder, nullptr, error)) << error;
        // The same game on a small disk of its own.
        const std::wstring root = path_join(folder, L"on-small-disk");
        const std::wstring game = path_join(root, L"game");
        ASSERT_TRUE(create_directories(extended_length_path(game)));
        // Mounted on the game folder alone, while the working folder set further down is its
        // parent. It lives for one pass of the loop and is unmounted at its end, so both languages
        // begin with an empty disk.
        small_disk disk(game, "256k");
        ASSERT_TRUE(disk.mounted) << "mounting a tmpfs needs root";
        // The tree lists folders too, marked "<dir>" in place of contents. They are skipped
        // because writing a file makes the folders above it.
        for (const auto& [name, bytes] : list_tree(path_join(folder, L"game")))
            if (bytes != "<dir>")
                ASSERT_TRUE(write_file_making_folders(path_join(game, name), bytes)) << narrow(name);
        const std::wstring data = path_join(game, L"data.bin");
        // Damaged before the disk is filled. The short text takes the place of the full file, and
        // the filler then uses up whatever room that gives back.
        ASSERT_TRUE(write_whole_file(data, "damaged"));
        // Filled to its last block by a file of the player's.
        const HANDLE filler = CreateFileW(path_join(root, L"game\\filler.bin").c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(filler, INVALID_HANDLE_VALUE);
        const std::string block(4096, 'f');
        DWORD written = 0;
        while (WriteFile(filler, block.data(), (DWORD)block.size(), &written, nullptr) && written == block.size())
            ;
        CloseHandle(filler);
        // The launcher runs from that folder: the look at the game that
        // follows each check or repair finds this game there.
        ASSERT_TRUE(SetCurrentDirectoryW(root.c_str()));
        installed_game.game_root = root;
        game_state.store(usa_confirmed);
        // Includes the filler, so the comparison after the repair fails on anything added or
        // removed, a partly written file among them.
        const std::set<std::wstring> before = names_in(game);

        current_page = Options;
        frame_record frame = run_frames(2);
        ASSERT_EQ(click_item(c.portuguese ? "Verificar arquivos do jogo" : "Verify game files", frame), "");
        ASSERT_TRUE(game_files_work_ended()) << "no outcome; status: " << status_text;
        frame = run_frame();
        set_status("", false);
        ASSERT_EQ(click_item(c.portuguese ? "Reparar a partir da imagem de disco" : "Repair from the disc image", frame),
                  "");
        ASSERT_TRUE(game_files_work_ended()) << "no outcome; status: " << status_text;
        const std::string said = std::string(c.start) + narrow(game) + ": ";
        const std::string shown = shown_paragraphs(run_frame());
        EXPECT_NE(shown.find(said), std::string::npos) << shown;
        // The 0 KB holds because the filler took what was left. The need is given in whole KB:
        // even the whole test game, 70009 bytes, is 68.4 KB, which reads as 69 when rounded up.
        EXPECT_NE(shown.find(c.portuguese ? "são necessários 69 KB e há 0 KB livres" : "69 KB needed, 0 KB free"),
                  std::string::npos)
            << shown;
        std::string bytes;
        ASSERT_TRUE(read_whole_file(data, bytes));
        EXPECT_EQ(bytes, "damaged");
        EXPECT_TRUE(names_in(game) == before) << "a part of a file was left behind";
        // A short outcome for the pages that follow.
        DeleteFileW(path_join(root, L"game\\filler.bin").c_str());
        frame = run_frame();
        // With the filler deleted the same button must now lead to a finished repair, so the
        // earlier failure has not used up the offer.
        ASSERT_EQ(click_item(c.portuguese ? "Reparar a partir da imagem de disco" : "Repair from the disc image", frame),
                  "");
        ASSERT_TRUE(game_files_work_ended()) << "no outcome; status: " << status_text;
        installed_game.game_root.clear();
        game_state.store(not_installed);
        set_status("", false);
    }
}

// settings.ini held open by another program (the game, an editor): the page
// says so beside the control and the value lasts for the session.
TEST_F(UnwritableFolder, SettingsHeldOpenSaidBesideTheControl)
{
    kept_launcher_state kept;
    // Paired with put_back at the end of the test: the launcher's settings in memory are changed
    // by every case below.
    kept.take(kept_launcher_state::language::the_tests, kept_launcher_state::update_state::left);
    // A fatal failure inside a called function returns from that function only, so the test has to
    // ask for it and stop by itself.
    if (HasFatalFailure())
        return;
    struct held_case {
        const char* name;
        int language;
        const char* control;
        const char* beside_start;
    };
    const held_case cases[] = {
        {"English", 2, "Fullscreen", "Not saved: Another program has "},
        {"Portuguese", 1, "Tela cheia", "Não salvo: Outro programa está com "},
    };
    const std::wstring file = settings_file_path();
    std::string saved;
    // This is the launcher's real settings file. Whether it existed is remembered apart from its
    // bytes, since an empty file and no file must be put back differently.
    const bool had_file = read_whole_file(file, saved);
    for (const held_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from default settings and not from what the last one clicked, because
        // one click must leave fullscreen on.
        launcher_settings = LauncherSettings();
        launcher_settings.language = c.language;
        language_choice.store(c.language);
        // Saved first for two reasons: the open below needs an existing file, and the bytes read
        // next are the ones that must survive the refused save.
        ASSERT_TRUE(try_save_settings(launcher_settings));
        std::string before;
        ASSERT_TRUE(read_whole_file(file, before));
        // Reading access is enough to block the save, because it is the share mode of 0 that keeps
        // other programs out, not the access asked for.
        const HANDLE held =
            CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        current_page = Options;
        run_frame();
        frame_record record;
        ASSERT_EQ(click_item(c.control, record), "");
        record = run_frame();
        // Closed after the frame that shows the note and before the file is read back, which the
        // open handle would refuse.
        CloseHandle(held);
        const seen_text beside = record.paragraph_with(c.beside_start);
        ASSERT_FALSE(beside.text.empty()) << record.describe();
        EXPECT_NE(beside.text.find(narrow(file)), std::string::npos) << beside.text;
        EXPECT_TRUE(launcher_settings.fullscreen) << "the choice lasts while the launcher runs";
        std::string after;
        ASSERT_TRUE(read_whole_file(file, after));
        EXPECT_EQ(after, before);
        // Saved once the file is free: the note goes.
        ASSERT_EQ(click_item(c.control, record), "");
        EXPECT_FALSE(run_frame().shows(c.beside_start));
        set_status("", false);
    }
    // Deleted before anything is written back, so that where there was no settings file at the
    // start there is none at the end.
    DeleteFileW(file.c_str());
    if (had_file)
        write_whole_file(file, saved);
    kept.put_back();
}

// The Desktop that Controlled folder access guards: the Report page saves the
// report beside the launcher and says where and why; with no place to write,
// it says so and keeps the description.
TEST_F(UnwritableFolder, TheReportFindsAPlace)
{
    const std::wstring desktop = known_folder_path(FOLDERID_Desktop);
    const std::wstring documents = known_folder_path(FOLDERID_Documents);
    ASSERT_FALSE(desktop.empty());
    ASSERT_FALSE(documents.empty());
    struct place_case {
        const char* name;
        bool portuguese;
        // Picks how much is frozen: the Desktop alone, which leaves the launcher's folder to take
        // the report, or all three places.
        bool nowhere;
        const char* said;
    };
    const place_case cases[] = {
        {"the launcher's folder", false, false,
         "The Desktop could not take the report, so it was saved in the launcher's folder: "},
        {"the launcher's folder, in Portuguese", true, false,
         "A Área de Trabalho não aceitou o relatório, então ele foi salvo na pasta do launcher: "},
        {"no place", false, true,
         "The report could not be saved anywhere: not on the Desktop, in the launcher's folder or in Documents. "},
        {"no place, in Portuguese", true, true,
         "Não foi possível salvar o relatório em nenhum lugar: nem na Área de Trabalho, nem na pasta do launcher, nem "
         "em Documentos. "},
    };
    const std::wstring base = make_scratch_folder(L"report-place");
    current_page = Report;
    for (const place_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        installed_game.game_root = base;
        // The bounded copy cannot run past the page's fixed buffer. It is written anew for each
        // case, and the same words are expected there after the report has ended.
        snprintf(report_page_fields().description, sizeof report_page_fields().description, "%s", "It froze.");
        // The wait further down takes a status that is not empty as the sign that the report has
        // ended, so an old message here would end it too early.
        set_status("", false);
        const std::set<std::wstring> launcher_before = names_in(launcher_folder());
        const std::set<std::wstring> desktop_before = names_in(desktop);
        const std::set<std::wstring> documents_before = names_in(documents);
        // Pointers because a frozen_place can be neither copied nor moved, and a vector moves its
        // elements when it grows.
        std::vector<std::unique_ptr<frozen_place>> frozen;
        frozen.push_back(std::make_unique<frozen_place>(desktop));
        if (c.nowhere) {
            frozen.push_back(std::make_unique<frozen_place>(launcher_folder()));
            frozen.push_back(std::make_unique<frozen_place>(documents));
        }
        // All of them are checked before the click. One folder that was not frozen would quietly
        // take the report and make the case test something else.
        for (const auto& folder : frozen)
            ASSERT_TRUE(folder->active) << "chattr +i needs root on ext4, and the folder inside the test prefix";
        frame_record frame = run_frames(2);
        ASSERT_EQ(click_item(c.portuguese ? "Gerar relatório" : "Create report", frame), "");
        // Both conditions are needed: before the job starts none is running either, and the status
        // tells that state from the end. The limit is two minutes in milliseconds.
        ASSERT_TRUE(run_frames_until([](const frame_record&) { return !report_job_running() && !status_text.empty(); },
                                     120000))
            << "the report did not end";
        // Released as soon as the job is over. The checks below compare lists of names and read
        // the status, so they do not need the folders frozen.
        frozen.clear();
        frame = run_frame();
        const std::string desktop_said =
            c.portuguese ? "O Windows não deixa o launcher gravar em " + narrow(desktop) + "."
                         : "Windows does not let the launcher write in " + narrow(desktop) + ".";
        EXPECT_EQ(status_text.rfind(c.said, 0), 0u) << status_text;
        // Asked in both kinds of case: even when the report found another place, the player is
        // told why the Desktop did not take it.
        EXPECT_NE(status_text.find(desktop_said), std::string::npos) << status_text;
        EXPECT_TRUE(frame.shows(std::string(c.said).substr(0, 30))) << frame.describe();
        EXPECT_TRUE(names_in(desktop) == desktop_before);
        EXPECT_TRUE(names_in(documents) == documents_before);
        EXPECT_EQ(std::string(report_page_fields().description), "It froze.") << "the description is kept";
        if (c.nowhere) {
            EXPECT_TRUE(status_is_error);
            // The launcher's folder is compared only here, since in the other case the archive
            // itself is new in it.
            EXPECT_TRUE(names_in(launcher_folder()) == launcher_before);
        } else {
            // A report saved in the second place is a success, so the notice may not be shown as
            // an error.
            EXPECT_FALSE(status_is_error);
            // A reference to the page's own field and not a copy, so the file must be deleted
            // before the field is cleared below; after that the name is empty.
            const std::wstring& archive = report_page_fields().last_archive_path;
            EXPECT_EQ(parent_path(archive), launcher_folder());
            EXPECT_NE(status_text.find(narrow(archive)), std::string::npos) << status_text;
            EXPECT_TRUE(path_exists(archive));
            DeleteFileW(archive.c_str());
            report_page_fields().last_archive_path.clear();
        }
    }
    installed_game.game_root.clear();
}
