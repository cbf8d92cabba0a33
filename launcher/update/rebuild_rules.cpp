/*
 * An unknown commit on either side gives false; otherwise plain inequality decides, even when the
 * launcher is the older one.
 */
#include "update/rebuild_rules.h"

bool rebuild_needed_in(bool game_compiled, bool managed_source, const std::string& built_commit,
                       const std::string& launcher_commit)
{
    return game_compiled && managed_source && !built_commit.empty() && launcher_commit.size() >= 7 &&
           built_commit != launcher_commit;
}
