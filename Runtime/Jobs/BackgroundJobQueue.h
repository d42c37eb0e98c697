// The background job queue: long or blocking work on a private queue of its own threads, and
// callbacks that other threads queue for the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Runtime/Jobs/JobQueue.h"

class AtomicQueue;
class AtomicStack;

class BackgroundJobQueue
{
public:
    typedef void (*MainThreadFunc)(void* userData);
    static constexpr size_t kTempAllocatorSize = 32768;

    BackgroundJobQueue();
    ~BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    // Fences belong to the private queue: test and wait on them here, and use them as dependencies
    // only of work scheduled here.
    JobFence ScheduleJob(JobFunc function, void* userData, const JobFence& dependency = JobFence(),
        int mode = JobQueue::kScheduleQueued);
    bool IsFenceDone(const JobFence& fence) const;
    void WaitForFence(const JobFence& fence);

    // Any thread.
    void ScheduleMainThreadJob(MainThreadFunc function, void* userData);
    // Main thread only: runs every queued callback, including those queued meanwhile.
    void ExecuteMainThreadJobs();
    // Main thread only: returns once a callback is queued (true) or the time is up (false), so
    // that a thread waiting for callbacks wakes when one arrives instead of polling. Shortly after
    // callbacks ran (kMainThreadSpin) it polls before it sleeps: a reply to work that a callback
    // started often follows within microseconds, and waking a sleeper costs tens of them.
    bool WaitForMainThreadJobs(std::chrono::microseconds timeout);

    static constexpr std::chrono::microseconds kMainThreadSpin{200};

    JobQueue* GetJobQueue() { return m_JobQueue; }

private:
    struct MainThreadJob
    {
        MainThreadFunc function;
        void* userData;
    };

    JobQueue* m_JobQueue;
    AtomicQueue* m_MainThreadJobs;
    AtomicStack* m_FreeNodes;
    std::atomic<uint32_t> m_MainThreadJobCount{0};
    std::atomic<bool> m_MainThreadWaiting{false};
    // When ExecuteMainThreadJobs last ran a callback (main thread only).
    std::chrono::steady_clock::time_point m_LastMainThreadJob{};
    std::mutex m_MainThreadWakeMutex;
    std::condition_variable m_MainThreadWake;
};

void CreateBackgroundJobQueue();
void DestroyBackgroundJobQueue();
BackgroundJobQueue* GetBackgroundJobQueue();
