/*
 * Runs the kit's task rounds on a fixed set of engine threads. Start throws away earlier workers
 * and creates all threads and records before the first thread runs. Execute hands task i to worker
 * i through its record, signals start and waits on done, while WorkerMain sleeps on start, steps
 * the task to its end and signals done. Records are deleted only after their threads are joined,
 * since a running worker keeps reading its own record.
 */
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"

#include <atomic>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

HLRTThreadGroup* HLRTThreadGroup::Create(int32_t threadCount)
{
    void* memory = LUDEX_MALLOC_ALIGNED(kMemGI, sizeof(HLRTThreadGroup), 8);
    return new (memory) HLRTThreadGroup(threadCount < 1 ? 1 : threadCount);
}

HLRTThreadGroup::HLRTThreadGroup(int32_t threadCount)
    : m_ThreadCount(threadCount), m_Threads(kMemDynamicArray), m_Workers(kMemDynamicArray)
{
}

void HLRTThreadGroup::Release()
{
    // Create built the object in place inside this block, so it is destroyed by hand before the
    // block is freed.
    this->~HLRTThreadGroup();
    LUDEX_FREE(kMemGI, this);
}

HLRTThreadGroup::~HLRTThreadGroup()
{
    DestroyWorkers();
}

void HLRTThreadGroup::Start()
{
    DestroyWorkers();
    m_Threads.resize_initialized(size_t(m_ThreadCount), static_cast<Thread*>(nullptr));
    m_Workers.resize_initialized(size_t(m_ThreadCount), static_cast<WorkerRecord*>(nullptr));
    CreateWorkers();
    StartThreads();
}

void HLRTThreadGroup::CreateWorkers()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        m_Threads[i] = LUDEX_NEW(Thread, kMemGI)();
        m_Workers[i] = LUDEX_NEW(WorkerRecord, kMemGI)();
        m_Workers[i]->thread = nullptr;
        m_Workers[i]->task = nullptr;
    }
}

void HLRTThreadGroup::StartThreads()
{
    ConsolePrintf("Setting up %d worker threads for Enlighten.\n", m_ThreadCount);
    for (size_t i = 0; i < m_Workers.size(); ++i)
    {
        WorkerRecord* worker = m_Workers[i];
        worker->task = nullptr;
        worker->thread = m_Threads[i];
        worker->start.Reset();
        worker->thread->SetName("EnlightenWorker");
        // Below the engine default; set before the start, since the start itself reads the priority.
        worker->thread->SetPriority(1);
        worker->thread->Run(&HLRTThreadGroup::WorkerMain, worker, 0, -1);
    }
}

void* HLRTThreadGroup::WorkerMain(void* userData)
{
    WorkerRecord* worker = static_cast<WorkerRecord*>(userData);
    Thread* thread = worker->thread;
    ConsolePrintf("  Thread -> id: %llx -> priority: %d \n",
        static_cast<unsigned long long>(Thread::GetCurrentThreadID()), thread->GetPriority());
    while (!thread->IsQuitSignaled())
    {
        worker->start.WaitForSignal(-1);
        if (thread->IsQuitSignaled())
            break;
        if (worker->task != nullptr)
        {
            RunTask(*worker->task);
            worker->task = nullptr;
        }
        // The reset has to come before done: once done is signalled, Execute can return and the
        // next round can signal start, and a later reset would wipe that signal out.
        worker->start.Reset();
        worker->done.Signal();
    }
    return nullptr;
}

void HLRTThreadGroup::RunTask(const Enlighten::TaskRecord& task)
{
    for (;;)
    {
        // At least one step runs before the stop check is asked, and the check is optional.
        const bool more = Enlighten::ExecuteTaskStep(task.processor, task.workerIndex);
        if (!more || (task.stopCheck != nullptr && task.stopCheck->ShouldStop()))
            break;
    }
}

void HLRTThreadGroup::Execute(Enlighten::TaskRecord* tasks, const char*)
{
    ++m_Rounds;
    for (int32_t i = 0; i < GetNumThreads() && size_t(i) < m_Workers.size(); ++i)
    {
        WorkerRecord* worker = m_Workers[size_t(i)];
        // Task and reset come before the start signal. The worker may finish at once, and a reset
        // after that would drop its done and leave the wait below hanging.
        worker->task = &tasks[i];
        worker->done.Reset();
        worker->start.Signal();
    }
    for (size_t i = 0; i < m_Workers.size() && i < size_t(GetNumThreads()); ++i)
        m_Workers[i]->done.WaitForSignal(-1);
}

void HLRTThreadGroup::StopThreads()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        Thread* thread = m_Threads[i];
        if (thread == nullptr)
            continue;
        // Quit is set before the wake-up, so a worker sleeping on start sees it as soon as it
        // wakes. In the reverse order it could pass the check, reset start and sleep again, and
        // the join would not return.
        thread->SignalQuit();
        if (m_Workers[i] != nullptr)
            m_Workers[i]->start.Signal();
        thread->WaitForExit(true);
    }
}

void HLRTThreadGroup::DestroyWorkers()
{
    // With empty arrays all of this does nothing, so Stop, Start and the destructor may follow one
    // another freely.
    StopThreads();
    for (Thread*& thread : m_Threads)
    {
        LUDEX_DELETE(thread, kMemGI);
        thread = nullptr;
    }
    for (WorkerRecord*& worker : m_Workers)
    {
        LUDEX_DELETE(worker, kMemGI);
        worker = nullptr;
    }
    m_Threads.clear_dealloc();
    m_Workers.clear_dealloc();
}
