/*
 * Turns the pace facts into a tick of 250, 4 or 14 ms, tested in that order, and bounds its wait.
 */
#include "input/gamepad_pacing.h"

uint32_t gamepad_tick_ms(const PadPaceFacts& facts)
{
    if (!facts.controllers_open || !facts.interface_in_front)
        return pad_tick_unseen_ms;
    if (facts.input_held || facts.ms_since_input < pad_in_use_linger_ms)
        return pad_tick_in_use_ms;
    return pad_tick_ready_ms;
}

uint32_t gamepad_wait_bound_ms(uint32_t tick_ms)
{
    return tick_ms + 16;
}
