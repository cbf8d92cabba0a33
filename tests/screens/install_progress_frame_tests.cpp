// The install's progress view on headless frames of the real interface: the
// MB overlay drawn white over the red fill and dark over the grey, and the
// line below with the percentage, then the rate and the time left.
#include "job_gate.h"
#include "page_frames.h"
#include "screens/pages.h"
#include "screens/screen.h"

using namespace page_frames;

namespace {

class InstallProgress : public PageFrames {};

// The overlay's pieces: lines of the digits, spaces, slash and "MB" only.
bool is_overlay_piece(const seen_text& line)
{
    if (line.text.empty())
        return false;
    for (const char c : line.text)
        if (!(c == ' ' || c == '/' || c == 'M' || c == 'B' || (c >= '0' && c <= '9')))
            return false;
    return true;
}

}  // namespace

TEST_F(InstallProgress, OverlayReadsOnTheFillAndOnTheGrey)
{
    const std::wstring folder = launcher_folder_of_test(L"install-progress");
    current_page = Install;
    // The copy is paced, whatever the machine: its bytes keep moving at no
    // more than about 200 MiB/s and stop short of the end until both were
    // seen, so that the estimate gets its first seconds and the fill passes
    // the overlay text over many frames.
    const uint64_t image_bytes = 2ull << 30;
    const uint64_t paced_per_second = 200ull << 20;
    const uint64_t held_before_end = image_bytes - (64ull << 20);
    job_gate gate(0);
    request_install(large_game_image(folder, L"large.iso"), folder);
    bool seen_split = false;     // white and dark pieces in one frame
    bool seen_estimate = false;  // the rate and the time left
    bool seen_first_seconds = false;
    const ULONGLONG paced_from = GetTickCount64();
    const ULONGLONG deadline = paced_from + 60000;
    while (install_running() && GetTickCount64() < deadline && !(seen_split && seen_estimate)) {
        gate.allow(paced_allowance(0, paced_per_second, paced_from, GetTickCount64(), held_before_end));
        // The counts the frame drew lie between these two readings.
        install_job* job = current_install_job();
        const uint64_t before = job->bytes_done.load();
        const frame_record frame = run_frame();
        const uint64_t after = job->bytes_done.load();
        const uint64_t total = job->bytes_total.load();
        const recorded_window* page = frame.window("page");
        const recorded_item* cancel = frame.item("Cancel");
        if (page == nullptr || cancel == nullptr || total == 0)
            continue;
        // The bar spans the page's content width; its fill is inside the border.
        const ImGuiStyle& style = ImGui::GetStyle();
        const float left = cancel->min.x + style.FrameBorderSize;
        const float right = page->max.x - style.WindowPadding.x - style.FrameBorderSize;
        const float fill_before = left + (right - left) * (float)((double)before / (double)total);
        const float fill_after = left + (right - left) * (float)((double)after / (double)total);
        std::vector<seen_text> pieces;
        for (const seen_text& line : frame.lines)
            if (is_overlay_piece(line) && line.max.y < cancel->min.y)
                pieces.push_back(line);
        bool white = false, dark = false;
        for (const seen_text& piece : pieces) {
            SCOPED_TRACE(piece.text);
            if (same_colour(piece.colour, palette::white)) {
                white = true;
                EXPECT_LE(piece.max.x, fill_after + piece.font_size) << "white text over the grey";
            } else {
                dark = true;
                EXPECT_TRUE(same_colour(piece.colour, palette::body_text));
                EXPECT_GE(piece.min.x, fill_before - piece.font_size) << "dark text over the red fill";
            }
        }
        seen_split = seen_split || (white && dark);
        const seen_text estimate = frame.paragraph_with("%  \xC2\xB7  ");
        if (estimate.text.find("working out the time left...") != std::string::npos)
            seen_first_seconds = true;
        if (estimate.text.find("MB/s  \xC2\xB7  ") != std::string::npos &&
            estimate.text.find(" left") != std::string::npos) {
            seen_estimate = true;
            EXPECT_TRUE(same_colour(estimate.colour, palette::body_text));
            EXPECT_TRUE(estimate.whole);
        }
    }
    EXPECT_TRUE(seen_first_seconds) << "no percentage line in the first seconds";
    EXPECT_TRUE(seen_split) << "the fill never reached the overlay text";
    EXPECT_TRUE(seen_estimate) << "no rate and time left after the first seconds";
    if (install_job* job = current_install_job())
        job->cancel_requested.store(true);
    gate.let_go();
}
