#include "screens/automatic_update.h"

#include "install/source_checkout.h"
#include "platform/build_constants.h"
#include "platform/folders.h"
#include "platform/interface_wake.h"
#include "platform/localization.h"
#include "platform/settings.h"
#include "screens/activities.h"
#include "screens/job_outcomes.h"
#include "screens/launcher_update.h"
#include "screens/status_line.h"
#include "update/game_process.h"
#include "update/rebuild.h"
#include "update/self_update.h"
#include "update/update_check.h"
#include "update/update_triggers.h"

#include <windows.h>

#include <string>

static uint64_t triggers_due_at = 0;
// The status line's announcement of an offered update, while it may still be shown.
static std::string announcement;

uint64_t update_triggers_due_at()
{
    return triggers_due_at;
}

void run_update_triggers()
{
    TriggerFacts facts;
    facts.update = update_snapshot();
    facts.now = GetTickCount64();
    // The checkout only matters for an update without a downloadable release.
    facts.source_checkout = facts.update.state == UpdateState::UpdateAvailable &&
                            facts.update.launcher_sha256.empty() && !find_source_checkout_in(launcher_folder()).empty();
    // The game is the rule's own look, taken in step with its scan interval.
    facts.running = running_activities(GameLook::LeftOut);
    facts.auto_update = launcher_settings.auto_update;
    facts.on_home_page = current_page == Home;
    facts.rebuild_needed = facts.auto_update && rebuild_needed();
    facts.launcher_commit = launcher_commit;

    const TriggerActions actions = run_triggers(facts, game_process_running);
    triggers_due_at = actions.look_at;

    if (actions.start_check && may_start(Activity::UpdateCheck, facts.running).allowed)
        start_update_check();
    if (actions.announce) {
        announcement = tr("A new Project Quillmar version is available - see Home.",
                          "Nova versão do Project Quillmar disponível - veja em Início.");
        set_status(announcement, false);
    } else if (facts.update.state != UpdateState::UpdateAvailable && !announcement.empty()) {
        // The card it pointed to has changed (downloading, failed, gone): the line goes with it.
        if (status_text == announcement)
            clear_status();
        announcement.clear();
    }
    if (actions.show_home)
        current_page = Home;
    // The rule held both countdowns while anything that stands in their way
    // ran; the starts still ask, as every start does.
    if (actions.update_launcher)
        start_launcher_update();
    if (actions.rebuild_game)
        start_build();
    if (actions.changed || actions.announce || actions.show_home)
        request_frame_at(GetTickCount64());
}
