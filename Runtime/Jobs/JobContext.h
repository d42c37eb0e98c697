// Job-context slots: a numbered slot per thread that runs jobs; the number (plus 1) is the thread
// index handed to jobs. Workers hold one for their whole life; other threads only while they run
// a job that needs one.
#pragma once

#include <cstdint>

#include "Runtime/Jobs/JobQueue.h"

// Enough for the largest main queue, the background queue, one private single-worker queue per
// subsystem and the threads outside any queue that run jobs at the same time.
constexpr int kBackgroundJobWorkerCount = 16;
constexpr int kJobContextSlotCount = JobQueue::kMaxWorkerCount + kBackgroundJobWorkerCount + 64;

enum JobContextBits : int32_t
{
    kJobContextSlotMask = (1 << 28) - 1,
    kJobContextHasSlot = 1 << 28,
    kJobContextManagedCall = 1 << 29,
    kJobContextCompiledCode = 1 << 30,
};

// Takes a free slot for the calling thread: value = slot | flags | bit 28, also stored as the
// thread's value. When every slot is held the thread runs without one (value 0, error logged once).
int32_t AcquireJobContextSlot(int32_t flags);
// Gives the thread's slot back; its value becomes 0.
void ReleaseJobContextSlot();
int32_t GetJobContextValue();
// The thread index jobs see: slot + 1, or 0 without a slot.
int GetJobThreadIndex();
int GetFreeJobContextSlotCount();
