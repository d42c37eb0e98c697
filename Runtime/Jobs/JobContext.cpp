/*
 * Lends a thread that runs jobs a numbered slot, kept with flag bits in one thread-local value.
 * JobContextScope takes a slot at the outermost level and reuses it at nested ones, saving the
 * outer state in Enter and putting it back in Leave, so the two must pair up on one thread. The
 * slot also picks the jump buffer through which compiled code leaves a job that fails.
 */
#include "Runtime/Jobs/JobContext.h"

#include <atomic>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Utilities/Word.h"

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
            // Pushed from last to first, so that slot 0 is the first one popped.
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

    std::jmp_buf s_JobContextJumpBuffers[kJobContextSlotCount];

    constexpr int32_t kJobContextLevelBits = kJobContextHasSlot | kJobContextManagedCall | kJobContextCompiledCode;
}

// The thread must not hold a slot already, as its number would be overwritten and never given
// back. When none is free the result is 0, and the error is logged only the first time.
int32_t AcquireJobContextSlot(int32_t flags)
{
    JobContextSlots& slots = GetSlots();
    AtomicNode* node = slots.freeSlots.Pop();
    if (node == nullptr)
    {
        if (!slots.reportedExhausted.exchange(true))
            LUDEX_LOG_ERROR("Every job context slot is in use (%d); the thread runs jobs without one",
                kJobContextSlotCount);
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
    // A thread whose acquire failed has nothing to return.
    if ((value & kJobContextHasSlot) == 0)
        return;
    JobContextSlots& slots = GetSlots();
    slots.freeSlots.Push(&slots.nodes[value & kJobContextSlotMask]);
    slots.freeCount.fetch_add(1, std::memory_order_relaxed);
}

int32_t GetJobContextValue()
{
    return t_JobContext;
}

int GetJobThreadIndex()
{
    const int32_t value = t_JobContext;
    // Slot 0 becomes index 1, because 0 stands for a thread without a slot.
    return (value & kJobContextHasSlot) ? (value & kJobContextSlotMask) + 1 : 0;
}

int GetFreeJobContextSlotCount()
{
    return GetSlots().freeCount.load(std::memory_order_relaxed);
}

std::jmp_buf& GetJobContextJumpBuffer(int32_t slot)
{
    return s_JobContextJumpBuffers[slot & kJobContextSlotMask];
}

void JobContextScope::Enter(int32_t flags)
{
    const int32_t old = t_JobContext;
    if (old & kJobContextHasSlot)
    {
        // The nested level shares the slot and so its jump buffer; without this copy, a later
        // abort in the outer job could jump to a point set by the inner one.
        if (old & kJobContextCompiledCode)
            std::memcpy(&m_SavedJump, &s_JobContextJumpBuffers[old & kJobContextSlotMask], sizeof(std::jmp_buf));
        m_Saved = old;
        // The managed-call and compiled-code bits come from flags alone, while the slot number and
        // the other old bits carry over.
        t_JobContext = (flags & ~(kJobContextSlotMask | kJobContextHasSlot)) | (old & ~kJobContextLevelBits) |
            kJobContextHasSlot;
    }
    else
    {
        // Zero tells Leave that this scope took the slot itself and has to release it.
        m_Saved = 0;
        AcquireJobContextSlot(flags);
    }
    m_Value = t_JobContext;
}

void JobContextScope::Leave()
{
    if ((m_Saved & kJobContextHasSlot) == 0)
    {
        ReleaseJobContextSlot();
        return;
    }
    if (m_Saved & kJobContextCompiledCode)
        std::memcpy(&s_JobContextJumpBuffers[m_Saved & kJobContextSlotMask], &m_SavedJump, sizeof(std::jmp_buf));
    t_JobContext = m_Saved;
}

void CompiledJobAbort(const char* exceptionTypeName, const char* message)
{
    {
        // Everything with a destructor ends before the jump.
        core::string text = FormatString(
            "%s: %s\nThis Exception was thrown from a job compiled with Sporan, which has "
            "limited exception support. Turn off sporan (Jobs -> Enable Sporan Compiler) to "
            "inspect full exceptions & stacktraces.",
            exceptionTypeName ? exceptionTypeName : "", message ? message : "");
        LogEntry entry = {};
        entry.message = text.c_str();
        entry.exceptionType = "";
        entry.strippedStackTrace = "";
        entry.stackTrace = "";
        entry.file = "";
        entry.line = -1;
        entry.column = -1;
        entry.mode = 0x460100;
        entry.identifier = 0;
        entry.forwardToCallbacks = true;
        DebugLogEntry(entry);
    }
    const int32_t value = t_JobContext;
    // The jump needs the frame that filled the buffer to be still active. Outside compiled code
    // the function returns to its caller after logging.
    if ((value & kJobContextHasSlot) && (value & kJobContextCompiledCode))
        std::longjmp(s_JobContextJumpBuffers[value & kJobContextSlotMask], 1);
}
