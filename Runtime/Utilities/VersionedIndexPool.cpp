/*
 * Hands out indices from a slot array that also stores the free list. A slot in use holds its own
 * index in the low 24 bits, a free one holds the next free index, and the top 8 bits count reuses.
 */
#include "Runtime/Utilities/VersionedIndexPool.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    RuntimeStatic<VersionedIndexPool> s_VersionedIndexPool(kMemUtility, 16, "Utilities", "VersionedIndexPool");
}

VersionedIndexPool& GetVersionedIndexPool()
{
    return *s_VersionedIndexPool;
}

VersionedIndexPool::VersionedIndexPool(MemLabelId label) : m_Slots(label), m_FreeHead(1)
{
    m_Slots.push_back(kIndexMask);
}

uint32_t VersionedIndexPool::AllocateVersioned()
{
    const uint32_t count = static_cast<uint32_t>(m_Slots.size());
    // The chain ends at the array's size, so reaching it means growing by one slot that links to
    // the new end.
    if (m_FreeHead == count)
        m_Slots.push_back((count + 1) & kIndexMask);
    const uint32_t index = m_FreeHead;
    const uint32_t slot = m_Slots[index];
    m_FreeHead = slot & kIndexMask;
    // The counter wraps from 255 to 0. The first allocation of slot 1 returns 0x01000001.
    const uint32_t counter = ((slot >> 24) + 1) & 0xFF;
    m_Slots[index] = (counter << 24) | index;
    return index | (counter << 24);
}

void VersionedIndexPool::Free(uint32_t index)
{
    index &= kIndexMask;
    if (index == 0 || index >= m_Slots.size() || (m_Slots[index] & kIndexMask) != index)
    {
        // Index 0, an index never handed out or one already free would corrupt the free chain.
        LUDEX_LOG_ERROR("VersionedIndexPool: index %u is not in use", index);
        return;
    }
    // Keeps the counter, so the next use of this slot gets a different version.
    m_Slots[index] = (m_Slots[index] & ~kIndexMask) | m_FreeHead;
    m_FreeHead = index;
}

void VersionedIndexPool::Destroy()
{
    m_Slots.clear_dealloc();
    m_FreeHead = 0xFFFFFFFF;
}
