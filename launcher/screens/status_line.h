// The page model and the status line through which every action reports its
// outcome to the user. Main thread only; process-wide.
#pragma once

#include <cstdint>
#include <string>

enum Page : int32_t {
    Home = 0,
    Install = 1,
    Options = 2,
    Report = 3,
};

// The page shown. Start value from the interactive start-up; the navigation,
// a finished install or build and the countdowns switch it.
extern int32_t current_page;

// Empty text = no status line. An error shows in accent red, anything else in
// success green.
extern std::string status_text;
extern bool status_is_error;

void set_status(const std::string& text, bool is_error);
// Empties the text; the flag stays as it was.
void clear_status();
