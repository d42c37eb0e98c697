#include "Runtime/Core/Callbacks/EndOfFrameCallback.h"

#include <atomic>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    struct EndOfFrameQueues
    {
        Mutex mutex;
        std::atomic<int> current{0};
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
}

void TriggerEndOfFrameCallbacks()
{
    EndOfFrameQueues& q = Queues();
    const int current = q.current.load(std::memory_order_relaxed);
    DrainQueue(q, current);
    Mutex::AutoLock lock(q.mutex);
    q.current.store(1 - current, std::memory_order_relaxed);
}

void DrainAllEndOfFrameCallbacks()
{
    TriggerEndOfFrameCallbacks();
    TriggerEndOfFrameCallbacks();
}
