/*
 * Starts detached threads and turns a failed start into false, and turns a caught exception into
 * text a job can record. A shared atomic count makes starts fail on demand for tests.
 */
#include "platform/job_thread.h"

#include <atomic>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

static std::atomic<int> threads_to_refuse{0};

bool start_detached_thread(std::function<void()> work) noexcept
{
    int refuse = threads_to_refuse.load();
    // Each refusal takes exactly one from the count, even when several threads start jobs at once.
    while (refuse > 0) {
        if (threads_to_refuse.compare_exchange_weak(refuse, refuse - 1))
            return false;
    }
    try {
        // The catch covers only making the thread; an exception that escapes work on the new
        // thread ends the process.
        std::thread(std::move(work)).detach();
        return true;
    } catch (...) {
        return false;
    }
}

void refuse_threads_for_testing(int count) noexcept
{
    threads_to_refuse.store(count);
}

std::string current_exception_text() noexcept
{
    try {
        try {
            // Rethrows the exception being handled to sort it by type; with none in flight this
            // would terminate the process.
            throw;
        } catch (const std::bad_alloc&) {
            return "out of memory";
        } catch (const std::system_error& error) {
            if (error.code() == std::errc::resource_unavailable_try_again)
                return "could not start a thread";
            return error.what();
        } catch (const std::exception& error) {
            return error.what();
        } catch (...) {
            return "unexpected error";
        }
    } catch (...) {
        // Building the text itself failed: no memory left for a string. This
        // one fits the string's inline buffer and needs none.
        return "out of memory";
    }
}
