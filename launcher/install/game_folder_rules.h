// Decision rules of the game folder inspection: the USA check's outcome and
// the "commit: " line of game_build.txt.
//
// Pure logic over text: no Windows calls, callable from any thread, no state.
#pragma once

#include <istream>
#include <string>

// Values of game_state.
enum GameState : int {
    not_installed = 0,  // no game root was found
    checking = 1,       // the game root's default.xex is being hashed
    usa_confirmed = 2,  // its digest equals the expected USA digest
    not_usa = 3,        // the digest differs, or the file could not be hashed
};

// usa_confirmed when the computed digest has 64 characters and equals the
// expected one byte for byte (so a lower-case expectation never matches).
GameState usa_check_outcome(const std::string& computed_digest, const std::string& expected_digest);

// The first line starting with exactly "commit: ", with the rest of it minus
// trailing spaces and carriage returns; empty when no line matches or the
// first matching one carries nothing.
[[nodiscard]] std::string commit_from_build_record(std::istream& record);
