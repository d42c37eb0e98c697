/*
 * Lays out entries as offsets first, then makes one block and turns the offsets into pointers.
 * Adding only advances the running size and alignment, so no memory is taken before Commit. Commit
 * walks the entries in the order they were added.
 */
#include "Runtime/Allocator/BatchAllocator.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

BatchAllocator::BatchAllocator() : m_TotalSize(0), m_Count(0), m_MaxAlignment(4), m_Entries() {}

int BatchAllocator::Add(void* pointerSlot, int parentIndex, size_t elementSize, size_t elementCount, size_t alignment)
{
    return AddWithCopy(pointerSlot, parentIndex, elementSize, elementCount, alignment, 0);
}

int BatchAllocator::AddWithCopy(void* pointerSlot, int parentIndex, size_t elementSize, size_t elementCount,
    size_t alignment, size_t copySize)
{
    // Entries past the capacity would write outside the record.
    if (m_Count >= static_cast<size_t>(kMaxEntries))
    {
        LUDEX_LOG_ERROR("BatchAllocator holds at most %d entries", kMaxEntries);
        return -1;
    }
    if (alignment == 0)
        alignment = 1;
    // Rounds up to the alignment, which must be a power of two: a total of 10 with alignment 8
    // gives (10 + 7) & ~7 = 16.
    const size_t offset = (m_TotalSize + alignment - 1) & ~(alignment - 1);
    m_TotalSize = offset + elementSize * elementCount;
    // For powers of two this is the larger one: 8 and 4 give (7 | 3) + 1 = 8.
    m_MaxAlignment = ((alignment - 1) | (m_MaxAlignment - 1)) + 1;
    m_Entries[m_Count] = Entry{pointerSlot, parentIndex, offset, copySize};
    return static_cast<int>(m_Count++);
}

void* BatchAllocator::Commit(MemLabelId label)
{
    char* block = static_cast<char*>(
        MallocInternal(m_TotalSize, m_MaxAlignment, label, kAllocateOptionNone, __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;
    for (size_t i = 0; i < m_Count; ++i)
    {
        const Entry& e = m_Entries[i];
        void** target = e.parentIndex == -1
            ? static_cast<void**>(e.pointerSlot)
            : reinterpret_cast<void**>(
                  block + m_Entries[e.parentIndex].offset + reinterpret_cast<uintptr_t>(e.pointerSlot));
        char* destination = block + e.offset;
        // The copy must precede the store, which overwrites the source address. A copied parent
        // brings its old field pointers along, and its children then copy from those.
        if (e.copySize != 0)
            std::memcpy(destination, *target, e.copySize);
        *target = destination;
    }
    return block;
}
