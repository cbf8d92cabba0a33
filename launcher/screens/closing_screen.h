// The screens the window shows in place of the pages: once the user has
// closed it while an install ran (the window stays up saying the
// installation is being cancelled until the install job has cleaned up, then
// it closes), and while a newly installed launcher starts.
//
// Main thread only, between ImGui::NewFrame and ImGui::Render, in place of
// draw_screen.
#pragma once

void draw_cancelling_screen();

// The screen the window shows while the newly installed launcher starts and
// this one waits for it to come up.
void draw_starting_new_version_screen();
