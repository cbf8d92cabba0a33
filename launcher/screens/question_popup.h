// A question put over any page before the launcher does something a player
// could lose time or work by: a modal popup with a text, an accent button
// that goes ahead and a plain one that does not, answered by mouse, keyboard
// or pad. Main thread only, between NewFrame and Render.
#pragma once

#include <string>

struct QuestionAnswer {
    bool answered = false;  // in this frame
    bool go_ahead = false;  // the accent button; otherwise the plain one, Escape or B
};

// Draws the question while waiting is true (opening it the first time) and
// closes it when waiting turns false (answered elsewhere). The plain button
// holds the focus when it opens, so a second press of what asked does not go
// ahead. Once it closes, the page's main action of that moment takes the
// focus (focus_main_action_after_question).
[[nodiscard]] QuestionAnswer draw_question(const char* popup_id, const char* title, const std::string& text,
                                           const char* go_label, const char* stay_label, bool waiting);
