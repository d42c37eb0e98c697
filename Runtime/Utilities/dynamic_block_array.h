// An array that grows by blocks of fixed size: a block is never reallocated, so element addresses
// stay valid while the array grows. No lock; its users guard it.
#pragma once

#include <cstddef>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/dynamic_array.h"

template<typename T, size_t BlockSize = 32>
class dynamic_block_array
{
public:
    typedef dynamic_array<T> Block;

    explicit dynamic_block_array(MemLabelId label = kMemDynamicArray) : m_Size(0), m_Label(label), m_Blocks(label) {}
    ~dynamic_block_array() { clear_dealloc(); }
    dynamic_block_array(const dynamic_block_array&) = delete;
    dynamic_block_array& operator=(const dynamic_block_array&) = delete;

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t block_count() const { return m_Blocks.size(); }
    size_t capacity() const { return m_Blocks.size() * BlockSize; }
    MemLabelId get_memory_label() const { return m_Label; }

    // Adds blocks until they hold at least n elements; each block's storage is allocated once.
    void reserve(size_t n)
    {
        while (capacity() < n)
        {
            Block* block = LUDEX_NEW(Block, m_Label)(m_Label);
            block->reserve(BlockSize);
            m_Blocks.push_back(block);
        }
    }

    // Appends one default-initialised element.
    T& emplace_back()
    {
        reserve(m_Size + 1);
        T& element = m_Blocks[m_Size / BlockSize]->emplace_back();
        ++m_Size;
        return element;
    }
    void push_back(const T& value) { emplace_back() = value; }

    T& operator[](size_t i) { return (*m_Blocks[i / BlockSize])[i % BlockSize]; }
    const T& operator[](size_t i) const { return (*m_Blocks[i / BlockSize])[i % BlockSize]; }

    // Destroys the elements, keeping the blocks.
    void clear()
    {
        for (size_t b = 0; b < m_Blocks.size(); ++b)
            m_Blocks[b]->clear();
        m_Size = 0;
    }
    void clear_dealloc()
    {
        for (size_t b = 0; b < m_Blocks.size(); ++b)
            LUDEX_DELETE(m_Blocks[b], m_Label);
        m_Blocks.clear_dealloc();
        m_Size = 0;
    }

private:
    size_t m_Size;
    MemLabelId m_Label;
    dynamic_array<Block*> m_Blocks;
};
