// Packs several arrays (often a structure and the arrays it points to) into one labelled block.
// Entries are added first; Commit makes the block and fills every pointer slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

class BatchAllocator
{
public:
    static constexpr int kMaxEntries = 64;

    BatchAllocator();

    // pointerSlot is the address of a pointer to fill when parentIndex is -1, else its offset inside
    // the region of entry parentIndex (which must come earlier). Returns the entry's index.
    int Add(void* pointerSlot, int parentIndex, size_t elementSize, size_t elementCount, size_t alignment);
    // Adds an entry that is also filled with copySize bytes from the address its slot holds at Commit.
    int AddWithCopy(void* pointerSlot, int parentIndex, size_t elementSize, size_t elementCount, size_t alignment,
        size_t copySize);

    template<typename T>
    int Allocate(T*& pointer, size_t count = 1, size_t alignment = alignof(T))
    {
        return Add(&pointer, -1, sizeof(T), count, alignment);
    }
    // A pointer field of an earlier entry's structure.
    template<typename T, typename Parent>
    int AllocateField(int parentIndex, T* Parent::*field, size_t count, size_t alignment = alignof(T))
    {
        const Parent* base = nullptr;
        return Add(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(&(base->*field))), parentIndex, sizeof(T), count,
            alignment);
    }

    // Makes the block under the label and fills the slots; the first entry's pointer is the block,
    // which the caller later frees with FreeWithLabel.
    void* Commit(MemLabelId label);

    size_t GetTotalSize() const { return m_TotalSize; }
    size_t GetMaxAlignment() const { return m_MaxAlignment; }
    size_t GetCount() const { return m_Count; }
    size_t GetOffset(int index) const { return m_Entries[index].offset; }

private:
    struct Entry
    {
        void* pointerSlot;
        int32_t parentIndex;
        size_t offset;
        size_t copySize;
    };

    size_t m_TotalSize;
    size_t m_Count;
    size_t m_MaxAlignment;
    Entry m_Entries[kMaxEntries];
};
