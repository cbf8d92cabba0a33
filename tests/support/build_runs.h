// Builds started through the launcher's rebuild start with the powershell.exe
// double, for tests of the build slot, the rebuild and the game launch: a
// scratch launcher folder and temporary folder, the double's record, and a
// hold that keeps the build running until the test lets it end.
#pragma once

#include "child_processes.h"

#include <string>

struct held_build {
    held_build(const std::wstring& scratch_name);
    held_build(const held_build&) = delete;
    held_build& operator=(const held_build&) = delete;
    ~held_build();  // releases the double and waits for the slot to see the end

    // start_rebuild_in the launcher folder; true when it reported success.
    bool start(std::string& error_out);
    // Lets the double end with its scripted exit code.
    void release();

    std::wstring folder;    // scratch folder holding everything below
    std::wstring launcher;  // the launcher folder the build is started for
    std::wstring temp;      // TMP and TEMP
    std::wstring record;    // the double's record file
    scoped_environment environment;
    held_event hold;
};

// Polls the slot until no build runs, for at most bound_ms; false when one
// still ran then.
bool wait_until_no_build_runs(unsigned long bound_ms = 30000);
