// The Options page on headless frames of the real interface: each control
// writes settings.ini in the frame it changes and only then, the window-size
// item rule, the language switching in the frame it is picked, the version
// and update-state lines with "Check now", and the notice when the file
// cannot be written.
//
// No test here lets an update check or download start: the network is held
// as a running download holds it (or, in the test of an installed update,
// let go to show that no check starts), so the launcher never asks the
// repository host from a test.
#include "page_frames.h"
#include "host/imgui_access.h"
#include "platform/build_constants.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "screens/pages.h"
#include "screens/screen.h"
#include "update/update_check.h"

#include <cmath>
#include <cstring>

using namespace page_frames;

namespace {

// The settings file beside the test program, as the page writes it.
std::wstring settings_file()
{
    return settings_file_path();
}

// The tests delete the file, run frames and ask this, so a true result means that one of those
// frames wrote it.
bool settings_file_exists()
{
    return GetFileAttributesW(settings_file().c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A key as stored; "<none>" when it is not there.
std::string stored(const wchar_t* section, const wchar_t* key)
{
    // Room for 63 characters and the terminator; a longer value comes back cut. That is ample for
    // the short numbers the page stores.
    wchar_t text[64] = {};
    // The call returns the number of characters copied, without the terminator, and copies the
    // default text when the section, the key or the whole file is missing.
    const DWORD length = GetPrivateProfileStringW(section, key, L"<none>", text, 64, settings_file().c_str());
    return wide_to_utf8(std::wstring(text, length));
}

// Presses and releases the left button at a point, over three frames as
// click_item does; the record of the release frame.
frame_record click_at(const ImVec2& point)
{
    // Move, press and release each get their own frame: the item under the pointer has to be
    // hovered before the press, and the press seen before the release, for the library to count a
    // click.
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(point.x, point.y);
    run_frame();
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    run_frame();
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    return run_frame();
}

// The library tells no label for a combo: its box is the unlabelled item
// that ends just left of the label's text, on the same line.
const recorded_item* combo_item(const frame_record& frame, const std::string& label)
{
    // The text has to equal the label exactly, on one line. A label that wraps, or one in the
    // other language, finds nothing.
    for (const seen_text& line : frame.lines) {
        if (line.text != label)
            continue;
        // The vertical middle of the label must fall within the box, and the right edge of the box
        // at most 20 px left of the label. For a label starting at x = 400, boxes ending from 380
        // to 400 qualify.
        const float middle = (line.min.y + line.max.y) / 2;
        for (const recorded_item& item : frame.items)
            if (item.label.empty() && item.min.y <= middle && middle <= item.max.y && item.max.x <= line.min.x &&
                item.max.x >= line.min.x - 20)
                return &item;
    }
    return nullptr;
}

// The result of the deletion is ignored, because a file that is already missing is just what the
// callers want.
void forget_settings_file()
{
    DeleteFileW(settings_file().c_str());
}

// Builds a whole new status, so a field that is not passed goes back to empty and nothing of the
// previous row's version, hash or error survives.
void set_update_status(UpdateState state, const std::string& latest = "", const std::string& sha256 = "",
                       const std::string& error = "")
{
    UpdateStatus status;
    status.state = state;
    status.latest_short = latest;
    status.launcher_sha256 = sha256;
    status.error_text = error;
    // Milliseconds since the system started: the status looks like one of a check that ended just
    // now.
    status.finished_at = GetTickCount64();
    set_update_status_for_test(status);
}

// Undoes chattr +i on the settings file when the test ends, however it ends.
struct frozen_file {
    std::string unix_file;
    bool frozen = false;
    // Freezes at once. A failure raises nothing, so the caller has to look at the frozen member
    // before relying on it.
    explicit frozen_file(const std::wstring& file) : unix_file(unix_path(file)) { freeze(); }
    // The immutable attribute refuses writes even to root, which plain read-only permissions would
    // not. The member becomes true only when the command succeeded, so it also tells whether there
    // is something to undo.
    void freeze() { frozen = run_host_command("/usr/bin/chattr +i '" + unix_file + "'"); }
    // May be called at any time and more than once: without a successful freeze it runs no
    // command.
    void thaw()
    {
        if (frozen)
            run_host_command("/usr/bin/chattr -i '" + unix_file + "'");
        frozen = false;
    }
    // Covers an ASSERT that leaves the test early. The fixture deletes and restores the file
    // afterwards, which an immutable file would refuse.
    ~frozen_file() { thaw(); }
};

// Puts aside the player's settings file, holds the network and opens the Options page in a tall
// window with no settings file present. TearDown gives everything back, the harness last.
class OptionsPage : public PageFrames {
protected:
    void SetUp() override
    {
        PageFrames::SetUp();
        // Tall enough for the whole page: the controls are clicked where
        // they are drawn, without scrolling.
        stop_page_harness();
        ASSERT_EQ(start_page_harness(1.0f, ImVec2(1120, 1300)), "");
        // Read before anything can write the file. When there was none, had_file stays false and
        // TearDown leaves none behind.
        had_file = read_whole_file(settings_file(), saved_file);
        // Stands for a running download: no check can start from a test.
        kept.take(kept_launcher_state::language::english, kept_launcher_state::update_state::left);
        // A fatal failure inside a called function ends that function alone, so SetUp has to
        // notice it and stop here.
        if (HasFatalFailure())
            return;
        // A settled state with no offer, so that the page shows neither an update button nor a
        // running check unless a test asks for one.
        set_update_status(UpdateState::UpToDate, "1234567");
        forget_settings_file();
        current_page = Options;
    }

    void TearDown() override
    {
        current_page = Home;
        // Draws a frame of another page first, so the Options page is no longer in use while its
        // status, network hold and file are changed back. It needs the harness, which the base
        // class stops at the end.
        run_frame();
        set_update_status(UpdateState::NotChecked);
        kept.put_back();
        // Deleted even when a saved copy follows, so that a test's file does not outlive it where
        // there was none before.
        forget_settings_file();
        if (had_file)
            write_whole_file(settings_file(), saved_file);
        PageFrames::TearDown();
    }

    // Opens the combo with that label and picks the item; the record of the
    // frame in which the pick took effect.
    std::string pick(const std::string& combo, const std::string& item, frame_record& record)
    {
        // Looks in the last frame drawn, so a caller that changed the language or a setting must
        // run a frame first. The label has to be in the language of that frame.
        const recorded_item* box = combo_item(last_frame(), combo);
        if (box == nullptr)
            return "no combo \"" + combo + "\" in the last frame:\n" + last_frame().describe();
        // The point is worked out before click_at runs frames of its own. 100 px in from the left
        // is well inside the box.
        click_at(ImVec2(box->min.x + 100, (box->min.y + box->max.y) / 2));
        run_frame();  // the popup lays its items out
        // Gives an empty text on success, like click_item, and fills the record with the frame of
        // the release. No frame follows, so callers can check what happened in that very frame.
        return click_item(item, record);
    }

    bool had_file = false;
    std::string saved_file;
    // Holds the state taken in SetUp until put_back; the two have to stay paired.
    kept_launcher_state kept;
};

}  // namespace

// Starts each row from default settings with no file, makes one change and reads the key back
// before another frame is drawn.
TEST_F(OptionsPage, EachControlWritesItsKeyInTheFrameItChanges)
{
    struct control_case {
        const char* name;
        // One entry is clicked directly; with two, the first names the combo and the second the
        // item in its list.
        std::vector<const char*> clicks;  // a control, or a combo and its item
        const wchar_t* section;
        const wchar_t* key;
        const char* value;  // as stored after the change
    };
    // The expected values are the opposite of the defaults, since each box is clicked once:
    // Fullscreen and VSync start off and store 1, the other boxes start on and store 0. The window
    // scale is stored with two decimals.
    const control_case cases[] = {
        // check boxes
        {"Fullscreen", {"Fullscreen"}, L"display", L"fullscreen", "1"},
        {"VSync", {"VSync"}, L"display", L"vsync", "1"},
        {"follow the frame rate",
         {"Audio follows the frame rate (no gaps when the game slows down)"},
         L"audio",
         L"follow_fps",
         "0"},
        {"merge the pads", {"Every controller drives player 1 (recommended)"}, L"input", L"merge_pads", "0"},
        {"close on PLAY", {"Close the launcher when the game starts"}, L"launcher", L"close_on_play", "0"},
        {"check for updates",
         {"Check for updates automatically (at start and every 15 min)"},
         L"launcher",
         L"check_updates",
         "0"},
        {"install by itself",
         {"Install updates by itself (while the game is closed)"},
         L"launcher",
         L"auto_update",
         "0"},
        // combos
        {"window size", {"Window size", "1920x1080 (1.5x)"}, L"display", L"window_scale", "1.50"},
        {"button icons", {"Button icons (launcher and game)", "PlayStation"}, L"input", L"icons", "2"},
        {"language", {"Language", "Automatic (Windows language)"}, L"general", L"language", "0"},
    };
    for (const control_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, a box clicked by an earlier row would keep its value. The language is
        // then set to English, because a default of automatic could show labels that the rows do
        // not name.
        launcher_settings = LauncherSettings();
        launcher_settings.language = 2;
        language_choice.store(2);
        forget_settings_file();
        // Draws the page with the new values for the clicks below, and shows that settings changed
        // from outside the page are not saved by merely drawing them.
        run_frames(2);
        ASSERT_FALSE(settings_file_exists()) << "written without a change";
        frame_record record;
        // Both ways leave the record at the frame of the release and draw nothing after it, so the
        // file checked next was written in that frame and not a later one.
        if (c.clicks.size() == 1)
            ASSERT_EQ(click_item(c.clicks[0], record), "");
        else
            ASSERT_EQ(pick(c.clicks[0], c.clicks[1], record), "");
        ASSERT_TRUE(settings_file_exists()) << "not written in the frame of the change\n" << record.describe();
        EXPECT_EQ(stored(c.section, c.key), c.value);
        // Every key is written, not only the changed one.
        EXPECT_EQ(stored(L"audio", L"volume"), "100");
        // Later frames without a change write nothing.
        forget_settings_file();
        // With the file gone, a single needless save in these frames would bring it back.
        run_frames(3);
        EXPECT_FALSE(settings_file_exists()) << "written again without a change";
    }
}

// Relies on the starting values: scale 1x, automatic icons and English. Choosing what is already
// shown must not count as a change, or the file would be created.
TEST_F(OptionsPage, PickingTheShownItemWritesNothing)
{
    struct shown_case {
        const char* name;
        const char* combo;
        const char* item;
    };
    const shown_case cases[] = {
        {"window size", "Window size", "1280x720 (1x)"},
        {"button icons", "Button icons (launcher and game)", "Automatic (controller in use)"},
        {"language", "Language", "English"},
    };
    for (const shown_case& c : cases) {
        SCOPED_TRACE(c.name);
        // pick looks for the combo in the last frame, so one has to be drawn after the previous
        // row.
        run_frame();
        frame_record record;
        ASSERT_EQ(pick(c.combo, c.item, record), "");
        // One more frame, so a save put off until after the pick would be caught as well.
        run_frame();
        EXPECT_FALSE(settings_file_exists()) << record.describe();
    }
}

// Presses near the right, drags left in five steps and deletes the file before each, so every
// value read back was written in the frame of its own step.
TEST_F(OptionsPage, VolumeWrittenInEveryFrameOfADrag)
{
    run_frame();
    const recorded_item* slider = last_frame().item("##volume");
    ASSERT_NE(slider, nullptr) << last_frame().describe();
    const float y = (slider->min.y + slider->max.y) / 2;
    // Taken out of the record before further frames run. Both points are measured from the left
    // edge, 260 px apart.
    const float left = slider->min.x + 40, right = slider->min.x + 300;
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(right, y);
    run_frame();
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    // The press alone already moves the volume to the pointer, so the first write belongs to this
    // frame.
    run_frame();
    int previous = launcher_settings.volume;
    // The drag starts from what the press set. If that were still 100, the press would have missed
    // the slider or changed nothing.
    ASSERT_LT(previous, 100) << "pressing the slider did not set the volume";
    EXPECT_EQ(stored(L"audio", L"volume"), std::to_string(previous));
    for (int step = 1; step <= 5; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        forget_settings_file();
        // Each step goes 52 px to the left: step 1 lands 248 px from the left edge of the slider
        // and step 5 at 40 px.
        io.AddMousePosEvent(right - (right - left) * step / 5, y);
        run_frame();
        // A step too short to change the number would rightly write nothing, and the check of the
        // file below would then fail for the wrong reason.
        ASSERT_NE(launcher_settings.volume, previous) << "the drag did not change the volume";
        EXPECT_EQ(stored(L"audio", L"volume"), std::to_string(launcher_settings.volume));
        previous = launcher_settings.volume;
    }
    // Held still: no change, no write.
    forget_settings_file();
    // The button is still down here. Holding it without moving must not save, and neither must
    // letting go further down.
    run_frames(2);
    EXPECT_FALSE(settings_file_exists());
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    run_frame();
    EXPECT_FALSE(settings_file_exists());
    // The pointer ended near the left edge, so a high value would mean that the drag ran the wrong
    // way or stopped early.
    EXPECT_LT(launcher_settings.volume, 40);
}

// Types numbers into the slider's text box one character at a time. The limits have to hold while
// typing as well as after Enter, because the page may save in any of these frames.
TEST_F(OptionsPage, TypedVolumeStaysWithinItsRange)
{
    struct typed_case {
        const char* name;
        const char* typed;
        int volume;  // shown and stored
    };
    const typed_case cases[] = {
        {"above the top", "250", 100},
        {"below the bottom", "-40", 0},
        {"inside", "37", 37},
    };
    ImGuiIO& io = ImGui::GetIO();
    for (const typed_case& c : cases) {
        SCOPED_TRACE(c.name);
        // 60 differs from all three results, so an edit that was ignored cannot pass.
        launcher_settings.volume = 60;
        forget_settings_file();
        run_frames(2);
        // Ctrl+click turns the slider into a text box holding its value, all selected.
        io.AddKeyEvent(ImGuiMod_Ctrl, true);
        frame_record record;
        ASSERT_EQ(click_item("##volume", record), "");
        // Let go before typing, otherwise the characters would arrive as Ctrl shortcuts instead of
        // text.
        io.AddKeyEvent(ImGuiMod_Ctrl, false);
        run_frame();
        // A text box being edited stays the active item after the click is over; a plain click on
        // the slider would leave none.
        ASSERT_NE(active_item_id(), 0u) << "Ctrl+click did not open the slider's text box";
        // "250" passes through 2, 25 and 250, and "-40" through a lone minus sign, -4 and -40. The
        // range is checked after each of these.
        for (const char* p = c.typed; *p != 0; ++p) {
            type_text(std::string(1, *p));
            // While typing, the file never holds a value loading would change.
            const std::string stored_volume = stored(L"audio", L"volume");
            if (stored_volume != "<none>") {
                const int volume = std::stoi(stored_volume);
                EXPECT_TRUE(volume >= 0 && volume <= 100) << "stored " << stored_volume << " after typing " << *p;
            }
        }
        press_key(ImGuiKey_Enter);
        // Drawn after Enter, so the slider is back and shows the accepted number in place of the
        // text box.
        const frame_record frame = run_frame();
        EXPECT_EQ(launcher_settings.volume, c.volume);
        EXPECT_EQ(stored(L"audio", L"volume"), std::to_string(c.volume));
        EXPECT_TRUE(frame.shows(std::to_string(c.volume) + "%")) << frame.describe();
        // For "37" the typed text and the result are the same and must be shown, so the absence of
        // the raw text is checked only where they differ.
        if (std::to_string(c.volume) != c.typed) {
            EXPECT_FALSE(frame.shows(std::string(c.typed) + "%")) << frame.describe();
        }
    }
}

// Checks the rule that maps a scale to one of four items both directly and on the drawn page, then
// checks that a scale without an item of its own survives being shown.
TEST_F(OptionsPage, WindowSizeItems)
{
    struct scale_case {
        const char* name;
        float stored;
        int item;
        const char* shown;
    };
    // 1.26 still counts as 1.25x, being 0.01 away. 1.3 is 0.05 from 1.25 and 0.2 from 1.5, so it
    // matches neither and falls back to item 0.
    const scale_case cases[] = {
        // the four items
        {"1x", 1.0f, 0, "1280x720 (1x)"},
        {"1.25x", 1.25f, 1, "1600x900 (1.25x)"},
        {"1.5x", 1.5f, 2, "1920x1080 (1.5x)"},
        {"2x", 2.0f, 3, "2560x1440 (2x)"},
        // within 0.01 of an item
        {"1.26", 1.26f, 1, "1600x900 (1.25x)"},
        {"1.49", 1.49f, 2, "1920x1080 (1.5x)"},
        {"1.99", 1.99f, 3, "2560x1440 (2x)"},
        // every other value shows as 1x
        {"1.3", 1.3f, 0, "1280x720 (1x)"},
        {"0.75", 0.75f, 0, "1280x720 (1x)"},
        {"3.0", 3.0f, 0, "1280x720 (1x)"},
    };
    for (const scale_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(window_size_item(c.stored), c.item);
        // Written straight into the settings, past the combo, so no save is expected from these
        // rows.
        launcher_settings.window_scale = c.stored;
        const frame_record frame = run_frame();
        EXPECT_TRUE(frame.shows(c.shown)) << frame.describe();
    }

    // 1.3 is kept until another item is picked.
    launcher_settings.window_scale = 1.3f;
    run_frame();
    frame_record record;
    // 1.3 is displayed as 1x, so picking 1x is picking the shown item: the stored number must not
    // be rounded to 1.0 and nothing is written.
    ASSERT_EQ(pick("Window size", "1280x720 (1x)", record), "");
    run_frame();
    EXPECT_FLOAT_EQ(launcher_settings.window_scale, 1.3f);
    EXPECT_FALSE(settings_file_exists());
    // A different item does replace the odd value, and the file appears with it in the same frame.
    ASSERT_EQ(pick("Window size", "2560x1440 (2x)", record), "");
    EXPECT_FLOAT_EQ(launcher_settings.window_scale, 2.0f);
    EXPECT_EQ(stored(L"display", L"window_scale"), "2.00");
}

// What the page draws below the combo has to follow the pick at once, while the sidebar is allowed
// one frame more.
TEST_F(OptionsPage, LanguageSwitchesInTheFrameItIsPicked)
{
    struct switch_case {
        const char* name;
        int from;
        const char* combo;
        const char* item;
        const char* stored;
        const char* note;   // drawn after the save, in the new language
        const char* title;  // from the next frame on
    };
    const switch_case cases[] = {
        {"English to Portuguese", 2, "Language", "Português (Brasil)", "1",
         "As opções são salvas na hora e valem na próxima vez que o jogo abrir.", "Opções"},
        {"Portuguese to English", 1, "Idioma", "English", "2",
         "Options are saved right away and apply the next time the game starts.", "Options"},
    };
    for (const switch_case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher_settings.language = c.from;
        language_choice.store(c.from);
        // Draws the page in the starting language, since pick finds the combo by its label there:
        // "Language" in the first row, "Idioma" in the second.
        run_frame();
        frame_record record;
        ASSERT_EQ(pick(c.combo, c.item, record), "");
        EXPECT_EQ(stored(L"general", L"language"), c.stored);
        // The record is of the frame of the pick itself. A page that read its language once at the
        // start of the frame would still show the old note here.
        EXPECT_TRUE(record.shows(c.note)) << "not in the new language in the frame of the pick\n" << record.describe();
        const frame_record next = run_frame();
        EXPECT_NE(next.item(c.title), nullptr) << "the sidebar is not in the new language\n" << next.describe();
        EXPECT_TRUE(next.shows(c.note));
    }
}

// Tests the text function with made-up commits, then compares the page with the commit and date
// built into this program.
TEST_F(OptionsPage, VersionText)
{
    struct version_case {
        const char* name;
        const char* commit;
        const char* date;
        bool portuguese;
        const char* text;
    };
    // Seven characters is the least that counts as a commit: "abcdefg" is shown with its date,
    // while "abcdef" gives "unknown" and drops the date too.
    const version_case cases[] = {
        {"a full commit with its date", "0123456789abcdef0123456789abcdef01234567", "2026-12-18", false,
         "0123456 (2026-12-18)"},
        {"no date", "0123456789abcdef0123456789abcdef01234567", "", false, "0123456"},
        {"seven characters", "abcdefg", "2026-12-18", false, "abcdefg (2026-12-18)"},
        // a launcher built without a commit
        {"six characters", "abcdef", "2026-12-18", false, "unknown"},
        {"no commit", "", "2026-12-18", false, "unknown"},
        {"no commit, in Portuguese", "", "2026-12-18", true, "desconhecida"},
    };
    for (const version_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        EXPECT_EQ(version_text(c.commit, c.date), c.text);
    }
    // The page shows this build's own.
    language_choice.store(2);
    const frame_record frame = run_frame();
    // Made with the same function as the rows above, so this part shows that the page draws that
    // text, not that the text is right.
    const std::string line = "Version: " + version_text(launcher_commit, launcher_build_date);
    const seen_text seen = frame.paragraph_with(line);
    EXPECT_FALSE(seen.text.empty()) << line << "\n" << frame.describe();
    EXPECT_TRUE(same_colour(seen.colour, palette::hint_grey));
    // Spelled out without version_text as an independent check. A build with no usable commit
    // shows "unknown" instead, so the comparison is skipped for it.
    if (strlen(launcher_commit) >= 7) {
        EXPECT_EQ(line, "Version: " + std::string(launcher_commit, 7) + " (" + launcher_build_date + ")");
    }
}

// Puts each update state in place by hand and checks one frame: the lines, their order and colour,
// which button is offered, and whether "Check now" can be pressed.
TEST_F(OptionsPage, UpdateStateLinesAndCheckNow)
{
    struct state_case {
        const char* name;
        UpdateState state;
        std::string sha256;
        bool portuguese;
        // Left empty, it says that none of the known state lines may appear.
        std::vector<const char*> lines;  // in order of appearance
        ImVec4 colour;                   // of the first line
        const char* button;              // the update button, or none
        bool check_now_enabled;
    };
    // As long as a SHA-256 in hexadecimal. The rows with an available update show what it decides:
    // with a hash the page offers "Update now", without one just "View on GitHub".
    const std::string sha(64, 'A');
    const state_case cases[] = {
        {"not checked", UpdateState::NotChecked, "", false, {}, palette::hint_grey, nullptr, true},
        {"checking", UpdateState::Checking, "", false, {"Checking for updates..."}, palette::hint_grey, nullptr, false},
        {"checking, in Portuguese",
         UpdateState::Checking,
         "",
         true,
         {"Procurando atualizações..."},
         palette::hint_grey,
         nullptr,
         false},
        {"up to date",
         UpdateState::UpToDate,
         "",
         false,
         {"You have the newest version."},
         palette::success_green,
         nullptr,
         true},
        {"an update from the release",
         UpdateState::UpdateAvailable,
         sha,
         false,
         {"New version available: abc1234", "Downloads the new launcher from GitHub (a few seconds) and reopens."},
         palette::accent_red,
         "Update now",
         true},
        {"an update without a download",
         UpdateState::UpdateAvailable,
         "",
         false,
         {"New version available: abc1234"},
         palette::accent_red,
         "View on GitHub",
         true},
        {"an update, in Portuguese",
         UpdateState::UpdateAvailable,
         sha,
         true,
         {"Nova versão disponível: abc1234", "Baixa o launcher novo do GitHub (alguns segundos) e reabre."},
         palette::accent_red,
         "Atualizar agora",
         true},
        {"a failed check",
         UpdateState::Error,
         "",
         false,
         // the check's own English text in the player's words, alone
         {"GitHub could not be reached (no internet connection?)."},
         palette::hint_grey,
         nullptr,
         true},
        {"a failed check, in Portuguese",
         UpdateState::Error,
         "",
         true,
         {"Não foi possível acessar o GitHub (sem conexão com a internet?)."},
         palette::hint_grey,
         nullptr,
         true},
        {"downloading",
         UpdateState::Downloading,
         sha,
         false,
         {"Downloading the new launcher..."},
         palette::hint_grey,
         nullptr,
         true},
        {"installed",
         UpdateState::Installed,
         sha,
         false,
         {"Downloading the new launcher..."},
         palette::hint_grey,
         nullptr,
         true},
    };
    for (const state_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        // The setting is what the combo is bound to and language_choice is what the texts follow,
        // so both are set to keep them in step.
        launcher_settings.language = c.portuguese ? 1 : 2;
        // A failed check names no version (one that names it refused it).
        set_update_status(c.state, c.state == UpdateState::Error ? "" : "abc1234", c.sha256, "GitHub not reachable");
        const frame_record frame = run_frame();
        // Above any line the page draws, so the first one always passes the order check.
        float last_top = -1;
        for (const char* line : c.lines) {
            const seen_text seen = frame.paragraph_with(line);
            ASSERT_FALSE(seen.text.empty()) << line << "\n" << frame.describe();
            // Strictly lower than the line before it, which also rules out two texts on the same
            // row.
            EXPECT_GT(seen.min.y, last_top) << line << " out of order";
            last_top = seen.min.y;
        }
        // The "not checked" row has no lines, so there is no first one to take a colour from.
        if (!c.lines.empty()) {
            EXPECT_TRUE(same_colour(frame.paragraph_with(c.lines[0]).colour, c.colour));
        }
        // Whatever state line is not the row's own must be gone. The search is by piece, so "New
        // version available:" is recognised in the row that says "New version available: abc1234".
        // In the Portuguese rows all four must be absent, which catches untranslated text.
        for (const char* other : {"Checking for updates...", "You have the newest version.",
                                  "New version available:", "Downloading the new launcher..."}) {
            if (c.lines.empty() || std::string(c.lines[0]).find(other) == std::string::npos) {
                EXPECT_FALSE(frame.shows(other)) << other;
            }
        }
        // Goes through the buttons of both languages, so a button in the wrong language fails just
        // like a missing one. A row without a button expects none of the four.
        for (const char* button : {"Update now", "View on GitHub", "Atualizar agora", "Ver no GitHub"}) {
            const bool expected = c.button != nullptr && strcmp(c.button, button) == 0;
            EXPECT_EQ(frame.item(button) != nullptr, expected) << button;
        }
        const recorded_item* check_now = frame.item(c.portuguese ? "Verificar agora" : "Check now");
        ASSERT_NE(check_now, nullptr) << frame.describe();
        // Disabled only while a check runs. During a download it stays enabled and the press has
        // to be refused elsewhere, which the next test covers.
        EXPECT_EQ(check_now->enabled, c.check_now_enabled);
    }
}

// The network is held by the fixture for both rows, as a running task would hold it. The press
// must neither start a check nor take that hold away.
TEST_F(OptionsPage, CheckNowDoesNothingWhileAnotherNetworkTaskRuns)
{
    struct busy_case {
        const char* name;
        UpdateState state;
    };
    const busy_case cases[] = {
        {"while a check runs (disabled)", UpdateState::Checking},
        {"while the launcher downloads", UpdateState::Downloading},
    };
    for (const busy_case& c : cases) {
        SCOPED_TRACE(c.name);
        set_update_status(c.state, "abc1234", std::string(64, 'A'));
        run_frame();
        frame_record record;
        // Clicking a disabled button also gives an empty text: the pointer events are sent and it
        // is the page that ignores them.
        ASSERT_EQ(click_item("Check now", record), "");
        // Time for a wrongly started check to show in the status before it is read.
        run_frames(2);
        EXPECT_EQ(update_snapshot().state, c.state);
        EXPECT_TRUE(network_claimed()) << "the running task lost its hold";
        EXPECT_FALSE(settings_file_exists()) << "Check now is no setting";
    }
}

// What Windows said, beside the control whose value was not saved and once
// on the status line; the value lasts for the session.
TEST_F(OptionsPage, FailedSaveIsSaidOncePerStreak)
{
    // The messages name the full path, so they are put together here from the same path the page
    // writes to.
    const std::string file = narrow(settings_file());
    const std::string english_cause = "Windows does not let the launcher write the file " + file +
                                      ". Close any program that is using it, the game included, and try again.";
    const std::string portuguese_cause = "O Windows não deixa o launcher gravar o arquivo " + file +
                                         ". Feche qualquer programa que esteja usando esse arquivo, inclusive o jogo, "
                                         "e tente de novo.";
    const std::string english = "Could not save the options: " + english_cause +
                                " Your changes last until the launcher closes.";
    const std::string portuguese = "Não foi possível salvar as opções: " + portuguese_cause +
                                   " As mudanças valem até o launcher fechar.";
    struct language_case {
        const char* name;
        int language;
        const char* fullscreen;
        const char* vsync;
        // The notice goes to the status line and speaks of all the options; the text beside the
        // control speaks of that one choice.
        std::string notice;
        std::string beside;
    };
    const language_case cases[] = {
        {"English", 2, "Fullscreen", "VSync", english,
         "Not saved: " + english_cause + " This choice lasts until the launcher closes."},
        {"Portuguese", 1, "Tela cheia", "VSync (sincronia vertical)", portuguese,
         "Não salvo: " + portuguese_cause + " Esta escolha vale até o launcher fechar."},
    };
    for (const language_case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher_settings = LauncherSettings();
        launcher_settings.language = c.language;
        language_choice.store(c.language);
        // Writes a proper file first: chattr needs one to act on, and its bytes are what the
        // failed save is compared with.
        ASSERT_TRUE(try_save_settings(launcher_settings));
        std::string before;
        ASSERT_TRUE(read_whole_file(settings_file(), before));
        // Declared inside the loop, so the file is writable again at the end of each row and the
        // next row can save its own starting point.
        frozen_file frozen(settings_file());
        ASSERT_TRUE(frozen.frozen) << "chattr +i needs root on ext4";
        // Cleared so that the notice found later can only come from the save that fails next.
        set_status("", false);
        run_frame();

        // The first failed save is said, as an error.
        frame_record record;
        ASSERT_EQ(click_item(c.fullscreen, record), "");
        EXPECT_TRUE(launcher_settings.fullscreen) << "the choice lasts while the launcher runs";
        // The click's own frame may have drawn the status line before the save failed, so the
        // message is looked for one frame later.
        record = run_frame();
        const seen_text notice = record.paragraph_with(c.notice);
        ASSERT_FALSE(notice.text.empty()) << record.describe();
        EXPECT_TRUE(same_colour(notice.colour, palette::accent_red));
        EXPECT_TRUE(status_is_error);
        std::string after;
        ASSERT_TRUE(read_whole_file(settings_file(), after));
        // Compared byte for byte: a failed save must not leave a shortened or half-written file.
        EXPECT_EQ(after, before);
        // Beside the control: between it and the next one.
        const seen_text beside = record.paragraph_with("Not saved: ").text.empty()
                                     ? record.paragraph_with("Não salvo: ")
                                     : record.paragraph_with("Not saved: ");
        EXPECT_EQ(beside.text, c.beside) << record.describe();
        // The two boxes follow each other on the page, so the note has to fit between the bottom
        // of the first and the top of the second. One pixel either way is allowed for rounding.
        const recorded_item* box = record.item(c.fullscreen);
        const recorded_item* next = record.item(c.vsync);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(next, nullptr);
        EXPECT_GE(beside.min.y, box->max.y - 1);
        EXPECT_LE(beside.max.y, next->min.y + 1);
        EXPECT_TRUE(same_colour(beside.colour, palette::accent_red));

        // More failures in the same streak are not said again; the note
        // follows the control changed last.
        set_status("", false);
        // A second failure with the status line just emptied: it has to stay empty, while the note
        // beside the controls moves from the first box down to this one.
        ASSERT_EQ(click_item(c.vsync, record), "");
        EXPECT_EQ(status_text, "");
        record = run_frame();
        const seen_text moved = record.paragraph_with(c.beside);
        ASSERT_FALSE(moved.text.empty()) << record.describe();
        // Being below the second box proves the move, as the first note stood above it.
        EXPECT_GE(moved.min.y, record.item(c.vsync)->max.y - 1);

        // A save that reaches the file ends the streak, its notice and the note.
        set_status(c.notice, true);
        frozen.thaw();
        // This click turns fullscreen off again, hence the 0 in the file. VSync was turned on
        // while the file was frozen, and this save carries it along because all the settings are
        // written together.
        ASSERT_EQ(click_item(c.fullscreen, record), "");
        EXPECT_EQ(status_text, "");
        // The note has to be gone in the frame after the successful save, not just the notice on
        // the status line.
        EXPECT_FALSE(run_frame().shows(c.beside));
        EXPECT_EQ(stored(L"display", L"fullscreen"), "0");
        EXPECT_EQ(stored(L"display", L"vsync"), "1") << "what the failed saves kept is written now";

        // The next failing streak is said again.
        frozen.freeze();
        ASSERT_TRUE(frozen.frozen);
        // Fullscreen goes on again and the save fails. Had the success in between not ended the
        // first streak, this failure would be kept silent like the second one above.
        ASSERT_EQ(click_item(c.fullscreen, record), "");
        EXPECT_EQ(status_text, c.notice);
        frozen.thaw();
        // Ends this streak for the next row.
        ASSERT_EQ(click_item(c.fullscreen, record), "");
        set_status("", false);
    }
}

// Writes a damaged file, loads it through the real loader and then uses the page: the values must
// come out in range, and a change must save and load back.
TEST_F(OptionsPage, HostileSettingsFileKeepsThePageWorking)
{
    struct file_case {
        const char* name;
        std::string contents;
    };
    const file_case cases[] = {
        {"garbage values",
         "[general]\r\nlanguage=seven\r\n[display]\r\nwindow_scale=wide\r\n[audio]\r\nvolume=-5\r\n[input]\r\n"
         "icons=999999999999\r\n"},
        {"huge values",
         "[general]\r\nlanguage=2147483647\r\n[display]\r\nwindow_scale=1e308\r\n[audio]\r\nvolume=99999999\r\n"
         "[input]\r\nicons=-2147483648\r\n"},
        {"binary bytes", std::string("[general]\r\nlanguage=\x01\xff\xfe\r\n[display]\r\nwindow_scale=\x80\x81\r\n"
                                     "[audio]\r\nvolume=\0\0\0\r\n",
                                     64)},
        {"a very long line", "[audio]\r\nvolume=" + std::string(200000, '9') + "\r\n"},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_whole_file(settings_file(), c.contents));
        launcher_settings = load_settings();
        // Kept aside because the setting is replaced by English below, before the last check looks
        // at it.
        const int loaded_language = launcher_settings.language;
        // The values the page binds stay within what its controls can show.
        EXPECT_GE(launcher_settings.language, 0);
        // The language list has three choices, 0 to 2, and so have the icons. An index outside
        // them would have no item to show.
        EXPECT_LE(launcher_settings.language, 2);
        EXPECT_GE(launcher_settings.icons, 0);
        EXPECT_LE(launcher_settings.icons, 2);
        EXPECT_GE(launcher_settings.volume, 0);
        EXPECT_LE(launcher_settings.volume, 100);
        // The texts in English whatever the file chose; the rest as loaded.
        launcher_settings.language = 2;
        language_choice.store(2);
        run_frames(2);
        frame_record record;
        // None of these files mentions vsync, so it starts from its default, off, and one click
        // turns it on.
        ASSERT_EQ(click_item("VSync", record), "");
        EXPECT_TRUE(launcher_settings.vsync);
        EXPECT_EQ(stored(L"display", L"vsync"), "1");
        // Reading the file back shows that the save replaced the damaged values with ones the
        // loader accepts unchanged.
        const LauncherSettings reloaded = load_settings();
        EXPECT_EQ(reloaded.volume, launcher_settings.volume);
        EXPECT_EQ(reloaded.language, 2);
        EXPECT_GE(loaded_language, 0);
        language_choice.store(2);
        forget_settings_file();
    }
}

// A new launcher in place waits for its restart: neither "Check now" nor the
// periodic check (the same start) replaces it with an offer of itself, even
// with nothing holding the network, as a finished download leaves it.
TEST_F(OptionsPage, CheckNowLeavesAnInstalledUpdate)
{
    set_update_status(UpdateState::Installed, "abc1234", std::string(64, 'A'));
    // Gives up the hold taken in SetUp. With the network free, only the Installed state itself can
    // keep a check from starting.
    release_network();
    run_frame();
    frame_record record;
    // An EXPECT, so a failed click still lets the test go on and claim the network back at its
    // end.
    EXPECT_EQ(click_item("Check now", record), "");
    run_frames(2);
    // Called directly in place of the periodic check, so the refusal is shown to lie in the start
    // itself and not just in the button.
    start_update_check();
    EXPECT_EQ(update_snapshot().state, UpdateState::Installed);
    EXPECT_FALSE(network_claimed()) << "a check started";
    // Puts the hold back as SetUp left it, since TearDown gives the kept state back on that
    // footing.
    ASSERT_TRUE(claim_network());
}

// A failed check shows either a sentence that explains a known error or the general sentence with
// the raw error text, never both kinds together.
TEST_F(OptionsPage, OneMessagePerFailedCheck)
{
    struct failure_case {
        const char* name;
        bool portuguese;
        const char* error;
        // Pieces of text are enough for shown and absent alike: the last row looks for just the
        // beginning of the error it sets.
        std::vector<const char*> shown;
        std::vector<const char*> absent;
    };
    const char* const general = "Could not check right now";
    const char* const general_pt = "Não foi possível verificar agora";
    const failure_case cases[] = {
        // a failure the player's words know: that sentence alone
        {"no network",
         false,
         "GitHub not reachable",
         {"GitHub could not be reached (no internet connection?)."},
         {general, "GitHub not reachable"}},
        {"no network, Portuguese",
         true,
         "GitHub not reachable",
         {"Não foi possível acessar o GitHub (sem conexão com a internet?)."},
         {general_pt}},
        // any other: the general sentence, then git's own line
        {"git's own line", false, "fatal: unable to access the repository", {general, "fatal: unable to access"}, {}},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        launcher_settings.language = c.portuguese ? 1 : 2;
        // No version and no hash, as after a check that learned nothing; the error text alone
        // decides which message is chosen.
        set_update_status(UpdateState::Error, "", "", c.error);
        const frame_record frame = run_frame();
        for (const char* line : c.shown) {
            EXPECT_TRUE(frame.shows(line)) << line << "\n" << frame.describe();
        }
        for (const char* line : c.absent) {
            EXPECT_FALSE(frame.shows(line)) << line << "\n" << frame.describe();
        }
    }
}

// Measures the four controls with a label of their own at a wide and a narrow width. All have to
// share the left edge and width of the first, with the labels on one side in the wide layout and
// on top in the narrow one.
TEST_F(OptionsPage, ControlsLineUp)
{
    struct layout_case {
        const char* name;
        bool portuguese;
        ImVec2 display;
        bool beside;  // the labels stand beside their controls (else above them)
    };
    const layout_case cases[] = {
        {"English", false, ImVec2(1120, 1300), true},
        {"Portuguese", true, ImVec2(1120, 1300), true},
        {"English, narrow", false, ImVec2(884, 1300), false},
        {"Portuguese, narrow", true, ImVec2(884, 1300), false},
    };
    // In the same order as the labels below; the loop pairs the two lists by index.
    const char* const ids[] = {"##language", "##window_size", "##volume", "##icons"};
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The width is given when the harness starts, so every layout needs a new one.
        stop_page_harness();
        ASSERT_EQ(start_page_harness(1.0f, c.display), "");
        language_choice.store(c.portuguese ? 1 : 2);
        launcher_settings.language = c.portuguese ? 1 : 2;
        const std::vector<std::string> labels =
            c.portuguese
                ? std::vector<std::string>{"Idioma", "Tamanho da janela", "Volume",
                                           "Ícones dos botões (launcher e jogo)"}
                : std::vector<std::string>{"Language", "Window size", "Volume", "Button icons (launcher and game)"};
        const frame_record frame = run_frames(3);
        // The language control is the measure for the rest. Its own pass compares it with itself
        // and checks just its label.
        const recorded_item* first = body_item(frame, ids[0]);
        ASSERT_NE(first, nullptr) << frame.describe();
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(labels[i]);
            const recorded_item* control = body_item(frame, ids[i]);
            ASSERT_NE(control, nullptr) << frame.describe();
            EXPECT_NEAR(control->max.x - control->min.x, first->max.x - first->min.x, 0.5f) << "widths differ";
            EXPECT_NEAR(control->min.x, first->min.x, 0.5f) << "left edges differ";
            // The label, the nearest line of that text to its control.
            const seen_text* label = nullptr;
            // The same text can be drawn elsewhere in the window, so the candidate closest in
            // height to the control is taken.
            for (const seen_text& line : frame.lines)
                if (line.text == labels[i] && (label == nullptr || std::fabs(line.min.y - control->min.y) <
                                                                       std::fabs(label->min.y - control->min.y)))
                    label = &line;
            ASSERT_NE(label, nullptr) << frame.describe();
            EXPECT_TRUE(label->whole);
            if (c.beside) {
                // The label is shorter than its control, so its middle is compared with the
                // control's height instead of demanding equal tops.
                const float middle = (label->min.y + label->max.y) / 2;
                EXPECT_TRUE(control->min.y <= middle && middle <= control->max.y) << "not on the control's line";
                // The focus ring is drawn up to 6 px around the control.
                EXPECT_GE(label->min.x, control->max.x + 6.0f) << "the focus ring covers the label";
            } else {
                // The label has to end before the control begins, and start at about the same left
                // edge, 2 px either way.
                EXPECT_LE(label->max.y, control->min.y) << "not above its control";
                EXPECT_NEAR(label->min.x, control->min.x, 2.0f);
            }
        }
    }
}

// Every check box's label starts on the box's line at the same height and
// the same distance from the box, whether the label fits on one line or wraps.
TEST_F(OptionsPage, CheckBoxLabelsLineUpWrappedOrNot)
{
    struct width_case {
        const char* name;
        bool portuguese;
        float width;
        // States what the width is meant to produce; the test checks it at the end of the row.
        bool some_wrap;  // at least one label wraps at this width
    };
    const width_case cases[] = {
        {"English, wide", false, 1120, false},
        {"English, 900 x 600", false, client_size(ImVec2(900, 600), 1.0f).x, true},
        {"Portuguese, 900 x 600", true, client_size(ImVec2(900, 600), 1.0f).x, true},
        {"Portuguese, 1120 x 700", true, client_size(ImVec2(1120, 700), 1.0f).x, false},
    };
    for (const width_case& c : cases) {
        SCOPED_TRACE(c.name);
        stop_page_harness();
        // High enough that the page needs no scrolling even when labels take a second line.
        ASSERT_EQ(start_page_harness(1.0f, ImVec2(c.width, 1800)), "");
        language_choice.store(c.portuguese ? 1 : 2);
        launcher_settings.language = c.portuguese ? 1 : 2;
        // Beginnings of the labels, without their endings in parentheses. paragraph_with finds the
        // whole label from them, even when it is broken over two lines.
        const std::vector<std::string> labels =
            c.portuguese ? std::vector<std::string>{"Tela cheia",
                                                    "VSync (sincronia vertical)",
                                                    "Áudio acompanha o FPS",
                                                    "Todos os controles comandam o jogador 1",
                                                    "Fechar o launcher ao abrir o jogo",
                                                    "Procurar atualizações automaticamente",
                                                    "Instalar atualizações sozinho"}
                         : std::vector<std::string>{"Fullscreen",
                                                    "VSync",
                                                    "Audio follows the frame rate",
                                                    "Every controller drives player 1",
                                                    "Close the launcher when the game starts",
                                                    "Check for updates automatically",
                                                    "Install updates by itself"};
        const frame_record frame = run_frames(3);
        // The first label sets the two distances, and all later ones are held to them.
        bool first = true, wrapped = false;
        float top_offset = 0, gap = 0;
        for (const std::string& text : labels) {
            SCOPED_TRACE(text);
            const seen_text label = frame.paragraph_with(text);
            ASSERT_FALSE(label.text.empty()) << frame.describe();
            // The box: the square item left of the label whose rows hold the label's first line.
            const recorded_item* box = nullptr;
            // Several items can cover that row, so the choice is narrowed to the page body and to
            // items under 60 px high, and among those the one starting furthest right, the closest
            // to the label, wins.
            for (const recorded_item& item : frame.items)
                if (item.min.x < label.min.x && label.min.y >= item.min.y && label.min.y < item.max.y &&
                    item.window.find("body") != std::string::npos && item.max.y - item.min.y < 60 &&
                    (box == nullptr || item.min.x > box->min.x))
                    box = &item;
            ASSERT_NE(box, nullptr) << frame.describe();
            // The right edge is worked out from the height, because the recorded rectangle can
            // reach over the label too. A box at x = 20 that is 30 px high ends at 50.
            const float box_right = box->min.x + (box->max.y - box->min.y);  // the box is square
            // A record without a font size falls back to the library's current one.
            const float line_height = label.font_size > 0 ? label.font_size : ImGui::GetFontSize();
            // One and a half lines separates the cases: with a 20 px font the limit is 30, above a
            // single line of about 20 and below two lines of about 40.
            wrapped = wrapped || label.max.y - label.min.y > line_height * 1.5f;
            // Where the library laid the first line out, not its glyphs' bounds (an accent stands higher).
            const seen_text* line = nullptr;
            // A wrapped label is recorded as several lines, so the first one is recognised by the
            // opening 12 bytes of its text. Shorter labels such as "VSync" are compared whole.
            for (const seen_text& seen : frame.lines)
                if (line == nullptr && seen.window.find("body") != std::string::npos &&
                    seen.text.rfind(text.substr(0, 12), 0) == 0)
                    line = &seen;
            ASSERT_NE(line, nullptr);
            if (first) {
                top_offset = line->top - box->min.y;
                gap = line->left - box_right;
                first = false;
                continue;
            }
            EXPECT_NEAR(line->top - box->min.y, top_offset, 1.0f) << "the label sits higher or lower on its box";
            EXPECT_NEAR(line->left - box_right, gap, 1.0f) << "the label stands nearer or further from its box";
        }
        // Without this, a change of font or wording could stop the labels from wrapping and the
        // row would pass while comparing nothing but single lines.
        EXPECT_EQ(wrapped, c.some_wrap) << "the case does not show what it is for\n" << frame.describe();
    }
}

// First checks that the percentage is never hidden under the slider's grab, then that an open list
// hides the page behind it.
TEST_F(OptionsPage, VolumeDigitsClearOfTheGrabAndListsOpaque)
{
    // Both ends, and 49 and 50, where the grab stands in the middle of the slider.
    for (const int volume : {0, 30, 49, 50, 80, 100}) {
        SCOPED_TRACE(volume);
        launcher_settings.volume = volume;
        const frame_record frame = run_frames(2);
        const recorded_item* slider = frame.item("##volume");
        ASSERT_NE(slider, nullptr) << frame.describe();
        const seen_text digits = frame.paragraph_with(std::to_string(volume) + "%");
        ASSERT_FALSE(digits.text.empty()) << frame.describe();
        EXPECT_TRUE(digits.whole);
        EXPECT_TRUE(digits.min.x >= slider->min.x && digits.max.x <= slider->max.x) << "the digits left the slider";
        // The grab as the library places it: 2 px in from each end, at least GrabMinSize wide.
        const float inner = slider->max.x - slider->min.x - 4;
        // A slider from 0 to 100 has 101 positions and the grab takes one share. With a slider 408
        // px wide, inner is 404 and the share 4. If GrabMinSize is 12, the grab grows to 12 and at
        // volume 50 begins at 2 + 392 / 2 = 198 px from the left edge.
        float grab = inner / 101;
        if (grab < ImGui::GetStyle().GrabMinSize)
            grab = ImGui::GetStyle().GrabMinSize;
        const float grab_min = slider->min.x + 2 + (inner - grab) * volume / 100.0f;
        // The digits have to lie wholly on one side of the grab; touching its edge is allowed.
        EXPECT_TRUE(digits.max.x <= grab_min || digits.min.x >= grab_min + grab)
            << "the grab at " << grab_min << " covers the digits at " << digits.min.x << "-" << digits.max.x;
    }
    // The language list, open over the page, lets nothing behind show through.
    const recorded_item* box = body_item(last_frame(), "##language");
    ASSERT_NE(box, nullptr);
    click_at(ImVec2(box->min.x + 100, (box->min.y + box->max.y) / 2));
    // The click opens the list in its last frame; one more draws it.
    run_frame();
    // The flag makes the empty name irrelevant: any open popup counts.
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) << "the list did not open";
    EXPECT_EQ(ImGui::GetStyleColorVec4(ImGuiCol_PopupBg).w, 1.0f) << "the list's background is see-through";
    // Closes the list, so TearDown starts without a popup over the page.
    press_key(ImGuiKey_Escape);
}

namespace {
std::vector<std::wstring> opened_folders;
// Takes the place of the real opener, so that no window opens on the desktop during the test.
void record_opened_folder(const std::wstring& folder)
{
    opened_folders.push_back(folder);
}
}  // namespace

TEST_F(OptionsPage, OpenTheGameFolder)
{
    struct folder_case {
        const char* name;
        bool portuguese;
        bool installed;
    };
    const folder_case cases[] = {
        {"a game installed", false, true},
        {"a game installed, Portuguese", true, true},
        {"no game: the button says why it waits", false, false},
        {"no game, Portuguese", true, false},
    };
    set_folder_opener_for_test(record_opened_folder);
    const std::wstring root = make_scratch_folder(L"open-game-folder");
    for (const folder_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        launcher_settings.language = c.portuguese ? 1 : 2;
        // An installed game means a root folder and a confirmed state together; the other rows
        // clear both.
        installed_game.game_root = c.installed ? root : std::wstring();
        game_state.store(c.installed ? usa_confirmed : not_installed);
        // Emptied for each row, so the count below belongs to this row's click alone.
        opened_folders.clear();
        frame_record frame = run_frames(2);
        const char* const label = c.portuguese ? "Abrir a pasta do jogo" : "Open the game folder";
        const recorded_item* button = frame.item(label);
        ASSERT_NE(button, nullptr) << frame.describe();
        EXPECT_TRUE(button->visible);
        EXPECT_EQ(button->enabled, c.installed);
        // The hint has to be there exactly when the button is disabled, so a hint left standing
        // beside a working button fails as well.
        EXPECT_EQ(frame.shows(c.portuguese ? "Instale o jogo primeiro." : "Install the game first."), !c.installed);
        EXPECT_EQ(texts_cut_off(frame), "");
        // Sent in the rows without a game too: there the press must reach the disabled button and
        // do nothing.
        ASSERT_EQ(click_item(label, frame), "");
        run_frame();
        if (c.installed) {
            // Fatal, since the next line reads the first entry. Exactly one also rules out a
            // single click opening the folder twice.
            ASSERT_EQ(opened_folders.size(), 1u);
            // What opens is the "game" folder inside the root, not the root itself.
            EXPECT_EQ(opened_folders[0], path_join(root, L"game"));
        } else {
            EXPECT_TRUE(opened_folders.empty()) << "the disabled button opened a folder";
        }
    }
    set_folder_opener_for_test(nullptr);
    // The root is a scratch folder and the state was set by hand, so both go back to "no game" for
    // whatever runs next.
    installed_game.game_root.clear();
    game_state.store(not_installed);
}
