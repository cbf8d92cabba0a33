#include "screens/launcher_update.h"

#include "install/source_checkout.h"
#include "platform/build_constants.h"
#include "platform/folders.h"
#include "platform/interface_wake.h"
#include "platform/localization.h"
#include "platform/localization_errors.h"
#include "platform/text.h"
#include "screens/activities.h"
#include "screens/status_line.h"
#include "host/window.h"
#include "update/self_update.h"
#include "update/update_check.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

void update_launcher()
{
    if (can_download_update()) {
        start_launcher_download();
        return;
    }
    std::string error;
    if (!find_source_checkout_in(launcher_folder()).empty()) {
        if (run_source_update(error))
            PostQuitMessage(0);
        else
            set_status(std::string(tr("Could not start the update: ", "Não foi possível iniciar a atualização: ")) +
                           error,
                       true);
        return;
    }
    const std::wstring commits = utf8_to_wide(std::string(repository_url) + "/commits/main");
    ShellExecuteW(main_window, L"open", commits.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The restart after an installed update is tried once per installed update.
static bool restart_attempted = false;

// The restart waits while it would end an install, a report, a build being
// watched or a verify; said once on the status line.
static bool restart_wait_said = false;

void finish_installed_update()
{
    if (restart_attempted || update_snapshot().state != UpdateState::Installed)
        return;
    const ActivityAnswer answer = may_hand_over(Activity::Download, running_activities());
    if (!answer.allowed) {
        if (!restart_wait_said)
            set_status(std::string(tr("The new launcher is ready and opens by itself afterwards. ",
                                      "O launcher novo está pronto e abre sozinho depois. ")) +
                           refusal_text(answer.reason),
                       false);
        restart_wait_said = true;
        return;
    }
    restart_attempted = true;
    // A new launcher that waits as .new and could not start was given up:
    // the outcome step says so.
    if (!start_new_launcher()) {
        if (!handover_given_up())
            set_status(tr("Launcher updated - open it again to use the new version.",
                          "Launcher atualizado - abra de novo para usar a versão nova."),
                       false);
    } else if (!handover_waiting())
        PostQuitMessage(0);
    else
        request_frame_at(GetTickCount64());  // the window says it is starting the new version
}

// Failures that say in whole what became of the new version, and that
// trying again cannot mend.
static bool update_refused_for_good(const UpdateStatus& update)
{
    return update.error_text == "version.txt: not signed by a trusted key" ||
           update.error_text == "the new version did not start";
}

bool launcher_update_can_retry(const UpdateStatus& update)
{
    return update.state == UpdateState::Error && !update.latest_short.empty() && !update_refused_for_good(update) &&
           offer_was_verified(update);
}

std::string launcher_update_failure_text(const UpdateStatus& update)
{
    const std::string reason = screen_error_text(update.error_text, use_portuguese());
    if (update_refused_for_good(update))
        return reason;
    return std::string(tr("The new launcher could not be installed: ", "Não foi possível instalar o launcher novo: ")) +
           reason;
}

// The failure last put on the status line, so that a check that finds the
// same again does not repeat it.
static std::string failure_shown;

void take_launcher_update_outcome()
{
    if (new_version_undone_at_start())
        set_status(screen_error_text("the new version did not start", use_portuguese()), true);
    const Handover handover = take_handover_state();
    if (handover == Handover::Up) {
        PostQuitMessage(0);
        return;
    }
    if (handover == Handover::KeptThis) {
        // Another release found later may be installed, wait and be started in turn.
        restart_attempted = false;
        restart_wait_said = false;
    }
    const UpdateStatus update = update_snapshot();
    if (update.state == UpdateState::Checking)
        return;
    if (update.state != UpdateState::Error || update.latest_short.empty()) {
        failure_shown.clear();
        return;
    }
    const std::string failure = update.latest_short + "\n" + update.error_text;
    if (failure == failure_shown)
        return;
    failure_shown = failure;
    // Said once: Home and Options show it on the page; elsewhere the status
    // line does, until the player moves on.
    if (current_page != Home && current_page != Options)
        set_status(launcher_update_failure_text(update), true);
}

bool restart_attempted_for_test()
{
    return restart_attempted;
}

void set_restart_attempted_for_test(bool attempted)
{
    restart_attempted = attempted;
}
