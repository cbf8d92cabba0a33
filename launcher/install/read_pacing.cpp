/*
 * Keeps two optional callbacks, each behind its own mutex, which the setters replace and the job
 * side calls. A caller copies the shared pointer under the lock and invokes the copy after
 * release, so a setter can swap or clear a callback while the old one still blocks a thread. The
 * cancel query uses neither callback and reads the current job records.
 */
#include "install/read_pacing.h"

#include "install/game_files.h"
#include "install/install_job.h"
#include "platform/thread_safety.h"

#include <atomic>
#include <memory>

namespace {
struct {
    annotated_mutex lock;
    std::shared_ptr<const ReadPacing> pacing QUILLMAR_GUARDED_BY(lock);
} read_pacing;
std::atomic<bool> pacing_set{false};
struct {
    annotated_mutex lock;
    std::shared_ptr<const StartHold> hold QUILLMAR_GUARDED_BY(lock);
} start_hold;
}  // namespace

void set_read_pacing_for_testing(ReadPacing pacing)
{
    mutex_lock guard(read_pacing.lock);
    read_pacing.pacing = pacing ? std::make_shared<const ReadPacing>(std::move(pacing)) : nullptr;
    // Stored under the lock, so racing setters cannot leave the flag disagreeing with the pointer.
    pacing_set.store(read_pacing.pacing != nullptr);
}

void pace_job_read(uint64_t bytes_read)
{
    if (!pacing_set.load())
        return;
    std::shared_ptr<const ReadPacing> pacing;
    {
        mutex_lock guard(read_pacing.lock);
        pacing = read_pacing.pacing;
    }
    // Null if the pacing was cleared between the flag's load and the lock.
    if (pacing)
        (*pacing)(bytes_read);  // outside the lock: it may hold this thread for long
}

void set_install_start_hold_for_testing(StartHold hold)
{
    mutex_lock guard(start_hold.lock);
    start_hold.hold = hold ? std::make_shared<const StartHold>(std::move(hold)) : nullptr;
}

void hold_install_start()
{
    std::shared_ptr<const StartHold> hold;
    {
        mutex_lock guard(start_hold.lock);
        hold = start_hold.hold;
    }
    if (hold)
        (*hold)();  // outside the lock, as the pacing
}

bool paced_job_cancel_asked()
{
    const install_job* install = current_install_job();
    // A request counts only while its job is Running; otherwise the game files job decides.
    if (install != nullptr && install->install_status.load() == JobState::Running && install->cancel_requested.load())
        return true;
    const game_files_job* check = current_game_files_job();
    return check != nullptr && check->status.load() == JobState::Running && check->cancel_requested.load();
}
