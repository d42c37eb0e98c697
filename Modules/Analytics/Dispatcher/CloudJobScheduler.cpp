#include "Modules/Analytics/Dispatcher/CloudJobScheduler.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobQueue.h"

namespace
{
    constexpr size_t kCloudJobTempAllocatorSize = 32768;
    constexpr int32_t kCloudJobThreadPriority = 1;
}

bool CloudJobScheduler::Initialize()
{
    if (m_Initialized)
        return false;
    void* block = LUDEX_MALLOC_ALIGNED(kMemCloudService, sizeof(JobQueue), alignof(JobQueue));
    if (block == nullptr)
        return false;
    JobQueue* queue = new (block) JobQueue(1, kCloudJobTempAllocatorSize, -1, "CloudJob", "Worker");
    queue->SetThreadPriority(kCloudJobThreadPriority);
    m_Queue = queue;
    m_Initialized = true;
    return true;
}

bool CloudJobScheduler::Shutdown()
{
    if (!m_Initialized)
        return false;
    JobQueue* queue = m_Queue;
    m_Initialized = false;
    m_Queue = nullptr;
    queue->Shutdown(JobQueue::kQuitWhenEmpty);
    queue->~JobQueue();
    FreeWithLabel(queue, kMemCloudService);
    return true;
}

bool CloudJobScheduler::ScheduleJob(JobFunc function, void* userData)
{
    if (JobQueue* queue = m_Queue)
        queue->ScheduleJob(function, userData, nullptr, 0, JobQueue::kScheduleQueued);
    return true;
}
