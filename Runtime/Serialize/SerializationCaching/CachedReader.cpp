#include "Runtime/Serialize/SerializationCaching/CachedReader.h"

#include <algorithm>

#include "Runtime/Logging/LogAssert.h"

bool ContiguousMemoryCacher::DirectRead(void* destination, size_t position, size_t size)
{
    if (position > m_Length || size > m_Length - position)
    {
        std::memset(destination, 0, size);
        return false;
    }
    if (size > 0)
        std::memcpy(destination, m_Data + position, size);
    return true;
}

bool ContiguousMemoryCacher::LockCacheBlock(size_t block, uint8_t** begin, uint8_t** end)
{
    static uint8_t s_Empty[16];
    if (block != 0 || !m_Data)
    {
        *begin = *end = s_Empty;
        return true;
    }
    *begin = m_Data;
    *end = m_Data + m_Length;
    return true;
}

CachedReader::~CachedReader()
{
    if (m_Block != -1 && m_Blocks)
        m_Blocks->UnlockCacheBlock(static_cast<size_t>(m_Block));
}

void CachedReader::ReportCorrupt(const char* detail)
{
    core::string path = m_Cacher->GetPathName();
    LUDEX_LOG_ERROR("The file '%s' is corrupted! Remove it and launch ludex again!\n[%s]", path.c_str(), detail);
    m_OutOfBounds = true;
}

void CachedReader::ReportOutOfBounds()
{
    if (!m_OutOfBounds && m_Cacher)
        ReportCorrupt("Position out of bounds!");
    m_OutOfBounds = true;
    // Nothing after corrupt data is trusted: every later read takes the slow path, which yields zeros.
    if (m_Cursor < m_BlockEnd)
        m_BlockEnd = m_Cursor;
}

void CachedReader::CheckBounds(size_t position, size_t size)
{
    if (m_OutOfBounds)
        return;
    const size_t end = position + size;
    const bool wrapped = end < position;
    if (wrapped || end > m_FileLength)
        ReportCorrupt("Position out of bounds!");
    if (wrapped || end > m_MaximumPosition)
        ReportCorrupt("Position out of bounds!");
    if (position < m_MinimumPosition)
        ReportCorrupt("Position out of bounds!");
    // A refused read leaves the cursor where it was: later reads must not take the bytes there.
    if (m_OutOfBounds && m_Cursor >= m_BlockBegin && m_Cursor < m_BlockEnd)
        m_BlockEnd = m_Cursor;
}

void CachedReader::LockBlock(size_t block)
{
    m_Block = static_cast<int32_t>(block);
    // A block whose bytes could not be read is never used as data: its window holds zeros and
    // the reader reports the file as corrupt.
    const bool read = m_Blocks->LockCacheBlock(block, &m_BlockBegin, &m_BlockEnd);
    m_LockedEnd = m_BlockEnd;
    if (!read && !m_OutOfBounds)
        ReportCorrupt("Block could not be read!");
    // The window ends with the read's range, so that reads past it take the checked path.
    const size_t blockStart = block * m_CacheSize;
    const size_t limit = m_MaximumPosition > blockStart ? m_MaximumPosition - blockStart : 0;
    if (static_cast<size_t>(m_BlockEnd - m_BlockBegin) > limit)
        m_BlockEnd = m_BlockBegin + limit;
}

void CachedReader::UnlockBlock()
{
    if (m_Block != -1)
        m_Blocks->UnlockCacheBlock(static_cast<size_t>(m_Block));
}

void CachedReader::InitRead(CacheReaderBase& cacher, size_t position, size_t size)
{
    if (m_Block != -1 && m_Blocks)
        UnlockBlock();
    m_Cacher = &cacher;
    m_Blocks = &cacher;
    // A source that lies in memory is read as one window: no block moves, the same bytes.
    if (&cacher != &m_Memory && cacher.IsContiguousInMemory())
    {
        m_Memory.Set(cacher.GetAddressOfMemory(), cacher.GetFileLength());
        m_Blocks = &m_Memory;
    }
    m_CacheSize = m_Blocks->GetCacheSize();
    m_FileLength = cacher.GetFileLength();
    const size_t block = m_CacheSize == 0 ? 0 : position / m_CacheSize;
    m_MinimumPosition = position;
    m_MaximumPosition = position + size;
    LockBlock(block);
    const size_t blockStart = block * m_CacheSize;
    m_Cursor = m_BlockBegin;
    // SetPosition(position), knowing the block that holds it is the one just locked.
    CheckBounds(position, 0);
    if (!m_OutOfBounds && m_CacheSize != 0)
        m_Cursor = m_BlockBegin + (position - blockStart);
}

// Inlined into the slow read path, which enters the next block every few objects of a stream.
[[gnu::always_inline]] inline void CachedReader::MoveToCheckedPosition(size_t position)
{
    // Reads move forward: the current and the next block are tried before a divide.
    const size_t current = static_cast<size_t>(m_Block);
    size_t block;
    if (m_Block >= 0 && position - current * m_CacheSize < m_CacheSize)
        block = current;
    else if (m_Block >= 0 && position - (current + 1) * m_CacheSize < m_CacheSize)
        block = current + 1;
    else
        block = position / m_CacheSize;
    if (static_cast<int32_t>(block) != m_Block)
    {
        UnlockBlock();
        LockBlock(block);
    }
    m_Cursor = m_BlockBegin + (position - block * m_CacheSize);
}

void CachedReader::SetPosition(size_t position)
{
    CheckBounds(position, 0);
    if (m_OutOfBounds || m_CacheSize == 0)
        return;
    MoveToCheckedPosition(position);
}

namespace
{
    // Values of the usual sizes copied without a call.
    inline void CopySmall(uint8_t* out, const uint8_t* in, size_t size)
    {
        switch (size)
        {
            case 1: *out = *in; break;
            case 2: std::memcpy(out, in, 2); break;
            case 4: std::memcpy(out, in, 4); break;
            case 8: std::memcpy(out, in, 8); break;
            default: std::memcpy(out, in, size);
        }
    }
}

void CachedReader::UpdateReadCacheAt(void* destination, size_t size, size_t position)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    // The full check logs; a read inside the range (nearly every one here) needs only the tests.
    const size_t end = position + size;
    if (m_OutOfBounds || end < position || end > m_FileLength || end > m_MaximumPosition ||
        position < m_MinimumPosition)
        CheckBounds(position, size);
    if (m_OutOfBounds || m_CacheSize == 0)
    {
        std::memset(out, 0, size);
        return;
    }
    // Both ends were checked above; moving there needs no second check.
    MoveToCheckedPosition(position);
    if (m_OutOfBounds)
    {
        std::memset(out, 0, size);
        return;
    }
    const size_t inWindow = m_Cursor < m_BlockEnd ? static_cast<size_t>(m_BlockEnd - m_Cursor) : 0;
    if (size <= inWindow)
    {
        CopySmall(out, m_Cursor, size);
        m_Cursor += size;
        return;
    }
    const size_t first = inWindow;
    if (first > 0)
        std::memcpy(out, m_Cursor, first);
    MoveToCheckedPosition(position + size);
    const size_t rest = size - first;
    if (m_OutOfBounds)
    {
        std::memset(out + first, 0, rest);
        return;
    }
    // The rest lies at the start of the next window (a value touches at most two blocks).
    const size_t window = static_cast<size_t>(m_BlockEnd - m_BlockBegin);
    const size_t copied = std::min(rest, window);
    if (copied > 0)
        std::memcpy(out + first, m_BlockBegin, copied);
    if (copied < rest)
        std::memset(out + first + copied, 0, rest - copied);
}

void CachedReader::ReadBytes(void* destination, size_t size)
{
    if (m_Cursor <= m_BlockEnd && size <= static_cast<size_t>(m_BlockEnd - m_Cursor))
    {
        if (size > 0)
            std::memcpy(destination, m_Cursor, size);
        m_Cursor += size;
        return;
    }

    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t position = GetPosition();
    CheckBounds(position, size);
    if (m_OutOfBounds || m_CacheSize == 0)
    {
        std::memset(out, 0, size);
        return;
    }

    // The rest of the current block.
    if (position % m_CacheSize != 0)
    {
        SetPosition(position);
        if (m_OutOfBounds)
        {
            std::memset(out, 0, size);
            return;
        }
        const size_t toBlockEnd = m_CacheSize * (position / m_CacheSize + 1) - position;
        const size_t inWindow = m_Cursor < m_BlockEnd ? static_cast<size_t>(m_BlockEnd - m_Cursor) : 0;
        const size_t n = std::min(std::min(toBlockEnd, size), inWindow);
        if (n > 0)
            std::memcpy(out, m_Cursor, n);
        m_Cursor += n;
        out += n;
        position += n;
        size -= n;
    }

    // Whole blocks straight into the destination.
    const size_t fileEnd = std::min(m_Blocks->GetFileLength(), position + size);
    const size_t available = fileEnd > position ? fileEnd - position : 0;
    if (available >= m_CacheSize)
    {
        const size_t direct = m_CacheSize * (available / m_CacheSize);
        if (!m_Blocks->DirectRead(out, position, direct))
        {
            ReportCorrupt("Block could not be read!");
            std::memset(out, 0, size);
            return;
        }
        m_Cursor += direct;
        out += direct;
        position += direct;
        size -= direct;
    }

    // The remainder through the cache.
    while (size > 0)
    {
        const size_t chunk = std::min(size, m_CacheSize);
        UpdateReadCacheAt(out, chunk, position);
        out += chunk;
        position += chunk;
        size -= chunk;
    }
}

size_t CachedReader::End()
{
    const size_t position = GetPosition();
    CheckBounds(position, 0);
    UnlockBlock();
    m_Block = -1;
    return position;
}

size_t CachedReader::EndKeepingBlock()
{
    const size_t position = GetPosition();
    if (position < m_MinimumPosition || position > m_MaximumPosition || position > m_FileLength)
        CheckBounds(position, 0);
    return position;
}

bool CachedReader::ResumeReadInBlock(const CacheReaderBase& cacher, size_t position, size_t size)
{
    if (m_Block == -1 || m_Cacher != &cacher || m_OutOfBounds || m_CacheSize == 0 || position >= m_FileLength)
        return false;
    const size_t blockStart = static_cast<size_t>(m_Block) * m_CacheSize;
    const size_t window = static_cast<size_t>(m_LockedEnd - m_BlockBegin);
    const size_t offset = position - blockStart;
    if (position < blockStart || offset >= window)
        return false;
    m_MinimumPosition = position;
    m_MaximumPosition = position + size;
    const size_t limit = m_MaximumPosition - blockStart;
    m_BlockEnd = window > limit ? m_BlockBegin + limit : m_LockedEnd;
    m_Cursor = m_BlockBegin + offset;
    return true;
}
