// The screen the window shows once the user has closed it while an install
// ran: the window stays up saying the installation is being cancelled until
// the install job has cleaned up, then it closes.
//
// Main thread only, between ImGui::NewFrame and ImGui::Render, in place of
// draw_screen.
#pragma once

void draw_cancelling_screen();
