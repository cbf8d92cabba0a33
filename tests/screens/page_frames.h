// Shared set-up of the page tests on headless frames: the harness started at
// the default window size, English texts, and the state the pages read put
// back afterwards (game state, page, status line, language, the install
// record, the current directory), so that each test starts from "no game,
// Home, no status line". Helpers for the disc images the tests install from.
#pragma once

#include "install/game_folder.h"
#include "install/install_job.h"
#include "job_gate.h"
#include "kept_language.h"
#include "page_harness.h"
#include "platform/folders.h"
#include "platform/localization.h"
#include "platform/path_rules.h"
#include "platform/settings.h"
#include "screens/install_confirmation.h"
#include "screens/long_job_questions.h"
#include "screens/pages.h"
#include "screens/screen.h"
#include "screens/status_line.h"
#include "test_files.h"
#include "update/rebuild.h"
#include "update/self_update.h"
#include "update/update_check.h"
#include "update/update_triggers.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>
#include <vector>
#include <windows.h>
#include <shlobj.h>

namespace page_frames {

inline bool same_colour(const ImVec4& a, const ImVec4& b)
{
    return std::fabs(a.x - b.x) < 0.01f && std::fabs(a.y - b.y) < 0.01f && std::fabs(a.z - b.z) < 0.01f &&
           std::fabs(a.w - b.w) < 0.01f;
}

// A small image that installs: default.xex and one data file.
inline std::wstring small_game_image(const std::wstring& folder, const std::wstring& name)
{
    const std::wstring path = path_join(folder, name);
    const std::string error = write_tree_image_file(path, {tree_file("default.xex", "XEX2 game"),
                                                           tree_file("data.bin", pattern_bytes(70000, 7))});
    return error.empty() ? path : std::wstring();
}

// An image without default.xex: the extractor refuses it.
inline std::wstring image_without_game(const std::wstring& folder, const std::wstring& name)
{
    const std::wstring path = path_join(folder, name);
    const std::string error = write_tree_image_file(path, {tree_file("readme.txt", "not a game")});
    return error.empty() ? path : std::wstring();
}

// A large image (2 GiB of sparse zeros: the install asks for that much free
// space, which a small disk still has), cheap to make. A test that must see
// its install running holds it with a job_gate (job_gate.h) until it has
// seen what it needs, however fast the machine copies; the tests cancel it.
inline std::wstring large_game_image(const std::wstring& folder, const std::wstring& name)
{
    std::vector<tree_item> tree = {tree_file("default.xex", "XEX2 game")};
    for (int i = 0; i < 2; ++i) {
        tree_item filler;
        filler.name = "filler" + std::to_string(i);
        filler.zero_size = 1ull << 30;
        tree.push_back(filler);
    }
    const std::wstring path = path_join(folder, name);
    return write_tree_image_file(path, tree).empty() ? path : std::wstring();
}

// What an install held by a job_gate copies before it waits: enough for a
// progress bar and MB counts that show.
constexpr uint64_t held_install_bytes = 32ull << 20;

// The user's Downloads folder, where the launcher looks for images first
// (made when the prefix lacks it); empty when the shell names none.
inline std::wstring downloads_folder()
{
    const std::wstring folder = known_folder_path(FOLDERID_Downloads);
    if (!folder.empty())
        static_cast<void>(create_directories(extended_length_path(folder)));
    return folder;
}

// Runs frames until done() holds after one, for at most bound_ms; false
// when the bound passed.
template <typename Predicate>
bool run_frames_until(Predicate done, unsigned long bound_ms = 60000)
{
    const ULONGLONG deadline = GetTickCount64() + bound_ms;
    for (;;) {
        const frame_record frame = run_frame();
        if (done(frame))
            return true;
        if (GetTickCount64() > deadline)
            return false;
        Sleep(1);
    }
}

// The USA check started by refresh_game_state runs on a thread of its own;
// it has to be over before the next test sets the state.
inline bool wait_for_usa_check(unsigned long bound_ms = 30000)
{
    const ULONGLONG deadline = GetTickCount64() + bound_ms;
    while (game_state.load() == checking) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(2);
    }
    return true;
}

class PageFrames : public testing::Test {
protected:
    void SetUp() override
    {
        wchar_t directory[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, directory);
        saved_directory = directory;
        game_state.store(not_installed);
        installed_game.game_root.clear();
        installed_game.game_compiled = false;
        installed_game.built_commit.clear();
        set_rebuild_countdown_for_test(0);
        current_page = Home;
        set_status("", false);
        const std::string error = start_page_harness();
        ASSERT_EQ(error, "") << "the page harness cannot run";
    }

    void TearDown() override
    {
        answer_install_replace(false);
        forget_long_job_questions_for_test();
        cancel_install_and_wait();
        run_frame();  // the frame loop takes what is left
        destroy_install_job();
        EXPECT_TRUE(wait_for_usa_check()) << "the USA check did not end within 30 s";
        stop_page_harness();
        SetCurrentDirectoryW(saved_directory.c_str());
        game_state.store(not_installed);
        installed_game.game_root.clear();
        installed_game.game_compiled = false;
        installed_game.built_commit.clear();
        current_page = Home;
        set_status("", false);
    }

    // A launcher folder of the test's own, made the current directory, so
    // that the game installed there is the one the launcher finds.
    std::wstring launcher_folder_of_test(const std::wstring& name)
    {
        const std::wstring folder = make_scratch_folder(name);
        SetCurrentDirectoryW(folder.c_str());
        return folder;
    }

    kept_language_choice language{2};  // English
    std::wstring saved_directory;
};

// The launcher state a frame test changes, taken in SetUp and put back in
// TearDown: the network held, as a running download holds it, so that no
// update check or download starts from a test; the settings the defaults
// (in English unless the test picks the language); and, for a test that lays
// out the update state, the triggers from nothing (the update this run was
// started by kept aside) and the update record cleared afterwards.
class kept_launcher_state {
public:
    enum class language { english, the_tests };
    enum class update_state { left, laid_out };

    // Fails the test when a check or download of another test still runs.
    void take(language picked, update_state update)
    {
        laid_out = update == update_state::laid_out;
        ASSERT_TRUE(claim_network()) << "a check or download of another test still runs";
        held = true;
        saved_settings = launcher_settings;
        launcher_settings = LauncherSettings();
        if (picked == language::english)
            launcher_settings.language = 2;
        if (laid_out) {
            saved_done_for = update_done_for();
            reset_update_triggers_for_test();
        }
    }

    void put_back()
    {
        if (laid_out) {
            reset_update_triggers_for_test();
            UpdateStatus cleared;
            cleared.finished_at = GetTickCount64();
            set_update_status_for_test(cleared);
            note_update_done_for(saved_done_for);
        }
        launcher_settings = saved_settings;
        if (held)
            release_network();
        held = false;
    }

private:
    bool laid_out = false;
    bool held = false;
    LauncherSettings saved_settings;
    std::string saved_done_for;
};

// Pages whose update state the test lays out: nothing checks or downloads,
// the settings are the defaults in English, and the triggers start from
// nothing; all of it is put back afterwards.
class UpdateFrames : public PageFrames {
protected:
    void SetUp() override
    {
        PageFrames::SetUp();
        kept.take(kept_launcher_state::language::english, kept_launcher_state::update_state::laid_out);
    }

    void TearDown() override
    {
        kept.put_back();
        PageFrames::TearDown();
    }

    kept_launcher_state kept;
};

// The item of the page's body submitted with that label (the library tells
// no label for some, a combo's among them: its id is found as the library
// hashes it), or none.
inline const recorded_item* body_item(const frame_record& frame, const char* label)
{
    const recorded_window* body = frame.window("body");
    ImGuiWindow* window = body != nullptr ? ImGui::FindWindowByName(body->name.c_str()) : nullptr;
    if (window == nullptr)
        return nullptr;
    const ImGuiID id = window->GetID(label);
    for (const recorded_item& item : frame.items)
        if (item.id == id)
            return &item;
    return nullptr;
}

// An install the player starts and, when it replaces an installed game,
// confirms as asked.
inline void install_confirmed(const std::wstring& image_path, const std::wstring& base_folder)
{
    request_install(image_path, base_folder);
    if (install_replace_waiting())
        answer_install_replace(true);
}

// Waits, with a bound, for the install job's thread to publish its outcome,
// without running frames: the next frame is the first that can take it.
inline bool wait_for_job_end(unsigned long bound_ms = 60000)
{
    const ULONGLONG deadline = GetTickCount64() + bound_ms;
    while (install_running()) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(2);
    }
    return true;
}

}  // namespace page_frames
