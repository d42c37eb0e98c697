/*
 * Runs long jobs on a private set of worker threads and carries callbacks from other threads to
 * the main thread. A callback's record travels through an atomic queue, and its node then goes to
 * a free stack for reuse. A job count and a waiting flag let a scheduling thread skip the mutex
 * unless the main thread is asleep or about to sleep. The global instance is null before creation
 * and after destruction.
 */
#include "Runtime/Jobs/BackgroundJobQueue.h"

#include <algorithm>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobContext.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    BackgroundJobQueue* g_BackgroundJobQueue = nullptr;

    // Node and record are one block: the record follows the node.
    constexpr size_t kNodeBlockSize = 64;
}

BackgroundJobQueue::BackgroundJobQueue()
{
    // The queue is built by placement new, so the destructor has to call ~JobQueue itself and free
    // the block under the same label.
    void* memory = LUDEX_MALLOC_ALIGNED(kMemJobScheduler, sizeof(JobQueue), 16);
    m_JobQueue = new (memory) JobQueue(kBackgroundJobWorkerCount, kTempAllocatorSize, -1, "Background Job", "Worker");
    m_JobQueue->SetThreadPriority(0);
    m_MainThreadJobs = CreateAtomicQueue(kMemThread);
    m_FreeNodes = CreateAtomicStack();
}

BackgroundJobQueue::~BackgroundJobQueue()
{
    // The workers stop first, because a running job may still queue a main-thread callback.
    // Callbacks left over are then dropped without being run.
    m_JobQueue->Shutdown(JobQueue::kQuitWhenEmpty);
    m_JobQueue->~JobQueue();
    LUDEX_FREE(kMemJobScheduler, m_JobQueue);
    m_JobQueue = nullptr;

    while (AtomicNode* node = m_MainThreadJobs->Dequeue())
        m_FreeNodes->Push(node);
    while (AtomicNode* node = m_FreeNodes->Pop())
        LUDEX_FREE(kMemThread, node);
    DestroyAtomicQueue(m_MainThreadJobs, kMemThread);
    DestroyAtomicStack(m_FreeNodes);
}

JobFence BackgroundJobQueue::ScheduleJob(JobFunc function, void* userData, const JobFence& dependency, int mode)
{
    return m_JobQueue->ScheduleJob(function, userData, dependency.group, dependency.version, mode);
}

bool BackgroundJobQueue::IsFenceDone(const JobFence& fence) const
{
    return m_JobQueue->IsFenceDone(fence.group, fence.version);
}

void BackgroundJobQueue::WaitForFence(const JobFence& fence)
{
    m_JobQueue->WaitForJobGroup(fence.group, fence.version, JobQueue::kWaitSleep);
}

void BackgroundJobQueue::ScheduleMainThreadJob(MainThreadFunc function, void* userData)
{
    AtomicNode* node = m_FreeNodes->Pop();
    if (node == nullptr)
    {
        node = static_cast<AtomicNode*>(LUDEX_MALLOC_ALIGNED(kMemThread, kNodeBlockSize, 16));
        node->_next = nullptr;
        node->data[0] = reinterpret_cast<char*>(node) + sizeof(AtomicNode);
        node->data[1] = nullptr;
        node->data[2] = nullptr;
    }
    // The queue hands back a different node than the one enqueued, carrying its data words: the
    // record travels with data[0].
    MainThreadJob* record = static_cast<MainThreadJob*>(node->data[0]);
    record->function = function;
    record->userData = userData;
    // Counted before it is enqueued, so that the main thread, which subtracts after dequeuing,
    // can't take the unsigned count below zero.
    m_MainThreadJobCount.fetch_add(1, std::memory_order_seq_cst);
    m_MainThreadJobs->Enqueue(node);
    // Either this load sees the waiting flag or the waiter's check sees the new count, as both
    // sides write before they read in one sequentially consistent order. Taking the mutex keeps
    // the notification from falling between that check and the sleep.
    if (m_MainThreadWaiting.load(std::memory_order_seq_cst))
    {
        std::lock_guard<std::mutex> lock(m_MainThreadWakeMutex);
        m_MainThreadWake.notify_one();
    }
}

bool BackgroundJobQueue::WaitForMainThreadJobs(std::chrono::microseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    // With a callback 50 microseconds ago and a time-out of 1000, this polls for 150 and may then
    // sleep for about 850.
    const Clock::time_point spinEnd = std::min(m_LastMainThreadJob + kMainThreadSpin, now + timeout);
    for (Clock::time_point t = now; t < spinEnd; t = Clock::now())
    {
        for (int i = 0; i < 32; ++i)
        {
            if (m_MainThreadJobCount.load(std::memory_order_seq_cst) > 0)
                return true;
            Thread::YieldProcessor();
        }
    }
    timeout -= std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - now);
    if (timeout.count() < 0)
        timeout = std::chrono::microseconds(0);
    std::unique_lock<std::mutex> lock(m_MainThreadWakeMutex);
    m_MainThreadWaiting.store(true, std::memory_order_seq_cst);
    const bool queued = m_MainThreadWake.wait_for(lock, timeout, [this] {
        return m_MainThreadJobCount.load(std::memory_order_seq_cst) > 0;
    });
    m_MainThreadWaiting.store(false, std::memory_order_seq_cst);
    return queued;
}

void BackgroundJobQueue::ExecuteMainThreadJobs()
{
    bool ran = false;
    while (AtomicNode* node = m_MainThreadJobs->Dequeue())
    {
        MainThreadJob* record = static_cast<MainThreadJob*>(node->data[0]);
        // The record is copied out before the node is freed, since another thread may take the
        // node and overwrite it at once.
        const MainThreadFunc function = record->function;
        void* const userData = record->userData;
        m_FreeNodes->Push(node);
        m_MainThreadJobCount.fetch_sub(1, std::memory_order_seq_cst);
        function(userData);
        ran = true;
    }
    if (ran)
        m_LastMainThreadJob = std::chrono::steady_clock::now();
}

void CreateBackgroundJobQueue()
{
    g_BackgroundJobQueue = LUDEX_NEW(BackgroundJobQueue, kMemThread)();
}

void DestroyBackgroundJobQueue()
{
    if (g_BackgroundJobQueue != nullptr)
        LUDEX_DELETE(g_BackgroundJobQueue, kMemThread);
    g_BackgroundJobQueue = nullptr;
}

BackgroundJobQueue* GetBackgroundJobQueue()
{
    return g_BackgroundJobQueue;
}
