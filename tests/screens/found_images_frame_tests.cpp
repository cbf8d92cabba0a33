// The disc images the Install page finds, as a player reads their rows on
// real frames: each says that it installs, its size and its full path, which
// is shortened from the left, keeping the file's name, only when the row is
// too narrow for it; in both languages, at the smallest and a large size.
#include "page_frames.h"
#include "platform/text.h"
#include "screens/pages.h"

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
        // The path whole when there is room, else cut from the left only: its end, the name, stays.
        for (const recorded_item* row : {short_row, long_row}) {
            SCOPED_TRACE(row->label);
            EXPECT_EQ(row->label.rfind(action, 0), 0u);
            const std::string path = wide_to_utf8(row == short_row ? short_image : long_image);
            if (row == short_row && c.short_path_whole) {
                EXPECT_NE(row->label.find(path), std::string::npos);
                continue;
            }
            const size_t cut = row->label.find("...");
            ASSERT_NE(cut, std::string::npos);
            const std::string kept = row->label.substr(cut + 3);
            ASSERT_LE(kept.size(), path.size());
            EXPECT_EQ(path.compare(path.size() - kept.size(), kept.size(), kept), 0) << "not the end of the path";
            EXPECT_GT(kept.size(), 20u) << "cut more than it must";
        }
        EXPECT_EQ(texts_cut_off(frame), "") << frame.describe();
    }
    remove_completely(short_image);
    remove_completely(long_image);
}
