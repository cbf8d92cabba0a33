// The disc images the Install page finds, as a player reads their rows on
// real frames: each says that it installs, its size and its full path, which
// is shortened from the left, keeping the file's name, only when the row is
// too narrow for it; in both languages, at the smallest and a large size.
#include "page_frames.h"
#include "platform/text.h"
#include "screens/pages.h"
#include "screens/progress_rules.h"

using namespace page_frames;

namespace {

class FoundImages : public PageFrames {};

}  // namespace

TEST_F(FoundImages, ARowSaysItInstallsAndShowsTheFullPath)
{
    const std::wstring downloads = downloads_folder();
    ASSERT_FALSE(downloads.empty());
    const std::wstring short_name = L"Quillmar row.iso";
    const std::wstring long_name =
        L"Quillmar row with a very long name, as a download manager gives it, Torvane Arena Duelists USA.iso";
    const std::wstring short_image = small_game_image(downloads, short_name);
    const std::wstring long_image = small_game_image(downloads, long_name);
    ASSERT_FALSE(short_image.empty());
    ASSERT_FALSE(long_image.empty());
    struct row_case {
        const char* name;
        bool portuguese;
        ImVec2 outer;
        bool short_path_whole;  // the short name's row has room for all of its path
    };
    const row_case cases[] = {
        {"English, 900 x 600", false, ImVec2(900, 600), false},
        {"Portuguese, 900 x 600", true, ImVec2(900, 600), false},
        {"English, 1800 x 1100", false, ImVec2(1800, 1100), true},
        {"Portuguese, 1800 x 1100", true, ImVec2(1800, 1100), true},
    };
    for (const row_case& c : cases) {
        SCOPED_TRACE(c.name);
        language_choice.store(c.portuguese ? 1 : 2);
        stop_page_harness();
        ASSERT_EQ(start_page_harness(1.0f, client_size(c.outer, 1.0f)), "");
        current_page = Install;
        const std::string short_text = narrow(short_name);
        ASSERT_TRUE(run_frames_until([&](const frame_record& f) { return f.shows(short_text); }, 20000))
            << last_frame().describe();
        const frame_record frame = run_frames(2);
        const std::string action = std::string(c.portuguese ? "Instalar" : "Install") + "   ";
        const recorded_item* short_row = nullptr;
        const recorded_item* long_row = nullptr;
        for (const recorded_item& item : frame.items) {
            if (item.label.find(short_text) != std::string::npos)
                short_row = &item;
            if (item.label.find("USA.iso") != std::string::npos)
                long_row = &item;
        }
        ASSERT_NE(short_row, nullptr) << frame.describe();
        ASSERT_NE(long_row, nullptr) << frame.describe();
        // What it does first, then the size and the whole path of the short name.
        EXPECT_EQ(short_row->label.rfind(action, 0), 0u) << short_row->label;
        EXPECT_NE(short_row->label.find(" KB   "), std::string::npos) << short_row->label;
        // What it does, the name, the size, then the folder: whole when there
        // is room, else cut from the left only, its end kept.
        const std::string folder = wide_to_utf8(downloads);
        const auto ends_with = [](const std::string& text, const std::string& end) {
            return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
        };
        EXPECT_TRUE(frame.shows(c.portuguese ? "clique em uma para instalar o jogo a partir dela"
                                             : "press one to install the game from it"))
            << frame.describe();
        EXPECT_EQ(short_row->label.find(short_text), action.size()) << short_row->label;
        if (c.short_path_whole) {
            EXPECT_TRUE(ends_with(short_row->label, "   " + folder)) << short_row->label;
        } else {
            const size_t cut = short_row->label.rfind("...");
            ASSERT_NE(cut, std::string::npos) << short_row->label;
            const std::string kept = short_row->label.substr(cut + 3);
            EXPECT_TRUE(!kept.empty() && ends_with(folder, kept)) << short_row->label;
        }
        // The long one leaves out what it does only when it has no room for
        // any of its folder; its name is then shortened from the left.
        const size_t long_cut = long_row->label.rfind("...");
        if (long_cut != std::string::npos) {
            const std::string kept = long_row->label.substr(long_cut + 3);
            EXPECT_TRUE(ends_with(folder, kept) || ends_with(narrow(long_name) + "   " + size_text(0, false), kept) ||
                        kept.find("KB") != std::string::npos)
                << long_row->label;
        }
        EXPECT_EQ(texts_cut_off(frame), "") << frame.describe();
    }
    remove_completely(short_image);
    remove_completely(long_image);
}
