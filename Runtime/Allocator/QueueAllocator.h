// A first-in-first-out ring allocator over one buffer. Space comes back once every older
// allocation has been freed too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

class QueueAllocator
{
public:
    QueueAllocator(size_t size, MemLabelId label);
    ~QueueAllocator();
    QueueAllocator(const QueueAllocator&) = delete;
    QueueAllocator& operator=(const QueueAllocator&) = delete;

    void* Alloc(size_t size);
    void Free(void* ptr);
    // Reclaims freed blocks first, so it changes the queue's state.
    bool IsEmpty();

    size_t GetBufferSize() const { return m_BufferSize; }
    const char* GetBuffer() const { return m_Buffer; }

private:
    // Sits directly before the payload; Alloc's rounding counts on its 8 bytes.
    struct Header
    {
        uint16_t tag;
        uint8_t freed;
        // Set once the next block was placed at the buffer's start, where Reclaim must then go
        // instead of stepping by totalSize.
        uint8_t wraps;
        uint32_t totalSize;
    };
    static constexpr uint16_t kTag = 0xABCD;

    void Reclaim(bool force);
    size_t OffsetOf(const Header* h) const { return static_cast<size_t>(reinterpret_cast<const char*>(h) - m_Buffer); }

    // The newest block; null together with m_Head when the queue is empty.
    Header* m_Tail;
    Header* m_Head;
    char* m_Buffer;
    uint32_t m_BufferSize;
    MemLabelId m_Label;
};
