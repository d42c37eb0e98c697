// Index-stable pool: elements are chained through their own `next` field while free; the array
// doubles when no element is free and live indices never move.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Allocator/MemoryMacros.h"

template<class T>
class FreeList
{
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved by reallocation");

public:
    FreeList() = default;
    FreeList(const FreeList&) = delete;
    FreeList& operator=(const FreeList&) = delete;
    ~FreeList() { LUDEX_FREE(kMemAI, m_Elements); }

    // Index of a free element (its next set to 0), or -1 when the array cannot grow. New elements
    // are prepared by `init` before they join the chain.
    template<class Init>
    int32_t Alloc(Init init)
    {
        if (m_FirstFree < 0 && !Grow(init))
            return -1;
        const int32_t index = m_FirstFree;
        m_FirstFree = m_Elements[index].next;
        m_Elements[index].next = 0;
        return index;
    }
    int32_t Alloc()
    {
        return Alloc([](T&) {});
    }
    void Release(int32_t index)
    {
        m_Elements[index].next = m_FirstFree;
        m_FirstFree = index;
    }

    uint32_t Capacity() const { return m_Capacity; }
    T& operator[](uint32_t index) { return m_Elements[index]; }
    const T& operator[](uint32_t index) const { return m_Elements[index]; }

private:
    template<class Init>
    bool Grow(Init init)
    {
        const uint32_t capacity = m_Capacity == 0 ? 4 : m_Capacity * 2;
        if (capacity > 0x10000000u)
            return false;
        void* grown = ReallocInternal(m_Elements, size_t(capacity) * sizeof(T), alignof(T) > 16 ? alignof(T) : 16,
            kMemAI, kAllocateOptionMayFail, __FILE__, __LINE__);
        if (!grown)
            return false;
        m_Elements = static_cast<T*>(grown);
        for (uint32_t i = m_Capacity; i < capacity; ++i)
        {
            std::memset(static_cast<void*>(&m_Elements[i]), 0, sizeof(T));
            init(m_Elements[i]);
            m_Elements[i].next = i + 1 < capacity ? int32_t(i + 1) : -1;
        }
        m_FirstFree = int32_t(m_Capacity);
        m_Capacity = capacity;
        return true;
    }

    int32_t m_FirstFree = -1;
    uint32_t m_Capacity = 0;
    T* m_Elements = nullptr;
};
