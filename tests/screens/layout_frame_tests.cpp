// Nothing is cut off and the main action is in view: on headless frames of
// the real interface at the smallest window (900 x 600), the default size (96
// and 144 dpi) and a large one (1800 x 1100), in English and in Portuguese, with
// and without a game, every page in every state that adds text (the not-USA
// warning, the temporary-folder warning, an update with its card and
// countdown, a failed update, an install failure with a long refused name, a
// long status line, an install running, a pad connected, a filled-in report)
// keeps every text inside the panel it is drawn in, and the page's main
// action wholly in view, uncovered, as the page opens. And on a large window the
// text column keeps a readable width while the art grows.
//
// No test here lets an update check or download start: the network is held
// as a running download holds it.
#include "child_processes.h"
#include "input/gamepad_service.h"
#include "install/iso_search.h"
#include "page_frames.h"
#include "platform/settings.h"
#include "screens/pages.h"
#include "screens/screen.h"
#include "update/self_update.h"
#include "update/update_check.h"
#include "update/update_triggers.h"
#include "virtual_pads.h"

#include <imgui_internal.h>

#include <functional>
#include <knownfolders.h>
#include <shlobj.h>
#include <memory>

using namespace page_frames;

namespace {

const Page all_pages[] = {Home, Install, Options, Report};

const char* page_name(Page page)
{
    switch (page) {
    case Install:
        return "Install";
    case Options:
        return "Options";
    case Report:
        return "Report";
    default:
        return "Home";
    }
}

void publish_update(UpdateState state, const std::string& latest, int32_t count,
                    const std::vector<std::string>& subjects, const std::string& error)
{
    UpdateStatus status;
    status.state = state;
    status.latest_short = latest;
    status.launcher_sha256 = latest.empty() ? "" : std::string(64, 'A');
    status.change_count = count;
    status.change_subjects = subjects;
    status.error_text = error;
    status.finished_at = GetTickCount64();
    set_update_status_for_test(status);
}

// A developer's commit subjects are long and sometimes one unbroken word.
const std::vector<std::string> long_subjects = {
    "Rework the arena camera so that it follows both duelists through the story mode battles without jumping",
    "Fix the crash when the pause menu opens during the loading screen of the third chapter of the story",
    "Audio: keep the music in step with the frame rate when the game slows down on older graphics cards",
    "src/engine/render/backends/direct3d12/pipeline_state_cache_serialisation_for_shader_permutations.cpp",
    "Controllers: the DualSense light bar shows the player's colour again after reconnecting over Bluetooth",
    "Menus: the options screen remembers the last page",
    "Saves: write the profile atomically",
    "Translations: Portuguese texts of the tutorial",
};

// A git error's last line as it comes: long, and with a path in it.
const char* const long_git_error =
    "fatal: unable to access 'https://example.invalid/project-quillmar/project-quillmar.git/': Could not resolve "
    "host: example.invalid; the repository at C:\\Users\\Duelist\\Games\\ProjectQuillmar\\source could not be "
    "fetched";

// What is cut off anywhere on the page: the frame as drawn, then the page
// scrolled a view at a time to its end (what lies below is not drawn), and
// back to the top.
std::string cut_off_on_whole_page()
{
    frame_record frame = run_frames(3);  // scroll bars come and go a frame after the content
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

// What keeps the page's main action from the player as the page opens (no
// scrolling): it is missing, lies outside its strip or the window, or a text
// of another panel (the status line, the hint bar) is drawn over it. And a
// page body that scrolls without its scroll bar shown.
std::string main_action_hidden(const frame_record& frame, Page page)
{
    std::string found;
    const recorded_window* body = frame.window("body");
    if (body != nullptr && body->scroll_max_y > 0) {
        const ImGuiWindow* window = ImGui::FindWindowByName(body->name.c_str());
        if (window == nullptr || !window->ScrollbarY)
            found += "  the page scrolls with no scroll bar shown\n";
    }
    if (page == Options)
        return found;  // settings only: no main action
    const recorded_window* strip = frame.window("actions");
    if (strip == nullptr)
        return found + "  no main action strip\n";
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    int buttons = 0;
    for (const recorded_item& item : frame.items) {
        if (item.window != strip->name)
            continue;
        ++buttons;
        const bool inside = item.min.x >= strip->min.x - 0.5f && item.max.x <= strip->max.x + 0.5f &&
                            item.min.y >= strip->min.y - 0.5f && item.max.y <= strip->max.y + 0.5f &&
                            item.max.x <= display.x && item.max.y <= display.y;
        if (!inside)
            found += "  \"" + item.label + "\" is not wholly in view\n";
        for (const seen_text& line : frame.lines) {
            if (line.window == strip->name)
                continue;
            // What of the line shows: the part inside its own window and those around it.
            ImVec2 min = line.min, max = line.max;
            for (const recorded_window& w : frame.windows)
                if (w.name == line.window || line.window.rfind(w.name + "/", 0) == 0) {
                    min = ImVec2(min.x > w.min.x ? min.x : w.min.x, min.y > w.min.y ? min.y : w.min.y);
                    max = ImVec2(max.x < w.max.x ? max.x : w.max.x, max.y < w.max.y ? max.y : w.max.y);
                }
            if (min.x < item.max.x && max.x > item.min.x && min.y < item.max.y && max.y > item.min.y)
                found += "  \"" + item.label + "\" is covered by \"" + line.text + "\"\n";
        }
    }
    // While an install runs its progress view above holds Cancel.
    if (buttons == 0 && !(page == Install && current_install_job() != nullptr))
        found += "  no main action\n";
    return found;
}

// One state of the pages: how it is brought about and how it is undone.
struct page_state {
    const char* name;
    std::function<void()> enter;
    std::function<void()> leave;
    // Frames are run until this holds (a state a thread or a once-a-second
    // query brings about), for at most 10 s.
    std::function<bool(const frame_record&)> ready;
};

class Layout : public PageFrames {
protected:
    void SetUp() override
    {
        PageFrames::SetUp();
        kept.take(kept_launcher_state::language::the_tests, kept_launcher_state::update_state::laid_out);
        if (HasFatalFailure())
            return;
        saved_report = report_page_fields();
        folder = launcher_folder_of_test(L"layout");
    }

    void TearDown() override
    {
        feed_gamepad_in_frames(false);
        for (auto& pad : pads)
            pad->detach();
        pads.clear();
        running_install_gate.reset();  // lets a held install go before the cancel-and-wait
        kept.put_back();
        report_page_fields() = saved_report;
        PageFrames::TearDown();
    }

    // Restarts the harness at the default window's client size for dpi.
    void use_dpi(float dpi) { use_size(ImVec2(1120, 700), dpi); }

    // Restarts the harness at the client size of a window of that outer size.
    void use_size(ImVec2 outer, float dpi)
    {
        stop_page_harness();
        ASSERT_EQ(start_page_harness(dpi, client_size(outer, dpi)), "");
        show_art_in_frames(true);
    }

    // The game as the row wants it; a path long enough to need wrapping.
    void set_game(bool installed)
    {
        game_state.store(installed ? usa_confirmed : not_installed);
        installed_game.game_compiled = false;
        installed_game.game_root =
            installed ? path_join(folder, L"Torvane Arena Duelists - my own copy of the game, installed here")
                      : std::wstring();
    }

    std::vector<page_state> states(bool installed)
    {
        std::vector<page_state> list;
        const auto nothing = [] {};
        const auto at_once = [](const frame_record&) { return true; };
        list.push_back({"plain", nothing, nothing, at_once});
        list.push_back({"not the USA version",
                        [] {
                            game_state.store(not_usa);
                            installed_game.game_compiled = true;
                        },
                        [this, installed] { set_game(installed); }, at_once});
        const char* const banner = use_portuguese() ? "Este launcher está rodando de uma pasta temporária"
                                                    : "This launcher is running from a temporary folder";
        list.push_back({"launcher in a temporary folder",
                        [this] {
                            // The system's temporary folder is the launcher folder's parent.
                            environment = std::make_unique<scoped_environment>();
                            environment->set(L"TMP", parent_path(::launcher_folder()));
                            environment->set(L"TEMP", parent_path(::launcher_folder()));
                            current_page = Home;
                        },
                        [this, banner] {
                            environment.reset();
                            current_page = Home;
                            run_frames_until([&](const frame_record& f) { return !f.shows(banner); }, 5000);
                        },
                        [banner](const frame_record& f) { return current_page != Home || f.shows(banner); }});
        list.push_back({"an update with its card and countdown",
                        [] {
                            publish_update(UpdateState::UpdateAvailable, "abc1234", 8, long_subjects, "");
                            set_update_countdown_for_test(GetTickCount64() + countdown_ms);
                        },
                        [] {
                            set_update_countdown_for_test(0);
                            publish_update(UpdateState::NotChecked, "", -1, {}, "");
                        },
                        at_once});
        list.push_back({"a failed update check", [] { publish_update(UpdateState::Error, "", -1, {}, long_git_error); },
                        [] { publish_update(UpdateState::NotChecked, "", -1, {}, ""); }, at_once});
        list.push_back({"a failed launcher download",
                        [] { publish_update(UpdateState::Error, "abc1234", -1, {}, "download: HTTP 503"); },
                        [] { publish_update(UpdateState::NotChecked, "", -1, {}, ""); }, at_once});
        list.push_back(
            {"an install failure with a long refused name",
             [this, installed] {
                 const std::wstring image = path_join(folder, L"refused.iso");
                 const std::string name = "Torvane_Arena_Duelists_" + std::string(120, 'x') + "|part2";
                 ASSERT_EQ(write_tree_image_file(image, {tree_file("default.xex", "x"), tree_file(name, "x")}), "");
                 request_install(image, folder);
                 set_game(installed);  // as found before: the failure leaves the game as it was
             },
             [] { set_status("", false); },
             [](const frame_record&) { return !install_running() && !status_text.empty(); }});
        list.push_back(
            {"a long status line",
             [] {
                 set_status(std::string(tr("Could not create the report: ", "Não foi possível criar o relatório: ")) +
                                "C:\\Users\\Duelist\\Desktop\\" + std::string(150, 'q') +
                                "\\ProjectQuillmar-report-2025-01-01-120000.zip could not be written "
                                "(the disk is full or the folder is read-only)",
                            true);
             },
             [] { set_status("", false); }, at_once});
        list.push_back({"an install running",
                        [this] {
                            const std::wstring image = large_game_image(folder, L"large.iso");
                            ASSERT_FALSE(image.empty());
                            running_install_gate = std::make_unique<job_gate>(held_install_bytes);
                            request_install(image, path_join(folder, L"running"));
                        },
                        [this] {
                            cancel_install_and_wait();
                            running_install_gate.reset();
                            run_frame();
                            set_status("", false);
                        },
                        [](const frame_record&) {
                            const install_job* job = current_install_job();
                            return job != nullptr && job->bytes_total.load() > 0;
                        }});
        list.push_back({"a pad connected",
                        [this] {
                            ASSERT_EQ(start_service_for_pads(), "");
                            feed_gamepad_in_frames(true);
                            pads.push_back(std::make_unique<virtual_pad>(dualsense_pad));
                            pads.push_back(std::make_unique<virtual_pad>(xbox_one_pad));
                        },
                        [this] {
                            for (auto& pad : pads)
                                pad->detach();
                            pads.clear();
                            run_frames_until([](const frame_record&) { return !pad_connected_in_frame(); }, 5000);
                            feed_gamepad_in_frames(false);
                        },
                        [](const frame_record&) {
                            const std::string d = gamepad_description();
                            return pad_connected_in_frame() && d.find(',') != std::string::npos;
                        }});
        list.push_back({"a disc image found in Downloads",
                        [this] {
                            found_image = small_game_image(downloads_folder(), L"Quillmar layout found image.iso");
                            ASSERT_FALSE(found_image.empty());
                            // A search that an earlier visit started would not see it.
                            ASSERT_TRUE(wait_until(20000, [] { return !iso_search_view().running; }));
                            current_page = Install;
                        },
                        [this] {
                            remove_completely(found_image);
                            current_page = Home;
                        },
                        [](const frame_record& f) { return f.shows("Quillmar layout found image.iso"); }});
        list.push_back({"a report asked for its description",
                        [] {
                            ReportPageFields& fields = report_page_fields();
                            fields.description[0] = 0;
                            fields.asked_for_description = true;
                            fields.last_archive_path = L"C:\\Users\\Duelist\\Desktop\\report.zip";
                        },
                        [this] { report_page_fields() = saved_report; }, at_once});
        list.push_back({"a long description typed",
                        [] {
                            ReportPageFields& fields = report_page_fields();
                            const std::string text =
                                "In the third chapter of the story mode, right after the battle on the bridge, the "
                                "screen went black while the music kept playing; it happens every time I press A "
                                "to skip the scene. C:\\Users\\Duelist\\Games\\ProjectQuillmar\\logs\\" +
                                std::string(90, 'w') + ".log";
                            snprintf(fields.description, sizeof fields.description, "%s", text.c_str());
                        },
                        [this] { report_page_fields() = saved_report; }, at_once});
        return list;
    }

    kept_launcher_state kept;
    ReportPageFields saved_report;
    std::wstring folder;
    std::unique_ptr<scoped_environment> environment;
    std::wstring found_image;
    std::vector<std::unique_ptr<virtual_pad>> pads;
    std::unique_ptr<job_gate> running_install_gate;  // holds "an install running" running
};

}  // namespace

TEST_F(Layout, NothingIsCutOffAndTheMainActionIsInViewAtEverySize)
{
    struct window_size {
        const char* name;
        ImVec2 outer;  // at 96 dpi
        float dpi;
    };
    const window_size sizes[] = {
        {"900 x 600 (the smallest)", ImVec2(900, 600), 1.0f},
        {"1120 x 700 (the default)", ImVec2(1120, 700), 1.0f},
        {"1120 x 700 at 144 dpi", ImVec2(1120, 700), 1.5f},
        {"1800 x 1100", ImVec2(1800, 1100), 1.0f},
    };
    const bool languages[] = {false, true};
    const bool games[] = {false, true};
    for (const window_size& size : sizes) {
        use_size(size.outer, size.dpi);
        for (const bool portuguese : languages) {
            language_choice.store(portuguese ? 1 : 2);
            for (const bool installed : games) {
                for (const page_state& state : states(installed)) {
                    const std::string row = std::string(portuguese ? "Portuguese" : "English") + ", " + size.name +
                                            ", " + (installed ? "a game installed" : "no game") + ", " + state.name;
                    SCOPED_TRACE(row);
                    set_game(installed);
                    current_page = Home;
                    state.enter();
                    if (HasFatalFailure())
                        return;
                    ASSERT_TRUE(run_frames_until(state.ready, 10000)) << "the state never came about\n"
                                                                      << last_frame().describe();
                    for (const Page page : all_pages) {
                        current_page = page;
                        const frame_record opened = run_frames(3);
                        const std::string hidden = main_action_hidden(opened, page);
                        EXPECT_EQ(hidden, "") << "on " << page_name(page) << ":\n" << opened.describe();
                        const std::string cut = cut_off_on_whole_page();
                        EXPECT_EQ(cut, "") << "on " << page_name(page) << ":\n" << last_frame().describe();
                    }
                    current_page = Home;
                    state.leave();
                    run_frame();
                }
            }
        }
    }
}

TEST_F(Layout, ALargeWindowKeepsAReadableColumnAndGrowsTheArt)
{
    use_dpi(1.0f);
    set_game(true);
    current_page = Home;
    const frame_record standard = run_frames(3);
    const recorded_window* standard_side = standard.window("side");
    ASSERT_NE(standard_side, nullptr);
    const float standard_art = standard.art_max.x - standard.art_min.x;
    ASSERT_GT(standard_art, 0.0f) << "no art drawn at the default size";

    stop_page_harness();
    ASSERT_EQ(start_page_harness(1.0f, ImVec2(2560, 1400)), "");
    show_art_in_frames(true);
    for (const Page page : all_pages) {
        SCOPED_TRACE(page_name(page));
        current_page = page;
        EXPECT_EQ(cut_off_on_whole_page(), "") << last_frame().describe();
        const frame_record frame = run_frames(3);
        const recorded_window* side = frame.window("side");
        ASSERT_NE(side, nullptr);
        EXPECT_GT(side->max.x - side->min.x, standard_side->max.x - standard_side->min.x);
        EXPECT_GT(frame.art_max.x - frame.art_min.x, standard_art * 1.3f) << "the art did not grow";
        // The longest line of the page's texts: about 90 characters.
        size_t longest = 0;
        for (const seen_text& line : frame.lines)
            if (line.window.find("/body_") != std::string::npos)
                longest = line.text.size() > longest ? line.text.size() : longest;
        EXPECT_GE(longest, 60u);
        EXPECT_LE(longest, 100u);
    }
}

// In a tall window the page's main action stands right below the page's
// text, not at the window's bottom edge with empty room between.
TEST_F(Layout, ALargeWindowKeepsTheMainActionNearItsText)
{
    struct action_case {
        const char* name;
        Page page;
        bool portuguese;
        const char* action;
    };
    const action_case cases[] = {
        {"Install", Install, false, "Choose the ISO..."},
        {"Install, Portuguese", Install, true, "Escolher a ISO..."},
        {"Report", Report, false, "Create report"},
        {"Report, Portuguese", Report, true, "Gerar relatório"},
    };
    use_size(ImVec2(1800, 1100), 1.0f);
    set_game(true);
    for (const action_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        current_page = c.page;
        const frame_record frame = run_frames(4);
        const recorded_item* action = frame.item(c.action);
        ASSERT_NE(action, nullptr) << frame.describe();
        float text_bottom = 0;
        for (const seen_text& line : frame.lines)
            if (line.window.find("/body_") != std::string::npos)
                text_bottom = line.max.y > text_bottom ? line.max.y : text_bottom;
        for (const recorded_item& item : frame.items)
            if (item.window.find("/body_") != std::string::npos && item.max.y > text_bottom &&
                item.max.y - item.min.y < 300)
                text_bottom = item.max.y;
        ASSERT_GT(text_bottom, 0.0f) << frame.describe();
        EXPECT_GE(action->min.y, text_bottom) << "the action covers the page";
        EXPECT_LE(action->min.y - text_bottom, 60.0f) << "the action stands far below the page's text\n"
                                                      << frame.describe();
        EXPECT_EQ(cut_off_on_whole_page(), "") << last_frame().describe();
    }
}

TEST_F(Layout, TheUpdateErrorsInThePlayersLanguage)
{
    struct error_case {
        const char* name;
        Page page;
        bool portuguese;
        std::string latest;  // set: the error came from downloading that version
        const char* error;
        const char* shown;
        const char* not_shown;
    };
    const error_case cases[] = {
        // the update check's error on Options
        {"a check's error, English", Options, false, "", "version.txt: unexpected content",
         "The version information on GitHub could not be read.", "unexpected content"},
        {"a check's error, Portuguese", Options, true, "", "version.txt: unexpected content",
         "A informação de versão no GitHub não pôde ser lida.", "unexpected content"},
        {"an unknown error as it is", Options, true, "", long_git_error, "fatal: unable to access", nullptr},
        // a failed download on Home
        {"a download's error, English", Home, false, "abc1234", "download: SHA-256 does not match version.txt",
         "The new launcher could not be installed: The downloaded launcher does not match its published checksum, "
         "so it was not installed.",
         "does not match version.txt"},
        {"a download's error, Portuguese", Home, true, "abc1234", "download failed",
         "Não foi possível instalar o launcher novo: O download falhou", "download failed"},
        // a failed check says nothing on Home
        {"a check's error on Home", Home, false, "", "version.txt: unexpected content", nullptr, "could not be read"},
    };
    // Tall enough that the whole page is drawn without scrolling.
    stop_page_harness();
    ASSERT_EQ(start_page_harness(1.0f, ImVec2(1120, 1600)), "");
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        publish_update(UpdateState::Error, c.latest, -1, {}, c.error);
        current_page = c.page;
        const frame_record frame = run_frames(2);
        if (c.shown != nullptr) {
            EXPECT_TRUE(frame.shows(c.shown)) << frame.describe();
        }
        if (c.not_shown != nullptr) {
            EXPECT_FALSE(frame.shows(c.not_shown)) << frame.describe();
        }
    }
}

TEST_F(Layout, TheDescriptionBoxWrapsWhatIsTyped)
{
    use_dpi(1.0f);
    current_page = Report;
    report_page_fields().description[0] = 0;
    run_frames(2);
    frame_record frame;
    ASSERT_EQ(click_item("##desc", frame), "");
    const std::string typed =
        "The screen went black after the battle on the bridge, while the music kept playing, every time I "
        "pressed A to skip the scene. " +
        std::string(100, 'w') + " end";
    type_text(typed);
    frame = run_frames(2);
    // The description holds what was typed, without the box's line breaks.
    EXPECT_EQ(std::string(report_page_fields().description), typed);
    EXPECT_EQ(texts_cut_off(frame), "") << frame.describe();
    // The box shows it over several lines, every word of it.
    std::string shown;
    int lines = 0;
    for (const seen_text& line : frame.lines)
        if (line.window.find("##desc") != std::string::npos) {
            shown += line.text;
            ++lines;
        }
    EXPECT_GE(lines, 3) << frame.describe();
    std::string typed_without_spaces, shown_without_spaces;
    for (const char c : typed)
        if (c != ' ')
            typed_without_spaces += c;
    for (const char c : shown)
        if (c != ' ')
            shown_without_spaces += c;
    EXPECT_EQ(shown_without_spaces, typed_without_spaces);
    // Typing goes on where the cursor is: at the end, after the wrapped lines.
    type_text("!");
    EXPECT_EQ(std::string(report_page_fields().description), typed + "!");
    press_key(ImGuiKey_Backspace);
    press_key(ImGuiKey_Backspace);
    EXPECT_EQ(std::string(report_page_fields().description), typed.substr(0, typed.size() - 1));
}
