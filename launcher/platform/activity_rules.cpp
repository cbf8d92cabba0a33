#include "platform/activity_rules.h"

namespace {

constexpr uint32_t bit(Activity what)
{
    return 1u << (unsigned)what;
}

constexpr Activity install = Activity::Install;
constexpr Activity report = Activity::Report;
constexpr Activity usa_check = Activity::UsaCheck;
constexpr Activity build = Activity::Build;
constexpr Activity update_check = Activity::UpdateCheck;
constexpr Activity download = Activity::Download;
constexpr Activity game = Activity::Game;
constexpr Activity verify = Activity::Verify;

// For each activity, in Activity order, the running activities that hold its
// start back. Its own bit stands for AlreadyRunning.
constexpr uint32_t start_blockers[activity_count] = {
    // Install: the build and the game read the game folder it replaces; the
    // verify reads and repairs it.
    bit(install) | bit(build) | bit(game) | bit(verify),
    // Report: reads logs, dumps, saves and settings, which nothing else
    // replaces; it is often made while a failed build's window is still open.
    bit(report),
    // UsaCheck: hashing default.xex while an install swaps the folder away or
    // a repair rewrites it; a newer check supersedes a running one.
    bit(install) | bit(verify),
    // Build: compiles from the game folder and deploys beside the launcher.
    bit(install) | bit(build) | bit(game) | bit(verify),
    // UpdateCheck: it would replace the record a download is filling.
    bit(update_check) | bit(download),
    // Download: its restart would end an install, a report, a build being
    // watched or a verify; a check on its way replaces what it starts from.
    bit(install) | bit(report) | bit(build) | bit(update_check) | bit(download) | bit(verify),
    // Game: not over files being replaced, built or repaired. A second game
    // process is the user's own choice.
    bit(install) | bit(build) | bit(verify),
    // Verify: its repair rewrites what the others read, and a USA check's
    // hash of a file being rewritten would be of neither version.
    bit(install) | bit(usa_check) | bit(build) | bit(game) | bit(verify),
};

// Download's hand-over, the restart: what ends with this process.
constexpr uint32_t restart_blockers = bit(install) | bit(report) | bit(build) | bit(verify);

// The automatic countdowns; each also holds whatever holds its start.
constexpr uint32_t countdown_blockers = bit(install) | bit(report) | bit(build) | bit(verify) | bit(game);

// The order in which a blocking activity is named when several block.
constexpr Activity naming_order[] = {install, verify, build, report, game, download, update_check, usa_check};

constexpr Refusal refusal_for(Activity running)
{
    switch (running) {
    case Activity::Install:
        return Refusal::InstallRunning;
    case Activity::Report:
        return Refusal::ReportRunning;
    case Activity::UsaCheck:
        return Refusal::UsaCheckRunning;
    case Activity::Build:
        return Refusal::BuildRunning;
    case Activity::UpdateCheck:
        return Refusal::UpdateCheckRunning;
    case Activity::Download:
        return Refusal::DownloadRunning;
    case Activity::Game:
        return Refusal::GameRunning;
    case Activity::Verify:
        return Refusal::VerifyRunning;
    }
    return Refusal::AlreadyRunning;
}

bool known(Activity what)
{
    return (unsigned)what < activity_count;
}

// The answer when the activities in blockers hold what back; own says
// whether what's own bit, when set in both, means AlreadyRunning.
ActivityAnswer answer(Activity what, uint32_t blockers, ActivitySet running, bool own)
{
    const uint32_t holding = blockers & running.bits;
    if (own && (holding & bit(what)) != 0)
        return ActivityAnswer{false, Refusal::AlreadyRunning};
    for (const Activity other : naming_order)
        if ((holding & bit(other)) != 0)
            return ActivityAnswer{false, refusal_for(other)};
    return ActivityAnswer{};
}

}  // namespace

// An activity the rule does not know cannot be judged: it is refused.
ActivityAnswer may_start(Activity what, ActivitySet running)
{
    if (!known(what))
        return ActivityAnswer{false, Refusal::AlreadyRunning};
    return answer(what, start_blockers[(unsigned)what], running, true);
}

ActivityAnswer may_hand_over(Activity what, ActivitySet running)
{
    if (!known(what))
        return ActivityAnswer{false, Refusal::AlreadyRunning};
    if (what == Activity::Download)
        return answer(what, restart_blockers, running, false);
    return may_start(what, running.without(what));
}

ActivityAnswer may_count_down(Activity what, ActivitySet running)
{
    if (!known(what))
        return ActivityAnswer{false, Refusal::AlreadyRunning};
    if (what != Activity::Download && what != Activity::Build)
        return may_start(what, running);
    return answer(what, start_blockers[(unsigned)what] | countdown_blockers | bit(download), running, true);
}

const char* activity_name(Activity what)
{
    static const char* const names[activity_count] = {"Install",     "Report",   "UsaCheck", "Build",
                                                      "UpdateCheck", "Download", "Game",     "Verify"};
    return known(what) ? names[(unsigned)what] : "?";
}

const char* refusal_name(Refusal reason)
{
    switch (reason) {
    case Refusal::None:
        return "None";
    case Refusal::InstallRunning:
        return "InstallRunning";
    case Refusal::ReportRunning:
        return "ReportRunning";
    case Refusal::BuildRunning:
        return "BuildRunning";
    case Refusal::GameRunning:
        return "GameRunning";
    case Refusal::DownloadRunning:
        return "DownloadRunning";
    case Refusal::VerifyRunning:
        return "VerifyRunning";
    case Refusal::UsaCheckRunning:
        return "UsaCheckRunning";
    case Refusal::AlreadyRunning:
        return "AlreadyRunning";
    case Refusal::UpdateCheckRunning:
        return "UpdateCheckRunning";
    }
    return "?";
}
