#include "update/update_triggers.h"

// [SECTION] The rule
// [SECTION] The process's trigger memory

// -----------------------------------------------------------------------------
// [SECTION] The rule
// -----------------------------------------------------------------------------

int countdown_seconds_at(uint64_t deadline, uint64_t now)
{
    return now < deadline ? (int)((deadline - now + 999) / 1000) : 0;
}

static void look_no_later_than(TriggerActions& actions, uint64_t at)
{
    if (actions.look_at == 0 || at < actions.look_at)
        actions.look_at = at;
}

enum class Countdown { Idle, Counting, Due };

// One countdown: started when wanted and not held, cleared when not wanted
// or held; Due when its deadline has been reached.
static Countdown run_countdown(uint64_t& deadline, bool wanted, bool held, uint64_t now, TriggerActions& actions)
{
    if (!wanted || held) {
        if (deadline != 0)
            actions.changed = true;
        deadline = 0;
        return Countdown::Idle;
    }
    if (deadline == 0) {
        deadline = now + countdown_ms;
        actions.show_home = true;
        actions.changed = true;
        look_no_later_than(actions, deadline);
        return Countdown::Counting;
    }
    if (now < deadline) {
        look_no_later_than(actions, deadline);
        return Countdown::Counting;
    }
    return Countdown::Due;
}

TriggerActions run_trigger_rule(const TriggerFacts& facts, TriggerMemory& memory,
                                const std::function<bool()>& game_is_running)
{
    TriggerActions actions;
    const UpdateStatus& update = facts.update;
    const uint64_t now = facts.now;

    // Periodic check: at the first frame, then once more than 15 minutes have
    // passed since the last check or download ended.
    if (update.state == UpdateState::NotChecked) {
        actions.start_check = true;
    } else if (update.state != UpdateState::Checking) {
        const uint64_t due = update.finished_at + periodic_check_interval_ms + 1;
        if (now >= due)
            actions.start_check = true;
        else
            look_no_later_than(actions, due);
    }

    // Announcement, once per id; on Home the update card says it.
    if (update.state == UpdateState::UpdateAvailable && update.latest_short != memory.last_announced) {
        memory.last_announced = update.latest_short;
        actions.announce = !facts.on_home_page;
    }

    const bool update_path = !update.launcher_sha256.empty() || facts.source_checkout;
    const bool update_wanted = facts.auto_update && update.state == UpdateState::UpdateAvailable &&
                               update.latest_short != memory.update_done_for && update_path;
    const bool update_in_progress = update.state == UpdateState::UpdateAvailable ||
                                    update.state == UpdateState::Downloading || update.state == UpdateState::Installed;
    const bool rebuild_wanted = facts.auto_update && !update_in_progress && facts.rebuild_needed &&
                                memory.rebuild_done_for != facts.launcher_commit;
    if (!update_wanted && !rebuild_wanted) {
        if (memory.update_deadline != 0 || memory.rebuild_deadline != 0)
            actions.changed = true;
        memory.update_deadline = 0;
        memory.rebuild_deadline = 0;
        return actions;
    }

    // The game-process scan, at most every game_scan_interval_ms; between
    // scans the last result holds.
    if (memory.last_process_scan == 0 || now - memory.last_process_scan >= game_scan_interval_ms) {
        memory.last_process_scan = now;
        memory.game_running = game_is_running();
    }
    look_no_later_than(actions, memory.last_process_scan + game_scan_interval_ms);

    const auto running = [&facts, &memory]() {
        return memory.game_running ? facts.running.with(Activity::Game) : facts.running.without(Activity::Game);
    };
    const auto held = [&running](Activity what) { return !may_count_down(what, running()).allowed; };
    const Countdown update_countdown =
        run_countdown(memory.update_deadline, update_wanted, held(Activity::Download), now, actions);
    const Countdown rebuild_countdown =
        run_countdown(memory.rebuild_deadline, rebuild_wanted, held(Activity::Build), now, actions);
    if (update_countdown != Countdown::Due && rebuild_countdown != Countdown::Due)
        return actions;

    // A game started since the last look is not to be updated or rebuilt
    // under: one more look before either fires.
    if (memory.last_process_scan != now) {
        memory.last_process_scan = now;
        memory.game_running = game_is_running();
    }
    if (update_countdown == Countdown::Due) {
        if (held(Activity::Download)) {
            memory.update_deadline = 0;  // counts down afresh once nothing holds it
            actions.changed = true;
        } else {
            memory.update_deadline = 0;
            // Set before the action: a failed update does not count down
            // again for the same id.
            memory.update_done_for = update.latest_short;
            actions.update_launcher = true;
            actions.changed = true;
        }
    }
    if (rebuild_countdown == Countdown::Due) {
        if (held(Activity::Build)) {
            memory.rebuild_deadline = 0;
            actions.changed = true;
        } else {
            memory.rebuild_deadline = 0;
            memory.rebuild_done_for = facts.launcher_commit;
            actions.rebuild_game = true;
            actions.changed = true;
        }
    }
    return actions;
}

// -----------------------------------------------------------------------------
// [SECTION] The process's trigger memory
// -----------------------------------------------------------------------------

// Main thread only.
static TriggerMemory memory;

TriggerActions run_triggers(const TriggerFacts& facts, const std::function<bool()>& game_is_running)
{
    return run_trigger_rule(facts, memory, game_is_running);
}

uint64_t update_countdown_deadline()
{
    return memory.update_deadline;
}

uint64_t rebuild_countdown_deadline()
{
    return memory.rebuild_deadline;
}

void decline_automatic(AutomaticAction action, const std::string& done_for)
{
    if (action == AutomaticAction::LauncherUpdate) {
        memory.update_deadline = 0;
        memory.update_done_for = done_for;
    } else {
        memory.rebuild_deadline = 0;
        memory.rebuild_done_for = done_for;
    }
}

void note_update_done_for(const std::string& update_id)
{
    memory.update_done_for = update_id;
}

std::string update_done_for()
{
    return memory.update_done_for;
}

std::string rebuild_done_for()
{
    return memory.rebuild_done_for;
}

bool game_running_at_last_look()
{
    return memory.game_running;
}

uint64_t last_game_look_at()
{
    return memory.last_process_scan;
}

void note_game_look(bool running, uint64_t at)
{
    memory.game_running = running;
    memory.last_process_scan = at;
}

void reset_update_triggers_for_test()
{
    memory = TriggerMemory();
}

void set_update_countdown_for_test(uint64_t deadline)
{
    memory.update_deadline = deadline;
}

void set_rebuild_countdown_for_test(uint64_t deadline)
{
    memory.rebuild_deadline = deadline;
}
