#include "screens/job_outcomes.h"

#include "install/game_folder.h"
#include "install/install_job.h"
#include "platform/interface_wake.h"
#include "install/source_checkout.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "screens/activities.h"
#include "screens/automatic_update.h"
#include "screens/game_files_panel.h"
#include "screens/launcher_update.h"
#include "screens/pages.h"
#include "screens/screen.h"
#include "platform/localization.h"
#include "platform/localization_errors.h"
#include "screens/status_line.h"
#include "host/window.h"
#include "update/build_process.h"
#include "update/self_update.h"
#include "update/update_check.h"
#include "update/update_triggers.h"

#include <string>

#include <windows.h>

// [SECTION] Intents
// [SECTION] Wording the outcomes
// [SECTION] Starts
// [SECTION] The step

// -----------------------------------------------------------------------------
// [SECTION] Intents
// -----------------------------------------------------------------------------

// Set by the pages while they draw, cleared by the step that carries them out.
struct PendingIntents {
    bool play = false;
    bool build = false;
    bool launcher_update = false;
    // Weaker than launcher_update: it is ignored when both are set, and dropped when the failed
    // update can no longer be retried.
    bool launcher_update_again = false;
};

static PendingIntents pending_intents;

// PLAY started the game with close_on_play while a job ran that closing
// would cut off: the launcher closes once nothing holds it.
static bool close_when_jobs_end = false;

// What holds a close now, as it holds the restart into a new launcher: the
// rule's answer, and the launcher download's swap.
static ActivityAnswer may_close_now()
{
    return may_hand_over(Activity::Download, running_activities());
}

// The status text of the last failed install or build.
static std::string long_job_failure;

// The same string goes to the status line and into long_job_failure, because
// long_job_failure_shown recognises the failure by comparing the two.
static void set_long_job_failure(const std::string& text)
{
    long_job_failure = text;
    set_status(text, true);
}

bool long_job_failure_shown()
{
    // The remembered text is not cleared when another message replaces it; the comparison simply
    // stops matching. The empty check keeps this false before the first failure.
    return !long_job_failure.empty() && status_is_error && status_text == long_job_failure;
}

void request_play()
{
    // A flag, not a counter: two presses before the next step give one start.
    pending_intents.play = true;
    wake_interface();
}

void request_build()
{
    pending_intents.build = true;
    wake_interface();
}

void request_launcher_update()
{
    pending_intents.launcher_update = true;
    wake_interface();
}

void request_launcher_update_again()
{
    pending_intents.launcher_update_again = true;
    wake_interface();
}

// -----------------------------------------------------------------------------
// [SECTION] Wording the outcomes
// -----------------------------------------------------------------------------

void report_play_result(const PlayResult& result)
{
    switch (result.outcome) {
    case PlayOutcome::NotCompiled:
        set_status(tr("The game has not been compiled on this PC yet: press \"BUILD THE GAME\" on Home.",
                      "O jogo ainda não foi compilado neste PC: clique em \"RECOMPILAR O JOGO\" no Início."),
                   true);
        break;
    case PlayOutcome::BuildRunning:
        break;  // the Home page already says that the game is being built
    case PlayOutcome::StartFailed:
        set_status(tr("Could not start the game.", "Não foi possível abrir o jogo."), true);
        break;
    case PlayOutcome::Started:
        if (!launcher_settings.close_on_play) {
            set_status(tr("Game started.", "Jogo aberto."), false);
            break;
        }
        {
            const ActivityAnswer answer = may_close_now();
            if (answer.allowed && !launcher_download_in_swap()) {
                PostQuitMessage(0);
                break;
            }
            close_when_jobs_end = true;
            set_status(std::string(tr("Game started. The launcher closes by itself afterwards: ",
                                      "Jogo aberto. O launcher fecha sozinho depois: ")) +
                           (answer.allowed ? tr("Wait for the launcher update to finish.",
                                                "Aguarde a atualização do launcher terminar.")
                                           : refusal_text(answer.reason)),
                       false);
        }
        break;
    }
}

void report_build_start(const BuildStart& start)
{
    if (start.started)
        set_status(tr("Building the game: follow it in the PowerShell window that opened.",
                      "Recompilando o jogo: acompanhe na janela do PowerShell que abriu."),
                   false);
    else
        set_status(std::string(tr("Could not start the build: ", "Não foi possível iniciar a recompilação: ")) +
                       screen_error_text(start.error_text, use_portuguese()),
                   true);
}

void report_build_outcome(const BuildOutcome& outcome)
{
    if (!outcome.ended)
        return;
    refresh_game_state();
    if (outcome.state == JobState::Succeeded && installed_game.game_compiled)
        set_status(tr("Game built! Press PLAY.", "Jogo recompilado! Clique em JOGAR."), false);
    else if (outcome.state == JobState::Succeeded && !outcome.log_path.empty())
        set_long_job_failure(std::string(tr("The build ended without a built game (its files are missing). See its "
                                            "log: ",
                                            "A recompilação terminou sem o jogo compilado (faltam os arquivos dele). "
                                            "Veja o registro dela: ")) +
                             wide_to_utf8(outcome.log_path));
    else if (outcome.state == JobState::Succeeded && !outcome.script_path.empty())
        // No log: PowerShell ended without running the script (as a stand-in
        // that exits at once does).
        set_long_job_failure(std::string(tr("The build ended without a built game: its script did not run "
                                            "(PowerShell ended without running ",
                                            "A recompilação terminou sem o jogo compilado: o script dela não rodou "
                                            "(o PowerShell terminou sem rodar ")) +
                             wide_to_utf8(outcome.script_path) + ").");
    else if (outcome.state == JobState::Succeeded)
        set_long_job_failure(
            tr("The build ended without a built game (its files are missing). See the messages in "
               "its PowerShell window.",
               "A recompilação terminou sem o jogo compilado (faltam os arquivos dele). Veja as "
               "mensagens na janela do PowerShell dela."));
    else
        set_long_job_failure(
            std::string(tr("The build failed (code ", "A recompilação falhou (código ")) +
            std::to_string(outcome.exit_code) +
            tr("). See the message in the PowerShell window; \"Report a problem\" helps send the details.",
               "). Veja a mensagem na janela do PowerShell; \"Relatar problema\" ajuda a enviar os detalhes."));
    current_page = Home;
}

void take_install_outcome()
{
    install_job* job = current_install_job();
    if (job == nullptr)
        return;
    const JobState state = job->install_status.load();
    if (state == JobState::Succeeded) {
        destroy_install_job();
        forget_game_files_verdict();  // it was of the game this install replaced
        refresh_game_state();
        set_status(installed_game.game_compiled
                       ? tr("Game installed! Go back home and press PLAY.",
                            "Jogo instalado! Volte ao início e clique em JOGAR.")
                       : tr("Game files installed! Now press \"BUILD THE GAME\".",
                            "Arquivos do jogo instalados! Agora clique em \"RECOMPILAR O JOGO\"."),
                   false);
        current_page = Home;
    } else if (state == JobState::Cancelled) {
        // Published before the state.
        const bool other_image = job->other_image_chosen;
        destroy_install_job();
        // The player said so at the disc question, before anything was
        // written; the picker is where another image is chosen.
        if (other_image) {
            current_page = Install;
            return;
        }
        set_status(tr("Install cancelled. Your installed game was not changed.",
                      "Instalação cancelada. Seu jogo instalado não foi alterado."),
                   false);
    } else if (state == JobState::Failed) {
        // Published before the state.
        const std::string text = job->result_text;
        const std::string refused_name = job->refused_name;
        const bool kept = job->previous_game_kept;
        const std::wstring image = job->image_path;
        destroy_install_job();
        std::string shown = std::string(tr("Install failed: ", "Não foi possível instalar: ")) +
                            screen_error_text(text, use_portuguese());
        if (!refused_name.empty())
            shown += std::string(" ") + tr("Refused name: ", "Nome recusado: ") + "\"" + printable_name(refused_name) +
                     "\".";
        // After two drops or two rows, which image this was.
        const size_t separator = image.find_last_of(L"\\/");
        shown += std::string(" ") + tr("Image: ", "Imagem: ") + "\"" +
                 wide_to_utf8(separator == std::wstring::npos ? image : image.substr(separator + 1)) + "\".";
        if (kept)
            shown +=
                std::string(" ") + tr("Your installed game was not changed.", "Seu jogo instalado não foi alterado.");
        set_long_job_failure(shown);
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Starts
// -----------------------------------------------------------------------------

static void start_play()
{
    const ActivityAnswer answer = may_start(Activity::Game, running_activities());
    if (answer.reason == Refusal::BuildRunning)
        return;  // the Home page already says that the game is being built
    if (!answer.allowed) {
        report_refusal(tr("The game cannot start yet: ", "O jogo ainda não pode abrir: "), answer.reason);
        return;
    }
    // The build slot is polled again at the moment of the start, so play_game can still answer
    // BuildRunning after may_start has allowed it.
    const PlayResult result = play_game(poll_build_process() == JobState::Running);
    if (result.outcome == PlayOutcome::Started)
        note_game_started();
    report_play_result(result);
}

void start_build()
{
    // The build puts the source, the game and its record into the launcher's folder.
    if (refuse_for_unwritable_folder(tr("The build cannot start: ", "A recompilação não pode começar: ")))
        return;
    // The game may have been started outside the launcher a moment ago.
    const ActivityAnswer answer = may_start(Activity::Build, running_activities(GameLook::Now));
    // A second start of a running build counts as started.
    if (answer.allowed || answer.reason == Refusal::AlreadyRunning)
        report_build_start(rebuild_game());
    else
        report_refusal(tr("The build cannot start yet: ", "A recompilação ainda não pode começar: "), answer.reason);
}

void start_launcher_update()
{
    // Opening the repository's page in the browser collides with nothing.
    const bool ends_here = can_download_update() || !find_source_checkout_in(launcher_folder()).empty();
    if (ends_here &&
        refuse_for_unwritable_folder(tr("The update cannot start: ", "A atualização não pode começar: ")))
        return;
    const ActivityAnswer answer = ends_here ? may_start(Activity::Download, running_activities()) : ActivityAnswer();
    if (answer.allowed)
        update_launcher();
    else
        report_refusal(tr("The update cannot start yet: ", "A atualização ainda não pode começar: "), answer.reason);
}

// -----------------------------------------------------------------------------
// [SECTION] The step
// -----------------------------------------------------------------------------

void take_job_outcomes()
{
    const PendingIntents intents = pending_intents;
    pending_intents = PendingIntents();
    if (intents.play)
        start_play();
    if (intents.build)
        start_build();
    if (intents.launcher_update)
        start_launcher_update();
    else if (intents.launcher_update_again && launcher_update_can_retry(update_snapshot()) &&
             offer_failed_update_again())
        start_launcher_update();
    report_build_outcome(check_build_outcome());
    take_install_outcome();
    take_launcher_update_outcome();
    take_game_files_outcome();
    const std::vector<std::wstring> dropped = take_dropped_files();
    if (!dropped.empty())
        request_dropped_install(dropped);
    take_report_outcome();
    // PLAY's close, once the jobs it waited for have ended.
    if (close_when_jobs_end && may_close_now().allowed && !launcher_download_in_swap()) {
        close_when_jobs_end = false;
        PostQuitMessage(0);
    }
}

// A countdown's text changes at each whole second left: one frame a second.
static void ask_frame_for_countdown(uint64_t deadline)
{
    // Zero means that no countdown is running.
    if (deadline == 0)
        return;
    const ULONGLONG now = GetTickCount64();
    // The wait is 1 to 1000 ms and lands on a whole second left. With 2500 ms left it is 2499 %
    // 1000 + 1 = 500, leaving 2000; from there it is 1999 % 1000 + 1 = 1000, a full second rather
    // than zero. The check above keeps the unsigned subtraction from wrapping once the deadline
    // has passed.
    if (now < deadline)
        request_frame_at(now + (deadline - now - 1) % 1000 + 1);
}

OutcomeStep run_outcome_step()
{
    // The build slot as the previous step left it; the first step starts
    // from the slot as it is.
    static bool build_looked_at = false;
    static JobState build_seen = JobState::NotStarted;
    if (!build_looked_at) {
        // Seeded from the slot, so a build already running at the first step is not reported as a
        // change.
        build_seen = poll_build_process();
        build_looked_at = true;
    }
    finish_installed_update();
    // With check_updates off the triggers keep their deadlines as they are.
    if (launcher_settings.check_updates)
        run_update_triggers();
    ask_frame_for_countdown(update_countdown_deadline());
    ask_frame_for_countdown(rebuild_countdown_deadline());
    take_job_outcomes();
    OutcomeStep step;
    // Polled after take_job_outcomes, so a build started in this step already counts: NotStarted
    // before and Running now sets build_changed. Comparing with the previous step, not with the
    // start of this one, also catches a change that happened between two steps.
    step.build = poll_build_process();
    step.build_changed = step.build != build_seen;
    build_seen = step.build;
    return step;
}

uint64_t outcome_step_due_at()
{
    // With check_updates off the triggers are not run, so their kept deadlines must not ask for a
    // step either; 0 is returned instead.
    return launcher_settings.check_updates ? update_triggers_due_at() : 0;
}
