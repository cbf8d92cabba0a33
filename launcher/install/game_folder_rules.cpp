/*
 * Turns text already read by the caller into a verdict or a commit name.
 */
#include "install/game_folder_rules.h"

GameState usa_check_outcome(const std::string& computed_digest, const std::string& expected_digest)
{
    // Without the length test, two empty digests would compare equal and confirm an unhashed file.
    if (computed_digest.size() == 64 && computed_digest == expected_digest)
        return usa_confirmed;
    return not_usa;
}

std::string commit_from_build_record(std::istream& record)
{
    static const std::string prefix = "commit: ";
    std::string line;
    while (std::getline(record, line)) {
        if (line.size() < prefix.size() || line.compare(0, prefix.size(), prefix) != 0)
            continue;
        size_t end = line.size();
        // "commit: ab12 \r" shrinks from 14 to 12 and yields "ab12"; a blank value stops at 8.
        while (end > prefix.size() && (line[end - 1] == ' ' || line[end - 1] == '\r'))
            --end;
        // Only the first matching line counts, even when it is empty.
        return line.substr(prefix.size(), end - prefix.size());
    }
    return std::string();
}
