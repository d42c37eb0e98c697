#include "Runtime/Core/Callbacks/EndOfFrameCallback.h"

#include <atomic>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    struct EndOfFrameQueues
    {
        Mutex mutex;
        std::atomic<int> current{0};
        // Callbacks in either queue; read without the lock when a frame ends.
        std::atomic<int> queued{0};
        dynamic_array<EndOfFrameCallback*> queues[2] = {dynamic_array<EndOfFrameCallback*>(kMemThread),
            dynamic_array<EndOfFrameCallback*>(kMemThread)};
    };

    EndOfFrameQueues& Queues()
    {
        static EndOfFrameQueues* queues = new EndOfFrameQueues();
        return *queues;
    }

    // Pops callbacks one at a time so that one queued during the run joins the same pass.
    void DrainQueue(EndOfFrameQueues& q, int index)
    {
        for (;;)
        {
            EndOfFrameCallback* callback = nullptr;
            {
                Mutex::AutoLock lock(q.mutex);
                dynamic_array<EndOfFrameCallback*>& queue = q.queues[index];
                if (queue.empty())
                    return;
                callback = queue[0];
                queue.erase(queue.begin());
                q.queued.fetch_sub(1, std::memory_order_relaxed);
            }
            callback->Callback();
        }
    }
}

void EndOfFrameCallback::Enqueue(EndOfFrameCallback* callback, bool nextFrame)
{
    EndOfFrameQueues& q = Queues();
    Mutex::AutoLock lock(q.mutex);
    const int current = q.current.load(std::memory_order_relaxed);
    q.queues[nextFrame ? 1 - current : current].push_back(callback);
    q.queued.fetch_add(1, std::memory_order_release);
}

void TriggerEndOfFrameCallbacks()
{
    EndOfFrameQueues& q = Queues();
    const int current = q.current.load(std::memory_order_relaxed);
    if (q.queued.load(std::memory_order_acquire) == 0)
    {
        // Nothing queued: a callback queued meanwhile lands where it would after an empty drain.
        q.current.store(1 - current, std::memory_order_relaxed);
        return;
    }
    DrainQueue(q, current);
    Mutex::AutoLock lock(q.mutex);
    q.current.store(1 - current, std::memory_order_relaxed);
}

void DrainAllEndOfFrameCallbacks()
{
    TriggerEndOfFrameCallbacks();
    TriggerEndOfFrameCallbacks();
}

namespace
{
    void DrainAtShutdown(void*)
    {
        DrainAllEndOfFrameCallbacks();
    }

    // At shutdown the callbacks still queued run, so what they free does not outlive the program.
    RegisterRuntimeInitializeAndCleanup s_EndOfFrameQueuesRegistration(nullptr, &DrainAtShutdown);
}
