// What the job queue's sources share: the wait record, the job node pool and small helpers.
#pragma once

#include <chrono>
#include <cstdint>

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/Semaphore.h"

// One per thread that sleeps on a group; created on first need.
struct JobWaitRecord
{
    Semaphore semaphore;
};

using SpinClock = std::chrono::steady_clock;

// The calling thread's wait record.
JobWaitRecord* GetWaitRecord();
// Job nodes come from and go back to a pool every queue shares.
JobInfo* AllocateJobNode();
void FreeJobNode(JobInfo* job);

inline uint32_t Low32(uint64_t tag)
{
    return static_cast<uint32_t>(tag);
}
