// The GI kit's host threads: a fixed set of engine threads named "EnlightenWorker", each woken by
// its start semaphore to run one task record and reporting through its done semaphore. Start, Stop
// and Execute are called from the kit's worker thread only, one round at a time.
#pragma once

#include <cstdint>

#include "Platform/GIKit/EnlightenKit.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

class HLRTThreadGroup : public Enlighten::IThreadGroup
{
public:
    struct WorkerRecord
    {
        Thread* thread;
        Enlighten::TaskRecord* task;
        Semaphore start;
        Semaphore done;
    };

    // At least one thread.
    static HLRTThreadGroup* Create(int32_t threadCount);

    void Release() override;
    ~HLRTThreadGroup() override;
    // A second start stops and joins the workers of the first.
    void Start() override;
    void Stop() override { DestroyWorkers(); }
    int32_t GetNumThreads() override { return m_ThreadCount; }
    // Runs task record i on worker i and returns when every worker has signalled done.
    void Execute(Enlighten::TaskRecord* tasks, const char* roundName) override;

    // Rounds run so far (each Execute counts once).
    uint32_t GetExecutedRounds() const { return m_Rounds; }
    size_t GetWorkerCount() const { return m_Workers.size(); }

private:
    explicit HLRTThreadGroup(int32_t threadCount);
    void CreateWorkers();
    void StartThreads();
    void StopThreads();
    void DestroyWorkers();
    static void* WorkerMain(void* userData);
    static void RunTask(const Enlighten::TaskRecord& task);

    int32_t m_ThreadCount;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<WorkerRecord*> m_Workers;
    uint32_t m_Rounds = 0;
};
