// The Home page's not-USA warning on headless frames of the real interface:
// under the red line, in hint grey, the first 12 digits of the digest found
// and the advice, in both languages.
#include "install/file_digest.h"
#include "page_frames.h"
#include "screens/pages.h"
#include "screens/screen.h"

using namespace page_frames;

namespace {

class VersionWarning : public PageFrames {};

}  // namespace

// One scratch file serves both halves of the test. Its real digest is computed first, then
// refresh_game_state_in gets a reference digest that differs from it, for the warning, and at the
// end the file's own digest, for the confirmed state.
TEST_F(VersionWarning, SaysWhatWasFoundAndWhatItMeans)
{
    struct warning_case {
        const char* name;
        bool portuguese;
        const char* warning;
        const char* found;
        const char* advice;
    };
    const warning_case cases[] = {
        {"English", false, "Warning: default.xex is not the USA version; the game may not work.",
         "SHA-256 found: ", "The launcher only supports the USA release of the game; other regions may not start."},
        {"Portuguese", true, "Atenção: o default.xex não é a versão americana; o jogo pode não funcionar.",
         "SHA-256 encontrado: ",
         "O launcher só funciona com a versão americana (USA) do jogo; outras regiões podem "
         "não abrir."},
    };
    const std::wstring folder = make_scratch_folder(L"version-warning");
    const std::wstring xex = path_join(folder, L"game\\default.xex");
    ASSERT_TRUE(write_file_making_folders(xex, "XEX2 of another region"));
    const std::string digest = sha256_file_hex(xex);
    // SHA-256 gives 32 bytes, so 64 hex digits. Stopping here keeps the 12 and 13 digit prefixes
    // below from being cut out of a shorter string.
    ASSERT_EQ(digest.size(), 64u);
    for (const warning_case& c : cases) {
        SCOPED_TRACE(c.name);
        // 1 selects Portuguese and 2 English. It is set before the frames run, since they draw the
        // text compared below.
        language_choice.store(c.portuguese ? 1 : 2);
        refresh_game_state_in({folder}, folder, std::string(64, '0'));
        // The state is read only after this wait, as the comparison of digests has to end first.
        ASSERT_TRUE(wait_for_usa_check());
        ASSERT_EQ(game_state.load(), not_usa);
        EXPECT_EQ(game_xex_digest(), digest);
        current_page = Home;
        const frame_record frame = run_frames(2);
        const seen_text warning = frame.paragraph_with(c.warning);
        ASSERT_FALSE(warning.text.empty()) << frame.describe();
        const seen_text found = frame.paragraph_with(std::string(c.found) + digest.substr(0, 12) + "...");
        ASSERT_FALSE(found.text.empty()) << frame.describe();
        // The paragraph holds 12 digits and then dots, so a match on the first 13 would mean that
        // the text was cut too late.
        EXPECT_EQ(found.text.find(digest.substr(0, 13)), std::string::npos) << "more than 12 digits";
        const seen_text advice = frame.paragraph_with(c.advice);
        ASSERT_FALSE(advice.text.empty()) << frame.describe();
        for (const seen_text* line : {&found, &advice}) {
            EXPECT_TRUE(same_colour(line->colour, palette::hint_grey));
            EXPECT_TRUE(line->whole) << line->text;
            // y grows downwards, so a larger y is a lower line.
            EXPECT_GT(line->min.y, warning.min.y) << "not below the warning";
        }
    }
    // The USA version: neither line.
    refresh_game_state_in({folder}, folder, digest);
    ASSERT_TRUE(wait_for_usa_check());
    ASSERT_EQ(game_state.load(), usa_confirmed);
    // The loop ends in Portuguese. Without the change back to English the two English texts below
    // would be absent whatever the page showed.
    language_choice.store(2);
    const frame_record frame = run_frames(2);
    EXPECT_FALSE(frame.shows("SHA-256 found")) << frame.describe();
    EXPECT_FALSE(frame.shows("other regions may not start"));
}
