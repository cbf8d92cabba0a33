#include "install/read_pacing.h"

#include "platform/thread_safety.h"

#include <atomic>
#include <memory>

namespace {
struct {
    annotated_mutex lock;
    std::shared_ptr<const ReadPacing> pacing QUILLMAR_GUARDED_BY(lock);
} read_pacing;
std::atomic<bool> pacing_set{false};
}  // namespace

void set_read_pacing_for_testing(ReadPacing pacing)
{
    mutex_lock guard(read_pacing.lock);
    read_pacing.pacing = pacing ? std::make_shared<const ReadPacing>(std::move(pacing)) : nullptr;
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
    if (pacing)
        (*pacing)(bytes_read);  // outside the lock: it may hold this thread for long
}
