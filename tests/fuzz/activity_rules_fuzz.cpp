// Fuzz target: the rule of the activities that meet. The input is records of
// five bytes: the activity asked about (any byte, so values outside the
// enumeration come too) and four bytes of the running set (bits beyond the
// eight activities included).
//
// Asserts, for each of the three questions, the very answer of a reference
// written below as a table of which running activity holds which back, with
// the naming order the rule promises: allowed exactly when nothing in the
// way runs, and otherwise the reason names the activity itself when it holds
// itself back and runs (AlreadyRunning), else the first in the way of
// Install, Verify, Build, Report, Game, Download, UpdateCheck, UsaCheck. And
// for any answer: allowed exactly when the reason is None; an unknown
// activity is refused; bits beyond the eight change nothing.
#include "platform/activity_rules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Question = ActivityAnswer (*)(Activity, ActivitySet);

struct named_question {
    const char* name;
    Question ask;
};

const named_question questions[] = {
    {"may_start", may_start},
    {"may_hand_over", may_hand_over},
    {"may_count_down", may_count_down},
};

[[noreturn]] void fail(const char* question, const char* what, Activity activity, uint32_t bits)
{
    fprintf(stderr, "activity rules: %s(%u) over 0x%08x: %s\n", question, (unsigned)activity, bits, what);
    abort();
}

constexpr uint32_t known_bits = (1u << activity_count) - 1;

// Which running activity holds which back, row by row: the row's activity
// may not start while one marked x runs.
//   columns: Install Report UsaCheck Build UpdateCheck Download Game Verify
const char* const start_table[activity_count] = {
    /* Install     */ "x..x..xx",  // not over a build, the game or a verify of the folder it replaces
    /* Report      */ ".x......",  // one report at a time; nothing else holds it
    /* UsaCheck    */ "x......x",  // not while the folder is swapped or repaired; over an older check
    /* Build       */ "x..x..xx",  // not over an install, another build, the game or a verify
    /* UpdateCheck */ "....xx..",  // one at a time, and not over the download it would replace
    /* Download    */ "xx.xxx.x",  // its restart ends the jobs of this process
    /* Game        */ "x..x...x",  // a second game is the player's choice
    /* Verify      */ "x.xx..xx",  // its repair rewrites what the others read
};
// The restart into a downloaded launcher: what ends with this process.
const char* const restart_row = "xx.x...x";
// The automatic update's and the automatic rebuild's countdowns, beside what
// holds their start.
const char* const countdown_row = "xx.x.xxx";
const Activity naming[] = {Activity::Install, Activity::Report,   Activity::UsaCheck, Activity::Build,
                           Activity::UpdateCheck, Activity::Download, Activity::Game, Activity::Verify};
const Activity naming_order[] = {Activity::Install, Activity::Verify,   Activity::Build,       Activity::Report,
                                 Activity::Game,    Activity::Download, Activity::UpdateCheck, Activity::UsaCheck};

Refusal refusal_of(Activity running)
{
    switch (running) {
    case Activity::Install:
        return Refusal::InstallRunning;
    case Activity::Report:
        return Refusal::ReportRunning;
    case Activity::UsaCheck:
        return Refusal::UsaCheckRunning;
    case Activity::Build:
        return Refusal::BuildRunning;
    case Activity::UpdateCheck:
        return Refusal::UpdateCheckRunning;
    case Activity::Download:
        return Refusal::DownloadRunning;
    case Activity::Game:
        return Refusal::GameRunning;
    case Activity::Verify:
        return Refusal::VerifyRunning;
    }
    return Refusal::AlreadyRunning;
}

bool marked(const char* row, Activity running)
{
    for (unsigned column = 0; column < activity_count; ++column)
        if (naming[column] == running)
            return row[column] == 'x';
    return false;
}

// The reference answer when the activities marked in the rows hold what
// back; own: what's own mark means AlreadyRunning.
ActivityAnswer reference(Activity what, const char* row, const char* also, uint32_t bits, bool own)
{
    const auto runs = [bits](Activity a) { return ((bits >> (unsigned)a) & 1u) != 0; };
    const auto holds = [&](Activity a) { return marked(row, a) || (also != nullptr && marked(also, a)); };
    if (own && runs(what) && holds(what))
        return ActivityAnswer{false, Refusal::AlreadyRunning};
    for (const Activity other : naming_order)
        if (runs(other) && holds(other))
            return ActivityAnswer{false, refusal_of(other)};
    return ActivityAnswer{};
}

ActivityAnswer reference_start(Activity what, uint32_t bits)
{
    return reference(what, start_table[(unsigned)what], nullptr, bits, true);
}

ActivityAnswer reference_hand_over(Activity what, uint32_t bits)
{
    if (what == Activity::Download)
        return reference(what, restart_row, nullptr, bits, false);
    return reference_start(what, bits & ~(1u << (unsigned)what));
}

ActivityAnswer reference_count_down(Activity what, uint32_t bits)
{
    if (what != Activity::Download && what != Activity::Build)
        return reference_start(what, bits);
    return reference(what, start_table[(unsigned)what], countdown_row, bits, true);
}

void check(const named_question& q, ActivityAnswer (*expected)(Activity, uint32_t), Activity what, uint32_t bits)
{
    const ActivityAnswer answer = q.ask(what, ActivitySet{bits});
    if (answer.allowed != (answer.reason == Refusal::None))
        fail(q.name, "allowed and reason disagree", what, bits);
    if ((unsigned)what >= activity_count) {
        if (answer.allowed)
            fail(q.name, "an unknown activity is allowed", what, bits);
        return;
    }
    const ActivityAnswer known_only = q.ask(what, ActivitySet{bits & known_bits});
    if (known_only.allowed != answer.allowed || known_only.reason != answer.reason)
        fail(q.name, "bits beyond the activities change the answer", what, bits);
    const ActivityAnswer wanted = expected(what, bits & known_bits);
    if (answer.allowed != wanted.allowed)
        fail(q.name, wanted.allowed ? "refused where the table allows it" : "allowed where the table refuses it", what,
             bits);
    if (answer.reason != wanted.reason) {
        fprintf(stderr, "activity rules: named %s, the table names %s\n", refusal_name(answer.reason),
                refusal_name(wanted.reason));
        fail(q.name, "the refusal names another activity than the naming order", what, bits);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (size_t at = 0; at + 5 <= size; at += 5) {
        const Activity what = (Activity)data[at];
        uint32_t bits = 0;
        memcpy(&bits, data + at + 1, 4);
        check(questions[0], reference_start, what, bits);
        check(questions[1], reference_hand_over, what, bits);
        check(questions[2], reference_count_down, what, bits);
    }
    return 0;
}
