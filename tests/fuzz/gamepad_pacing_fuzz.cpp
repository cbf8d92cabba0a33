// Fuzz target: the gamepad service's pace over any facts.
//
// Asserts what the pace promises: while no controller is open or what it
// reads cannot be seen, samples are rare (arrivals and departures only);
// with the window in front a press reaches the interface within 20 ms; while
// input is held or moved within the last second, every report of a pad is
// taken (4 ms); more activity never samples less often; and the wait for a
// tick is bounded a little above the tick, so a lost signal costs one late
// sample.
#include "input/gamepad_pacing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

[[noreturn]] static void fail(const char* what)
{
    fprintf(stderr, "gamepad pacing: %s\n", what);
    abort();
}

static uint32_t tick(bool open, bool front, bool held, uint64_t since)
{
    PadPaceFacts facts;
    facts.controllers_open = open;
    facts.interface_in_front = front;
    facts.input_held = held;
    facts.ms_since_input = since;
    return gamepad_tick_ms(facts);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9)
        return 0;
    uint64_t since = 0;
    memcpy(&since, data + 1, 8);
    if (data[0] & 64)
        since %= 3000;  // around the second that counts as in use
    const bool open = (data[0] & 1) != 0, front = (data[0] & 2) != 0, held = (data[0] & 4) != 0;
    const uint32_t t = tick(open, front, held, since);

    if (!open || !front) {
        if (t < 200)
            fail("sampling often while nothing it reads can be seen");
    } else {
        if (t > 20)
            fail("a press in front could wait more than 20 ms");
        if ((held || since < 1000) && t > 4)
            fail("input in use is not taken at every report");
        if (!held && since >= 1000 && since != pad_no_input_yet && t < 10)
            fail("a quiet pad is sampled as if in use");
    }
    // More activity never samples less often.
    if (open && front) {
        if (tick(true, true, true, since) > t || tick(true, true, held, since / 2) > t)
            fail("more activity sampled less often");
        if (tick(true, false, held, since) < t || tick(false, true, held, since) < t)
            fail("less to see sampled more often");
    }
    const uint32_t bound = gamepad_wait_bound_ms(t);
    if (bound <= t || bound > t + 50)
        fail("the wait for a tick is not bounded a little above it");
    return 0;
}
