// When the frame loop draws and how long it then waits: a pure rule over what
// the loop has seen and a millisecond clock, free of Windows calls.
//
// A frame is drawn when something can have changed (a message, a job's
// report, a build's end, a time asked for) and only while the window can be
// seen. After a change frames go on while each shows something new or the
// interface library still has input to work through (after input, a few more
// whatever they show); then the loop waits. Frames after input, and frames at
// a time asked for, come at most one per frame_interval_ms; frames that only
// follow background work one per background_interval_ms, since each frame
// costs the renderer far more than the progress it shows is worth.
//
// Main thread only: the record is the frame loop's own. The loop turns
// what it saw into the records below (TurnNews before it decides, DrawnFrame
// after a frame) and asks look_again_at how long it may sleep.
#pragma once

#include <cstdint>

constexpr uint64_t frame_interval_ms = 16;        // at most about 60 frames a second
constexpr uint64_t background_interval_ms = 500;  // a job's progress without input
constexpr uint64_t input_linger_ms = 250;         // after input, frames keep its rate this long
constexpr uint64_t slow_tick_ms = 250;            // minimised, occluded, a build or a cancel under way
constexpr uint64_t text_cursor_tick_ms = 100;     // a text box's cursor blinks without any input
constexpr int settle_frames_after_input = 3;      // a popup or a page switched mid-frame shows a frame or two late
constexpr uint64_t no_deadline = UINT64_MAX;

struct FramePacing {
    bool frame_wanted = true;    // a change not drawn yet; the first frame is one
    int settle_frames = 0;       // frames still drawn whatever they show
    bool drawn = false;          // a frame has been drawn
    uint64_t last_frame_at = 0;  // when the last frame was drawn
    bool had_input = false;
    uint64_t last_input_at = 0;       // when the last message came
    uint64_t frame_at = no_deadline;  // a frame asked for by then (a countdown's second, the text cursor)
};

struct FrameWait {
    uint64_t timeout_ms;  // no_deadline: until a message (or the wake-up) comes
    bool wake_event;      // also wait on the background wake-up
    bool input_event;     // also wait on the input wake-up (a controller's press)
};

// A message came at now: input, or the window changed (size, exposure).
void note_input(FramePacing& pacing, uint64_t now);

// Background work published something (a job's progress or end, a build's end).
void note_change(FramePacing& pacing);

// A frame is asked for no later than at.
void ask_frame_at(FramePacing& pacing, uint64_t at);

// A frame is to be drawn now.
[[nodiscard]] bool frame_due(const FramePacing& pacing, uint64_t now, bool visible);

// A frame was drawn at now: shown_new tells whether it differs from the one
// before, input_left whether the library kept input for the next frames.
void note_frame(FramePacing& pacing, uint64_t now, bool shown_new, bool input_left);

// How long to wait after this turn of the loop. look_at: when the loop must
// look again even without a change (no_deadline: never). A hidden window
// (minimised or occluded) waits only for messages and look_at; one that can be
// seen always waits for a controller's input too, which is drawn as input.
[[nodiscard]] FrameWait wait_for_next(const FramePacing& pacing, uint64_t now, bool visible, uint64_t look_at);

// What one turn of the loop saw after its messages, before it decides whether
// to draw.
struct TurnNews {
    bool background_change = false;         // the outcome step saw a build start or end
    bool pad_input = false;                 // a pad's press: drawn as promptly as a key's
    bool pad_shown = false;                 // a pad's state changed what is shown
    uint64_t frame_asked_at = no_deadline;  // a frame asked for by then (a job, a countdown's second)
    bool shown_again = false;               // the window is no longer occluded: drawn as after input
};
void note_turn(FramePacing& pacing, const TurnNews& news, uint64_t now);

// What a frame drawn at now showed.
struct DrawnFrame {
    bool shown_new = false;   // it differs from the one before
    bool input_left = false;  // the library kept input for the next frames
    bool text_input = false;  // a text box has the focus: its cursor blinks
    bool pad_held = false;    // a held pad button repeats, a held stick moves, only while frames come
};
void note_drawn(FramePacing& pacing, uint64_t now, const DrawnFrame& frame);

// When the loop must look again even without a change: a hidden window, a
// cancelled install's clean-up or a running build (slow_work) at the slow
// tick, and a time the outcome step asked for (due_at; no_deadline: none),
// whichever comes first.
[[nodiscard]] uint64_t look_again_at(uint64_t now, bool visible, bool slow_work, uint64_t due_at);
