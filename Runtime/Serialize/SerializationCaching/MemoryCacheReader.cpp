/*
 * Presents a byte array as blocks of kBlockSize, with windows that point into the array itself, so
 * nothing is copied on a lock. The writer grows the array as blocks are locked, and
 * CompleteWriting cuts it to the length written.
 */
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"

#include <algorithm>
#include <cstring>

namespace
{
    const size_t kLargeArray = 0x3fffffff;
    const size_t kLargeStep = 0x10000000;
}

bool MemoryCacheReader::DirectRead(void* destination, size_t position, size_t size)
{
    const size_t length = m_Array->size();
    // Subtracting avoids a sum that could wrap: with length 10, position 8 and size 4, 4 > 2
    // refuses the read.
    if (position > length || size > length - position)
    {
        std::memset(destination, 0, size);
        return false;
    }
    if (size > 0)
        std::memcpy(destination, m_Array->data() + position, size);
    return true;
}

bool MemoryCacheReader::LockCacheBlock(size_t block, uint8_t** begin, uint8_t** end)
{
    // Blocks past the end of the array are empty windows.
    static uint8_t s_Empty[16];
    ++m_LockCount;
    const size_t start = block * kBlockSize;
    if (start >= m_Array->size())
    {
        *begin = *end = s_Empty;
        return true;
    }
    *begin = const_cast<uint8_t*>(m_Array->data()) + start;
    *end = *begin + std::min(kBlockSize, m_Array->size() - start);
    return true;
}

void MemoryCacheWriter::LockCacheBlock(size_t block, uint8_t** begin, uint8_t** end)
{
    size_t size = block * kBlockSize + kBlockSize;
    // Beyond 1 GiB the array grows in exact 256 MiB steps.
    if (m_Array->size() > kLargeArray)
        size = (block * kBlockSize + kLargeStep + kBlockSize) & ~(kLargeStep - 1);
    // Small arrays at least double, so that few locks reallocate; for large ones a block ending at
    // 0x48000000 asks for 0x50000000. Growing can move the storage, which leaves windows from
    // earlier locks dangling.
    if (m_Array->capacity() < size)
        m_Array->reserve(size > kLargeArray ? size : std::max(size, m_Array->capacity() * 2));
    // Only ever grows: moving back to an earlier block keeps what was written after it.
    if (m_Array->size() < size)
        m_Array->resize_uninitialized(size);
    *begin = m_Array->data() + block * kBlockSize;
    *end = *begin + kBlockSize;
    ++m_LockCount;
}

bool MemoryCacheWriter::CompleteWriting(size_t size)
{
    if (m_Array->capacity() < size)
        m_Array->reserve(size);
    // Locks grew the array to whole blocks, so uninitialized bytes can follow the last write; this
    // drops them.
    m_Array->resize_uninitialized(size);
    m_Array->shrink_to_fit();
    return true;
}
