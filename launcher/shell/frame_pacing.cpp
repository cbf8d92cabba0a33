/*
 * Decides when the next frame is drawn and how long the caller may wait for it, from times passed
 * in. Input, changes and timed requests collect in one FramePacing, which frame_due and
 * wait_for_next both test against the same rate limit. After drawing, note_drawn settles what was
 * served and asks for what must follow.
 */
#include "shell/frame_pacing.h"

void note_input(FramePacing& pacing, uint64_t now)
{
    pacing.frame_wanted = true;
    pacing.settle_frames = settle_frames_after_input;
    pacing.had_input = true;
    pacing.last_input_at = now;
}

void note_change(FramePacing& pacing)
{
    pacing.frame_wanted = true;
}

void ask_frame_at(FramePacing& pacing, uint64_t at)
{
    // One slot holds the earliest request; a later one is dropped and must be asked for again.
    if (at < pacing.frame_at)
        pacing.frame_at = at;
}

static bool time_asked_for(const FramePacing& pacing, uint64_t now)
{
    return pacing.frame_at <= now;
}

static bool wants_frame(const FramePacing& pacing, uint64_t now)
{
    return pacing.frame_wanted || time_asked_for(pacing, now);
}

// The earliest time the next frame may be drawn.
static uint64_t next_frame_allowed(const FramePacing& pacing, uint64_t now)
{
    if (!pacing.drawn)
        return 0;
    const bool after_input = pacing.had_input && now < pacing.last_input_at + input_linger_ms;
    const bool fast = after_input || time_asked_for(pacing, now);
    return pacing.last_frame_at + (fast ? frame_interval_ms : background_interval_ms);
}

bool frame_due(const FramePacing& pacing, uint64_t now, bool visible)
{
    return visible && wants_frame(pacing, now) && now >= next_frame_allowed(pacing, now);
}

void note_frame(FramePacing& pacing, uint64_t now, bool shown_new, bool input_left)
{
    pacing.drawn = true;
    pacing.last_frame_at = now;
    // A request that has come due is served by this frame; left in place it would keep asking at
    // the fast rate. One still ahead stays.
    if (time_asked_for(pacing, now))
        pacing.frame_at = no_deadline;
    if (pacing.settle_frames > 0)
        --pacing.settle_frames;
    // Overwrites earlier wishes: with settle_frames at 2, this frame leaves 1 and wants another,
    // the next leaves 0 and drawing can stop.
    pacing.frame_wanted = pacing.settle_frames > 0 || shown_new || input_left;
}

static uint64_t time_until(uint64_t deadline, uint64_t now)
{
    // Subtracting now would turn the endless wait into a finite one.
    if (deadline == no_deadline)
        return no_deadline;
    return deadline > now ? deadline - now : 0;
}

FrameWait wait_for_next(const FramePacing& pacing, uint64_t now, bool visible, uint64_t look_at)
{
    const uint64_t until_look = time_until(look_at, now);
    if (!visible)
        return {until_look, false, false};
    if (wants_frame(pacing, now)) {
        // A frame is owed and only the rate holds it back. The wake-up could
        // only ask for the same frame, so it stays signalled for later; input
        // could make it due sooner (the rate after input is faster).
        const uint64_t until_allowed = time_until(next_frame_allowed(pacing, now), now);
        return {until_look < until_allowed ? until_look : until_allowed, false, true};
    }
    const uint64_t until_asked = time_until(pacing.frame_at, now);
    return {until_look < until_asked ? until_look : until_asked, true, true};
}

void note_turn(FramePacing& pacing, const TurnNews& news, uint64_t now)
{
    if (news.background_change)
        note_change(pacing);
    if (news.pad_input)
        note_input(pacing, now);
    else if (news.pad_shown)
        note_change(pacing);
    if (news.frame_asked_at != no_deadline)
        ask_frame_at(pacing, news.frame_asked_at);
    if (news.shown_again)
        note_input(pacing, now);
}

void note_drawn(FramePacing& pacing, uint64_t now, const DrawnFrame& frame)
{
    // Must come first: it recomputes frame_wanted and uses up a settle frame, which would undo
    // part of the note_input below.
    note_frame(pacing, now, frame.shown_new, frame.input_left);
    if (frame.text_input)
        ask_frame_at(pacing, now + text_cursor_tick_ms);
    if (frame.pad_held)
        note_input(pacing, now);
}

uint64_t look_again_at(uint64_t now, bool visible, bool slow_work, uint64_t due_at)
{
    // Otherwise due_at alone decides, so an idle visible window gets no regular look.
    const uint64_t slow_look = !visible || slow_work ? now + slow_tick_ms : no_deadline;
    return due_at < slow_look ? due_at : slow_look;
}
