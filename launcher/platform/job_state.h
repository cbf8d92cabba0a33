// The state of a background job, one vocabulary for every job the launcher
// runs (the install, the build in its PowerShell window, the update check, the
// problem report).
//
// Any thread: the job writes the state it publishes last, with one atomic
// store; the interface reads it every frame.
#pragma once

#include <cstdint>

enum class JobState : int32_t {
    NotStarted = 0,  // no run since the launcher started
    Running = 1,
    Succeeded = 2,
    Failed = 3,     // the record's error text says why
    Cancelled = 4,  // ended early because the user asked; nothing was changed
};

// The job has ended, in any of its three ways.
constexpr bool job_ended(JobState state)
{
    return state == JobState::Succeeded || state == JobState::Failed || state == JobState::Cancelled;
}
