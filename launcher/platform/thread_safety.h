// Locks that say what they guard, in a form the compiler checks.
//
// Clang's -Wthread-safety reads the attributes below: a datum marked
// QUILLMAR_GUARDED_BY(m) may only be read or written while m is held, a
// function marked QUILLMAR_REQUIRES(m) only be called with m held. Other
// compilers see nothing (the macros are empty), so the annotations cost
// nothing in the release build. The fuzz build and the test command's
// syntax-only pass compile with clang and turn every finding into an error.
//
// annotated_mutex is std::mutex with the annotations libstdc++'s lacks;
// mutex_lock holds one for a scope (it may be let go and taken again inside
// it), mutex_unlocked lets one go for a scope; mutex_condition waits on std::condition_variable through a
// mutex_lock. A condition is written as the loop it is, in the function that
// holds the lock, so the analysis sees each guarded read:
//
//     mutex_lock held(run.lock);
//     while (!run.done)
//         run.finished.wait(held);
//
// Any thread; nothing here owns anything but the lock itself.
#pragma once

#include <condition_variable>
#include <mutex>

// [SECTION] Annotations
// [SECTION] The mutex, its scoped lock and its condition

// -----------------------------------------------------------------------------
// [SECTION] Annotations
// -----------------------------------------------------------------------------

#if defined(__clang__)
#define QUILLMAR_THREAD_ANNOTATION(attribute) __attribute__((attribute))
#else
#define QUILLMAR_THREAD_ANNOTATION(attribute)
#endif

// A type whose objects are locks.
#define QUILLMAR_CAPABILITY(name) QUILLMAR_THREAD_ANNOTATION(capability(name))
// A type whose objects hold a lock for their lifetime.
#define QUILLMAR_SCOPED_CAPABILITY QUILLMAR_THREAD_ANNOTATION(scoped_lockable)
// A datum read and written only with the lock held.
#define QUILLMAR_GUARDED_BY(lock) QUILLMAR_THREAD_ANNOTATION(guarded_by(lock))
// A pointer whose target is read and written only with the lock held.
#define QUILLMAR_PT_GUARDED_BY(lock) QUILLMAR_THREAD_ANNOTATION(pt_guarded_by(lock))
// A function that takes the lock (or, without argument, the object it is a member of).
#define QUILLMAR_ACQUIRE(...) QUILLMAR_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// A function that lets the lock go.
#define QUILLMAR_RELEASE(...) QUILLMAR_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function called only with the lock held.
#define QUILLMAR_REQUIRES(...) QUILLMAR_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function called only without the lock (it takes the lock itself).
#define QUILLMAR_EXCLUDES(...) QUILLMAR_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function the analysis does not look into; say in a comment why.
#define QUILLMAR_NO_THREAD_SAFETY_ANALYSIS QUILLMAR_THREAD_ANNOTATION(no_thread_safety_analysis)

// -----------------------------------------------------------------------------
// [SECTION] The mutex, its scoped lock and its condition
// -----------------------------------------------------------------------------

class QUILLMAR_CAPABILITY("mutex") annotated_mutex {
public:
    annotated_mutex() = default;
    annotated_mutex(const annotated_mutex&) = delete;
    annotated_mutex& operator=(const annotated_mutex&) = delete;

    void lock() QUILLMAR_ACQUIRE() { mutex_.lock(); }
    void unlock() QUILLMAR_RELEASE() { mutex_.unlock(); }

private:
    friend class mutex_lock;
    std::mutex mutex_;
};

class QUILLMAR_SCOPED_CAPABILITY mutex_lock {
public:
    explicit mutex_lock(annotated_mutex& mutex) QUILLMAR_ACQUIRE(mutex) : held_(mutex.mutex_) {}
    ~mutex_lock() QUILLMAR_RELEASE() {}
    mutex_lock(const mutex_lock&) = delete;
    mutex_lock& operator=(const mutex_lock&) = delete;

    // Lets the lock go for a stretch of work, and takes it back.
    void unlock() QUILLMAR_RELEASE() { held_.unlock(); }
    void lock() QUILLMAR_ACQUIRE() { held_.lock(); }

private:
    friend class mutex_condition;
    std::unique_lock<std::mutex> held_;
};

// Lets a lock that a caller handed in go for a scope and takes it back at
// its end: what a function that is called with the lock held writes around
// its work without the lock (mutex_lock::unlock would name the caller's lock
// object, which the analysis cannot follow into the function).
class QUILLMAR_SCOPED_CAPABILITY mutex_unlocked {
public:
    mutex_unlocked(mutex_lock& held, [[maybe_unused]] annotated_mutex& mutex) QUILLMAR_RELEASE(mutex) : held_(held)
    {
        held_.unlock();
    }
    ~mutex_unlocked() QUILLMAR_RELEASE() { held_.lock(); }
    mutex_unlocked(const mutex_unlocked&) = delete;
    mutex_unlocked& operator=(const mutex_unlocked&) = delete;

private:
    mutex_lock& held_;
};

class mutex_condition {
public:
    // Lets the lock go until woken (or woken spuriously), then takes it back.
    void wait(mutex_lock& held) { condition_.wait(held.held_); }
    void notify_one() { condition_.notify_one(); }
    void notify_all() { condition_.notify_all(); }

private:
    std::condition_variable condition_;
};
