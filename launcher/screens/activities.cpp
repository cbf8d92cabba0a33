/*
 * Gathers what the launcher's jobs are doing into one ActivitySet and turns a refused start into
 * words for the player. A start asks running_activities for the set, hands it to may_start and
 * passes a refusal's reason to report_refusal, which puts it on the status line. The game's part
 * comes from a remembered look through the process list, kept by note_game_look and refreshed here
 * when it is stale or a look now is asked for.
 */
#include "screens/activities.h"

#include "install/game_files.h"
#include "install/game_folder.h"
#include "install/install_job.h"
#include "platform/localization.h"
#include "report/report_job.h"
#include "screens/screen.h"
#include "screens/status_line.h"
#include "update/build_process.h"
#include "update/game_process.h"
#include "update/self_update.h"
#include "update/update_check.h"
#include "update/update_triggers.h"

#include <string>

#include <windows.h>

// The one look at the process list, shared with the update triggers.
static bool game_seen(GameLook look)
{
    const uint64_t now = GetTickCount64();
    // A last look at 0 means that none was taken yet. A look that is still fresh skips the scan,
    // so callers that ask often do not walk the process list each time.
    if (look == GameLook::Now || last_game_look_at() == 0 || now - last_game_look_at() >= game_scan_interval_ms)
        note_game_look(game_process_running(), now);
    // Read back from the shared memory, so a start noted by note_game_started also answers here.
    return game_running_at_last_look();
}

ActivitySet running_activities(GameLook look)
{
    ActivitySet running;
    // There may be no install job at all, so the pointer is tested before its status. Clearing
    // leftovers counts as Install even then.
    const install_job* job = current_install_job();
    if ((job != nullptr && job->install_status.load() == JobState::Running) || install_leftovers_clearing())
        running = running.with(Activity::Install);
    if (report_job_running())
        running = running.with(Activity::Report);
    if (game_state.load() == checking)
        running = running.with(Activity::UsaCheck);
    if (poll_build_process() == JobState::Running)
        running = running.with(Activity::Build);
    if (game_files_job_running())
        running = running.with(Activity::Verify);
    // One snapshot serves both tests below, so a state change between them cannot show the check
    // and the download together.
    const UpdateState update = update_snapshot().state;
    if (update == UpdateState::Checking)
        running = running.with(Activity::UpdateCheck);
    // The wait for a newly installed launcher to come up is the download's
    // last step: this process ends with it.
    if (update == UpdateState::Downloading || handover_waiting())
        running = running.with(Activity::Download);
    // LeftOut ends the test before game_seen: no scan is made and the remembered look stays
    // untouched.
    if (look != GameLook::LeftOut && game_seen(look))
        running = running.with(Activity::Game);
    return running;
}

// Stores a look that found the game, stamped now. GameLook::Recent then answers yes until the scan
// interval has passed, while GameLook::Now scans again at once.
void note_game_started()
{
    // A look taken now may not see the new process yet; the next one will.
    note_game_look(true, GetTickCount64());
}

const char* refusal_text(Refusal reason)
{
    switch (reason) {
    case Refusal::None:
        return "";
    case Refusal::InstallRunning:
        return tr("Wait for the install to finish.", "Aguarde a instalação terminar.");
    case Refusal::ReportRunning:
        return tr("Wait for the problem report to finish.", "Aguarde o relatório de problema terminar.");
    case Refusal::BuildRunning:
        return tr("Wait for the game build to finish.", "Aguarde a recompilação do jogo terminar.");
    case Refusal::GameRunning:
        return tr("Close the game first.", "Feche o jogo antes.");
    case Refusal::DownloadRunning:
        return tr("Wait for the new launcher to finish downloading.", "Aguarde o download do launcher novo terminar.");
    case Refusal::VerifyRunning:
        return tr("Wait for the check of the game files to finish.",
                  "Aguarde a verificação dos arquivos do jogo terminar.");
    case Refusal::UsaCheckRunning:
        return tr("The game files are being checked: try again in a moment.",
                  "Os arquivos do jogo estão sendo verificados: tente de novo em instantes.");
    case Refusal::AlreadyRunning:
        return tr("That is already running.", "Isso já está em andamento.");
    case Refusal::UpdateCheckRunning:
        return tr("Wait for the update check to finish.", "Aguarde a busca por atualizações terminar.");
    }
    // Reached only by a value outside the listed reasons; callers still get a valid empty string.
    return "";
}

// The reason is appended directly, so prefix has to bring its own ending, such as ": ".
void report_refusal(const char* prefix, Refusal reason)
{
    set_status(std::string(prefix) + refusal_text(reason), true);
}

// The checks run in order and stop at the first that refuses.
bool install_may_start()
{
    // The hand-over ends this process once the new launcher is up: an
    // install started now (a file dropped on the window) would be cut off.
    if (handover_waiting()) {
        set_status(tr("The install cannot start yet: the new launcher is starting.",
                      "A instalação ainda não pode começar: o launcher novo está abrindo."),
                   true);
        return false;
    }
    // The staging folder and the game go into the launcher's folder.
    if (refuse_for_unwritable_folder(tr("The game cannot be installed: ", "O jogo não pode ser instalado: ")))
        return false;
    // A fresh look, because the player may have closed the game since the last one.
    ActivitySet running = running_activities(GameLook::Now);
    // The set also holds Install while leftovers are being cleared. Taking it out when
    // install_running() says no keeps that clearing from being answered as an install already
    // running.
    if (!install_running())
        running = running.without(Activity::Install);
    const ActivityAnswer answer = may_start(Activity::Install, running);
    // This reason gets a sentence of its own, since the general text would not tell the player
    // what to do with the dropped file.
    if (answer.reason == Refusal::AlreadyRunning)
        set_status(tr("An install is already running: let it finish or cancel it before dropping another file.",
                      "Uma instalação já está em andamento: deixe terminar ou cancele antes de soltar outro arquivo."),
                   true);
    else if (!answer.allowed)
        report_refusal(tr("The install cannot start yet: ", "A instalação ainda não pode começar: "), answer.reason);
    return answer.allowed;
}
