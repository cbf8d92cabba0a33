/*
 * Runs the Options page's section that checks and repairs the installed game's files, and words
 * its results. A button press goes through request_game_files_work, which starts a job once the
 * activity rule, the launcher's folder and the game folder allow it. While the job runs, the
 * section and the sidebar read its atomic counters. When it has ended, take_game_files_outcome
 * copies its result into last, updates offer and destroys the job; later frames draw the verdict
 * and the next buttons from those two.
 */
#include "screens/game_files_panel.h"

#include "install/game_folder.h"
#include "platform/folders.h"
#include "platform/localization.h"
#include "platform/localization_errors.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "screens/activities.h"
#include "screens/image_dialog.h"
#include "screens/progress_rules.h"
#include "screens/screen.h"
#include "screens/status_line.h"
#include "host/window.h"

#include <cstdio>
#include <cstring>

// [SECTION] Words
// [SECTION] Intent and outcome
// [SECTION] Section

// -----------------------------------------------------------------------------
// [SECTION] Words
// -----------------------------------------------------------------------------

// The first few paths, "a, b, c and 4 more".
static std::string first_few(const std::vector<damaged_file>& files)
{
    // At most three paths are named. Five files give three paths and " and 2 more"; three files
    // give no tail, and an empty list gives an empty string.
    const size_t shown = files.size() < 3 ? files.size() : 3;
    std::string text;
    for (size_t i = 0; i < shown; ++i)
        text += (i == 0 ? "" : ", ") + files[i].relative_path;
    if (shown < files.size()) {
        char more[64];
        snprintf(more, sizeof more, tr(" and %llu more", " e mais %llu"), (unsigned long long)(files.size() - shown));
        text += more;
    }
    return text;
}

// A cancel is answered first, whatever the result holds, then a problem that stopped the work.
// Only work that ran through reaches the counts at the end.
std::string game_files_outcome_text(GameFilesWork work, JobState state, const GameFilesResult& result)
{
    const bool verify = work == GameFilesWork::Verify;
    // snprintf never writes past this buffer: a sentence made too long by its paths is cut.
    // Returning it copies it into the std::string, so nothing points at the local array
    // afterwards.
    char text[512];
    if (state == JobState::Cancelled)
        return verify ? tr("Verification cancelled.", "Verificação cancelada.")
                      : tr("Repair cancelled: every file is as it was or repaired.",
                           "Reparo cancelado: cada arquivo ficou como estava ou foi reparado.");
    switch (result.problem) {
    case GameFilesProblem::NoManifest:
        return tr(
            "This game was installed by an older launcher, which kept no list of its files: choose the disc "
            "image it was installed from to check the files against it.",
            "Este jogo foi instalado por um launcher antigo, que não guardava a lista dos arquivos: escolha a "
            "imagem de disco de onde ele foi instalado para comparar os arquivos com ela.");
    case GameFilesProblem::ImageNeeded:
        snprintf(text, sizeof text,
                 tr("The disc image this game was installed from is no longer at %s (or has changed): choose it to "
                    "repair.",
                    "A imagem de disco de onde o jogo foi instalado não está mais em %s (ou mudou): escolha-a para "
                    "reparar."),
                 result.image_path.c_str());
        return text;
    case GameFilesProblem::WrongImage:
        return tr("This is not the disc image this game was installed from.",
                  "Esta não é a imagem de disco de onde este jogo foi instalado.");
    case GameFilesProblem::Failed: {
        // What reading the image said is the reason, in the player's words.
        const size_t prefix = strlen(disc_image_unreadable_prefix);
        // The marker in front of an image error is stripped before translation, so
        // screen_error_text gets the reason alone. Other errors are passed whole.
        const bool image_unreadable = result.error_text.compare(0, prefix, disc_image_unreadable_prefix) == 0;
        return std::string(
                   verify ? tr("Could not verify the game files: ", "Não foi possível verificar os arquivos do jogo: ")
                          : tr("Could not repair the game files: ", "Não foi possível reparar os arquivos do jogo: ")) +
               screen_error_text(image_unreadable ? result.error_text.substr(prefix) : result.error_text,
                                 use_portuguese());
    }
    case GameFilesProblem::None:
        break;
    }
    const unsigned long long listed = result.files_listed;
    // After a check these are the files found bad; after a repair, the ones still bad.
    const unsigned long long damaged = result.damaged.size();
    std::string words;
    if (verify) {
        if (damaged == 0)
            snprintf(text, sizeof text,
                     tr("All %llu game files are intact.", "Todos os %llu arquivos do jogo estão intactos."), listed);
        else if (damaged == 1)
            snprintf(text, sizeof text,
                     tr("1 game file is damaged or missing: %s.", "1 arquivo do jogo está danificado ou faltando: %s."),
                     first_few(result.damaged).c_str());
        else
            snprintf(text, sizeof text,
                     tr("%llu game files are damaged or missing: %s.",
                        "%llu arquivos do jogo estão danificados ou faltando: %s."),
                     damaged, first_few(result.damaged).c_str());
        words = text;
    } else {
        const unsigned long long repaired = result.repaired;
        // With 120 files listed, damaged 0 and repaired 0 says there was nothing to repair, and
        // damaged 0 and repaired 4 says 4 were repaired and all 120 are intact. Any damage left
        // takes the last branch, even when repaired is 0.
        if (damaged == 0 && repaired == 0)
            snprintf(text, sizeof text,
                     tr("All %llu game files are intact: nothing to repair.",
                        "Todos os %llu arquivos do jogo estão intactos: nada a reparar."),
                     listed);
        else if (damaged == 0 && repaired == 1)
            snprintf(text, sizeof text,
                     tr("Repaired 1 game file: all %llu are intact now.",
                        "1 arquivo do jogo reparado: todos os %llu estão intactos agora."),
                     listed);
        else if (damaged == 0)
            snprintf(text, sizeof text,
                     tr("Repaired %llu game files: all %llu are intact now.",
                        "%llu arquivos do jogo reparados: todos os %llu estão intactos agora."),
                     repaired, listed);
        else
            snprintf(text, sizeof text,
                     tr("Repaired %llu game files; %llu could not be repaired: %s.",
                        "%llu arquivos do jogo reparados; %llu não puderam ser reparados: %s."),
                     repaired, damaged, first_few(result.damaged).c_str());
        words = text;
    }
    // The reason for a failed repair is added only while files are still damaged, so it cannot
    // follow a sentence that calls them all intact.
    if (!verify && damaged > 0 && !result.repair_failure.empty())
        words += " " + screen_error_text(result.repair_failure, use_portuguese());
    if (result.manifest_written)
        words += tr(" The list of the game files was made from the disc image.",
                    " A lista dos arquivos do jogo foi feita a partir da imagem de disco.");
    return words;
}

std::string game_files_sidebar_text()
{
    // The job is fetched only while it runs; an ended one that still waits to be taken yields the
    // empty text.
    const game_files_job* job = game_files_job_running() ? current_game_files_job() : nullptr;
    if (job == nullptr)
        return std::string();
    const unsigned long long done = job->bytes_done.load();
    const unsigned long long total = job->bytes_total.load();
    // A total of 0 shows 0% instead of dividing by zero, and done is capped at total so the figure
    // stays within 100. The cast drops the fraction: 750 of 2000 is 37.5 and shows 37%.
    const int percent = total == 0 ? 0 : (int)((double)(done < total ? done : total) * 100.0 / (double)total);
    char text[64];
    snprintf(text, sizeof text,
             job->repairing.load() ? tr("Repairing... %d%%", "Reparando... %d%%")
                                   : tr("Verifying... %d%%", "Verificando... %d%%"),
             percent);
    return text;
}

// -----------------------------------------------------------------------------
// [SECTION] Intent and outcome
// -----------------------------------------------------------------------------

// The last ended work on a game folder: the verdict the section shows while
// that folder is the one it works on.
static struct {
    // False until the first outcome is taken and again after forget_game_files_verdict; the other
    // fields mean nothing until then.
    bool known = false;
    GameFilesWork work = GameFilesWork::Verify;
    // Kept beside the result because a cancelled job and a finished one are worded and coloured
    // differently.
    JobState state = JobState::NotStarted;
    GameFilesResult result;
    // Compared with section_game_folder, so that a verdict on one folder is not shown for another.
    std::wstring game_folder;
} last;

// What the section offers next. A failed try (a file that is no disc image
// chosen, a read error) and a cancel leave the offer as it was, so the way
// forward stays in view.
static struct {
    bool repair = false;        // damage is known: "Repair from the disc image"
    bool choose_image = false;  // the work needs the player's image: "Choose the disc image..."
    // The work the chosen image is handed to. It is Verify when a check found no list of files, so
    // choosing the image carries on with that check. It is read only while choose_image is set.
    GameFilesWork with_image = GameFilesWork::Repair;
} offer;

// The folder the section works on: the installed game's; while none is found,
// the one the last verdict was made on, as long as it is there (a check that
// found default.xex missing leaves a folder to repair, not an installed game).
static std::wstring section_game_folder()
{
    if (!installed_game.game_root.empty())
        return path_join(installed_game.game_root, L"game");
    if (last.known && !last.game_folder.empty() && path_exists(last.game_folder))
        return last.game_folder;
    return std::wstring();
}

// A verdict on another folder is hidden, not erased: it comes back into view if the section works
// on that folder again.
static bool verdict_in_view()
{
    return last.known && !last.game_folder.empty() && last.game_folder == section_game_folder();
}

void forget_game_files_verdict()
{
    // Both are reset together, because an offer makes sense only beside the verdict it came from.
    last = {};
    offer = {};
}

// An empty image_path means the player chose no image for this work. Each refusal leaves its
// reason on the status line and starts nothing.
void request_game_files_work(GameFilesWork work, const std::wstring& image_path)
{
    // An older message goes first, so it cannot be taken for the answer to this press.
    clear_status();
    // The section's buttons ignore a remembered game, so this fresh look is what really refuses
    // while the game runs.
    const ActivityAnswer answer = may_start(Activity::Verify, running_activities(GameLook::Now));
    if (!answer.allowed) {
        report_refusal(tr("The game files cannot be checked yet: ",
                          "Os arquivos do jogo ainda não podem ser verificados: "),
                       answer.reason);
        return;
    }
    if (refuse_for_unwritable_folder(tr("The game files cannot be checked: ",
                                        "Os arquivos do jogo não podem ser verificados: ")))
        return;
    // Worked out at the press, so the job gets the folder that holds now.
    const std::wstring game_folder = section_game_folder();
    if (game_folder.empty()) {
        set_status(tr("The game is not installed: there are no game files to check.",
                      "O jogo não está instalado: não há arquivos do jogo para verificar."),
                   true);
        return;
    }
    static_cast<void>(start_game_files_job(work, game_folder, image_path));
}

// Sets which buttons the section shows next from the way the job ended. It changes only the fields
// the outcome settles.
static void update_offer(const game_files_job& job)
{
    if (job.status.load() == JobState::Cancelled)
        return;
    switch (job.result.problem) {
    case GameFilesProblem::None:
        // Work that ran through settles the offer: damage left brings the repair button, none
        // takes it away, and the image is no longer asked for.
        offer.repair = !job.result.damaged.empty();
        offer.choose_image = false;
        break;
    case GameFilesProblem::NoManifest:
        offer.choose_image = true;
        // The work that was stopped is remembered, so the chosen image resumes the same one.
        offer.with_image = job.work;
        break;
    case GameFilesProblem::ImageNeeded:
        offer.repair = false;  // it needs the image first
        offer.choose_image = true;
        offer.with_image = GameFilesWork::Repair;
        break;
    // The repair button gives way to the image button, since the work cannot go on without the
    // right image.
    case GameFilesProblem::WrongImage:
        // Another image is chosen for the same work as before.
        if (!offer.choose_image)
            offer.with_image = job.work;
        offer.repair = false;
        offer.choose_image = true;
        break;
    case GameFilesProblem::Failed:
        break;
    }
}

// Does nothing until the job has ended. Destroying the job at the end makes each outcome be taken
// once, as the next call finds no job.
void take_game_files_outcome()
{
    game_files_job* job = current_game_files_job();
    if (job == nullptr)
        return;
    const JobState state = job->status.load();
    if (!job_ended(state))
        return;
    // Compared before last.game_folder is overwritten below; afterwards the two would be equal
    // every time. An offer made for another folder must not carry over to this one.
    const bool same_folder = last.game_folder == job->game_folder;
    if (!same_folder)
        offer = {};
    update_offer(*job);
    last.known = true;
    last.work = job->work;
    last.state = state;
    // Copied out before destroy_game_files_job, because the verdict is drawn long after the job is
    // gone.
    last.result = job->result;
    last.game_folder = job->game_folder;
    destroy_game_files_job();
    // What the work found or mended is what the game is now: default.xex
    // missing, or repaired, is another answer of the inspection.
    refresh_game_state();
    // Shown once: on the Options page the section says it; elsewhere the
    // status line does, until the player looks.
    if (current_page != Options) {
        // A check that succeeded but found damage still counts as trouble, so the status line
        // shows it as an error. A cancel does not.
        const bool trouble =
            state == JobState::Failed || (state == JobState::Succeeded && !last.result.damaged.empty());
        set_status(game_files_outcome_text(last.work, last.state, last.result), trouble);
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Section
// -----------------------------------------------------------------------------

// A button of the section: 300 x dpi, or its label's width when that is
// wider, and never wider than the room.
static float action_width(const char* label)
{
    // At a scale of 1.5 the least width is 450: a label needing 500 gets 500, and with only 420 of
    // room either one gets 420.
    const float wanted = button_width(label, 0) > 300 * dpi_scale ? button_width(label, 0) : 300 * dpi_scale;
    const float room = ImGui::GetContentRegionAvail().x;
    return wanted < room ? wanted : room;
}

// The samples behind the speed and time estimate. They outlive a frame and belong to one job in
// one phase, named by the two variables below.
static TransferHistory transfer_history;
// Only compared with the running job's address, never followed, so it may outlast the job it came
// from.
static const game_files_job* transfer_job = nullptr;
static bool transfer_repairing = false;

static void draw_running(game_files_job* job)
{
    const float dpi = dpi_scale;
    // The counters move on while the job works. Each is read once here, so the bar, its overlay
    // and the estimate in this frame all use the same figures.
    const bool repairing = job->repairing.load();
    const unsigned long long files_done = job->files_done.load();
    const unsigned long long files_total = job->files_total.load();
    const unsigned long long done = job->bytes_done.load();
    const unsigned long long total = job->bytes_total.load();
    // A new job, or the change from checking to repairing, starts the history afresh; samples of
    // the earlier work would distort the estimate.
    if (transfer_job != job || transfer_repairing != repairing) {
        transfer_job = job;
        transfer_repairing = repairing;
        transfer_history = TransferHistory();
    }
    note_transfer(transfer_history, GetTickCount64(), done, total);
    coloured_line(palette::body_text,
                  repairing ? tr("Repairing the damaged game files...", "Reparando os arquivos danificados do jogo...")
                            : tr("Checking the game files...", "Verificando os arquivos do jogo..."));
    char overlay[128];
    // The shift by 20 divides by 1,048,576 and drops the rest: 5,000,000 bytes show as 4 MB.
    snprintf(overlay, sizeof overlay,
             tr("%llu / %llu files  ·  %llu / %llu MB", "%llu / %llu arquivos  ·  %llu / %llu MB"), files_done,
             files_total, done >> 20, total >> 20);
    // The total can still be 0, which draws an empty bar instead of dividing by zero.
    const double fraction = total == 0 ? 0.0 : (double)done / (double)total;
    progress_bar_with_overlay((float)fraction, overlay);
    coloured_line(palette::body_text,
                  transfer_text(estimate_transfer(transfer_history, done, total), use_portuguese()));
    // ImGui takes the button's identity from the part starting at ###, so it stays the same button
    // when the language changes its label.
    if (ImGui::Button(tr("Cancel###game files cancel", "Cancelar###game files cancel"), ImVec2(180 * dpi, 0)))
        job->cancel_requested.exchange(true);
}

// Draws either the running job's progress or the buttons with the last verdict, never both. The
// buttons therefore do not exist while a job of this kind runs.
void draw_game_files_section()
{
    ImGui::Spacing();
    section_heading(tr("Game files", "Arquivos do jogo"));
    if (game_files_job* job = game_files_job_running() ? current_game_files_job() : nullptr) {
        draw_running(job);
        return;
    }
    paragraph(palette::hint_grey,
              tr("Checks every file the install wrote (missing, wrong size or damaged) and repairs only those from "
                 "the disc image. Your saves and the files the build adds are not touched.",
                 "Confere cada arquivo que a instalação gravou (faltando, tamanho errado ou danificado) e repara só "
                 "esses a partir da imagem de disco. Os seus saves e os arquivos da compilação não são mexidos."));
    // Why the buttons are disabled, said beside them. A game seen by the last
    // look does not disable them: that look may be old; the press asks again.
    // A launcher folder that cannot be written is said above them.
    const bool writable = launcher_folder_writable();
    if (!writable)
        paragraph(palette::accent_red, unwritable_folder_text());
    const std::wstring game_folder = section_game_folder();
    // This runs every frame, so it uses the default recent look and does not scan the process list
    // each time.
    ActivityAnswer answer = may_start(Activity::Verify, running_activities());
    if (answer.reason == Refusal::GameRunning)
        answer = ActivityAnswer();
    const bool enabled = !game_folder.empty() && answer.allowed && writable;
    // The reasons follow the order in which the player can act on them: without a game the rest
    // does not matter. With the buttons enabled this text is not drawn.
    const char* const why = game_folder.empty() ? tr("Install the game first.", "Instale o jogo antes.")
                            : !writable         ? tr("The launcher's folder cannot be written.",
                                                     "A pasta do launcher não pode ser gravada.")
                                                : refusal_text(answer.reason);

    const char* const verify_label = tr("Verify game files", "Verificar arquivos do jogo");
    if (accent_button(verify_label, ImVec2(action_width(verify_label), 0), false, enabled))
        request_game_files_work(GameFilesWork::Verify, std::wstring());
    // An offer counts only while its verdict is in view, so buttons earned by one folder do not
    // appear for another.
    const bool verdict = verdict_in_view();
    const bool repair = verdict && offer.repair;
    const bool choose_image = verdict && offer.choose_image;
    if (repair) {
        const char* const label = tr("Repair from the disc image", "Reparar a partir da imagem de disco");
        // The button stays on the row when its width fits and otherwise starts a new one, so
        // narrow windows do not cut it off.
        same_line_if_fits(action_width(label));
        if (accent_button(label, ImVec2(action_width(label), 0), true, enabled))
            request_game_files_work(GameFilesWork::Repair, std::wstring());
    }
    if (choose_image) {
        const char* const label = tr("Choose the disc image...", "Escolher a imagem de disco...");
        same_line_if_fits(action_width(label));
        if (accent_button(label, ImVec2(action_width(label), 0), true, enabled)) {
            // Modal: the frame loop waits until the dialog closes.
            const std::wstring image = choose_disc_image(main_window);
            // An empty path means that no image was chosen: nothing starts, and the offer stays
            // for another try.
            if (!image.empty())
                request_game_files_work(offer.with_image, image);
        }
    }
    // Placed after the last button drawn, whichever that was, because the text goes beside the
    // item before it.
    if (!enabled)
        reason_beside_item(why);
    // Green needs both a finished job and no damage left; a cancel or a failure is red. The
    // sentence is built anew each frame, so it follows a change of language.
    if (verdict)
        paragraph(last.state == JobState::Succeeded && last.result.damaged.empty() ? palette::success_green
                                                                                   : palette::accent_red,
                  game_files_outcome_text(last.work, last.state, last.result));
}
