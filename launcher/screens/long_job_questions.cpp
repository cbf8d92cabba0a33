/*
 * Puts two yes-or-no questions to the player as popups and keeps their state in file-level flags.
 * An ask function only raises a waiting flag; the drawing done each frame passes that flag to
 * draw_question and lowers it once an answer comes back. The two answers leave by different ways:
 * the one about stopping an install is stored until the frame loop takes it, while a yes to the
 * first build goes straight to request_build.
 */
#include "screens/long_job_questions.h"

#include "platform/interface_wake.h"
#include "platform/localization.h"
#include "screens/job_outcomes.h"
#include "screens/question_popup.h"
#include "screens/screen.h"

#include <string>

// [SECTION] Stopping an install
// [SECTION] The first build

// -----------------------------------------------------------------------------
// [SECTION] Stopping an install
// -----------------------------------------------------------------------------

static bool stop_waiting = false;
static StopAnswer stop_answer = StopAnswer::None;

void ask_before_stopping_install()
{
    stop_waiting = true;
}

bool stop_install_question_waiting()
{
    return stop_waiting;
}

// Reading empties the slot: after "Stop and close" the first call returns Stop and the next
// returns None, so one answer cannot close the window twice.
StopAnswer take_stop_install_answer()
{
    const StopAnswer answer = stop_answer;
    stop_answer = StopAnswer::None;
    return answer;
}

static void draw_stop_install_question()
{
    // Nothing to stop any more: the close the player asked for goes ahead.
    if (stop_waiting && !install_running()) {
        // Lowered before draw_question below, which therefore gets false in this same frame and
        // not a question about an install that has ended.
        stop_waiting = false;
        stop_answer = StopAnswer::NothingToStop;
        wake_interface();  // the frame loop takes it in its next turn
    }
    const QuestionAnswer answer = draw_question(
        "###stop-install", tr("Stop the installation?", "Parar a instalação?"),
        tr("Closing now stops the installation: the files copied so far are removed, and the game installed before "
           "(if any) stays as it was. Your saves are kept.",
           "Fechar agora para a instalação: os arquivos copiados até aqui são apagados, e o jogo que já estava "
           "instalado (se houver) continua como estava. Seus saves são mantidos."),
        tr("Stop and close", "Parar e fechar"), tr("Keep installing", "Continuar instalando"), stop_waiting);
    if (answer.answered) {
        stop_waiting = false;
        // Only records the choice; cancelling the install and closing are left to whoever takes
        // the answer.
        stop_answer = answer.go_ahead ? StopAnswer::Stop : StopAnswer::KeepRunning;
        wake_interface();
    }
}

// -----------------------------------------------------------------------------
// [SECTION] The first build
// -----------------------------------------------------------------------------

static bool build_waiting = false;

void ask_before_first_build()
{
    build_waiting = true;
}

bool first_build_question_waiting()
{
    return build_waiting;
}

static void draw_first_build_question()
{
    const QuestionAnswer answer = draw_question(
        "###first-build", tr("Build the game now?", "Recompilar o jogo agora?"),
        tr("The first build installs the build tools on this PC: Visual Studio Build Tools, LLVM, CMake, Ninja, "
           "Python and Git (~8 GB on drive C:; Windows may ask for administrator permission). It takes 15 to 40 "
           "minutes, in a PowerShell window. Later updates rebuild much faster.",
           "A primeira recompilação instala as ferramentas de compilação neste PC: Visual Studio Build Tools, LLVM, "
           "CMake, Ninja, Python e Git (~8 GB no disco C:; o Windows pode pedir permissão de administrador). Leva "
           "de 15 a 40 minutos, numa janela do PowerShell. As atualizações depois recompilam bem mais rápido."),
        tr("Build the game", "Recompilar o jogo"), tr("Not now", "Agora não"), build_waiting);
    if (answer.answered) {
        // Lowered on a no as well, or the question would be put again in the next frame. No
        // wake_interface is needed here: a yes wakes the loop through request_build, and a no
        // leaves it nothing to take.
        build_waiting = false;
        if (answer.go_ahead)
            request_build();
    }
}

void forget_long_job_questions_for_test()
{
    stop_waiting = false;
    stop_answer = StopAnswer::None;
    build_waiting = false;
}

void draw_long_job_questions()
{
    draw_stop_install_question();
    draw_first_build_question();
}
