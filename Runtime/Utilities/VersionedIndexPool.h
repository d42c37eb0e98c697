// 24-bit indices with an 8-bit reuse counter per slot. Index 0 is reserved and never handed out.
// Freed indices are reused last freed, first reused. Not thread-safe.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class VersionedIndexPool
{
public:
    static constexpr uint32_t kIndexMask = 0xFFFFFF;

    explicit VersionedIndexPool(MemLabelId label);

    // The 24-bit index.
    uint32_t Allocate() { return AllocateVersioned() & kIndexMask; }
    // The index with the slot's new reuse counter in bits 24-31.
    uint32_t AllocateVersioned();
    void Free(uint32_t index);
    // Frees the slots; the pool must not be used afterwards.
    void Destroy();

    uint32_t GetSlotCount() const { return static_cast<uint32_t>(m_Slots.size()); }
    uint32_t GetSlot(uint32_t index) const { return m_Slots[index]; }

private:
    dynamic_array<uint32_t> m_Slots;
    uint32_t m_FreeHead;
};

// The engine's shared pool (label Utility).
VersionedIndexPool& GetVersionedIndexPool();
