// The gamepad service's sampling period as a rule: quick while a pad is in
// use, quick enough for a prompt press while the window is in front and
// quiet, rare while nothing the service reads can reach the user.
#include "input/gamepad_pacing.h"

#include <gtest/gtest.h>

TEST(GamepadPacing, TickBySituation)
{
    struct row {
        const char* name;
        PadPaceFacts facts;
        uint32_t tick_ms;
    };
    auto facts = [](bool open, bool front, bool held, uint64_t since) {
        PadPaceFacts f;
        f.controllers_open = open;
        f.interface_in_front = front;
        f.input_held = held;
        f.ms_since_input = since;
        return f;
    };
    const row rows[] = {
        // no controller: only arrivals matter
        {"none open, in front", facts(false, true, false, pad_no_input_yet), pad_tick_unseen_ms},
        {"none open, behind", facts(false, false, false, pad_no_input_yet), pad_tick_unseen_ms},
        {"none open, input just now", facts(false, true, false, 0), pad_tick_unseen_ms},
        // behind another window or minimised: the interface is fed nothing
        {"open, behind, held", facts(true, false, true, 0), pad_tick_unseen_ms},
        {"open, behind, quiet", facts(true, false, false, 60000), pad_tick_unseen_ms},
        // in front
        {"open, in front, never used", facts(true, true, false, pad_no_input_yet), pad_tick_ready_ms},
        {"open, in front, input just now", facts(true, true, false, 0), pad_tick_in_use_ms},
        {"open, in front, last input within the linger", facts(true, true, false, pad_in_use_linger_ms - 1),
         pad_tick_in_use_ms},
        {"open, in front, linger just over", facts(true, true, false, pad_in_use_linger_ms), pad_tick_ready_ms},
        {"open, in front, a minute quiet", facts(true, true, false, 60000), pad_tick_ready_ms},
        {"open, in front, held for a minute", facts(true, true, true, 60000), pad_tick_in_use_ms},
    };
    for (const row& r : rows)
        EXPECT_EQ(gamepad_tick_ms(r.facts), r.tick_ms) << r.name;
}

TEST(GamepadPacing, PromptWhereAPressCanBeSeen)
{
    // A press waits at most one tick for the sample that sees it; the frame
    // loop then draws at once. 20 ms is what a player still feels as instant.
    EXPECT_LT(pad_tick_ready_ms, 20u);
    EXPECT_LE(gamepad_wait_bound_ms(pad_tick_in_use_ms), 20u) << "a late timer may hold a tick in use this long";
    for (uint32_t tick : {pad_tick_in_use_ms, pad_tick_ready_ms, pad_tick_unseen_ms})
        EXPECT_GT(gamepad_wait_bound_ms(tick), tick) << tick;
}
