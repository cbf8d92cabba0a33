#include "screens/launcher_update.h"

#include "install/source_checkout.h"
#include "platform/build_constants.h"
#include "platform/folders.h"
#include "platform/localization.h"
#include "platform/text.h"
#include "screens/activities.h"
#include "screens/status_line.h"
#include "shell/window.h"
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
    if (restart_into_new_launcher())
        PostQuitMessage(0);
    else
        set_status(tr("Launcher updated - open it again to use the new version.",
                      "Launcher atualizado - abra de novo para usar a versão nova."),
                   false);
}
