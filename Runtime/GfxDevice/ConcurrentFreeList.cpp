/*
 * Serves records from a lock-free stack and falls back to the allocator when that is empty; Push
 * is the way back.
 */
#include "Runtime/GfxDevice/ConcurrentFreeList.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

ConcurrentFreeList::ConcurrentFreeList(size_t recordSize, int prefillCount, MemLabelId label, const char* source,
    int sourceLine)
    : m_Stack(CreateAtomicStack())
    , m_RecordSize(recordSize)
    , m_Label(label)
    , m_Source(source)
    , m_SourceLine(sourceLine)
    , m_Allocated(0)
{
    // A failed allocation is skipped, so the pool can start with fewer records than prefillCount.
    for (int i = 0; i < prefillCount; ++i)
        if (AtomicNode* record = Allocate())
            m_Stack->Push(record);
}

ConcurrentFreeList::~ConcurrentFreeList()
{
    // Frees just what is on the stack, so records still in use must be pushed back before the pool
    // goes.
    while (AtomicNode* record = m_Stack->Pop())
        LUDEX_FREE(m_Label, record);
    DestroyAtomicStack(m_Stack);
}

AtomicNode* ConcurrentFreeList::Allocate()
{
    void* memory = m_Source != nullptr
        ? MallocInternal(m_RecordSize, 16, m_Label, kAllocateOptionNone, m_Source, m_SourceLine)
        : LUDEX_MALLOC_ALIGNED(m_Label, m_RecordSize, 16);
    // Out of memory is fatal; where the fatal action returns, the pool just has no record.
    if (memory == nullptr)
        return nullptr;
    m_Allocated.fetch_add(1, std::memory_order_relaxed);
    // Clears the link header too; a record reused through Pop does not pass here.
    std::memset(memory, 0, m_RecordSize);
    return static_cast<AtomicNode*>(memory);
}

AtomicNode* ConcurrentFreeList::Pop()
{
    if (AtomicNode* record = m_Stack->Pop())
        return record;
    return Allocate();
}

void ConcurrentFreeList::Push(AtomicNode* record)
{
    m_Stack->Push(record);
}
