// The Options and Report pages. Their controls arrive with the settings
// editor and the problem report; until then each shows its title.
#include "screens/pages.h"
#include "screens/screen.h"
#include "shell/localization.h"

void draw_options_page()
{
    page_title(tr("Options", "Opções"));
}

void draw_report_page()
{
    page_title(tr("Report a problem", "Relatar um problema"));
}
