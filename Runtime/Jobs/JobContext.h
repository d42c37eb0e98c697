// Job-context slots: a numbered slot per thread that runs jobs; the number (plus 1) is the thread
// index handed to jobs. Workers hold one for their whole life; other threads only while they run
// a job that needs one.
#pragma once

#include <csetjmp>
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

// The slot's jump buffer: compiled job code that aborts returns through it to the job's caller.
std::jmp_buf& GetJobContextJumpBuffer(int32_t slot);

// Nests job contexts on one thread: the outermost level takes a slot (and gives it back), inner
// levels share it and change only the flags; each level keeps its own jump target.
class JobContextScope
{
public:
    JobContextScope() : m_Value(0), m_Saved(0) {}
    JobContextScope(const JobContextScope&) = delete;
    JobContextScope& operator=(const JobContextScope&) = delete;

    void Enter(int32_t flags);
    void Leave();
    int32_t GetValue() const { return m_Value; }

private:
    int32_t m_Value;
    int32_t m_Saved;
    std::jmp_buf m_SavedJump;
};

// The abort hook of compiled job code: logs "type: message" with the note on limited exception
// support, then jumps back to the job's caller through the slot's armed jump buffer. Without an
// armed buffer (not inside compiled job code) it only logs and returns.
void CompiledJobAbort(const char* exceptionTypeName, const char* message);
