/*
 * Keeps written bytes in separately allocated blocks listed by pointer. Locking a block grows the
 * list on demand, CompleteWriting trims it to the final length, and the destructor frees what is
 * left.
 */
#include "Runtime/Serialize/SerializationCaching/BlockMemoryCacheWriter.h"

#include "Runtime/Allocator/MemoryMacros.h"

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabelId label)
    : m_Size(0), m_LockCount(0), m_Label(label), m_Blocks(label)
{
    m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    ResizeBlocks(0);
}

void BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    for (size_t i = count; i < m_Blocks.size(); ++i)
        LUDEX_FREE(m_Label, m_Blocks[i]);
    const size_t old = m_Blocks.size();
    if (count < old)
    {
        m_Blocks.resize_uninitialized(count);
        return;
    }
    // The list doubles first; a count beyond that grows it to exactly the count.
    if (m_Blocks.capacity() < count)
        m_Blocks.reserve(m_Blocks.capacity() * 2);
    // Only the pointer list may be reallocated here; the blocks stay put, so windows given out
    // earlier remain valid while the list grows.
    m_Blocks.resize_uninitialized(count);
    for (size_t i = old; i < count; ++i)
        m_Blocks[i] = static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(m_Label, kBlockSize, 16));
}

void BlockMemoryCacheWriter::LockCacheBlock(size_t block, uint8_t** begin, uint8_t** end)
{
    if (m_Blocks.size() < block + 1)
        ResizeBlocks(block + 1);
    *begin = m_Blocks[block];
    *end = *begin + kBlockSize;
    ++m_LockCount;
}

void BlockMemoryCacheWriter::UnlockCacheBlock(size_t)
{
    --m_LockCount;
}

bool BlockMemoryCacheWriter::CompleteWriting(size_t size)
{
    m_Size = size;
    // Keeps one block more than the full ones: 511 bytes leave 2 blocks, 512 leave 3, and 0 leaves
    // 1.
    ResizeBlocks((size >> 8) + 1);
    return true;
}
