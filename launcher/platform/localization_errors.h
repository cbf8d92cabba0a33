// The English error texts of the jobs as a player reads them on screen, in
// the interface language: one table of wordings beside the text pairs.
//
// The jobs set their error texts in English, once, where the failure happens;
// the records, the --extract-iso box, the --report result file and the report
// archive keep them so. Only what the screen shows goes through this table.
// A text the table does not know is shown as it is.
//
// Pure rules over text: no Windows calls, no state, callable from any thread.
#pragma once

#include <cstddef>
#include <string>

// One row: the job's text, or its fixed start and end around a part that
// varies (a path, a number, a system message), and the screen's wording in
// each language around the same part. An exact row has no varying part.
struct ErrorWording {
    bool exact;
    const char* record_start;  // the whole text of an exact row
    const char* record_end;    // after the varying part; "" when it ends the text
    const char* english_start;
    const char* english_end;
    const char* portuguese_start;
    const char* portuguese_end;
};

// Every row of the table, in matching order: exact rows, then the rows with
// a varying part, longest start first.
[[nodiscard]] const ErrorWording* error_wordings(size_t& count);

// The screen's wording of an English error text; the text itself when no row
// matches. The varying part is kept byte for byte.
[[nodiscard]] std::string screen_error_text(const std::string& english, bool portuguese);

// A name taken from outside (a disc image's entry) made printable: bytes
// below 0x20 and from 0x7F up become \xNN, a backslash stays as it is.
[[nodiscard]] std::string printable_name(const std::string& bytes);
