// Planted lock mistakes, one of each kind the annotations exist to catch. The
// test command's thread-safety entry compiles this file alone and passes only
// when clang reports each of them; it is never built into a program.
#include "platform/thread_safety.h"

#include <windows.h>

#include <string>

namespace {

struct shared_record {
    annotated_mutex lock;
    mutex_condition changed;
    std::string text QUILLMAR_GUARDED_BY(lock);
    bool done QUILLMAR_GUARDED_BY(lock) = false;
};

void held_for(shared_record& record) QUILLMAR_REQUIRES(record.lock)
{
    record.text.clear();
}

// A read without the lock.
std::string read_unguarded(shared_record& record)
{
    return record.text;
}

// A write after the lock was let go.
void write_after_unlock(shared_record& record)
{
    mutex_lock held(record.lock);
    held.unlock();
    record.done = true;
}

// A call that needs the lock, made without it.
void call_without_lock(shared_record& record)
{
    held_for(record);
}

// A read while the lock is let go for a stretch of work.
void wait_reading_elsewhere(shared_record& record)
{
    mutex_lock held(record.lock);
    {
        mutex_unlocked released(held, record.lock);
        if (!record.done)
            Sleep(0);
    }
}

}  // namespace

void use_the_plants(shared_record* record);
void use_the_plants(shared_record* record)
{
    static_cast<void>(read_unguarded(*record));
    write_after_unlock(*record);
    call_without_lock(*record);
    wait_reading_elsewhere(*record);
}
