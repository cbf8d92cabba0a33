// The screens the window shows in place of the pages: once the user has
// closed it while a job ran that closing would cut off (the window stays up
// saying what it waits for: the installation being cancelled until the
// install job has cleaned up, a problem report being finished, the launcher
// update being finished; then it closes), and while a newly installed
// launcher starts.
//
// Main thread only, between ImGui::NewFrame and ImGui::Render, in place of
// draw_screen.
#pragma once

void draw_cancelling_screen();

// What holds a closing window: a cancelled install cleaning up, a problem
// report being written, the wait for a newly installed launcher to start,
// or the launcher download writing and swapping in the new launcher.
enum class ClosingHold { Nothing, Install, Report, HandOver, Update };

// The screen of a closing window, saying what it waits for (the cancelling
// screen for an install).
void draw_closing_screen(ClosingHold hold);

// The screen the window shows while the newly installed launcher starts and
// this one waits for it to come up.
void draw_starting_new_version_screen();
