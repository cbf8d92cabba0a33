// What the taskbar button shows for each state of the long jobs, what is
// sent again only when it changes, and the one flash when a long job ends
// while the window is behind others.
#include "shell/taskbar_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Facts not set here keep their defaults. A total of 0 stands for an install whose size is not
// known yet, which the table expects as indeterminate, and done may exceed total.
TaskbarFacts installing(uint64_t done, uint64_t total, uint64_t now)
{
    TaskbarFacts facts;
    facts.install_running = true;
    facts.bytes_done = done;
    facts.bytes_total = total;
    facts.now_ms = now;
    return facts;
}

// Byte counts stay at their defaults, since a build is expected to show as indeterminate with no
// value sent.
TaskbarFacts building(uint64_t now)
{
    TaskbarFacts facts;
    facts.build_running = true;
    facts.now_ms = now;
    return facts;
}

// The defaults describe the case that can flash: no job running, no failure on show and the window
// behind others. A row that expects no flash because the player is looking must pass in_front.
TaskbarFacts idle(uint64_t now, bool failure_shown = false, bool in_front = false)
{
    TaskbarFacts facts;
    facts.failure_shown = failure_shown;
    facts.in_front = in_front;
    facts.now_ms = now;
    return facts;
}

// One frame: its facts and the calls expected.
struct frame_step {
    TaskbarFacts facts;
    // When this is false, progress is not compared; the rows then just repeat the state still in
    // force.
    bool set_progress;
    TaskbarProgress progress;
    bool set_value;
    // Thousandths of the bar, compared only when set_value is true.
    uint32_t permille;
    bool flash;
};

}  // namespace

TEST(TaskbarRules, EachJobShownAndOneFlashWhenItEndsUnseen)
{
    const uint64_t gib = 1ull << 30;
    struct sequence_case {
        const char* name;
        // Order matters: all frames of a case share one memory, so each expectation depends on the
        // frames before it.
        std::vector<frame_step> frames;
    };
    const TaskbarProgress none = TaskbarProgress::none, fraction = TaskbarProgress::fraction,
                          busy = TaskbarProgress::indeterminate, error = TaskbarProgress::error;
    // One thousandth of 4 GiB is over four million bytes, so 100 bytes past 250 send nothing. Near
    // the 64-bit limit, done * 1000 would wrap; one byte short of the total must still give 999,
    // not 1000. The flash limit is inclusive: a job seen ending at long_job_ms flashes, one at
    // long_job_ms - 1 does not. In the last case the build lasts 1 ms, so its flash shows that
    // time counts from the install's start.
    const sequence_case cases[] = {
        {"an install's fraction, sent only when it moves",
         {{idle(0), true, none, false, 0, false},
          {installing(0, 0, 100), true, busy, false, 0, false},  // the image being inspected
          {installing(0, 4 * gib, 200), true, fraction, true, 0, false},
          {installing(gib, 4 * gib, 300), false, fraction, true, 250, false},
          {installing(gib + 100, 4 * gib, 400), false, fraction, false, 0, false},  // the same thousandth
          {installing(8 * gib, 4 * gib, 500), false, fraction, true, 1000, false},  // past the total: all of it
          {idle(600), true, none, false, 0, false}}},
        {"a build, with no fraction",
         {{building(0), true, busy, false, 0, false},
          {building(50), false, busy, false, 0, false},
          {idle(60), true, none, false, 0, false}}},
        {"a failure stays red while the status line tells of it",
         {{installing(gib, 2 * gib, 0), true, fraction, true, 500, false},
          {idle(10, true), true, error, true, 1000, false},
          {idle(20, true), false, error, false, 0, false},
          {idle(30, false), true, none, false, 0, false}}},
        {"sizes near the limit do not overflow", {{installing(~0ull - 1, ~0ull, 0), true, fraction, true, 999, false}}},
        // the flash
        {"a long install ends behind other windows: one flash",
         {{installing(0, gib, 1000), true, fraction, true, 0, false},
          {installing(gib, gib, 1000 + long_job_ms), false, fraction, true, 1000, false},
          {idle(1000 + long_job_ms + 5), true, none, false, 0, true},
          {idle(1000 + long_job_ms + 10), false, none, false, 0, false}}},
        {"a long build ends behind other windows: one flash",
         {{building(0), true, busy, false, 0, false}, {idle(long_job_ms, true), true, error, true, 1000, true}}},
        {"a long job ends with the window in front: no flash",
         {{building(0), true, busy, false, 0, false},
          {idle(long_job_ms + 1, false, true), true, none, false, 0, false}}},
        {"a short job ends behind: no flash",
         {{building(0), true, busy, false, 0, false}, {idle(long_job_ms - 1), true, none, false, 0, false}}},
        {"an install followed at once by a build: one wait to the player, one flash",
         {{installing(0, gib, 0), true, fraction, true, 0, false},
          {building(long_job_ms), true, busy, false, 0, false},
          {idle(long_job_ms + 1), true, none, false, 0, true}}},
    };
    for (const sequence_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case: nothing has been sent yet, so even a first idle frame must send
        // none.
        TaskbarMemory memory;
        int index = 0;
        for (const frame_step& f : c.frames) {
            SCOPED_TRACE("frame " + std::to_string(++index));
            // Called once per frame, because the call updates memory; a repeat would find the
            // state already sent.
            const TaskbarStep step = taskbar_step(f.facts, memory);
            EXPECT_EQ(step.set_progress, f.set_progress);
            if (f.set_progress) {
                EXPECT_EQ(step.progress, f.progress);
            }
            EXPECT_EQ(step.set_value, f.set_value);
            if (f.set_value) {
                EXPECT_EQ(step.permille, f.permille);
            }
            // Checked on every frame, so a second flash after the job's end fails too.
            EXPECT_EQ(step.flash, f.flash);
        }
    }
}

TEST(TaskbarRules, ANewButtonIsSentEverythingAgain)
{
    TaskbarMemory memory;
    // Only the effect on memory is wanted here.
    static_cast<void>(taskbar_step(installing(1, 4, 0), memory));
    EXPECT_FALSE(taskbar_step(installing(1, 4, 1), memory).set_progress);
    // Just this flag is cleared. The fraction has not moved, so the sends expected below can come
    // only from the flag.
    memory.sent = false;  // as after TaskbarButtonCreated
    const TaskbarStep step = taskbar_step(installing(1, 4, 2), memory);
    EXPECT_TRUE(step.set_progress);
    EXPECT_EQ(step.progress, TaskbarProgress::fraction);
    EXPECT_TRUE(step.set_value);
    EXPECT_EQ(step.permille, 250u);
}
