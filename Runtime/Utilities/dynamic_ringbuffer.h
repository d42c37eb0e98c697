// Lock-free ring buffer for exactly one writer thread and one reader thread that grows instead of
// blocking: when the writer's block is full it links a new block of twice the capacity and goes on
// there; the reader drains the old block, frees it and follows. Nothing is ever copied.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "Runtime/Allocator/MemoryMacros.h"

template<typename T>
class dynamic_ringbuffer
{
    static_assert(std::is_trivially_copyable<T>::value, "elements are handed over by copying bytes");
    static_assert(alignof(T) <= 64, "blocks are 64-byte aligned");

public:
    static constexpr uint64_t kFirstBlockCapacity = 1024;

    // maxCapacity bounds a block's capacity and the growth (uint64_t(-1): unbounded); the first
    // block holds firstCapacity elements (at least one).
    explicit dynamic_ringbuffer(MemLabelId label, uint64_t maxCapacity = ~uint64_t(0),
        uint64_t firstCapacity = kFirstBlockCapacity)
        : m_MaxCapacity(maxCapacity)
        , m_FirstCapacity(firstCapacity > 0 ? firstCapacity : 1)
        , m_Label(label)
        , m_ReadBlock(nullptr)
        , m_WriteBlock(nullptr)
        , m_TotalCapacity(0)
    {
        Block* first = NewBlock(FirstCapacity());
        m_ReadBlock.store(first, std::memory_order_relaxed);
        m_WriteBlock.store(first, std::memory_order_relaxed);
    }
    ~dynamic_ringbuffer() { Destroy(); }
    dynamic_ringbuffer(const dynamic_ringbuffer&) = delete;
    dynamic_ringbuffer& operator=(const dynamic_ringbuffer&) = delete;

    // Writer: a contiguous free range of up to `requested` elements; `granted` may be 0 when the
    // buffer is full and may not grow.
    T* BeginWrite(size_t requested, size_t& granted)
    {
        Block* block = m_WriteBlock.load(std::memory_order_relaxed);
        if (block == nullptr)
        {
            // Written again after Destroy (no reader is active then): start over.
            block = NewBlock(FirstCapacity());
            m_ReadBlock.store(block, std::memory_order_seq_cst);
            m_WriteBlock.store(block, std::memory_order_seq_cst);
        }
        const uint64_t w = block->writeCount.load(std::memory_order_relaxed);
        const uint64_t r = block->readCount.load(std::memory_order_seq_cst);
        const uint64_t position = w % block->capacity;
        uint64_t n = block->capacity - (w - r);
        if (n > block->capacity - position)
            n = block->capacity - position;
        if (n > requested)
            n = requested;
        if (n == 0 && requested != 0 && m_TotalCapacity.load(std::memory_order_seq_cst) < m_MaxCapacity)
        {
            uint64_t capacity = block->capacity * 2;
            if (capacity > m_MaxCapacity || capacity < block->capacity)
                capacity = m_MaxCapacity;
            Block* grown = NewBlock(capacity);
            block->next.store(grown, std::memory_order_seq_cst);
            m_WriteBlock.store(grown, std::memory_order_seq_cst);
            granted = requested < capacity ? requested : size_t(capacity);
            return grown->Storage();
        }
        granted = size_t(n);
        return block->Storage() + position;
    }

    void EndWrite(size_t n)
    {
        m_WriteBlock.load(std::memory_order_relaxed)->writeCount.fetch_add(n, std::memory_order_seq_cst);
    }

    // Reader: a contiguous readable range of up to `requested` elements (granted 0 when empty).
    T* BeginRead(size_t requested, size_t& granted)
    {
        Block* block = m_ReadBlock.load(std::memory_order_relaxed);
        granted = 0;
        if (block == nullptr)
            return nullptr;
        uint64_t r, w;
        for (;;)
        {
            r = block->readCount.load(std::memory_order_relaxed);
            w = block->writeCount.load(std::memory_order_seq_cst);
            if (w != r)
                break;
            Block* next = block->next.load(std::memory_order_seq_cst);
            if (next == nullptr)
                return nullptr;
            // The writer finished this block before linking the next one: look once more before
            // freeing it, in case its last elements arrived meanwhile.
            w = block->writeCount.load(std::memory_order_seq_cst);
            if (w != r)
                break;
            m_ReadBlock.store(next, std::memory_order_seq_cst);
            FreeBlock(block);
            block = next;
        }
        const uint64_t position = r % block->capacity;
        uint64_t n = w - r;
        if (n > block->capacity - position)
            n = block->capacity - position;
        if (n > requested)
            n = requested;
        granted = size_t(n);
        return block->Storage() + position;
    }

    void EndRead(size_t n)
    {
        m_ReadBlock.load(std::memory_order_relaxed)->readCount.fetch_add(n, std::memory_order_seq_cst);
    }

    // Convenience forms for one element.
    bool PushBack(const T& value)
    {
        size_t granted;
        T* slot = BeginWrite(1, granted);
        if (granted == 0)
            return false;
        *slot = value;
        EndWrite(1);
        return true;
    }
    bool PopFront(T& out)
    {
        size_t granted;
        const T* slot = BeginRead(1, granted);
        if (granted == 0)
            return false;
        out = *slot;
        EndRead(1);
        return true;
    }

    // Reader side: whether nothing is left to read.
    bool IsEmpty()
    {
        size_t granted;
        BeginRead(1, granted);
        return granted == 0;
    }

    // Frees every block. Neither side may be active.
    void Destroy()
    {
        Block* block = m_ReadBlock.load(std::memory_order_relaxed);
        while (block)
        {
            Block* next = block->next.load(std::memory_order_relaxed);
            FreeBlock(block);
            block = next;
        }
        m_ReadBlock.store(nullptr, std::memory_order_relaxed);
        m_WriteBlock.store(nullptr, std::memory_order_relaxed);
    }

    uint64_t GetTotalCapacity() const { return m_TotalCapacity.load(std::memory_order_seq_cst); }
    uint64_t GetMaxCapacity() const { return m_MaxCapacity; }

private:
    struct Block
    {
        alignas(64) std::atomic<uint64_t> readCount;
        alignas(64) std::atomic<uint64_t> writeCount;
        alignas(64) std::atomic<Block*> next;
        uint64_t capacity;

        T* Storage() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + StorageOffset()); }
        static constexpr size_t StorageOffset() { return (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T); }
    };

    uint64_t FirstCapacity() const
    {
        if (m_MaxCapacity == 0)
            return 1;
        return m_FirstCapacity < m_MaxCapacity ? m_FirstCapacity : m_MaxCapacity;
    }

    Block* NewBlock(uint64_t capacity)
    {
        void* memory = LUDEX_MALLOC_ALIGNED(m_Label, Block::StorageOffset() + capacity * sizeof(T), 64);
        Block* block = new (memory) Block;
        block->readCount.store(0, std::memory_order_relaxed);
        block->writeCount.store(0, std::memory_order_relaxed);
        block->next.store(nullptr, std::memory_order_relaxed);
        block->capacity = capacity;
        m_TotalCapacity.fetch_add(capacity, std::memory_order_seq_cst);
        return block;
    }

    void FreeBlock(Block* block)
    {
        m_TotalCapacity.fetch_sub(block->capacity, std::memory_order_seq_cst);
        block->~Block();
        LUDEX_FREE(m_Label, block);
    }

    uint64_t m_MaxCapacity;
    uint64_t m_FirstCapacity;
    MemLabelId m_Label;
    alignas(64) std::atomic<Block*> m_ReadBlock;
    alignas(64) std::atomic<Block*> m_WriteBlock;
    alignas(64) std::atomic<uint64_t> m_TotalCapacity;
};
