// The page shown in the content area and the status line below it, through
// which every action reports its outcome to the user.
//
// Main thread only: the frame draws both every frame, the navigation and the
// actions (install, game launch, rebuild, updates, reports) write them.
#pragma once

#include "host/page.h"

#include <string>

// Process-wide, main thread only: the page and the status line below.

// The page drawn in the content area; start-up sets its first value.
extern Page current_page;

// UTF-8; empty means no status line is drawn.
extern std::string status_text;
// Drawn in accent red when true, in success green when false.
extern bool status_is_error;

// Replaces the text and its error flag.
void set_status(const std::string& text, bool is_error);

// Empties the text; the flag stays as it was.
void clear_status();
