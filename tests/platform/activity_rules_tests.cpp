// The rule of the activities that meet: for each of its three questions, a
// table of every pair (the activity asked about, one activity running) with
// the answer, "-" for yes and otherwise the refusal; then the answers with
// several activities running.
#include "platform/activity_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr Activity all[activity_count] = {Activity::Install, Activity::Report,      Activity::UsaCheck,
                                          Activity::Build,   Activity::UpdateCheck, Activity::Download,
                                          Activity::Game,    Activity::Verify};

using Table = const char* const[activity_count][activity_count];

// Rows: the activity asked about. Columns: the one activity running, in the
// same order: Install, Report, UsaCheck, Build, UpdateCheck, Download, Game, Verify.
Table start_table = {
    /* Install     */ {"AlreadyRunning", "-", "-", "BuildRunning", "-", "-", "GameRunning", "VerifyRunning"},
    /* Report      */ {"-", "AlreadyRunning", "-", "-", "-", "-", "-", "-"},
    /* UsaCheck    */ {"InstallRunning", "-", "-", "-", "-", "-", "-", "VerifyRunning"},
    /* Build       */ {"InstallRunning", "-", "-", "AlreadyRunning", "-", "-", "GameRunning", "VerifyRunning"},
    /* UpdateCheck */ {"-", "-", "-", "-", "AlreadyRunning", "DownloadRunning", "-", "-"},
    /* Download    */
    {"InstallRunning", "ReportRunning", "-", "BuildRunning", "UpdateCheckRunning", "AlreadyRunning", "-",
     "VerifyRunning"},
    /* Game        */ {"InstallRunning", "-", "-", "BuildRunning", "-", "-", "-", "VerifyRunning"},
    /* Verify      */
    {"InstallRunning", "-", "UsaCheckRunning", "BuildRunning", "-", "-", "GameRunning", "AlreadyRunning"},
};

Table hand_over_table = {
    /* Install     */ {"-", "-", "-", "BuildRunning", "-", "-", "GameRunning", "VerifyRunning"},
    /* Report      */ {"-", "-", "-", "-", "-", "-", "-", "-"},
    /* UsaCheck    */ {"InstallRunning", "-", "-", "-", "-", "-", "-", "VerifyRunning"},
    /* Build       */ {"InstallRunning", "-", "-", "-", "-", "-", "GameRunning", "VerifyRunning"},
    /* UpdateCheck */ {"-", "-", "-", "-", "-", "DownloadRunning", "-", "-"},
    // The restart into the new launcher.
    /* Download    */ {"InstallRunning", "ReportRunning", "-", "BuildRunning", "-", "-", "-", "VerifyRunning"},
    /* Game        */ {"InstallRunning", "-", "-", "BuildRunning", "-", "-", "-", "VerifyRunning"},
    /* Verify      */ {"InstallRunning", "-", "UsaCheckRunning", "BuildRunning", "-", "-", "GameRunning", "-"},
};

// Download: the automatic update's countdown; Build: the automatic rebuild's.
// The other rows are their starts.
Table count_down_table = {
    /* Install     */ {"AlreadyRunning", "-", "-", "BuildRunning", "-", "-", "GameRunning", "VerifyRunning"},
    /* Report      */ {"-", "AlreadyRunning", "-", "-", "-", "-", "-", "-"},
    /* UsaCheck    */ {"InstallRunning", "-", "-", "-", "-", "-", "-", "VerifyRunning"},
    /* Build       */
    {"InstallRunning", "ReportRunning", "-", "AlreadyRunning", "-", "DownloadRunning", "GameRunning", "VerifyRunning"},
    /* UpdateCheck */ {"-", "-", "-", "-", "AlreadyRunning", "DownloadRunning", "-", "-"},
    /* Download    */
    {"InstallRunning", "ReportRunning", "-", "BuildRunning", "UpdateCheckRunning", "AlreadyRunning", "GameRunning",
     "VerifyRunning"},
    /* Game        */ {"InstallRunning", "-", "-", "BuildRunning", "-", "-", "-", "VerifyRunning"},
    /* Verify      */
    {"InstallRunning", "-", "UsaCheckRunning", "BuildRunning", "-", "-", "GameRunning", "AlreadyRunning"},
};

std::string shown(const ActivityAnswer& answer)
{
    if (answer.allowed != (answer.reason == Refusal::None))
        return std::string("inconsistent: allowed ") + (answer.allowed ? "true" : "false") + " with " +
               refusal_name(answer.reason);
    return answer.allowed ? "-" : refusal_name(answer.reason);
}

using Question = ActivityAnswer (*)(Activity, ActivitySet);

struct question_case {
    const char* name;
    Question ask;
    Table* table;
};

const question_case questions[] = {
    {"may_start", may_start, &start_table},
    {"may_hand_over", may_hand_over, &hand_over_table},
    {"may_count_down", may_count_down, &count_down_table},
};

}  // namespace

TEST(ActivityRules, EveryPair)
{
    for (const question_case& question : questions)
        for (unsigned row = 0; row < activity_count; ++row)
            for (unsigned column = 0; column < activity_count; ++column) {
                const ActivityAnswer answer = question.ask(all[row], ActivitySet().with(all[column]));
                EXPECT_EQ((*question.table)[row][column], shown(answer))
                    << question.name << "(" << activity_name(all[row]) << ") while " << activity_name(all[column])
                    << " runs";
            }
}

TEST(ActivityRules, NothingRunning)
{
    for (const question_case& question : questions)
        for (const Activity what : all)
            EXPECT_EQ("-", shown(question.ask(what, ActivitySet())))
                << question.name << "(" << activity_name(what) << ") with nothing running";
}

TEST(ActivityRules, SeveralRunning)
{
    struct several_case {
        const char* name;
        Question ask;
        Activity what;
        ActivitySet running;
        const char* expected;
    };
    const ActivitySet install = ActivitySet().with(Activity::Install);
    const several_case cases[] = {
        // the same activity is named before any other
        {"build over install and build", may_start, Activity::Build, install.with(Activity::Build), "AlreadyRunning"},
        // then install, verify, build, report, game, download, update check
        {"download over report and install", may_start, Activity::Download, install.with(Activity::Report),
         "InstallRunning"},
        {"download over game, report and build", may_count_down, Activity::Download,
         ActivitySet().with(Activity::Game).with(Activity::Report).with(Activity::Build), "BuildRunning"},
        {"rebuild countdown over game and report", may_count_down, Activity::Build,
         ActivitySet().with(Activity::Game).with(Activity::Report), "ReportRunning"},
        {"verify over game and USA check", may_start, Activity::Verify,
         ActivitySet().with(Activity::UsaCheck).with(Activity::Game), "GameRunning"},
        {"restart over report and verify", may_hand_over, Activity::Download,
         ActivitySet().with(Activity::Report).with(Activity::Verify), "VerifyRunning"},
        // what does not stand in the way does not change the answer
        {"play beside everything harmless", may_start, Activity::Game,
         ActivitySet()
             .with(Activity::Report)
             .with(Activity::UsaCheck)
             .with(Activity::UpdateCheck)
             .with(Activity::Download)
             .with(Activity::Game),
         "-"},
        {"restart beside the game, a check and the USA check", may_hand_over, Activity::Download,
         ActivitySet()
             .with(Activity::Game)
             .with(Activity::UpdateCheck)
             .with(Activity::UsaCheck)
             .with(Activity::Download),
         "-"},
        // bits beyond the eight activities are not activities
        {"unknown bits", may_start, Activity::Build, ActivitySet{0xFFFFFF00u}, "-"},
        {"unknown bits beside an install", may_count_down, Activity::Download, ActivitySet{0xFFFFFF00u | 1u},
         "InstallRunning"},
    };
    for (const several_case& c : cases)
        EXPECT_EQ(c.expected, shown(c.ask(c.what, c.running))) << c.name;
}

// Another running activity never turns a no into a yes, and whatever holds
// a start holds its countdown; whatever holds the restart holds the
// automatic update's countdown too.
TEST(ActivityRules, MoreRunningNeverAllowsMore)
{
    for (uint32_t bits = 0; bits < (1u << activity_count); ++bits) {
        const ActivitySet running{bits};
        for (const Activity what : all) {
            for (const question_case& question : questions) {
                if (question.ask(what, running).allowed)
                    continue;
                for (const Activity more : all) {
                    EXPECT_FALSE(question.ask(what, running.with(more)).allowed)
                        << question.name << "(" << activity_name(what) << ") over set " << bits << " with "
                        << activity_name(more);
                }
            }
            if (!may_start(what, running).allowed) {
                EXPECT_FALSE(may_count_down(what, running).allowed) << activity_name(what) << " over set " << bits;
            }
        }
        if (!may_hand_over(Activity::Download, running).allowed) {
            EXPECT_FALSE(may_count_down(Activity::Download, running).allowed) << "set " << bits;
        }
    }
}
