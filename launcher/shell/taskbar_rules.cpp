#include "shell/taskbar_rules.h"

TaskbarStep taskbar_step(const TaskbarFacts& facts, TaskbarMemory& memory)
{
    TaskbarStep step;
    TaskbarProgress wanted = TaskbarProgress::none;
    uint32_t permille = 0;
    if (facts.install_running && facts.bytes_total > 0) {
        wanted = TaskbarProgress::fraction;
        const uint64_t done = facts.bytes_done < facts.bytes_total ? facts.bytes_done : facts.bytes_total;
        // Rounded down, in 128 bits, so that no size overflows the product or
        // rounds up through a double: all of the bar only once every byte is
        // written.
        permille = (uint32_t)((unsigned __int128)done * 1000 / facts.bytes_total);
    } else if (facts.install_running || facts.build_running) {
        wanted = TaskbarProgress::indeterminate;  // an image being inspected, or a build: no fraction known
    } else if (facts.failure_shown) {
        wanted = TaskbarProgress::error;
        permille = 1000;
    }
    if (!memory.sent || wanted != memory.shown) {
        step.set_progress = true;
        step.progress = wanted;
    }
    const bool has_value = wanted == TaskbarProgress::fraction || wanted == TaskbarProgress::error;
    if (has_value && (step.set_progress || permille != memory.permille)) {
        step.set_value = true;
        step.permille = permille;
    }
    memory.sent = true;
    memory.shown = wanted;
    memory.permille = has_value ? permille : 0;

    const bool running = facts.install_running || facts.build_running;
    if (running && !memory.job_running)
        memory.job_started_ms = facts.now_ms;
    if (!running && memory.job_running && !facts.in_front && facts.now_ms >= memory.job_started_ms &&
        facts.now_ms - memory.job_started_ms >= long_job_ms)
        step.flash = true;
    memory.job_running = running;
    return step;
}
