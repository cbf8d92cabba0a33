// Fuzz target: the rule of the activities that meet. The input is records of
// five bytes: the activity asked about (any byte, so values outside the
// enumeration come too) and four bytes of the running set (bits beyond the
// eight activities included).
//
// Asserts, for each of the three questions: allowed exactly when the reason
// is None; an unknown activity is refused; bits beyond the eight change
// nothing; nothing running allows everything; a refusal names something that
// runs (the activity itself for AlreadyRunning) and, with that one gone, the
// answer is yes or names another that runs; one more activity never turns a
// no into a yes; whatever holds a start holds its countdown, and whatever
// holds the restart holds the automatic update's countdown.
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

// The activity a refusal names, or activity_count for AlreadyRunning.
unsigned named(Refusal reason, Activity what)
{
    switch (reason) {
    case Refusal::InstallRunning:
        return (unsigned)Activity::Install;
    case Refusal::ReportRunning:
        return (unsigned)Activity::Report;
    case Refusal::BuildRunning:
        return (unsigned)Activity::Build;
    case Refusal::GameRunning:
        return (unsigned)Activity::Game;
    case Refusal::DownloadRunning:
        return (unsigned)Activity::Download;
    case Refusal::VerifyRunning:
        return (unsigned)Activity::Verify;
    case Refusal::UsaCheckRunning:
        return (unsigned)Activity::UsaCheck;
    case Refusal::UpdateCheckRunning:
        return (unsigned)Activity::UpdateCheck;
    case Refusal::AlreadyRunning:
        return (unsigned)what;
    case Refusal::None:
        break;
    }
    return activity_count;
}

void check(const named_question& q, Activity what, uint32_t bits)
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
    if (!q.ask(what, ActivitySet()).allowed)
        fail(q.name, "refused with nothing running", what, bits);
    if (!answer.allowed) {
        const unsigned blocker = named(answer.reason, what);
        if (blocker >= activity_count || ((bits >> blocker) & 1u) == 0)
            fail(q.name, "the refusal names nothing that runs", what, bits);
        const ActivityAnswer without = q.ask(what, ActivitySet{bits & ~(1u << blocker)});
        if (!without.allowed) {
            const unsigned next = named(without.reason, what);
            if (next == blocker || next >= activity_count || ((bits >> next) & 1u) == 0)
                fail(q.name, "with the named one gone, the refusal names nothing else that runs", what, bits);
        }
        for (unsigned more = 0; more < activity_count; ++more)
            if (q.ask(what, ActivitySet{bits | (1u << more)}).allowed)
                fail(q.name, "one more activity allows what was refused", what, bits);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (size_t at = 0; at + 5 <= size; at += 5) {
        const Activity what = (Activity)data[at];
        uint32_t bits = 0;
        memcpy(&bits, data + at + 1, 4);
        for (const named_question& q : questions)
            check(q, what, bits);
        if ((unsigned)what < activity_count) {
            const ActivitySet running{bits};
            if (!may_start(what, running).allowed && may_count_down(what, running).allowed)
                fail("may_count_down", "allowed where the start is refused", what, bits);
            if (!may_hand_over(Activity::Download, running).allowed &&
                may_count_down(Activity::Download, running).allowed)
                fail("may_count_down", "the update counts down where its restart is refused", what, bits);
        }
    }
    return 0;
}
