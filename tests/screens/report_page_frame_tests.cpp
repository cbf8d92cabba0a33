// The Report page's description box on headless frames of the real
// interface: leaving the box with Escape or the gamepad's back button keeps
// what was typed.
#include "page_frames.h"
#include "host/imgui_access.h"
#include "report/report_job.h"
#include "platform/build_constants.h"
#include "screens/pages.h"
#include "screens/report_summary.h"
#include "screens/screen.h"
#include "zip_reading.h"

#include <cstdio>
#include <cstring>

using namespace page_frames;

namespace {

// The fields behind report_page_fields() outlive a single test, so this fixture empties the two
// that nearly all the tests here touch. Tests that change include_saves or
// installed_game.game_root put those back themselves, because TearDown does not.
class ReportPage : public PageFrames {
protected:
    void TearDown() override
    {
        // A zero first byte is enough to empty the box, since the description is read as a C
        // string; the bytes after it may keep old text.
        report_page_fields().description[0] = 0;
        report_page_fields().asked_for_description = false;
        PageFrames::TearDown();
    }
};

// About 4 KB over many lines, as a long report would be.
std::string long_description()
{
    std::string text;
    for (int line = 0; text.size() < 4000; ++line)
        text += "Line " + std::to_string(line) + ": the duel froze after the second round, again and again.\n";
    return text.substr(0, 4000);
}

}  // namespace

// Each case types into the focused box, leaves it with one key, then checks three things: focus is
// gone, the field still equals what was typed, and later typing changes nothing.
TEST_F(ReportPage, LeavingTheDescriptionKeepsTheText)
{
    struct leave_case {
        const char* name;
        ImGuiKey key;
        bool gamepad;  // the gamepad feed declares a pad
        std::string typed;
    };
    const leave_case cases[] = {
        {"Escape after one line", ImGuiKey_Escape, false, "It crashes in story mode, second battle."},
        {"Escape after 4 KB", ImGuiKey_Escape, false, long_description()},
        {"Escape after accented text", ImGuiKey_Escape, false, "A música some depois da segunda luta."},
        {"gamepad back after one line", ImGuiKey_GamepadFaceRight, true, "The pad stops working in menus."},
        {"gamepad back after 4 KB", ImGuiKey_GamepadFaceRight, true, long_description()},
    };
    current_page = Report;
    for (const leave_case& c : cases) {
        SCOPED_TRACE(c.name);
        report_page_fields().description[0] = 0;
        ImGuiIO& io = ImGui::GetIO();
        // Dear ImGui heeds gamepad navigation only while the backend flags declare a pad. The flag
        // stays in the IO object from case to case, so both branches write it and the order of the
        // cases does not matter.
        if (c.gamepad)
            io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
        else
            io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
        frame_record frame = run_frames(2);
        const recorded_item* box = frame.item("##desc");
        ASSERT_NE(box, nullptr) << frame.describe();
        // The id is kept by value because frame is overwritten by the key press below, while the
        // focus check after it still needs to know which box was left.
        const ImGuiID box_id = box->id;
        ASSERT_EQ(click_item("##desc", frame), "");
        ASSERT_EQ(active_item_id(), box_id) << "the box did not take focus";
        type_text(c.typed);
        run_frame();
        // Checked before the key is pressed, so that a failure to type is not mistaken for text
        // lost on leaving.
        ASSERT_EQ(std::string(report_page_fields().description), c.typed) << "typing did not reach the box";

        frame = press_key(c.key);
        EXPECT_NE(active_item_id(), box_id) << "the box kept focus";
        EXPECT_EQ(std::string(report_page_fields().description), c.typed) << "the typed text was lost";
        frame = run_frame();
        // The box still shows the text, scrolled to where the typing ended.
        const std::string last_line = c.typed.substr(c.typed.rfind('\n') + 1);
        // Only the last 30 bytes of the last line are looked for, or the whole line if it is
        // shorter. For the 4 KB text that is "el froze after the second roun". For the accented
        // text the cut falls after the two-byte letter, so no character is split.
        EXPECT_TRUE(frame.shows(last_line.substr(last_line.size() > 30 ? last_line.size() - 30 : 0)))
            << frame.describe();
        // The box has been left: typing goes nowhere.
        type_text("zz");
        run_frame();
        EXPECT_EQ(std::string(report_page_fields().description), c.typed);
    }
    // The flag would otherwise remain set after the last case, which is a gamepad one.
    ImGui::GetIO().BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
}

namespace {

// Runs frames until the report job has ended and its outcome is taken.
bool run_until_report_taken(unsigned long bound_ms = 120000)
{
    // Both conditions are needed: the job may stop running before a frame has taken its outcome
    // and filled status_text. An old status would satisfy the second half too early, so
    // status_text has to be empty when the report is started. The default bound is two minutes,
    // and false means it ran out.
    return run_frames_until([](const frame_record&) { return !report_job_running() && !status_text.empty(); },
                            bound_ms);
}

}  // namespace

// Walks the question through its whole life: absent at first, shown instead of starting a job,
// still there after a second press, and gone once a description exists.
TEST_F(ReportPage, ABlankDescriptionIsAskedFor)
{
    struct blank_case {
        const char* name;
        bool portuguese;
        std::string typed;
        const char* create;
        const char* prompt;
        const char* anyway;
    };
    // The second case holds only spaces, a newline and a tab, so a page that merely tested for an
    // empty string would fail it.
    const blank_case cases[] = {
        {"empty", false, "", "Create report", "Please describe the problem first", "Create it without a description"},
        {"only blanks", false, "  \n\t ", "Create report", "Please describe the problem first",
         "Create it without a description"},
        {"empty, Portuguese", true, "", "Gerar relatório", "Descreva o problema primeiro", "Gerar sem descrição"},
    };
    current_page = Report;
    for (const blank_case& c : cases) {
        SCOPED_TRACE(c.name);
        // As the cases use it, 1 selects Portuguese and 2 selects English.
        language_choice.store(c.portuguese ? 1 : 2);
        // The text goes straight into the field, not through key input, since the box does not
        // have focus here. snprintf keeps it within the array and ends it with a zero.
        snprintf(report_page_fields().description, sizeof report_page_fields().description, "%s", c.typed.c_str());
        // The case before ended with the question having been asked, so the flag is reset to let
        // this one start from an unasked page.
        report_page_fields().asked_for_description = false;
        frame_record frame = run_frames(2);
        EXPECT_FALSE(frame.shows(c.prompt));
        ASSERT_EQ(click_item(c.create, frame), "");
        frame = run_frames(2);
        EXPECT_FALSE(report_job_running()) << "a report was started without asking";
        const seen_text prompt = frame.paragraph_with(c.prompt);
        ASSERT_FALSE(prompt.text.empty()) << frame.describe();
        EXPECT_TRUE(same_colour(prompt.colour, palette::accent_red));
        EXPECT_TRUE(prompt.whole);
        // Pressing again keeps asking; typing a description ends the question.
        ASSERT_EQ(click_item(c.create, frame), "");
        frame = run_frames(2);
        EXPECT_FALSE(report_job_running());
        EXPECT_NE(frame.item(c.anyway), nullptr) << frame.describe();
        // Filling the field is all that happens here; no button is pressed, so the prompt and the
        // second button must go away on the strength of the text alone.
        snprintf(report_page_fields().description, sizeof report_page_fields().description, "%s", "It froze.");
        frame = run_frames(2);
        EXPECT_FALSE(frame.shows(c.prompt)) << frame.describe();
        EXPECT_EQ(frame.item(c.anyway), nullptr);
    }
}

// Takes the other way out of the question: the second button makes the report although the box is
// still empty.
TEST_F(ReportPage, ABlankReportCanStillBeMade)
{
    current_page = Report;
    report_page_fields().description[0] = 0;
    frame_record frame = run_frames(2);
    ASSERT_EQ(click_item("Create report", frame), "");
    frame = run_frames(2);
    ASSERT_EQ(click_item("Create it without a description", frame), "");
    ASSERT_TRUE(run_until_report_taken()) << "the report did not end";
    // rfind with position 0 can match only at the start, so this is a "starts with" test; the
    // archive's name after the prefix varies.
    EXPECT_EQ(status_text.rfind("Report created on the Desktop: ", 0), 0u) << status_text;
    // Once the report is made the question counts as settled, so the next blank attempt has to ask
    // again.
    EXPECT_FALSE(report_page_fields().asked_for_description);
    // The report is a real file on the Desktop, so the test removes it.
    DeleteFileW(report_page_fields().last_archive_path.c_str());
}

TEST_F(ReportPage, TheSummarySaysWhatWentIn)
{
    struct summary_case {
        const char* name;
        bool portuguese;
        const char* created;
        const char* contents;  // the second line, up to the size
        const char* unit;
    };
    // The counts in the contents column mirror the files written below: two logs, one dump and one
    // save. Adding or removing a file there means changing these strings too.
    const summary_case cases[] = {
        {"English", false, "Report created on the Desktop: Quillmar-report-", "description, 2 logs, 1 crash dump, ",
         " KB"},
        {"Portuguese", true, "Relatório criado na Área de Trabalho: Quillmar-relatorio-",
         "descrição, 2 logs, 1 dump de falha, ", " KB"},
    };
    const std::wstring base = make_scratch_folder(L"report-summary");
    ASSERT_TRUE(write_file_making_folders(path_join(base, L"logs\\torvane_1.log"), "one"));
    ASSERT_TRUE(write_file_making_folders(path_join(base, L"logs\\torvane_2.log"), "two"));
    ASSERT_TRUE(write_file_making_folders(path_join(base, L"logs\\torvane_2.dmp"), "dump"));
    ASSERT_TRUE(write_file_making_folders(path_join(base, L"userdata\\content\\a.sav"), "a"));
    current_page = Report;
    for (const summary_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        // Set anew in each round because the end of the loop body clears it.
        installed_game.game_root = base;
        report_page_fields().include_saves = true;
        snprintf(report_page_fields().description, sizeof report_page_fields().description, "%s", "It froze.");
        // Without this the first case's outcome would still be in status_text, and
        // run_until_report_taken could return before the second report was done.
        set_status("", false);
        frame_record frame = run_frames(2);
        ASSERT_EQ(click_item(c.portuguese ? "Gerar relatório" : "Create report", frame), "");
        ASSERT_TRUE(run_until_report_taken()) << "the report did not end";
        frame = run_frame();
        // As drawn: the file's name, whole on its line, then what went in.
        EXPECT_TRUE(frame.shows(c.created)) << frame.describe();
        const std::string name_start = c.portuguese ? "Quillmar-relatorio-" : "Quillmar-report-";
        seen_text created, summary;
        // Works on the lines as they were drawn, so wrapping shows. If the name were broken, the
        // line holding its start would lack ".zip", and the check below would catch it.
        for (const seen_text& line : frame.lines) {
            if (line.text.find(name_start) != std::string::npos)
                created = line;
            if (line.text.find(c.contents) != std::string::npos)
                summary = line;
        }
        ASSERT_FALSE(created.text.empty()) << frame.describe();
        EXPECT_NE(created.text.find(".zip"), std::string::npos) << "the file's name is broken across lines";
        ASSERT_FALSE(summary.text.empty()) << frame.describe();
        // The summary must open its own line, so the match has to be at position 0 and not merely
        // somewhere in the text.
        EXPECT_EQ(summary.text.rfind(c.contents, 0), 0u) << summary.text;
        EXPECT_TRUE(summary.whole);
        EXPECT_TRUE(same_colour(summary.colour, palette::success_green));
        // Screen coordinates grow downwards, so a larger y means lower on the page.
        EXPECT_GT(summary.min.y, created.min.y) << "the summary is not below the file's name";
        EXPECT_NE(summary.text.find(c.portuguese ? "1 save, dados do launcher: " : "1 save, launcher details: "),
                  std::string::npos)
            << summary.text;
        // The size itself varies, so only the last three bytes are compared with " KB". The line
        // is known to contain c.contents by now, so taking three from its size cannot wrap below
        // zero.
        EXPECT_EQ(summary.text.compare(summary.text.size() - 3, 3, c.unit), 0) << summary.text;
        DeleteFileW(report_page_fields().last_archive_path.c_str());
        report_page_fields().include_saves = false;
        installed_game.game_root.clear();
    }
}

namespace {

// Portuguese text of exactly `bytes` bytes, in whole characters.
std::string accented_text(size_t bytes)
{
    // The sentence is 55 bytes long but 53 characters, since each of its two accented letters
    // takes two bytes.
    const std::string words = "A m\xC3\xBAsica some na \xC3\xBAltima batalha e a tela fica preta. ";
    std::string text;
    while (text.size() + words.size() <= bytes)
        text += words;
    // One-byte letters fill the rest, so the size comes out exact without splitting a letter. For
    // 120 bytes: two sentences make 110, a third would pass the limit, and ten 'a's complete it.
    while (text.size() < bytes)
        text += 'a';
    return text;
}

// The last bytes of a text, as escapes where they are not printable ASCII.
std::string last_bytes(const std::string& text)
{
    std::string shown;
    // The loop variable is unsigned so that bytes from 0x80 up compare as large values and print
    // as two hex digits. With a signed char they would be negative and print as longer numbers.
    for (const unsigned char c : text.substr(text.size() > 12 ? text.size() - 12 : 0)) {
        char escaped[8];
        snprintf(escaped, sizeof escaped, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
        shown += escaped;
    }
    return shown;
}

// Whether Windows reads the bytes as UTF-8 without a fault.
bool windows_reads_as_utf8(const std::string& bytes)
{
    // MultiByteToWideChar reports failure for a length of zero, so empty text is accepted before
    // the call. MB_ERR_INVALID_CHARS makes it fail on a bad sequence; without the flag it would
    // put in a replacement and succeed.
    return bytes.empty() ||
           MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), (int)bytes.size(), nullptr, 0) > 0;
}

}  // namespace

// Fills the box almost to its limit, inserts two-byte letters just before the end, and follows the
// result into the archive. A letter must go in whole or not at all.
TEST_F(ReportPage, AccentedTextAtTheLimitReachesTheReportAsValidUtf8)
{
    struct limit_case {
        const char* name;
        std::string start;  // typed first; the cursor then goes back over its last two characters
        std::string typed;  // typed there
        std::string kept;   // the description afterwards
    };
    // One byte of the array is kept for the terminating zero.
    const size_t limit = sizeof report_page_fields().description - 1;
    // Ends in "\xC3\xA9y": "\xC3\xA8" typed before "\xC3\xA9" shares its first byte.
    const std::string one_short = accented_text(limit - 4) + "\xC3\xA9y";
    // Here the size is limit - 6 + 3 = limit - 3. The first inserted letter uses two of the three
    // free bytes, and the second no longer fits in the one that is left.
    const std::string three_short = accented_text(limit - 6) + "\xC3\xA9y";
    const limit_case cases[] = {
        {"one byte short: a two-byte letter does not fit", one_short, "\xC3\xA8", one_short},
        {"three bytes short: one of two letters fits", three_short, "\xC3\xA8\xC3\xA8",
         accented_text(limit - 6) + "\xC3\xA8\xC3\xA9y"},
    };
    current_page = Report;
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.start.size(), limit);
        report_page_fields().description[0] = 0;
        frame_record frame = run_frames(2);
        ASSERT_EQ(click_item("##desc", frame), "");
        type_text(c.start);
        run_frame();
        ASSERT_EQ(std::string(report_page_fields().description), c.start) << "typing did not reach the box";
        // The two presses step back over the "y" and the accented letter before it, one character
        // each, which leaves the cursor right after the filler text.
        press_key(ImGuiKey_LeftArrow);
        press_key(ImGuiKey_LeftArrow);
        type_text(c.typed);
        run_frame();
        const std::string description(report_page_fields().description);
        EXPECT_LE(description.size(), limit);
        EXPECT_TRUE(windows_reads_as_utf8(description));
        // Compared whole, shown by its end (the start is the same long text).
        EXPECT_TRUE(description == c.kept)
            << "ends in \"" << last_bytes(description) << "\", not \"" << last_bytes(c.kept) << "\"";

        // The report's description file holds it byte for byte.
        press_key(ImGuiKey_Escape);
        set_status("", false);
        frame = run_frames(2);
        ASSERT_EQ(click_item("Create report", frame), "");
        ASSERT_TRUE(run_until_report_taken()) << "the report did not end";
        ASSERT_EQ(status_text.rfind("Report created on the Desktop: ", 0), 0u) << status_text;
        const zip_reading archive = read_zip_on_host(report_page_fields().last_archive_path);
        ASSERT_EQ(archive.error, "");
        // Points into archive.entries, which lives until the end of this round; null after the
        // search means the archive has no such file.
        const zip_entry_seen* entry = nullptr;
        for (const zip_entry_seen& e : archive.entries)
            if (e.name == "descricao.txt")
                entry = &e;
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(windows_reads_as_utf8(entry->data));
        // The blank line before and the line end after are part of the search, so text lost or
        // added at either end of the description would fail it.
        EXPECT_NE(entry->data.find("\r\n\r\n" + c.kept + "\r\n"), std::string::npos);
        DeleteFileW(report_page_fields().last_archive_path.c_str());
    }
}

namespace {

// U+1F600 and U+1F3AE, outside the Basic Multilingual Plane: in UTF-16 two
// halves each, in UTF-8 four bytes each.
const char grinning[] = "\xF0\x9F\x98\x80";
const char gamepad[] = "\xF0\x9F\x8E\xAE";

// Puts text on the Windows clipboard, as another program's copy does.
bool put_on_clipboard(const std::wstring& text)
{
    // Opening fails while another window holds the clipboard open, so false can mean a busy
    // desktop and not only a lack of memory.
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    // SetClipboardData requires movable memory, and CF_UNICODETEXT a terminating zero, hence the
    // extra character.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    bool put = false;
    if (memory != nullptr) {
        memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(memory);
        put = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        // After a successful SetClipboardData the system owns the block and it must not be freed
        // here. Only a refused block is still ours.
        if (!put)
            GlobalFree(memory);
    }
    CloseClipboard();
    return put;
}

// Ctrl+V, as the window's message handler feeds it.
void press_paste()
{
    // Ctrl has to be down before V arrives for the pair to count as a shortcut. The last frame
    // takes in the release, so that later keys are not read with Ctrl held.
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, true);
    press_key(ImGuiKey_V);
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, false);
    run_frame();
}

// The description file of the report the page makes now.
std::string description_in_report(const char* create = "Create report")
{
    // Leaves the box, makes a report and returns the text found in it. The description must not be
    // blank, or the page would ask its question and start nothing; create must be the button's
    // label in the current language. On failure a bracketed note is returned, which shows up in
    // the caller's message.
    press_key(ImGuiKey_Escape);
    set_status("", false);
    frame_record frame = run_frames(2);
    if (!click_item(create, frame).empty() || !run_until_report_taken())
        return "(no report)";
    const zip_reading archive = read_zip_on_host(report_page_fields().last_archive_path);
    // The entries have been read into archive by now, so the file can go before they are searched,
    // and every return below leaves the Desktop as it was.
    DeleteFileW(report_page_fields().last_archive_path.c_str());
    for (const zip_entry_seen& e : archive.entries)
        if (e.name == "descricao.txt")
            return e.data;
    return "(no descricao.txt)";
}

}  // namespace

// Characters outside the Basic Multilingual Plane, typed (two UTF-16 halves
// each, as the window's messages bring them) or pasted, reach the box and
// the report's descricao.txt whole, as UTF-8; a paste cut at the box's limit
// says so beside the box, in the player's language.
TEST_F(ReportPage, EmojiTypedOrPastedReachTheReportWhole)
{
    current_page = Report;
    report_page_fields().description[0] = 0;
    frame_record frame = run_frames(2);
    ASSERT_EQ(click_item("##desc", frame), "");
    type_text("Froze at the boss ");
    // wchar_t is 16 bits on Windows, so this string gives five units: two halves, a space, two
    // halves. They are fed singly, and Dear ImGui has to join each pair.
    for (const wchar_t half : std::wstring(L"\U0001F600 \U0001F3AE"))
        ImGui::GetIO().AddInputCharacterUTF16((ImWchar16)half);
    frame = run_frames(2);
    const std::string typed = std::string("Froze at the boss ") + grinning + " " + gamepad;
    EXPECT_EQ(std::string(report_page_fields().description), typed);
    EXPECT_FALSE(frame.shows("4 KB at most"));
    std::string file = description_in_report();
    EXPECT_NE(file.find(typed), std::string::npos) << file;
    // EF BF BD is U+FFFD in UTF-8, the mark left where a lone half or a broken sequence was
    // replaced.
    EXPECT_EQ(file.find("\xEF\xBF\xBD"), std::string::npos) << "a character became U+FFFD";

    // A paste of 5000 characters, an emoji every 100: cut at the limit, on a whole character.
    struct paste_case {
        const char* name;
        bool portuguese;
        const char* notice;
    };
    const paste_case cases[] = {
        {"English", false, "The description is full (4 KB at most): the end of what you pasted or typed was left out."},
        {"Portuguese", true,
         "A descrição está cheia (no máximo 4 KB): o final do que você colou ou digitou ficou de fora."},
    };
    std::wstring pasted;
    // Size counts UTF-16 units, and every hundredth step adds two. The loop ends after 4951 steps
    // with 49 emoji: 4951 + 49 = 5000 units, or 4902 + 49 * 4 = 5098 bytes in UTF-8.
    for (int i = 0; pasted.size() < 5000; ++i)
        pasted += (i % 100 == 99) ? std::wstring(L"\U0001F600") : std::wstring(1, (wchar_t)(L'a' + i % 26));
    const size_t limit = sizeof report_page_fields().description - 1;
    for (const paste_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        report_page_fields().description[0] = 0;
        frame = run_frames(2);
        ASSERT_TRUE(put_on_clipboard(pasted)) << "the clipboard cannot be written";
        ASSERT_EQ(click_item("##desc", frame), "");
        press_paste();
        frame = run_frames(2);
        const std::string description(report_page_fields().description);
        // The longest UTF-8 character takes four bytes, so a cut on a whole character leaves at
        // most three bytes unused. Anything shorter would mean that more was dropped than
        // necessary.
        EXPECT_GT(description.size(), limit - 4);
        EXPECT_LE(description.size(), limit);
        EXPECT_TRUE(windows_reads_as_utf8(description));
        EXPECT_NE(description.find(grinning), std::string::npos);
        EXPECT_EQ(description.find("\xEF\xBF\xBD"), std::string::npos) << "a character became U+FFFD";
        const seen_text notice = frame.paragraph_with(c.notice);
        ASSERT_FALSE(notice.text.empty()) << frame.describe();
        EXPECT_TRUE(notice.whole);
        EXPECT_TRUE(same_colour(notice.colour, palette::accent_red));
        const recorded_item* box = frame.item("##desc");
        ASSERT_NE(box, nullptr);
        // The notice must start at or below the bottom edge of the box, so that it does not cover
        // the text.
        EXPECT_GE(notice.min.y, box->max.y) << "the notice is not beside the box";

        // An edit that fits ends the notice.
        press_key(ImGuiKey_Backspace);
        frame = run_frames(2);
        EXPECT_FALSE(frame.shows(c.notice)) << frame.describe();
        file = description_in_report(c.portuguese ? "Gerar relatório" : "Create report");
        EXPECT_NE(file.find(std::string(report_page_fields().description)), std::string::npos);
        EXPECT_TRUE(windows_reads_as_utf8(file));
        EXPECT_EQ(file.find("\xEF\xBF\xBD"), std::string::npos);
    }
}

// Each round makes one full report and then a second one without a description, so there is a real
// earlier outcome on the page for the second attempt to clear.
TEST_F(ReportPage, ANewAttemptClearsTheLastOutcomeAndTheSummaryTellsTheTruth)
{
    struct attempt_case {
        const char* name;
        bool portuguese;
        bool include_saves;
        const char* create;
        const char* anyway;
        const char* created;
        std::vector<const char*> in_summary;
        std::vector<const char*> not_in_summary;
    };
    // The last two columns work against each other: what must be named in the summary, and what
    // must not because it was not in the report. "saves" is barred only where saves were not asked
    // for.
    const attempt_case cases[] = {
        {"no description",
         false,
         false,
         "Create report",
         "Create it without a description",
         "Report created on the Desktop: ",
         {"launcher details: "},
         {"description", "saves"}},
        {"no description, saves asked for and none found",
         false,
         true,
         "Create report",
         "Create it without a description",
         "Report created on the Desktop: ",
         {"no saves found, launcher details: "},
         {"description"}},
        {"no description, saves asked for and none found, Portuguese",
         true,
         true,
         "Gerar relatório",
         "Gerar sem descrição",
         "Relatório criado na Área de Trabalho: ",
         {"nenhum save encontrado, dados do launcher: "},
         {"descrição"}},
    };
    // A base folder with nothing to take: no logs, no saves.
    installed_game.game_root = make_scratch_folder(L"report-attempts");
    current_page = Report;
    for (const attempt_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        report_page_fields().include_saves = c.include_saves;
        // A report made before: its outcome is on the status line.
        snprintf(report_page_fields().description, sizeof report_page_fields().description, "%s", "It froze.");
        set_status("", false);
        frame_record frame = run_frames(2);
        ASSERT_EQ(click_item(c.create, frame), "");
        ASSERT_TRUE(run_until_report_taken()) << "the first report did not end";
        // Copied because the second report replaces last_archive_path, and both files have to be
        // deleted at the end.
        const std::wstring first_archive = report_page_fields().last_archive_path;
        ASSERT_TRUE(run_frame().shows(c.created));

        // A new attempt with an empty box: the last outcome goes at once.
        report_page_fields().description[0] = 0;
        frame = run_frames(2);
        ASSERT_EQ(click_item(c.create, frame), "");
        frame = run_frames(2);
        EXPECT_FALSE(frame.shows(c.created)) << "the previous report's outcome stayed\n" << frame.describe();
        // The click only raised the question and started no job, yet the old outcome must already
        // be gone from status_text as well as from the screen.
        EXPECT_EQ(status_text, "");
        const recorded_item* anyway = frame.item(c.anyway);
        ASSERT_NE(anyway, nullptr) << frame.describe();
        EXPECT_TRUE(anyway->visible);
        ASSERT_EQ(click_item(c.anyway, frame), "");
        ASSERT_TRUE(run_until_report_taken()) << "the report without a description did not end";
        frame = run_frame();
        ASSERT_EQ(status_text.rfind(c.created, 0), 0u) << status_text;
        // Skips the first line, which carries the file's name, so that the words searched for
        // cannot match there. If there were no newline, npos + 1 would wrap to 0 and the whole
        // text would be searched.
        const std::string summary = status_text.substr(status_text.find('\n') + 1);
        for (const char* part : c.in_summary)
            EXPECT_NE(summary.find(part), std::string::npos) << part << " not in: " << summary;
        for (const char* part : c.not_in_summary)
            EXPECT_EQ(summary.find(part), std::string::npos) << part << " in: " << summary;
        // An empty string from texts_cut_off means no text on the page was clipped.
        EXPECT_EQ(texts_cut_off(frame), "");
        DeleteFileW(first_archive.c_str());
        DeleteFileW(report_page_fields().last_archive_path.c_str());
    }
    report_page_fields().include_saves = false;
    installed_game.game_root.clear();
}

// After a report, the page says where the archive goes: this build names no
// support address, so it says to attach it to a support request; a build
// that names one says to send it there.
TEST_F(ReportPage, SaysWhereToSendTheArchive)
{
    // The sentences expected below are the ones for a build with no address, so the test stops
    // here if one is set.
    ASSERT_STREQ(support_address, "") << "the test build names a support address";
    for (const bool portuguese : {false, true}) {
        SCOPED_TRACE(portuguese ? "Portuguese" : "English");
        language_choice.store(portuguese ? 1 : 2);
        current_page = Report;
        snprintf(report_page_fields().description, sizeof report_page_fields().description, "%s", "It froze.");
        frame_record frame = run_frames(2);
        ASSERT_EQ(click_item(portuguese ? "Gerar relatório" : "Create report", frame), "");
        ASSERT_TRUE(run_until_report_taken()) << "the report did not end";
        frame = run_frames(2);
        const char* const said = portuguese ? "Anexe esse .zip a um pedido de suporte, junto com a descrição."
                                            : "Attach that .zip to a support request, with the description.";
        // One report serves all three window sizes: the harness is stopped and started again at
        // each size, and the line must still be there, because the report's outcome is kept
        // outside the harness.
        for (const ImVec2 size : {ImVec2(900, 600), ImVec2(1120, 700), ImVec2(1800, 1100)}) {
            SCOPED_TRACE(std::to_string((int)size.x) + " x " + std::to_string((int)size.y));
            stop_page_harness();
            ASSERT_EQ(start_page_harness(1.0f, client_size(size, 1.0f)), "");
            frame = run_frames(3);
            const seen_text line = frame.paragraph_with(said);
            EXPECT_TRUE(line.whole) << frame.describe();
            EXPECT_EQ(texts_cut_off(frame), "");
        }
        DeleteFileW(report_page_fields().last_archive_path.c_str());
    }
    // The wording for a build with an address cannot appear on this page, so the function is
    // called directly. The second argument chooses Portuguese, and a mail address and a web
    // address both go into the same kind of sentence.
    EXPECT_EQ(where_to_send_text("support@quillmar.example.org", false),
              "Send that .zip to support@quillmar.example.org, with the description.");
    EXPECT_EQ(where_to_send_text("https://quillmar.example.org/support", true),
              "Envie esse .zip para https://quillmar.example.org/support, junto com a descrição.");
}
