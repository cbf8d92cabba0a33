// The automatic update and rebuild triggers' rule, frame by frame: the
// periodic check, the announcement, both countdowns with the game-process
// scan, and what holds them back. Each row is a run of frames at given times;
// every frame states the actions it must take and where the two deadlines
// stand afterwards.
#include "update/update_triggers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Plays scripted timelines against run_trigger_rule and compares both the actions it returns and
// the deadlines it leaves in memory. Each row starts with fresh facts and memory, which its setup
// fills; its frames then run in order on those same two objects, so a deadline or a done mark left
// by one frame decides what a later one may do. Whether the game runs is answered by a callback
// that looks at the row's time window and counts how often it is asked. Two shorter tests cover
// the time at which the rule wants to run again and the seconds left of a countdown.
const uint64_t base = 5000000;  // the tick count when a row starts
// Forty characters, so its first seven can serve as a short id in rebuild_due, and it differs from
// other_commit in every position.
const std::string commit(40, 'c');
const std::string other_commit(40, 'd');

// Frames share the row's memory, so they have to be listed in rising time. A deadline given here
// is the state after the frame: the frame that fires an action already shows 0.
struct frame {
    uint64_t at;                // ms after base
    const char* expected;       // actions: "check", "announce", "home", "update", "rebuild", in that order
    uint64_t update_deadline;   // after the frame, ms after base; 0: none
    uint64_t rebuild_deadline;  // the same
    // Applied before the frame, to the facts (and to the memory, as the
    // Home page's "Not now" or an action would).
    std::function<void(TriggerFacts&, TriggerMemory&)> before = nullptr;
    // In such a frame expected is not compared, only the two deadlines are. The member comes last,
    // so a row that sets it has to spell out nullptr for before.
    bool skipped = false;  // check_updates off: the frame loop does not run the triggers
};

struct trigger_case {
    const char* name;
    std::function<void(TriggerFacts&, TriggerMemory&)> setup;
    std::vector<frame> frames;
    // Half-open, so the default 0, 0 is an empty window and the game never runs. With 0, 4500 a
    // scan at 4002 finds the game and one at 6003 does not.
    uint64_t game_from = 0, game_until = 0;  // Torvane.exe runs in [from, until) after base
    // Worked example: with frames at 0, 2001, 4002, 5000, 6003, 16002 and 16003 and the game
    // running until 4500, six scans are expected. The frame at 5000 comes only 998 ms after the
    // scan at 4002 and reuses its answer, while 16003 scans again after 1 ms because the update is
    // about to fire.
    int scans = -1;                          // process scans expected over the row; -1: not counted
};

// Joins the set flags with single blanks in a fixed order, so announce and show_home together give
// "announce home" and no action at all gives an empty text. A frame's expected text has to keep
// this order.
std::string words(const TriggerActions& a)
{
    std::string text;
    const auto add = [&text](bool on, const char* word) {
        if (on)
            text += (text.empty() ? "" : " ") + std::string(word);
    };
    add(a.start_check, "check");
    add(a.announce, "announce");
    add(a.show_home, "home");
    add(a.update_launcher, "update");
    add(a.rebuild_game, "rebuild");
    return text;
}

// Keeps 0 as the mark for no deadline; subtracting base from it would wrap around to a huge
// unsigned number. A deadline of 5010000 becomes 10000.
uint64_t relative(uint64_t deadline)
{
    return deadline == 0 ? 0 : deadline - base;
}

// An update A offered by the release (downloadable), checked at base, with
// auto_update on, off the Home page, no rebuild needed.
void update_offered(TriggerFacts& f, TriggerMemory&)
{
    f.update.state = UpdateState::UpdateAvailable;
    f.update.latest_short = "aaaaaaa";
    // The digest is what makes this update installable: rows that clear it without being a source
    // checkout still get the announcement but no countdown.
    f.update.launcher_sha256 = std::string(64, 'A');
    // Starts the 15-minute wait at base, so no periodic check mixes into the expected actions of a
    // row that ends before +900001.
    f.update.finished_at = base;
    f.auto_update = true;
    f.launcher_commit = commit;
}

// Up to date, with the built game behind the launcher.
void rebuild_due(TriggerFacts& f, TriggerMemory&)
{
    // The state matters as much as the flag below: with an update available, downloading or
    // installed, the same need for a rebuild is held back.
    f.update.state = UpdateState::UpToDate;
    f.update.latest_short = commit.substr(0, 7);
    f.update.finished_at = base;
    f.auto_update = true;
    f.rebuild_needed = true;
    // The rule compares this commit with rebuild_done_for, so one rebuild per launcher commit is
    // started even while rebuild_needed stays true.
    f.launcher_commit = commit;
}

// Changes only the state and the id. The digest and finished_at keep their earlier values, so a
// row that needs a new check time or an installable update has to set them itself.
void found(TriggerFacts& f, const char* id, UpdateState state = UpdateState::UpdateAvailable)
{
    f.update.state = state;
    f.update.latest_short = id;
}

}  // namespace

TEST(UpdateTriggers, FrameByFrame)
{
    const std::vector<trigger_case> cases = {
        // the periodic check
        {"first frame starts a check",
         [](TriggerFacts& f, TriggerMemory&) { f.update.state = UpdateState::NotChecked; },
         {{0, "check", 0, 0}}},
        {"no check while one runs",
         [](TriggerFacts& f, TriggerMemory&) { f.update.state = UpdateState::Checking; },
         {{0, "", 0, 0}, {2000000, "", 0, 0}}},
        {"next check once more than 15 minutes have passed",
         [](TriggerFacts& f, TriggerMemory&) {
             f.update.state = UpdateState::UpToDate;
             // The wait counts from the end of the last check and the limit is exclusive: 900000
             // ms is exactly 15 minutes and still too early, 900001 starts the check.
             f.update.finished_at = base;
         },
         {{0, "", 0, 0}, {900000, "", 0, 0}, {900001, "check", 0, 0}}},
        {"after a failed check or download as well",
         [](TriggerFacts& f, TriggerMemory&) {
             f.update.state = UpdateState::Error;
             // A failure waits as long as a success does; the error state by itself does not bring
             // the next check forward.
             f.update.finished_at = base;
         },
         {{899999, "", 0, 0}, {900001, "check", 0, 0}}},

        // the announcement
        {"announced once off the Home page, not again after the next check",
         update_offered,
         {{0, "announce", 0, 0, [](TriggerFacts& f, TriggerMemory&) { f.auto_update = false; }},
          {16, "", 0, 0},
          {1000, "", 0, 0, [](TriggerFacts& f, TriggerMemory&) { found(f, "aaaaaaa", UpdateState::Checking); }},
          {2000, "", 0, 0, [](TriggerFacts& f, TriggerMemory&) { found(f, "aaaaaaa"); }},
          {3000, "announce", 0, 0, [](TriggerFacts& f, TriggerMemory&) { found(f, "bbbbbbb"); }}}},
        {"on the Home page nothing is announced, nor later elsewhere",
         [](TriggerFacts& f, TriggerMemory& m) {
             update_offered(f, m);
             f.auto_update = false;
             // Being on this page uses up the announcement for the id, although no action is
             // returned. That is why leaving the page at +16 stays quiet.
             f.on_home_page = true;
         },
         {{0, "", 0, 0}, {16, "", 0, 0, [](TriggerFacts& f, TriggerMemory&) { f.on_home_page = false; }}}},

        // the automatic update's countdown
        {"counts down 10 s on Home and fires once",
         update_offered,
         {{0, "announce home", 10000, 0},
          {5000, "", 10000, 0},
          {9999, "", 10000, 0},
          {10000, "update", 0, 0},
          {10016, "", 0, 0}}},
        {"the id this run was updated to never counts down",
         [](TriggerFacts& f, TriggerMemory& m) {
             update_offered(f, m);
             // Matching latest_short blocks the countdown but not the announcement. The row
             // expects 0 scans, because with nothing to count down the process list need not be
             // read.
             m.update_done_for = "aaaaaaa";
         },
         {{0, "announce", 0, 0}, {20000, "", 0, 0}},
         0,
         0,
         0},
        {"no update path: no countdown",
         [](TriggerFacts& f, TriggerMemory& m) {
             update_offered(f, m);
             // Without a digest, and with source_checkout left unset, there is no way to install
             // the update, so only the announcement remains.
             f.update.launcher_sha256.clear();
         },
         {{0, "announce", 0, 0}, {20000, "", 0, 0}}},
        {"a source checkout is an update path",
         [](TriggerFacts& f, TriggerMemory& m) {
             update_offered(f, m);
             f.update.launcher_sha256.clear();
             f.source_checkout = true;
         },
         {{0, "announce home", 10000, 0}, {10000, "update", 0, 0}}},
        {"auto_update off: nothing counts down, nothing is scanned",
         [](TriggerFacts& f, TriggerMemory& m) {
             update_offered(f, m);
             // Also expects 0 scans: the setting is looked at before the process list is.
             f.auto_update = false;
         },
         {{0, "announce", 0, 0}, {20000, "", 0, 0}},
         0,
         0,
         0},
        {"auto_update turned off ends the countdown at the next frame",
         update_offered,
         {{0, "announce home", 10000, 0},
          {4000, "", 0, 0, [](TriggerFacts& f, TriggerMemory&) { f.auto_update = false; }},
          {20000, "", 0, 0}}},
        {"a running build holds the update",
         [](TriggerFacts& f, TriggerMemory& m) {
             update_offered(f, m);
             // The build is running from the first frame, so the announcement comes alone. When
             // the set is emptied at +20016, "home" follows without a second announcement and the
             // deadline is 20016 + 10000 = 30016.
             f.running = f.running.with(Activity::Build);
         },
         {{0, "announce", 0, 0},
          {20000, "", 0, 0},
          {20016, "home", 30016, 0, [](TriggerFacts& f, TriggerMemory&) { f.running = ActivitySet(); }}}},
        {"an install holds the update; it counts down afresh once the install has ended",
         update_offered,
         {{0, "announce home", 10000, 0},
          {4000, "", 0, 0, [](TriggerFacts& f, TriggerMemory&) { f.running = f.running.with(Activity::Install); }},
          {60000, "", 0, 0},
          {60016, "home", 70016, 0, [](TriggerFacts& f, TriggerMemory&) { f.running = ActivitySet(); }},
          {70016, "update", 0, 0}}},
        {"an install begun in the last frame of the countdown keeps it from firing",
         update_offered,
         {{0, "announce home", 10000, 0},
          {10000, "", 0, 0, [](TriggerFacts& f, TriggerMemory&) { f.running = f.running.with(Activity::Install); }}}},
        {"a report being written holds the update",
         update_offered,
         {{0, "announce home", 10000, 0},
          {9000, "", 0, 0, [](TriggerFacts& f, TriggerMemory&) { f.running = f.running.with(Activity::Report); }},
          {30000, "", 0, 0},
          {30016, "home", 40016, 0, [](TriggerFacts& f, TriggerMemory&) { f.running = ActivitySet(); }}}},
        {"a USA check does not hold it",
         [](TriggerFacts& f, TriggerMemory& m) {
             update_offered(f, m);
             // Unlike a build, an install or a report, this activity is let through: the countdown
             // starts at 0 and fires at 10000 with it still in the set.
             f.running = ActivitySet().with(Activity::UsaCheck);
         },
         {{0, "announce home", 10000, 0}, {10000, "update", 0, 0}}},
        {"Not now stops the countdown for that version",
         update_offered,
         {{0, "announce home", 10000, 0},
          {3000, "", 0, 0,
           [](TriggerFacts&, TriggerMemory& m) {
               m.update_deadline = 0;
               // Both assignments are needed. Clearing the deadline alone would let the next frame
               // start a fresh countdown, as happens in the rows where an install has ended; the
               // mark rules that out for this id.
               m.update_done_for = "aaaaaaa";
           }},
          {20000, "", 0, 0}}},

        // the game running
        {"game running: no countdown; 10 s after it ended (seen at the next scan) the update fires",
         update_offered,
         {{0, "announce", 0, 0},
          {2001, "", 0, 0},
          {4002, "", 0, 0},
          {5000, "", 0, 0},
          {6003, "home", 16003, 0},
          {16002, "", 16003, 0},
          {16003, "update", 0, 0}},
         0,
         4500,
         6},  // the last one right before it fires
        {"the game starting while it counts down clears the countdown at the next scan",
         update_offered,
         {{0, "announce home", 10000, 0}, {2000, "", 10000, 0}, {2001, "", 0, 0}, {12000, "", 0, 0}},
         2001,
         60000},
        {"the process list is read at most every 2001 ms",
         update_offered,
         {{0, "announce", 0, 0},
          {500, "", 0, 0},
          {1000, "", 0, 0},
          {2000, "", 0, 0},
          {2001, "", 0, 0},
          {4001, "", 0, 0},
          {4002, "", 0, 0}},
         0,
         60000,
         3},

        // a failed automatic update
        {"a failed update does not count down again for the same id, a newer one does",
         update_offered,
         {{0, "announce home", 10000, 0},
          {10000, "update", 0, 0},
          {10500, "", 0, 0,
           [](TriggerFacts& f, TriggerMemory&) {
               f.update.state = UpdateState::Error;
               // Moves the start of the wait to the failure, so the next check is due at 10500 +
               // 900001 = 910501 and not at 900001.
               f.update.finished_at = base + 10500;
           }},
          {910501, "check", 0, 0},
          {910550, "", 0, 0, [](TriggerFacts& f, TriggerMemory&) { found(f, "aaaaaaa", UpdateState::Checking); }},
          {910600, "", 0, 0,
           [](TriggerFacts& f, TriggerMemory&) {
               found(f, "aaaaaaa");
               // The check has ended again, so the wait restarts here. With the old value of 10500
               // the frames at 930000 and 940000 would ask for yet another check. The id is still
               // marked from the firing at 10000, hence no countdown until "bbbbbbb" arrives.
               f.update.finished_at = base + 910600;
           }},
          {930000, "", 0, 0},
          {940000, "announce home", 950000, 0, [](TriggerFacts& f, TriggerMemory&) { found(f, "bbbbbbb"); }},
          {950000, "update", 0, 0}}},

        // the automatic rebuild
        {"a needed rebuild counts down and fires once",
         rebuild_due,
         {{0, "home", 0, 10000}, {10000, "rebuild", 0, 0}, {10016, "", 0, 0}}},
        {"a rebuild already had in this run does not count down",
         [](TriggerFacts& f, TriggerMemory& m) {
             rebuild_due(f, m);
             // Same commit as launcher_commit, so the rebuild counts as had, although
             // rebuild_needed is still true.
             m.rebuild_done_for = commit;
         },
         {{0, "", 0, 0}}},
        {"a rebuild had for another launcher commit does",
         [](TriggerFacts& f, TriggerMemory& m) {
             rebuild_due(f, m);
             m.rebuild_done_for = other_commit;
         },
         {{0, "home", 0, 10000}}},
        {"held while an update is available, also after Not now",
         [](TriggerFacts& f, TriggerMemory& m) {
             rebuild_due(f, m);
             found(f, "aaaaaaa");
             // Makes the offered update installable, so the update counts down and the rebuild
             // gets no deadline.
             f.update.launcher_sha256 = std::string(64, 'A');
         },
         {{0, "announce home", 10000, 0},
          {3000, "", 0, 0,
           [](TriggerFacts&, TriggerMemory& m) {
               m.update_deadline = 0;
               // The update is now refused, yet its state is still UpdateAvailable, and that state
               // alone keeps the rebuild held at +30000.
               m.update_done_for = "aaaaaaa";
           }},
          {30000, "", 0, 0}}},
        {"held while an update that cannot be installed is available",
         [](TriggerFacts& f, TriggerMemory& m) {
             rebuild_due(f, m);
             // No digest is set here, so neither countdown can start: the update has no way in,
             // and its being available holds the rebuild.
             found(f, "aaaaaaa");
         },
         {{0, "announce", 0, 0}, {30000, "", 0, 0}}},
        {"held while the new launcher is downloaded or installed",
         [](TriggerFacts& f, TriggerMemory& m) {
             rebuild_due(f, m);
             found(f, "aaaaaaa", UpdateState::Downloading);
         },
         {{0, "", 0, 0},
          {20000, "", 0, 0, [](TriggerFacts& f, TriggerMemory&) { f.update.state = UpdateState::Installed; }}}},
        {"counts down again once the update has failed",
         [](TriggerFacts& f, TriggerMemory& m) {
             rebuild_due(f, m);
             // The download holds the rebuild at first. Once the state turns to Error at +1000 a
             // full countdown begins, ending at 11000.
             found(f, "aaaaaaa", UpdateState::Downloading);
         },
         {{0, "", 0, 0},
          {1000, "home", 0, 11000, [](TriggerFacts& f, TriggerMemory&) { f.update.state = UpdateState::Error; }}}},
        {"a running build holds the rebuild",
         [](TriggerFacts& f, TriggerMemory& m) {
             rebuild_due(f, m);
             f.running = f.running.with(Activity::Build);
         },
         {{0, "", 0, 0}, {20000, "", 0, 0}}},
        {"an install or a report holds the rebuild; it counts down afresh after",
         rebuild_due,
         {{0, "home", 0, 10000},
          {5000, "", 0, 0, [](TriggerFacts& f, TriggerMemory&) { f.running = f.running.with(Activity::Install); }},
          {40000, "", 0, 0,
           [](TriggerFacts& f, TriggerMemory&) { f.running = ActivitySet().with(Activity::Report); }},
          {50000, "home", 0, 60000, [](TriggerFacts& f, TriggerMemory&) { f.running = ActivitySet(); }},
          {60000, "rebuild", 0, 0}}},
        // PLAY just before the end: the frame step marks the game as seen.
        {"a game PLAY started just before the end holds the rebuild",
         rebuild_due,
         {{0, "home", 0, 10000},
          {9990, "", 0, 0,
           [](TriggerFacts&, TriggerMemory& m) {
               m.game_running = true;
               // The scan time has to be set along with the flag. The row's window is empty, so a
               // scan, which would be due at +9990, would answer that no game runs and undo the
               // line above.
               m.last_process_scan = base + 9990;
           }}},
         0,
         0},
        {"a game started between two looks is seen right before the rebuild fires",
         rebuild_due,
         {{0, "home", 0, 10000}, {8004, "", 0, 10000}, {10000, "", 0, 0}},
         9000,
         60000,
         3},
        {"game running holds the rebuild until 10 s after it ended",
         rebuild_due,
         {{0, "", 0, 0}, {2001, "home", 0, 12001}, {12001, "rebuild", 0, 0}},
         0,
         1000},

        // check_updates off while a countdown runs
        {"check_updates off holds the deadline; turned on again the update fires at once",
         update_offered,
         {{0, "announce home", 10000, 0},
          {3000, "", 10000, 0, nullptr, true},
          {30000, "", 10000, 0, nullptr, true},
          {60000, "update", 0, 0}}},
        {"turned on again with the game running, nothing fires",
         update_offered,
         {{0, "announce home", 10000, 0}, {30000, "", 10000, 0, nullptr, true}, {60000, "", 0, 0}},
         50000,
         70000},
    };
    for (const trigger_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each row; declared outside the frame loop because the frames build on each
        // other's changes.
        TriggerFacts facts;
        TriggerMemory memory;
        c.setup(facts, memory);
        int scans = 0;
        for (const frame& f : c.frames) {
            SCOPED_TRACE("frame at +" + std::to_string(f.at) + " ms");
            facts.now = base + f.at;
            // Runs before the rule, so a change counts in the same frame: an install begun at
            // +10000 stops the update that would have fired right then.
            if (f.before)
                f.before(facts, memory);
            // The rule is not called, so a running deadline is neither cleared nor fired. One set
            // to 10000 is still there at 30000 and, having passed, fires in the first frame that
            // runs again.
            if (f.skipped) {
                EXPECT_EQ(relative(memory.update_deadline), f.update_deadline);
                EXPECT_EQ(relative(memory.rebuild_deadline), f.rebuild_deadline);
                continue;
            }
            const auto game = [&]() {
                ++scans;
                // Answers for the time of the frame, not of the last scan. In the row with the
                // game from 9000 on, the scan at 8004 says no and the one forced at 10000 says
                // yes, although only 1996 ms lie between them.
                return facts.now >= base + c.game_from && facts.now < base + c.game_until;
            };
            const TriggerActions actions = run_trigger_rule(facts, memory, game);
            EXPECT_EQ(words(actions), f.expected);
            EXPECT_EQ(relative(memory.update_deadline), f.update_deadline);
            EXPECT_EQ(relative(memory.rebuild_deadline), f.rebuild_deadline);
            if (actions.update_launcher) {
                // The mark has to be set by the same call that fires. It is what keeps a failed
                // update from counting down again for the same id.
                EXPECT_EQ(memory.update_done_for, facts.update.latest_short) << "set before the update runs";
            }
            if (actions.rebuild_game) {
                // Marked with the launcher's commit, not with the update's id, so a newer launcher
                // may rebuild again.
                EXPECT_EQ(memory.rebuild_done_for, facts.launcher_commit);
            }
        }
        if (c.scans >= 0) {
            EXPECT_EQ(scans, c.scans);
        }
    }
}

// When the rule wants to run again by itself, so that the frame loop can
// sleep until then.
TEST(UpdateTriggers, LooksAgainWhenSomethingFallsDue)
{
    struct look_case {
        const char* name;
        std::function<void(TriggerFacts&, TriggerMemory&)> setup;
        bool game_running;
        // Holds the earliest time at which something falls due, not a list of all of them.
        uint64_t look_at;  // ms after base; 0: never by itself
    };
    const look_case cases[] = {
        {"a check runs: its end wakes the loop",
         [](TriggerFacts& f, TriggerMemory&) { f.update.state = UpdateState::Checking; }, false, 0},
        {"up to date: the next periodic check",
         [](TriggerFacts& f, TriggerMemory&) {
             f.update.state = UpdateState::UpToDate;
             // The next check is the only thing pending here, and the limit is exclusive, hence
             // 900001.
             f.update.finished_at = base;
         },
         false, 900001},
        {"counting down: the next scan comes before the deadline", update_offered, false, 2001},
        {"the game runs: the next scan", update_offered, true, 2001},
    };
    for (const look_case& c : cases) {
        SCOPED_TRACE(c.name);
        TriggerFacts facts;
        TriggerMemory memory;
        c.setup(facts, memory);
        facts.now = base;
        const bool running = c.game_running;
        // This first call scans at base, so the next scan is due at 2001, ahead of the deadline at
        // 10000 and the check at 900001. With the game running there is no deadline, but the scan
        // is still needed to notice its end.
        const TriggerActions actions = run_trigger_rule(facts, memory, [running] { return running; });
        EXPECT_EQ(relative(actions.look_at), c.look_at);
    }
}

TEST(UpdateTriggers, CountdownSeconds)
{
    EXPECT_EQ(countdown_seconds_at(base + 10000, base), 10);
    // Rounds up: 9999 ms left still count as 10 seconds.
    EXPECT_EQ(countdown_seconds_at(base + 10000, base + 1), 10);
    EXPECT_EQ(countdown_seconds_at(base + 10000, base + 1000), 9);
    // The last millisecond shows 1, so 0 appears only when the deadline is reached.
    EXPECT_EQ(countdown_seconds_at(base + 10000, base + 9999), 1);
    EXPECT_EQ(countdown_seconds_at(base + 10000, base + 10000), 0);
    // A deadline long past gives 0 and does not wrap around, which matters for one kept while
    // check_updates was off.
    EXPECT_EQ(countdown_seconds_at(base + 10000, base + 50000), 0);
}
