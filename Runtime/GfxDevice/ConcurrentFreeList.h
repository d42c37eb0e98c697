// A lock-free pool of records of one size over an AtomicStack. Records start with their link header
// (an AtomicNode). Popping an empty pool allocates a new, zero-filled record; a popped record keeps
// what its last user left in it. The pool never shrinks; destroying it frees every pooled record.
// A pool given a source names it as the site of its allocations (in out-of-memory reports).
#pragma once

#include <atomic>
#include <cstddef>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/AtomicQueue.h"

class ConcurrentFreeList
{
public:
    ConcurrentFreeList(size_t recordSize, int prefillCount, MemLabelId label, const char* source = nullptr,
        int sourceLine = 0);
    ~ConcurrentFreeList();
    ConcurrentFreeList(const ConcurrentFreeList&) = delete;
    ConcurrentFreeList& operator=(const ConcurrentFreeList&) = delete;

    AtomicNode* Pop();
    void Push(AtomicNode* record);
    // Records allocated since construction, the pre-filled ones included.
    int GetAllocatedCount() const { return m_Allocated.load(std::memory_order_relaxed); }

private:
    AtomicNode* Allocate();

    AtomicStack* m_Stack;
    size_t m_RecordSize;
    MemLabelId m_Label;
    const char* m_Source;
    int m_SourceLine;
    std::atomic<int> m_Allocated;
};
