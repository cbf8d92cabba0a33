// Starting the detached threads that background jobs run on, without letting
// anything be thrown across the job's boundary.
//
// Any thread may call these. A job whose thread cannot be started ends as a
// failure of that job; a job body catches what escapes it and records
// current_exception_text as its failure.
#pragma once

#include <functional>
#include <string>

// Runs work on a new detached thread. False, with nothing started, when the
// thread (or the copy of work) could not be made. Never throws.
[[nodiscard]] bool start_detached_thread(std::function<void()> work) noexcept;

// For tests: the next count calls of start_detached_thread fail as if the
// system had no thread to give.
void refuse_threads_for_testing(int count) noexcept;

// Called inside a catch block: a short English text for the exception being
// handled ("out of memory", "could not start a thread", or the exception's own
// text); never empty.
[[nodiscard]] std::string current_exception_text() noexcept;
