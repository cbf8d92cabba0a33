/*
 * Settles the sidebar's width first, then fits the text column into what remains and centres it
 * there.
 */
#include "screens/frame_layout.h"

FrameColumns frame_columns(float available, float spacing, float least_sidebar, float most_sidebar, float readable,
                           float page_padding)
{
    FrameColumns columns;
    columns.sidebar = least_sidebar;
    float inner = available - least_sidebar - spacing - 2 * page_padding;
    if (inner > readable) {
        // With 1500 available, spacing 20, sidebar 200 to 400, readable 800 and padding 30, inner
        // is 1220 and grown 210, capped to 200; inner then becomes 1020 and the indent 110.
        float grown = (inner - readable) / 2;
        if (grown > most_sidebar - least_sidebar)
            grown = most_sidebar - least_sidebar;
        if (grown > 0)
            columns.sidebar += grown;
        inner = available - columns.sidebar - spacing - 2 * page_padding;
    }
    columns.text_width = inner < readable ? inner : readable;
    if (columns.text_width < 0)
        columns.text_width = 0;
    columns.text_indent = inner > columns.text_width ? (inner - columns.text_width) / 2 : 0;
    return columns;
}
