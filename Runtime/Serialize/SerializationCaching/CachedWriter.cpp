/*
 * Writes go straight into one locked block of the sink at a time. InitWrite must come first, since
 * it locks block 0 and sets the cursor. A write that reaches the window's end goes through
 * UpdateWriteCache, which moves on to the next block, and CompleteWriting releases the last one.
 */
#include "Runtime/Serialize/SerializationCaching/CachedWriter.h"

#include <algorithm>

void CachedWriter::InitWrite(CacheWriterBase& cacher)
{
    m_Cacher = &cacher;
    m_Block = 0;
    m_Cacher->LockCacheBlock(0, &m_BlockBegin, &m_BlockEnd);
    m_Cursor = m_BlockBegin;
}

void CachedWriter::SetPosition(size_t position)
{
    const size_t blockSize = m_Cacher->GetCacheSize();
    const size_t block = position / blockSize;
    if (static_cast<int32_t>(block) != m_Block)
    {
        m_Cacher->UnlockCacheBlock(static_cast<size_t>(m_Block));
        m_Block = static_cast<int32_t>(block);
        m_Cacher->LockCacheBlock(block, &m_BlockBegin, &m_BlockEnd);
    }
    m_Cursor = m_BlockBegin + (position - block * blockSize);
}

void CachedWriter::UpdateWriteCache(const void* source, size_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const size_t position = GetPosition();
    const size_t inWindow = m_Cursor < m_BlockEnd ? static_cast<size_t>(m_BlockEnd - m_Cursor) : 0;
    const size_t first = std::min(inWindow, size);
    if (first > 0)
        std::memcpy(m_Cursor, in, first);
    // With 16-byte blocks, 4 bytes at position 14 put 2 in this block; SetPosition(18) then locks
    // block 1 with the cursor at 2, so the rest goes to m_Cursor - 2, the block's start. This
    // holds only for sizes up to one block.
    SetPosition(position + size);
    const size_t rest = size - first;
    if (rest > 0)
        std::memcpy(m_Cursor - rest, in + first, rest);
}

void CachedWriter::WriteBytes(const void* source, size_t size)
{
    // An empty array may pass no storage at all.
    if (size == 0)
        return;
    // Strictly less: a write that exactly fills the window takes the slow path, which moves the
    // cursor into the next block.
    if (m_Cursor < m_BlockEnd && size < static_cast<size_t>(m_BlockEnd - m_Cursor))
    {
        std::memcpy(m_Cursor, source, size);
        m_Cursor += size;
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const size_t blockSize = m_Cacher->GetCacheSize();
    while (size > 0)
    {
        const size_t chunk = std::min(blockSize, size);
        UpdateWriteCache(in, chunk);
        in += chunk;
        size -= chunk;
    }
}

void CachedWriter::Align4()
{
    const uint8_t zero = 0;
    while ((static_cast<size_t>(m_Cursor - m_BlockBegin) & 3) != 0)
        Write(zero);
}

bool CachedWriter::CompleteWriting()
{
    // The length is where the cursor stands, not the furthest byte written.
    const size_t position = GetPosition();
    m_Cacher->UnlockCacheBlock(static_cast<size_t>(m_Block));
    return m_Cacher->CompleteWriting(position);
}
