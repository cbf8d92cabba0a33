// Runs a Windows program to its end while closing the message boxes it shows,
// so that nothing waits for a user. Each box's caption and longest static text
// are recorded. Used by the end-to-end tests and the sample run.
#pragma once

#include <string>
#include <vector>

struct message_box_seen {
    std::wstring caption;
    std::wstring text;
};

struct watched_run {
    bool started = false;
    bool finished = false;  // false: the time bound passed and the program was ended
    unsigned long exit_code = 0;
    std::vector<message_box_seen> boxes;
};

// A visible dialog window (class #32770: message boxes, file dialogs) of the
// process, or null.
void* find_dialog_of_process(unsigned long process_id);

// command_line holds the quoted program and its arguments.
watched_run run_and_close_boxes(const std::wstring& program, const std::wstring& command_line,
                                unsigned long timeout_ms);
