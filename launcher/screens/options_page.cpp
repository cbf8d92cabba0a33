// The Options page. Its controls arrive with the settings editor; until
// then it shows its title.
#include "screens/pages.h"
#include "screens/screen.h"
#include "shell/localization.h"

void draw_options_page()
{
    page_title(tr("Options", "Opções"));
}
