// The Home page's launcher update card and the automatic update triggers'
// frame step on headless frames of the real interface: the card's texts in
// each state, the countdown line and "Not now", the announcement on another
// page, the switch to Home when a countdown starts, the rebuild held back
// while an update is offered, and the versions refused (unsigned) or kept
// back (they did not start) on Home and the status line.
//
// No test lets an update check or download start: the network is held as a
// running download holds it, so the launcher never asks the repository host
// from a test, and no countdown is let run out.
#include "page_frames.h"
#include "platform/build_constants.h"
#include "platform/settings.h"
#include "screens/automatic_update.h"
#include "screens/pages.h"
#include "screens/screen.h"
#include "update/self_update.h"
#include "update/update_check.h"
#include "update/update_triggers.h"

#include <cstring>

using namespace page_frames;

namespace {

const char* const announcement = "A new Project Quillmar version is available - see Home.";

struct offered_update {
    UpdateState state = UpdateState::UpdateAvailable;
    std::string latest = "abc1234";
    std::string sha256 = std::string(64, 'A');
    int32_t change_count = -1;
    std::vector<std::string> subjects;
};

void publish(const offered_update& offer)
{
    UpdateStatus status;
    status.state = offer.state;
    status.latest_short = offer.latest;
    status.launcher_sha256 = offer.sha256;
    status.change_count = offer.change_count;
    status.change_subjects = offer.subjects;
    status.finished_at = GetTickCount64();
    set_update_status_for_test(status);
}

offered_update update_of(UpdateState state, const std::string& sha256 = std::string(64, 'A'), int32_t count = -1,
                         const std::vector<std::string>& list = {})
{
    offered_update offer;
    offer.state = state;
    offer.sha256 = sha256;
    offer.change_count = count;
    offer.subjects = list;
    return offer;
}

std::vector<std::string> subjects(int count)
{
    std::vector<std::string> list;
    for (int i = 1; i <= count; ++i)
        list.push_back("Change number " + std::to_string(i));
    return list;
}

// source\.git beside the launcher with built_commit behind launcher_commit:
// the situation in which the automatic rebuild is wanted.
struct managed_source_beside_launcher {
    managed_source_beside_launcher()
    {
        folder = path_join(::launcher_folder(), L"source");
        write_file_making_folders(path_join(folder, L".git\\HEAD"), "ref: refs/heads/main\n");
    }
    ~managed_source_beside_launcher() { remove_completely(folder); }
    std::wstring folder;
};

class UpdateCard : public UpdateFrames {
protected:
    void SetUp() override
    {
        UpdateFrames::SetUp();
        launcher_settings.auto_update = false;
    }
};

}  // namespace

TEST_F(UpdateCard, TextsInEachState)
{
    struct card_case {
        const char* name;
        offered_update offer;
        bool portuguese;
        std::vector<const char*> shown;
        std::vector<const char*> absent;
        const char* button;  // the update button, or none
        int bullets;
    };
    const std::string no_sha;
    const card_case cases[] = {
        // no card
        {"up to date",
         update_of(UpdateState::UpToDate),
         false,
         {},
         {"New version available!", "Downloading"},
         nullptr,
         0},
        {"a failed check",
         update_of(UpdateState::Error),
         false,
         {},
         {"New version available!", "Downloading"},
         nullptr,
         0},
        // the new launcher on its way
        {"downloading",
         update_of(UpdateState::Downloading),
         false,
         {"Downloading the new launcher..."},
         {"New version available!"},
         nullptr,
         0},
        {"installed", update_of(UpdateState::Installed), false, {"Downloading the new launcher..."}, {}, nullptr, 0},
        {"downloading, in Portuguese",
         update_of(UpdateState::Downloading),
         true,
         {"Baixando a versão nova do launcher..."},
         {},
         nullptr,
         0},
        // the card
        {"from the release: count unknown",
         {},
         false,
         {"New version available!", "Downloads the new launcher from GitHub (a few seconds) and reopens."},
         {"change", "... and"},
         "Update now",
         0},
        {"nothing to download",
         update_of(UpdateState::UpdateAvailable, no_sha),
         false,
         {"New version available!"},
         {"Downloads the new launcher"},
         "View on GitHub",
         0},
        {"one change",
         update_of(UpdateState::UpdateAvailable, std::string(64, 'A'), 1, subjects(1)),
         false,
         {"New version available! (1 change)", "Change number 1"},
         {"changes)"},
         "Update now",
         1},
        {"three changes",
         update_of(UpdateState::UpdateAvailable, std::string(64, 'A'), 3, subjects(3)),
         false,
         {"New version available! (3 changes)", "Change number 3"},
         {"... and"},
         "Update now",
         3},
        {"eight changes: five shown",
         update_of(UpdateState::UpdateAvailable, std::string(64, 'A'), 8, subjects(8)),
         false,
         {"New version available! (8 changes)", "Change number 5", "... and 3 more"},
         {"Change number 6", "Change number 8"},
         "Update now",
         5},
        {"in Portuguese",
         update_of(UpdateState::UpdateAvailable, std::string(64, 'A'), 1, subjects(8)),
         true,
         {"Nova versão disponível! (1 mudança)", "... e mais 3",
          "Baixa o launcher novo do GitHub (alguns segundos) e reabre."},
         {},
         "Atualizar agora",
         5},
        {"plural in Portuguese",
         update_of(UpdateState::UpdateAvailable, no_sha, 2),
         true,
         {"Nova versão disponível! (2 mudanças)"},
         {},
         "Ver no GitHub",
         0},
    };
    for (const card_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        publish(c.offer);
        // Two frames: a card that sizes itself to its content is drawn from its second.
        const frame_record frame = run_frames(2);
        for (const char* text : c.shown)
            EXPECT_TRUE(frame.shows(text)) << text << "\n" << frame.describe();
        for (const char* text : c.absent)
            EXPECT_FALSE(frame.shows(text)) << text << "\n" << frame.describe();
        for (const char* button : {"Update now", "View on GitHub", "Atualizar agora", "Ver no GitHub"}) {
            const bool expected = c.button != nullptr && strcmp(c.button, button) == 0;
            EXPECT_EQ(frame.item(button) != nullptr, expected) << button;
        }
        int bullets = 0;
        for (const seen_text& line : frame.lines)
            if (line.text.rfind("Change number ", 0) == 0)
                ++bullets;
        EXPECT_EQ(bullets, c.bullets);
        if (c.offer.state == UpdateState::Downloading) {
            EXPECT_TRUE(same_colour(frame.paragraph_with(c.shown[0]).colour, palette::accent_red));
        }
        EXPECT_EQ(frame.item("Not now"), nullptr) << "no countdown, no Not now";
    }
}

TEST_F(UpdateCard, CountdownLineAndNotNow)
{
    publish(offered_update{});
    struct countdown_case {
        const char* name;
        int64_t deadline_from_now;
        const char* line;
    };
    const countdown_case cases[] = {
        {"just started", 10000, "Updating automatically in 10 s..."},
        {"half way", 4500, "Updating automatically in 5 s..."},
        {"passed, not acted on yet", -5, "Updating automatically in 0 s..."},
    };
    for (const countdown_case& c : cases) {
        SCOPED_TRACE(c.name);
        set_update_countdown_for_test(GetTickCount64() + c.deadline_from_now);
        const frame_record frame = run_frames(2);
        const seen_text line = frame.paragraph_with(c.line);
        ASSERT_FALSE(line.text.empty()) << frame.describe();
        EXPECT_TRUE(same_colour(line.colour, palette::accent_red));
        EXPECT_NE(frame.item("Not now"), nullptr);
    }
    // "Not now" stops the countdown and keeps this version from counting down again.
    set_update_countdown_for_test(GetTickCount64() + 10000);
    run_frames(2);
    frame_record record;
    ASSERT_EQ(click_item("Not now", record), "");
    EXPECT_EQ(update_countdown_deadline(), 0u);
    EXPECT_EQ(update_done_for(), "abc1234");
    const frame_record after = run_frame();
    EXPECT_FALSE(after.shows("Updating automatically")) << after.describe();
    EXPECT_EQ(after.item("Not now"), nullptr);
    launcher_settings.auto_update = true;
    run_update_triggers();
    EXPECT_EQ(update_countdown_deadline(), 0u) << "counted down again after Not now";
}

TEST_F(UpdateCard, AnnouncedOnceOffTheHomePage)
{
    struct announce_case {
        const char* name;
        Page page;
        bool portuguese;
        const char* text;  // on the status line, or none
    };
    const announce_case cases[] = {
        {"on the Options page", Options, false, announcement},
        {"on the Report page, in Portuguese", Report, true,
         "Nova versão do Project Quillmar disponível - veja em Início."},
        {"on the Home page the card says it", Home, false, nullptr},
    };
    int id = 0;
    for (const announce_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        set_status("", false);
        current_page = c.page;
        offered_update offer;
        offer.latest = "new" + std::to_string(++id) + "000";
        publish(offer);
        run_update_triggers();
        EXPECT_EQ(current_page, c.page) << "auto_update is off: no switch";
        EXPECT_EQ(update_countdown_deadline(), 0u);
        const frame_record frame = run_frame();
        if (c.text == nullptr) {
            EXPECT_EQ(status_text, "");
        } else {
            const seen_text line = frame.paragraph_with(c.text);
            ASSERT_FALSE(line.text.empty()) << frame.describe();
            EXPECT_TRUE(same_colour(line.colour, palette::success_green)) << "not an error";
        }
        // Found again by the next check: not announced again, on any page.
        set_status("", false);
        current_page = Options;
        publish(offer);
        run_update_triggers();
        EXPECT_EQ(status_text, "");
    }
}

TEST_F(UpdateCard, CountdownStartSwitchesToHome)
{
    launcher_settings.auto_update = true;
    current_page = Report;
    publish(offered_update{});
    run_update_triggers();
    EXPECT_EQ(current_page, Home);
    ASSERT_NE(update_countdown_deadline(), 0u);
    const uint64_t left = update_countdown_deadline() - GetTickCount64();
    EXPECT_GT(left, 9000u);
    EXPECT_LE(left, 10000u);
    const frame_record frame = run_frames(2);
    EXPECT_TRUE(frame.shows("Updating automatically in 10 s...")) << frame.describe();
    EXPECT_TRUE(frame.shows(announcement)) << "found off the Home page, announced as well";
    // auto_update off ends the countdown at the next frame.
    launcher_settings.auto_update = false;
    run_update_triggers();
    EXPECT_EQ(update_countdown_deadline(), 0u);
    EXPECT_FALSE(run_frame().shows("Updating automatically"));
}

TEST_F(UpdateCard, RebuildHeldWhileAnUpdateIsOffered)
{
    ASSERT_GE(strlen(launcher_commit), 7u) << "the build has no launcher commit (not built from a git checkout?)";
    managed_source_beside_launcher source;
    installed_game.built_commit = std::string(40, '0');
    game_state.store(usa_confirmed);
    installed_game.game_compiled = true;
    launcher_settings.auto_update = true;
    current_page = Home;
    publish(offered_update{});
    run_update_triggers();
    EXPECT_NE(update_countdown_deadline(), 0u);
    EXPECT_EQ(rebuild_countdown_deadline(), 0u);
    frame_record frame = run_frames(2);
    EXPECT_TRUE(frame.shows("The game has an update: it needs a rebuild")) << frame.describe();
    EXPECT_TRUE(frame.shows("Updating automatically in"));
    EXPECT_FALSE(frame.shows("Rebuilding automatically"));

    // "Not now" on the update card: the rebuild still holds back.
    ASSERT_EQ(click_item("Not now", frame), "");
    EXPECT_EQ(update_countdown_deadline(), 0u);
    for (int i = 0; i < 3; ++i)
        run_update_triggers();
    EXPECT_EQ(rebuild_countdown_deadline(), 0u);
    frame = run_frames(2);
    EXPECT_FALSE(frame.shows("Rebuilding automatically")) << frame.describe();
    EXPECT_NE(frame.item("Rebuild now"), nullptr);

    // Up to date again: the rebuild counts down on Home.
    offered_update current = update_of(UpdateState::UpToDate, "");
    current.latest = std::string(launcher_commit, 7);
    publish(current);
    current_page = Options;
    run_update_triggers();
    EXPECT_EQ(current_page, Home);
    EXPECT_NE(rebuild_countdown_deadline(), 0u);
    frame = run_frames(2);
    EXPECT_TRUE(frame.shows("Rebuilding automatically in 10 s...")) << frame.describe();
    set_rebuild_countdown_for_test(0);
    launcher_settings.auto_update = false;
}

// A version that was found and refused (not signed by a trusted key), or
// installed here and kept back (it did not start), or not installed: it is
// said once, in the interface language, once per version and reason: on Home
// by the page alone, on a page that does not show it by the status line; and
// nothing offers it.
TEST_F(UpdateCard, VersionsRefusedOrKeptBack)
{
    struct refused_case {
        const char* name;
        std::string error_text;
        bool portuguese;
        const char* said;
    };
    const refused_case cases[] = {
        {"not signed", "version.txt: not signed by a trusted key", false,
         "The new version is not signed by Project Quillmar, so it was not installed."},
        {"not signed, in Portuguese", "version.txt: not signed by a trusted key", true,
         "A versão nova não tem a assinatura do Project Quillmar, então não foi instalada."},
        {"did not start", "the new version did not start", false,
         "The new version did not start, so this one was kept."},
        {"did not start, in Portuguese", "the new version did not start", true,
         "A versão nova não abriu, então esta foi mantida."},
        {"could not be installed", "cannot replace ProjectQuillmar.exe", false,
         "The new launcher could not be installed: Windows did not let the new launcher take the place of "
         "ProjectQuillmar.exe, so this one was kept."},
        // what Windows said about the launcher's folder, in the player's words
        {"a folder Windows guards", "cannot write in C:\\Program Files\\Project Quillmar: access denied (the launcher's "
         "folder)", false,
         "The new launcher could not be installed: Windows does not let the launcher write in C:\\Program "
         "Files\\Project Quillmar. Move the launcher folder to a folder of your own, such as Documents\\Project "
         "Quillmar, and start it from there."},
        {"a folder Windows guards, in Portuguese",
         "cannot write in C:\\Program Files\\Project Quillmar: access denied (the launcher's folder)", true,
         "Não foi possível instalar o launcher novo: O Windows não deixa o launcher gravar em C:\\Program "
         "Files\\Project Quillmar. Mova a pasta do launcher para uma pasta sua, como Documentos\\Project Quillmar, e "
         "abra o launcher de lá."},
        {"a full disk", "cannot write in D:\\Games\\Quillmar: the disk is full (4194304 bytes needed, 1048576 bytes free)",
         false,
         "The new launcher could not be installed: There is not enough free space on the disk holding "
         "D:\\Games\\Quillmar: 4 MB needed, 1 MB free. Free up space on that disk and try again."},
        {"a file open elsewhere, in Portuguese",
         "cannot write D:\\Games\\Quillmar\\ProjectQuillmar.exe.new: the file is open in another program (the launcher's "
         "folder)",
         true,
         "Não foi possível instalar o launcher novo: Outro programa está com "
         "D:\\Games\\Quillmar\\ProjectQuillmar.exe.new aberto e não deixa o launcher gravar nele. Feche esse programa (ou "
         "o jogo) e tente de novo."},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        publish(update_of(UpdateState::UpToDate));
        run_frame();
        set_status("", false);
        offered_update refused = update_of(UpdateState::Error, "");
        refused.latest = "ccccccc";
        publish(refused);
        {
            UpdateStatus with_error = update_snapshot();
            with_error.error_text = c.error_text;
            set_update_status_for_test(with_error);
        }
        current_page = Home;
        frame_record frame = run_frames(2);
        int shown = 0;
        for (const seen_text& paragraph : frame.paragraphs())
            shown += paragraph.text.find(c.said) != std::string::npos ? 1 : 0;
        EXPECT_EQ(shown, 1) << frame.describe();
        EXPECT_EQ(status_text, "");
        for (const char* button : {"Update now", "View on GitHub", "Atualizar agora", "Ver no GitHub"})
            EXPECT_EQ(frame.item(button), nullptr) << button;

        // Found while the Report page is open, which does not show it: the status line says it.
        publish(update_of(UpdateState::Checking, ""));
        run_frame();
        current_page = Report;
        offered_update another = refused;
        another.latest = "ddddddd";  // another version: said anew
        publish(another);
        {
            UpdateStatus with_error = update_snapshot();
            with_error.error_text = c.error_text;
            set_update_status_for_test(with_error);
        }
        frame = run_frames(2);
        EXPECT_EQ(status_text, c.said);
        EXPECT_TRUE(status_is_error);
        current_page = Home;

        // A later check that finds the same again does not say it again.
        set_status("", false);
        publish(update_of(UpdateState::Checking, ""));
        run_frame();
        publish(refused);
        {
            UpdateStatus with_error = update_snapshot();
            with_error.error_text = c.error_text;
            set_update_status_for_test(with_error);
        }
        run_frames(2);
        EXPECT_EQ(status_text, "");
    }
}

TEST_F(UpdateCard, AFailedUpdateTakesItsAnnouncementAndOffersToTryAgain)
{
    struct failure_case {
        const char* name;
        bool portuguese;
        const char* announced;
        const char* try_again;
        const char* update_now;
    };
    const failure_case cases[] = {
        {"English", false, announcement, "Try again", "Update now"},
        {"Portuguese", true, "Nova versão do Project Quillmar disponível - veja em Início.", "Tentar de novo",
         "Atualizar agora"},
    };
    int id = 0;
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        set_status("", false);
        current_page = Options;
        offered_update offer;
        offer.latest = "fail" + std::to_string(++id) + "00";
        publish(offer);
        run_update_triggers();
        ASSERT_EQ(status_text, c.announced);
        current_page = Home;
        run_frame();
        // The download fails: the failure card, and the announcement goes with the offer.
        report_update_error("download failed");
        run_update_triggers();
        frame_record frame = run_frames(2);
        EXPECT_FALSE(frame.shows(c.announced)) << "the stale announcement stayed\n" << frame.describe();
        EXPECT_TRUE(frame.shows(c.portuguese ? "Não foi possível instalar o launcher novo"
                                             : "The new launcher could not be installed"))
            << frame.describe();
        // Try again: the same version offered again and asked for at once (the
        // download itself waits here, as another network task holds the line).
        ASSERT_EQ(click_item(c.try_again, frame), "");
        frame = run_frames(2);
        const UpdateStatus now = update_snapshot();
        EXPECT_EQ(now.state, UpdateState::UpdateAvailable);
        EXPECT_EQ(now.latest_short, offer.latest);
        EXPECT_EQ(now.error_text, "");
        EXPECT_NE(frame.item(c.update_now), nullptr) << frame.describe();
        EXPECT_EQ(frame.item(c.try_again), nullptr);
    }
}

TEST_F(UpdateCard, AFailedCheckOffersNoRetryOfADownload)
{
    offered_update check = update_of(UpdateState::Error, "");
    check.latest = "";  // a failed check names no version
    publish(check);
    current_page = Home;
    const frame_record frame = run_frames(2);
    EXPECT_EQ(frame.item("Try again"), nullptr) << frame.describe();
    EXPECT_FALSE(offer_failed_update_again());
}
