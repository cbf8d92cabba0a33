// The pages drawn in the content area, one per Page. Main thread only.
#pragma once

void draw_home_page();
void draw_install_page();
void draw_options_page();
void draw_report_page();

// The warning shown on Home and Install while the launcher runs from a
// folder that gets cleaned automatically.
void temporary_folder_banner();
