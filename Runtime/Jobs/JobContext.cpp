#include "Runtime/Jobs/JobContext.h"

#include <atomic>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"

namespace
{
    // Slot nodes in slot order: a node's position is its number.
    struct JobContextSlots
    {
        AtomicNode nodes[kJobContextSlotCount];
        AtomicStack freeSlots;
        std::atomic<int> freeCount;
        std::atomic<bool> reportedExhausted;

        JobContextSlots() : freeCount(0), reportedExhausted(false)
        {
            for (int i = kJobContextSlotCount - 1; i >= 0; --i)
            {
                nodes[i]._next = nullptr;
                nodes[i].data[0] = nodes[i].data[1] = nodes[i].data[2] = nullptr;
                freeSlots.Push(&nodes[i]);
            }
            freeCount.store(kJobContextSlotCount);
        }
    };

    JobContextSlots& GetSlots()
    {
        static JobContextSlots s_Slots;
        return s_Slots;
    }

    thread_local int32_t t_JobContext = 0;
}

int32_t AcquireJobContextSlot(int32_t flags)
{
    JobContextSlots& slots = GetSlots();
    AtomicNode* node = slots.freeSlots.Pop();
    if (node == nullptr)
    {
        if (!slots.reportedExhausted.exchange(true))
            LUDEX_LOG_ERROR("Every job context slot is in use (%d); the thread runs jobs without one", kJobContextSlotCount);
        t_JobContext = 0;
        return 0;
    }
    slots.freeCount.fetch_sub(1, std::memory_order_relaxed);
    const int32_t slot = static_cast<int32_t>(node - slots.nodes);
    t_JobContext = slot | (flags & ~(kJobContextSlotMask | kJobContextHasSlot)) | kJobContextHasSlot;
    return t_JobContext;
}

void ReleaseJobContextSlot()
{
    const int32_t value = t_JobContext;
    t_JobContext = 0;
    if ((value & kJobContextHasSlot) == 0)
        return;
    JobContextSlots& slots = GetSlots();
    slots.freeSlots.Push(&slots.nodes[value & kJobContextSlotMask]);
    slots.freeCount.fetch_add(1, std::memory_order_relaxed);
}

int32_t GetJobContextValue() { return t_JobContext; }

int GetJobThreadIndex()
{
    const int32_t value = t_JobContext;
    return (value & kJobContextHasSlot) ? (value & kJobContextSlotMask) + 1 : 0;
}

int GetFreeJobContextSlotCount() { return GetSlots().freeCount.load(std::memory_order_relaxed); }
