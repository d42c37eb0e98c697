// A labelled byte buffer that copies with its contents (rendering command buffers write it).
#pragma once

#include <cstddef>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

// m_Data is null until something is reserved. A write or Reserve that grows the buffer may move
// it, so pointers from GetData must be fetched again afterwards.
class GrowableBuffer
{
public:
    // A grow size of 0 becomes 4096, because WriteBytes divides by it.
    explicit GrowableBuffer(MemLabelId label = kMemDefault, size_t initialCapacity = 0, size_t growSize = 4096)
        : m_Label(label), m_Data(nullptr), m_Capacity(0), m_Size(0), m_GrowSize(growSize ? growSize : 4096)
    {
        if (initialCapacity)
            Reserve(initialCapacity);
    }

    GrowableBuffer(const GrowableBuffer& other)
        : m_Label(other.m_Label)
        , m_Data(nullptr)
        , m_Capacity(other.m_Capacity)
        , m_Size(other.m_Size)
        , m_GrowSize(other.m_GrowSize)
    {
        if (m_Capacity)
        {
            m_Data = static_cast<char*>(
                MallocInternal(m_Capacity, 64, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
            // The copy gets the full capacity, but only the m_Size bytes written so far are
            // copied; the rest stays uninitialized.
            std::memcpy(m_Data, other.m_Data, m_Size);
        }
    }

    GrowableBuffer& operator=(const GrowableBuffer&) = delete;

    ~GrowableBuffer()
    {
        if (m_Data)
            FreeWithLabel(m_Data, m_Label);
    }

    // Appends bytes, growing by whole multiples of the grow size.
    void WriteBytes(const void* data, size_t size)
    {
        // Rounds the needed size up: with a grow size of 32, 36 bytes give (36 + 31) / 32 = 2
        // units, so 64 bytes.
        if (m_Size + size > m_Capacity)
            Reserve(((m_Size + size + m_GrowSize - 1) / m_GrowSize) * m_GrowSize);
        std::memcpy(m_Data + m_Size, data, size);
        m_Size += size;
    }

    void Reserve(size_t capacity)
    {
        // Never shrinks, and unlike WriteBytes it takes the capacity as given, without rounding.
        if (capacity <= m_Capacity)
            return;
        m_Data = static_cast<char*>(
            ReallocInternal(m_Data, capacity, 64, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
        m_Capacity = capacity;
    }

    // Keeps the memory for the next writes.
    void Clear() { m_Size = 0; }
    const char* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }
    size_t GetCapacity() const { return m_Capacity; }
    size_t GetGrowSize() const { return m_GrowSize; }
    MemLabelId GetLabel() const { return m_Label; }

private:
    MemLabelId m_Label;
    char* m_Data;
    size_t m_Capacity;
    size_t m_Size;
    size_t m_GrowSize;
};
