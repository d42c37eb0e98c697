/*
 * Serves reads from an array of memory blocks: a lock hands out a pointer into the block itself,
 * and a direct read goes through the shared helper.
 */
#include "Runtime/Serialize/SerializationCaching/MemoryCacherReadBlocks.h"

#include <algorithm>

// A negative length counts as an empty stream.
MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t** blocks, int32_t length, size_t blockSize)
    : m_Blocks(blocks), m_Length(length < 0 ? 0 : static_cast<size_t>(length)), m_BlockSize(blockSize)
{
}

bool MemoryCacherReadBlocks::DirectRead(void* destination, size_t position, size_t size)
{
    return ReadFromCacher(this, destination, position, size);
}

bool MemoryCacherReadBlocks::LockCacheBlock(size_t block, uint8_t** begin, uint8_t** end)
{
    // Blocks past the end of the stream do not exist: an empty window.
    static uint8_t s_Empty[16];
    // With 600 bytes in blocks of 256, block 2 starts at 512 and its window is 88 bytes.
    const int64_t start = static_cast<int64_t>(block) * static_cast<int64_t>(m_BlockSize);
    if (m_BlockSize == 0 || start >= static_cast<int64_t>(m_Length))
    {
        *begin = *end = s_Empty;
        return true;
    }
    *begin = m_Blocks[block];
    *end = *begin + std::min<int64_t>(static_cast<int64_t>(m_BlockSize), static_cast<int64_t>(m_Length) - start);
    return true;
}
