// The automatic update and rebuild triggers as one rule: once per frame it
// decides whether the periodic update check starts, whether a newly found
// version is announced, and how the two ten-second countdowns (the launcher's
// automatic update and the game's automatic rebuild) run, hold or fire.
//
// Pure logic over given facts, free of Windows calls: the clock, the update
// snapshot, the settings and the build slot come in as TriggerFacts, the
// game-process scan as a callback that the rule calls at most every
// game_scan_interval_ms and only while a countdown is wanted, and once more
// right before a countdown fires. What else runs comes in as an ActivitySet,
// and the rule of the activities that meet (platform/activity_rules.h) says
// what holds each countdown. The frame step (screens/automatic_update.h)
// gathers the facts and carries out the actions.
//
// Main thread only: the trigger memory is the frame step's own, and the
// Home page, the rebuild action and the list of activities reach it through
// the functions at the end.
#pragma once

#include "platform/activity_rules.h"
#include "update/update_check.h"

#include <cstdint>
#include <functional>
#include <string>

constexpr uint64_t periodic_check_interval_ms = 900000;  // a check starts once more than this has passed
constexpr uint64_t game_scan_interval_ms = 2001;         // the process list is read at most this often
constexpr uint64_t countdown_ms = 10000;                 // both automatic countdowns

// What the rule reads and writes between frames. The process keeps one of
// these, file-static in update_triggers.cpp and reached through the
// functions below; the rule itself takes any, so that it can be tried alone.
struct TriggerMemory {
    uint64_t update_deadline = 0;  // GetTickCount64 when the launcher update fires; 0: none
    uint64_t rebuild_deadline = 0;
    std::string update_done_for;   // short commit whose update ran, was declined or installed
    std::string rebuild_done_for;  // launcher commit whose rebuild ran or was declined
    std::string last_announced;    // update id last considered for the status message
    bool game_running = false;     // Torvane.exe was found at the last scan
    uint64_t last_process_scan = 0;
};

// What one frame of the triggers sees.
struct TriggerFacts {
    uint64_t now = 0;     // GetTickCount64, read after the snapshot was taken
    UpdateStatus update;  // one snapshot for the whole frame
    bool source_checkout = false;
    // What runs beside the triggers: the install, the report, the build, ...
    // The game is the rule's own look (the callback), added to it.
    ActivitySet running;
    bool auto_update = false;
    bool on_home_page = false;
    bool rebuild_needed = false;
    std::string launcher_commit;
};

// What the frame step is to do, in this order.
struct TriggerActions {
    bool start_check = false;
    bool announce = false;  // "A new Project Quillmar version is available - see Home."
    bool show_home = false;
    bool update_launcher = false;  // update_done_for already holds the offered id
    bool rebuild_game = false;
    bool changed = false;  // something the pages show changed: draw a frame
    uint64_t look_at = 0;  // GetTickCount64 at which the rule wants to run again; 0: never by itself
};

// One frame of the triggers. The callback answers whether the game runs; it
// is asked only while a countdown is wanted, at most every
// game_scan_interval_ms, and again right before a countdown fires. A
// countdown held by what runs is cleared and starts afresh once it ends.
[[nodiscard]] TriggerActions run_trigger_rule(const TriggerFacts& facts, TriggerMemory& memory,
                                              const std::function<bool()>& game_is_running);

// Whole seconds left until deadline at now, rounded up; 0 once it has passed.
[[nodiscard]] int countdown_seconds_at(uint64_t deadline, uint64_t now);

// [SECTION] The process's trigger memory

// One frame of the triggers over the process's own memory.
[[nodiscard]] TriggerActions run_triggers(const TriggerFacts& facts, const std::function<bool()>& game_is_running);

// When each countdown fires (GetTickCount64), as Home draws it; 0 when none counts down.
[[nodiscard]] uint64_t update_countdown_deadline();
[[nodiscard]] uint64_t rebuild_countdown_deadline();

enum class AutomaticAction { LauncherUpdate, GameRebuild };
// "Not now", or the action taken by hand: stops that countdown and holds the
// action back for done_for (the offered update id, or the launcher commit)
// for the rest of the run.
void decline_automatic(AutomaticAction action, const std::string& done_for);

// The update this launcher was started by (--updated-to): the automatic
// update does not fire for it.
void note_update_done_for(const std::string& update_id);
// The short commit whose update ran, was declined or installed; empty: none.
[[nodiscard]] std::string update_done_for();
// The launcher commit whose rebuild ran or was declined; empty: none.
[[nodiscard]] std::string rebuild_done_for();

// The one look at the process list, shared with the list of what runs: the
// game was found running (or was started by PLAY) at last_game_look_at.
[[nodiscard]] bool game_running_at_last_look();
[[nodiscard]] uint64_t last_game_look_at();
void note_game_look(bool running, uint64_t at);

// For tests that lay out the triggers: everything back to a fresh start, and
// a countdown that runs to the given deadline (0: none).
void reset_update_triggers_for_test();
void set_update_countdown_for_test(uint64_t deadline);
void set_rebuild_countdown_for_test(uint64_t deadline);
