// The Options page. Its controls arrive with the settings editor; until
// then it shows its title.
#include "platform/localization.h"
#include "screens/button_glyphs.h"
#include "screens/pages.h"
#include "screens/screen.h"

void draw_options_page()
{
    page_title(tr("Options", "Opções"));
    draw_glyph_preview();  // after the "Button icons" combo
}
