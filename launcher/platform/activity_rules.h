// Which of the launcher's activities may run beside which: the one rule that
// every start asks ("may X start now, given what runs?"), that the restart
// into a downloaded launcher asks before it ends this process ("may X finish
// its hand-over now?"), and that the two automatic countdowns ask before
// they start or run out.
//
// The activities: the install job (with its start-up clean-up of leftovers),
// the problem report, the USA check of default.xex, the game build
// (PowerShell), the update check, the launcher download, the game itself
// (Torvane.exe), and the verification and repair of the game files.
//
// Pure functions over a set of facts, free of Windows calls, so they can be
// compiled and fuzzed natively; any thread, they own nothing. The frame
// gathers the facts (screens/activities.h) and words the refusals.
#pragma once

#include <cstdint>

enum class Activity : uint8_t { Install, Report, UsaCheck, Build, UpdateCheck, Download, Game, Verify };
// Verify also covers the repair of game files.
constexpr unsigned activity_count = 8;

// The activities that run now, one bit per Activity; bits above the eight
// are ignored by the rule.
struct ActivitySet {
    uint32_t bits = 0;
    [[nodiscard]] constexpr bool has(Activity what) const { return ((bits >> (unsigned)what) & 1u) != 0; }
    [[nodiscard]] constexpr ActivitySet with(Activity what) const { return ActivitySet{bits | (1u << (unsigned)what)}; }
    [[nodiscard]] constexpr ActivitySet without(Activity what) const
    {
        return ActivitySet{bits & ~(1u << (unsigned)what)};
    }
};

// Why the answer is no: the running activity that stands in the way, or the
// same activity already running. UpdateCheckRunning: an update check is on
// its way and will replace what the download would start from.
enum class Refusal : uint8_t {
    None,
    InstallRunning,
    ReportRunning,
    BuildRunning,
    GameRunning,
    DownloadRunning,
    VerifyRunning,
    UsaCheckRunning,
    AlreadyRunning,
    UpdateCheckRunning,
};

// allowed is true exactly when reason is None.
struct ActivityAnswer {
    bool allowed = true;
    Refusal reason = Refusal::None;
};

// Whether what may start while the activities of running run. When several
// stand in the way, the reason names the first of: what itself
// (AlreadyRunning), then Install, Verify, Build, Report, Game, Download,
// UpdateCheck, UsaCheck. A USA check may start over a running one (the
// newest one's verdict is kept); PLAY may start the game twice.
[[nodiscard]] ActivityAnswer may_start(Activity what, ActivitySet running);

// Whether what may finish its hand-over now. Download: the restart into the
// new launcher, which ends this process and with it every job that lives in
// it or that only this process watches (an install, a report, a build, a
// verify); what runs elsewhere or starts again by itself (the game, an
// update check, the USA check) does not hold it. Any other activity: as
// may_start with itself not counted.
[[nodiscard]] ActivityAnswer may_hand_over(Activity what, ActivitySet running);

// Whether an automatic countdown may start or run out: Download is the
// automatic launcher update, Build the automatic rebuild. Both hold while an
// install, a report, a build, a verify or the game runs, and whatever holds
// the start holds the countdown too. Any other activity: as may_start.
[[nodiscard]] ActivityAnswer may_count_down(Activity what, ActivitySet running);

// Names for tests and diagnostics: "Install", "InstallRunning", ...; "?" for
// a value outside the enumeration.
[[nodiscard]] const char* activity_name(Activity what);
[[nodiscard]] const char* refusal_name(Refusal reason);
