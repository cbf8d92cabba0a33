// How the screen frame shares the window's width: the sidebar, and the
// column the page's texts are laid out in. At the default size the sidebar
// keeps its width and the column fills the content area; on a large window
// the column stops at a readable width (about 90 characters), the sidebar
// and its art take up to half of what is left, and the column is centred in
// the content area.
//
// Pure rule over sizes in pixels: no library or Windows calls, any thread.
#pragma once

struct FrameColumns {
    float sidebar = 0;      // the sidebar's width
    float text_width = 0;   // the page column's width, inside the content area's padding
    float text_indent = 0;  // from the content area's padding to the column
};

// available: the root window's content width; spacing: between the sidebar
// and the content area; least_sidebar and most_sidebar: the sidebar's width
// at the default size and at most; readable: the column's width for about 90
// characters; page_padding: the content area's padding on each side.
[[nodiscard]] FrameColumns frame_columns(float available, float spacing, float least_sidebar, float most_sidebar,
                                         float readable, float page_padding);
