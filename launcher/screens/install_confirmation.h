// The question asked before an install replaces an installed game, and its
// answer. request_install (pages.h), where every install starts, asks it.
// Main thread only.
#pragma once

#include <string>

// True when an install of image_path into base_folder (empty: the launcher
// folder) would replace the game there: the question is then put and the
// install waits for its answer. False when there is no game to replace, or
// when the file is no disc image (the install refuses it at once).
[[nodiscard]] bool ask_before_replacing_a_game(const std::wstring& image_path, const std::wstring& base_folder);
// The question is waiting for its answer.
[[nodiscard]] bool install_replace_waiting();
// The answer, as its buttons give it: yes starts the install asked for.
void answer_install_replace(bool replace);
// The question as a modal popup, once per frame from the screen frame.
void draw_install_replace_question();

// The question of an image whose default.xex is not the USA release's, put
// while the install waits for it before writing anything: "Install it
// anyway" lets it go on, "Choose another image" (focused) ends it with
// nothing written. Once per frame from the screen frame.
void draw_disc_question();
