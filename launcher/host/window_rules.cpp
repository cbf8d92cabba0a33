/*
 * Computes window placement and the first page from plain values alone, with no state between
 * calls. A kept rectangle is tested against each work area in turn and the first that fits
 * decides; on false, out is left untouched, so the caller needs another rectangle, such as the
 * centred one.
 */
#include "host/window_rules.h"

#include "host/page.h"

RECT centred_window_rect(const RECT& work_area, float scale)
{
    const int width = (int)(1120 * scale);
    const int height = (int)(700 * scale);
    RECT rect;
    // For a 1920 x 1040 work area at scale 1.5, the size is 1680 x 1050, giving offsets 120 and
    // -5.
    rect.left = work_area.left + ((work_area.right - work_area.left) - width) / 2;
    rect.top = work_area.top + ((work_area.bottom - work_area.top) - height) / 2;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    return rect;
}

int page_option(const std::vector<std::wstring>& arguments)
{
    int page = -1;
    // Comparing i + 1 keeps the value's index in range and copes with an empty list.
    for (size_t i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] != L"--page")
            continue;
        const std::wstring& name = arguments[i + 1];
        page = name == L"install" ? Install : name == L"options" ? Options : name == L"report" ? Report : Home;
    }
    return page;
}

bool kept_window_rect(const RECT& kept, const std::vector<RECT>& work_areas, float scale, RECT& out)
{
    // The caption's band: the top 30 px of the window, without its outer 40 px
    // each side, enough of it on a screen to take the window by the mouse.
    const long caption = (long)(30 * scale);
    const long margin = (long)(40 * scale);
    const RECT band = {kept.left + margin, kept.top, kept.right - margin, kept.top + caption};
    const long least_width = (long)(100 * scale);
    for (const RECT& work : work_areas) {
        const long overlap_left = band.left > work.left ? band.left : work.left;
        const long overlap_right = band.right < work.right ? band.right : work.right;
        const bool top_on_screen = kept.top >= work.top && kept.top + caption <= work.bottom;
        // The overlap is negative when band and work area are apart, or when the kept window is
        // too narrow for its margins, so both are refused here.
        if (!top_on_screen || overlap_right - overlap_left < least_width)
            continue;
        const long work_width = work.right - work.left;
        const long work_height = work.bottom - work.top;
        long width = kept.right - kept.left;
        long height = kept.bottom - kept.top;
        const long min_width = (long)(900 * scale);
        const long min_height = (long)(600 * scale);
        width = width < min_width ? min_width : width;
        height = height < min_height ? min_height : height;
        // Capping after the minimum lets a small work area win: 800 wide gives 800, not 900.
        width = width > work_width ? work_width : width;
        height = height > work_height ? work_height : height;
        out = {kept.left, kept.top, kept.left + width, kept.top + height};
        return true;
    }
    return false;
}
