/*
 * Works out the first window rectangle and the first page from the values passed in, keeping no
 * state.
 */
#include "host/window_rules.h"

#include "host/page.h"

RECT centred_window_rect(const RECT& work_area, float scale)
{
    const int width = (int)(1120 * scale);
    const int height = (int)(700 * scale);
    RECT rect;
    // A work area of 1920 x 1040 at scale 1 gives left 400, top 170, right 1520 and bottom 870.
    rect.left = work_area.left + ((work_area.right - work_area.left) - width) / 2;
    rect.top = work_area.top + ((work_area.bottom - work_area.top) - height) / 2;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    return rect;
}

int page_option(const std::vector<std::wstring>& arguments)
{
    int page = -1;
    for (size_t i = 1; i + 1 < arguments.size(); ++i) {
        // The value is scanned as well: "--page --page install" first gives Home, then Install.
        if (arguments[i] != L"--page")
            continue;
        const std::wstring& name = arguments[i + 1];
        page = name == L"install" ? Install : name == L"options" ? Options : name == L"report" ? Report : Home;
    }
    return page;
}
