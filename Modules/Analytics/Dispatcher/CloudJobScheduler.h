// The analytics client's own background thread: one job queue with a single worker, so its jobs run
// one at a time and in order.
#pragma once

#include "Runtime/Jobs/JobTypes.h"

class JobQueue;

class CloudJobScheduler
{
public:
    CloudJobScheduler() = default;
    ~CloudJobScheduler() { Shutdown(); }
    CloudJobScheduler(const CloudJobScheduler&) = delete;
    CloudJobScheduler& operator=(const CloudJobScheduler&) = delete;

    // Starts the "CloudJob" worker; false when it runs already.
    bool Initialize();
    // Stops and joins the worker; queued jobs still run first. False when not initialised.
    bool Shutdown();
    // Always true; without a worker the job is neither run nor reported.
    bool ScheduleJob(JobFunc function, void* userData);
    bool IsInitialized() const { return m_Initialized; }

private:
    bool m_Initialized = false;
    JobQueue* m_Queue = nullptr;
};
