#include "Runtime/GfxDevice/ConcurrentFreeList.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

ConcurrentFreeList::ConcurrentFreeList(size_t recordSize, int prefillCount, MemLabelId label)
    : m_Stack(CreateAtomicStack()), m_RecordSize(recordSize), m_Label(label), m_Allocated(0)
{
    for (int i = 0; i < prefillCount; ++i)
        m_Stack->Push(Allocate());
}

ConcurrentFreeList::~ConcurrentFreeList()
{
    while (AtomicNode* record = m_Stack->Pop())
        LUDEX_FREE(m_Label, record);
    DestroyAtomicStack(m_Stack);
}

AtomicNode* ConcurrentFreeList::Allocate()
{
    m_Allocated.fetch_add(1, std::memory_order_relaxed);
    void* memory = LUDEX_MALLOC_ALIGNED(m_Label, m_RecordSize, 16);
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
