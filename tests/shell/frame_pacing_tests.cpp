// The frame loop's pacing rule: when a frame is drawn and how long the loop
// then waits, after a history of messages, background changes and frames.
#include "shell/frame_pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One event in a history. For input, change and frame, at is when it happened; for ask it is the
// time at which a frame is wanted, which may lie ahead. The two flags are read for frames alone.
struct step {
    enum kind_type { input, change, frame, ask } kind;
    uint64_t at;
    bool shown_new = false;   // frames
    bool input_left = false;  // frames
};

step input_at(uint64_t at)
{
    return {step::input, at};
}
step change_at(uint64_t at)
{
    return {step::change, at};
}
step frame_at(uint64_t at, bool shown_new = false, bool input_left = false)
{
    return {step::frame, at, shown_new, input_left};
}
step ask_for(uint64_t at)
{
    return {step::ask, at};
}

}  // namespace

// Each case replays its history into a new FramePacing and then puts two questions to it at the
// same moment: is a frame due, and if not, how long and for what does the loop wait. Where a frame
// is due the expected timeout is 0.
TEST(FramePacing, DrawsWhenSomethingChangedAndWaitsOtherwise)
{
    struct pacing_case {
        const char* name;
        std::vector<step> history;
        uint64_t now;
        bool visible;
        // A point in time, unlike timeout below, which is a duration counted from now: at 1001 a
        // look_at of 1251 gives a timeout of 250.
        uint64_t look_at;
        bool due;
        uint64_t timeout;
        // Expected only while the window is visible and no frame is owed, be it idle or waiting
        // for a time asked for. It is false when a frame is due or merely held back by the rate,
        // and whenever the window is hidden.
        bool wake_event;
    };
    // The same value stands for no time to look again and, as a timeout, for a wait without end.
    const uint64_t never = no_deadline;
    // The waits follow from the last frame plus the interval, less now. Input at 1005 after a
    // frame at 1000 waits 1000 + 16 - 1005 = 11. Progress drawn at 1001 and asked about at 1300
    // waits 1001 + 500 - 1300 = 201. In the fall-back case the frame at 1300 comes 300 ms after
    // the input, past the 250 ms, so the wait is 1300 + 500 - 1316 = 484. Hidden cases take the
    // timeout from look_at alone, even with an earlier time asked for.
    const std::vector<pacing_case> cases = {
        // the first frame
        {"the first frame is drawn at once", {}, 1000, true, never, true, 0, false},
        {"a hidden first frame waits for a message or the slow tick", {}, 1000, false, 1250, false, 250, false},
        // idle
        {"idle: waits for a message or the wake-up, for ever", {frame_at(1000)}, 1001, true, never, false, never, true},
        {"idle with a build running: looks again at the slow tick",
         {frame_at(1000)},
         1001,
         true,
         1251,
         false,
         250,
         true},
        // input
        {"input right after a frame waits out the 16 ms, not for the wake-up",
         {frame_at(1000), input_at(1005)},
         1005,
         true,
         never,
         false,
         11,
         false},
        {"input 16 ms after a frame draws at once",
         {frame_at(1000), input_at(1016)},
         1016,
         true,
         never,
         true,
         0,
         false},
        {"after input a second frame, even showing nothing new",
         {frame_at(1000), input_at(1020), frame_at(1020)},
         1036,
         true,
         never,
         true,
         0,
         false},
        {"after input a third frame, even showing nothing new",
         {frame_at(1000), input_at(1020), frame_at(1020), frame_at(1036)},
         1052,
         true,
         never,
         true,
         0,
         false},
        {"three frames after input that show nothing new: idle again",
         {frame_at(1000), input_at(1020), frame_at(1020), frame_at(1036), frame_at(1052)},
         1068,
         true,
         never,
         false,
         never,
         true},
        {"frames go on while each shows something new",
         {input_at(1000), frame_at(1000), frame_at(1016), frame_at(1032, true)},
         1048,
         true,
         never,
         true,
         0,
         false},
        {"frames go on while the library keeps input for later",
         {input_at(1000), frame_at(1000), frame_at(1016), frame_at(1032, false, true)},
         1048,
         true,
         never,
         true,
         0,
         false},
        // background work
        {"a background change after a quiet spell draws at once",
         {frame_at(1000), change_at(4000)},
         4000,
         true,
         never,
         true,
         0,
         false},
        {"a background change right after a frame waits for the slower rate",
         {frame_at(1000), change_at(1010)},
         1010,
         true,
         never,
         false,
         490,
         false},
        {"progress without input: the next frame 500 ms after the last",
         {frame_at(1000), change_at(1001), frame_at(1001, true)},
         1300,
         true,
         never,
         false,
         201,
         false},
        {"progress without input: drawn once the 500 ms are over",
         {frame_at(1000), change_at(1001), frame_at(1001, true)},
         1501,
         true,
         never,
         true,
         0,
         false},
        {"input during progress draws within 16 ms",
         {frame_at(1000), change_at(1001), frame_at(1001, true), input_at(1010)},
         1017,
         true,
         never,
         true,
         0,
         false},
        {"250 ms after the last input, progress falls back to the slower rate",
         {input_at(1000), frame_at(1000, true), frame_at(1016, true), frame_at(1032, true), frame_at(1300, true)},
         1316,
         true,
         never,
         false,
         484,
         false},
        // times asked for
        {"a time asked for: waits for it, or a message or the wake-up",
         {frame_at(1000), ask_for(2000)},
         1999,
         true,
         never,
         false,
         1,
         true},
        {"a time asked for draws when it comes", {frame_at(1000), ask_for(2000)}, 2000, true, never, true, 0, false},
        {"a time asked for is drawn once",
         {frame_at(1000), ask_for(2000), frame_at(2000)},
         2001,
         true,
         never,
         false,
         never,
         true},
        {"a time asked for keeps the fast rate", {frame_at(1000), ask_for(1005)}, 1006, true, never, false, 10, false},
        // a hidden window
        {"minimised with a change pending: nothing drawn, no wake-up, the slow tick",
         {frame_at(1000), change_at(1100)},
         1100,
         false,
         1350,
         false,
         250,
         false},
        {"minimised with input pending: the same",
         {frame_at(1000), input_at(1100)},
         1100,
         false,
         1350,
         false,
         250,
         false},
        {"minimised with a time asked for: the slow tick only",
         {frame_at(1000), ask_for(1150)},
         1100,
         false,
         1350,
         false,
         250,
         false},
    };
    for (const pacing_case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so no pending frame or input time leaks into the next one.
        FramePacing pacing;
        for (const step& s : c.history) {
            switch (s.kind) {
            case step::input:
                note_input(pacing, s.at);
                break;
            case step::change:
                // A change carries no time of its own: the step's at is for the reader, and the
                // rate is counted from the last frame.
                note_change(pacing);
                break;
            case step::frame:
                note_frame(pacing, s.at, s.shown_new, s.input_left);
                break;
            case step::ask:
                ask_frame_at(pacing, s.at);
                break;
            }
        }
        EXPECT_EQ(frame_due(pacing, c.now, c.visible), c.due);
        const FrameWait wait = wait_for_next(pacing, c.now, c.visible, c.look_at);
        EXPECT_EQ(wait.timeout_ms, c.timeout);
        EXPECT_EQ(wait.wake_event, c.wake_event);
    }
}

TEST(FramePacing, ControllerInputIsWaitedForWheneverTheWindowCanBeSeen)
{
    // A press comes as no message: also while a frame owed to background
    // work waits out the slower rate, it must wake the loop, or it is drawn
    // up to background_interval_ms late.
    struct row {
        const char* name;
        bool frame_owed;
        bool visible;
        bool input_event;
    };
    // All four combinations of the two flags. The expected value follows visible alone, so a frame
    // owed must neither switch the wait for a controller on nor off.
    const row rows[] = {
        {"idle, visible", false, true, true},
        {"a background frame held back by the rate", true, true, true},
        {"hidden", false, false, false},
        {"hidden with a frame owed", true, false, false},
    };
    for (const row& r : rows) {
        FramePacing pacing;
        // Without a frame already drawn, a visible window would owe its first frame at once and
        // there would be nothing to wait for.
        note_frame(pacing, 1000, false, false);
        if (r.frame_owed)
            note_change(pacing);
        // Asked 100 ms after the frame and with no time to look again, so a finite timeout in the
        // visible row can only come from the frame owed.
        const FrameWait wait = wait_for_next(pacing, 1100, r.visible, no_deadline);
        EXPECT_EQ(wait.input_event, r.input_event) << r.name;
        if (r.frame_owed && r.visible) {
            // 1000 + 500 - 1100 = 400 ms are left of the slower rate. The controller has to be
            // able to cut this wait short.
            EXPECT_EQ(wait.timeout_ms, 1000 + background_interval_ms - 1100) << r.name;
        }
    }
}

// Each row hands one turn's news to an idle loop and searches for the first millisecond at which a
// frame is due, which checks both that it comes and that it does not come early.
TEST(FramePacing, WhatATurnBringsIsDrawnAtItsRate)
{
    // After an idle frame at 1000: the first time each piece of news makes a
    // frame due, and not before.
    struct row {
        const char* name;
        TurnNews news;
        uint64_t due_at;  // no_deadline: stays idle
    };
    // Every piece of news sets a single field, so the due time in its row can be put down to that
    // field alone.
    TurnNews build_change;
    build_change.background_change = true;
    TurnNews pad_press;
    pad_press.pad_input = true;
    TurnNews pad_shown;
    pad_shown.pad_shown = true;
    TurnNews asked;
    asked.frame_asked_at = 1200;
    TurnNews shown_again;
    shown_again.shown_again = true;
    // The news arrives at 1001, yet the expected times count from the frame at 1000: a pad's press
    // is due at 1016 and not 1017, a build's change at 1500 and not 1501.
    const row rows[] = {
        {"nothing", TurnNews(), no_deadline},
        {"a build started or ended: the background rate", build_change, 1000 + background_interval_ms},
        {"a pad's press: the input rate", pad_press, 1000 + frame_interval_ms},
        {"a pad's state shown: the background rate", pad_shown, 1000 + background_interval_ms},
        {"a frame asked for: at that time", asked, 1200},
        {"the window shown again: as after input", shown_again, 1000 + frame_interval_ms},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        FramePacing pacing;
        note_frame(pacing, 1000, false, false);
        note_turn(pacing, r.news, 1001);
        // no_deadline doubles as "none found", so an idle row passes when the search runs out
        // without a hit.
        uint64_t first_due = no_deadline;
        // The search stops at the first hit. Its end at 3000 lies well past the latest time
        // expected, 1500, so a late frame shows up as a wrong number and not as idle.
        for (uint64_t now = 1001; now <= 3000 && first_due == no_deadline; ++now)
            if (frame_due(pacing, now, true))
                first_due = now;
        EXPECT_EQ(first_due, r.due_at);
    }
}

// Here the reason for the next frame comes from the frame just drawn, with no input or change
// noted from outside. As above, the first due millisecond is searched for.
TEST(FramePacing, AFrameDrawnAsksForWhatItLeft)
{
    struct row {
        const char* name;
        DrawnFrame frame;
        uint64_t due_at;  // the next frame after the one at 1000; no_deadline: idle
    };
    DrawnFrame text_box;
    text_box.text_input = true;
    DrawnFrame pad_held;
    pad_held.pad_held = true;
    DrawnFrame shown_new;
    shown_new.shown_new = true;
    // Only a held button brings the fast rate: its next frame is due at 1016, while one that
    // merely showed something new leads to 1500. The cursor asks for its own tick.
    const row rows[] = {
        {"showed nothing new: idle", DrawnFrame(), no_deadline},
        {"showed something new: the next at the background rate", shown_new, 1000 + background_interval_ms},
        {"a text box's cursor: its tick", text_box, 1000 + text_cursor_tick_ms},
        {"a held pad button: as after input", pad_held, 1000 + frame_interval_ms},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        FramePacing pacing;
        note_frame(pacing, 900, false, false);  // the loop has drawn before
        note_drawn(pacing, 1000, r.frame);
        uint64_t first_due = no_deadline;
        // Starts at 1000, the time of the frame itself, so a frame that left another one due at
        // that very moment would be caught.
        for (uint64_t now = 1000; now <= 3000 && first_due == no_deadline; ++now)
            if (frame_due(pacing, now, true))
                first_due = now;
        EXPECT_EQ(first_due, r.due_at);
    }
}

// look_again_at gives a point in time, the earlier of two candidates: the step's due time, and the
// slow tick, which counts only when the window is hidden or slow work runs. With neither it gives
// no_deadline.
TEST(FramePacing, LooksAgainForSlowWorkAndTheStepsTime)
{
    struct row {
        const char* name;
        bool visible;
        bool slow_work;
        uint64_t due_at;
        uint64_t look_at;
    };
    // From 1000 the slow tick falls at 1250. A step due at 1100 comes before it and wins; one due
    // at 9000 loses to it when the window is hidden, but stands when the window is visible and
    // nothing runs.
    const row rows[] = {
        {"visible, nothing runs, nothing due: never", true, false, no_deadline, no_deadline},
        {"hidden: the slow tick", false, false, no_deadline, 1000 + slow_tick_ms},
        {"a build or a clean-up runs: the slow tick", true, true, no_deadline, 1000 + slow_tick_ms},
        {"the step's time before the slow tick", true, true, 1100, 1100},
        {"the slow tick before the step's time", false, false, 9000, 1000 + slow_tick_ms},
        {"only the step's time", true, false, 9000, 9000},
    };
    for (const row& r : rows)
        EXPECT_EQ(look_again_at(1000, r.visible, r.slow_work, r.due_at), r.look_at) << r.name;
}
