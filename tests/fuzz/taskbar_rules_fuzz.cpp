// Fuzz target: the taskbar button over any run of frames (jobs starting and
// ending, sizes from nothing to the largest, the window coming and going,
// the clock standing still, the button made again).
//
// A button of our own takes each frame's calls. Asserts, after every frame,
// against a reference written from what the button promises: it shows the
// install's fraction while the install knows its size (per mille of the
// bytes written, rounded down, and all of the bar only once every byte is
// written), the going-on state while a build runs or the image is inspected,
// red and full after a failure and nothing otherwise; a frame whose facts
// did not change makes no call; and the button flashes exactly when a job
// that ran at least long_job_ms since it started ends with the window behind.
#include "shell/taskbar_rules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

[[noreturn]] static void fail(const char* what, size_t frame)
{
    fprintf(stderr, "taskbar: %s (frame %zu)\n", what, frame);
    abort();
}

struct Button {
    bool set = false;
    TaskbarProgress progress = TaskbarProgress::none;
    uint32_t permille = 0;
    size_t flashes = 0;
};

static void apply(const TaskbarStep& step, Button& button)
{
    if (step.set_progress) {
        button.set = true;
        button.progress = step.progress;
        if (step.progress == TaskbarProgress::none || step.progress == TaskbarProgress::indeterminate)
            button.permille = 0;
    }
    if (step.set_value)
        button.permille = step.permille;
    if (step.flash)
        ++button.flashes;
}

// Sizes spread over every scale, the largest ones included.
static uint64_t size_from(const uint8_t* p)
{
    uint64_t raw = 0;
    memcpy(&raw, p, 8);
    const unsigned shift = p[8] % 65;
    return shift == 64 ? raw : raw >> shift;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t frame_bytes = 1 + 9 + 9 + 2;
    TaskbarMemory memory;
    Button button;
    TaskbarFacts facts;
    bool job_was_running = false;
    uint64_t job_started = 0;
    size_t expected_flashes = 0;
    for (size_t frame = 0; (frame + 1) * frame_bytes <= size; ++frame) {
        const uint8_t* p = data + frame * frame_bytes;
        const uint8_t flags = p[0];
        facts.install_running = (flags & 1) != 0;
        facts.build_running = (flags & 2) != 0;
        facts.failure_shown = (flags & 4) != 0;
        facts.in_front = (flags & 8) != 0;
        if (flags & 16) {
            facts.bytes_done = size_from(p + 1);
            facts.bytes_total = size_from(p + 10);
        }
        // The clock only goes forward, by up to 65 s a frame.
        uint16_t step_ms = 0;
        memcpy(&step_ms, p + 19, 2);
        facts.now_ms += step_ms;
        if (flags & 32) {  // the button was made again (Explorer restarted)
            memory.sent = false;
            const size_t flashes = button.flashes;
            button = Button();
            button.flashes = flashes;
        }

        const TaskbarStep step = taskbar_step(facts, memory);
        apply(step, button);

        TaskbarProgress wanted = TaskbarProgress::none;
        uint32_t permille = 0;
        if (facts.install_running && facts.bytes_total > 0) {
            wanted = TaskbarProgress::fraction;
            const uint64_t done = facts.bytes_done < facts.bytes_total ? facts.bytes_done : facts.bytes_total;
            permille = (uint32_t)((unsigned __int128)done * 1000 / facts.bytes_total);
            if (done < facts.bytes_total && permille == 1000)
                permille = 999;
        } else if (facts.install_running || facts.build_running) {
            wanted = TaskbarProgress::indeterminate;
        } else if (facts.failure_shown) {
            wanted = TaskbarProgress::error;
            permille = 1000;
        }
        if (!button.set)
            fail("nothing was sent to the button", frame);
        if (button.progress != wanted)
            fail("the button shows another state", frame);
        if (button.permille != permille)
            fail("the button shows another part of the bar", frame);

        const bool running = facts.install_running || facts.build_running;
        if (running && !job_was_running)
            job_started = facts.now_ms;
        if (!running && job_was_running && !facts.in_front && facts.now_ms - job_started >= long_job_ms)
            ++expected_flashes;
        job_was_running = running;
        if (button.flashes != expected_flashes)
            fail(button.flashes > expected_flashes ? "a flash nobody needed" : "a long job ended unseen without a flash",
                 frame);

        // The same facts again: nothing to do.
        const TaskbarStep again = taskbar_step(facts, memory);
        if (again.set_progress || again.set_value || again.flash)
            fail("a frame whose facts did not change made a call", frame);
    }
    return 0;
}
