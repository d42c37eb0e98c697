// The block-cached read cursor every binary transfer reads through. The fast paths are a single
// comparison against the end of the locked window and a copy; everything else is out of line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"
#include "Runtime/Serialize/SerializationCaching/ResourceImage.h"

// A contiguous range of memory as one block, for data that already lies in memory.
class ContiguousMemoryCacher : public CacheReaderBase
{
public:
    ContiguousMemoryCacher() : m_Data(nullptr), m_Length(0), m_Named(false) {}
    void Set(const void* data, size_t length)
    {
        m_Data = static_cast<uint8_t*>(const_cast<void*>(data));
        m_Length = length;
    }
    void SetPathName(const char* path)
    {
        m_PathName.assign(path ? path : "");
        m_Named = true;
    }

    bool DirectRead(void* destination, size_t position, size_t size) override;
    bool LockCacheBlock(size_t block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(size_t) override {}
    // One block holds everything (one more than the length, so that it is never 0).
    size_t GetCacheSize() const override { return m_Length + 1; }
    core::string GetPathName() const override { return m_Named ? m_PathName : core::string("MemoryStream"); }
    size_t GetFileLength() const override { return m_Length; }
    void* GetAddressOfMemory() override { return m_Data; }

private:
    uint8_t* m_Data;
    size_t m_Length;
    bool m_Named;
    // Set only when named: every reader holds one of these, so the default costs nothing to build.
    core::string m_PathName;
};

class CachedReader
{
public:
    CachedReader()
        : m_Cursor(nullptr)
        , m_BlockBegin(nullptr)
        , m_BlockEnd(nullptr)
        , m_LockedEnd(nullptr)
        , m_Cacher(nullptr)
        , m_Blocks(nullptr)
        , m_Block(-1)
        , m_CacheSize(0)
        , m_FileLength(0)
        , m_MinimumPosition(0)
        , m_MaximumPosition(0)
        , m_OutOfBounds(false)
    {
    }
    ~CachedReader();
    CachedReader(const CachedReader&) = delete;
    CachedReader& operator=(const CachedReader&) = delete;

    // Begins a read of [position, position + size) of the source.
    void InitRead(CacheReaderBase& cacher, size_t position, size_t size);
    // Begins a read of [position, position + size) of bytes in memory (data is the start of the
    // whole buffer); SetPathName names them in messages (default "MemoryStream").
    void InitRead(const void* data, size_t position, size_t size)
    {
        m_Memory.Set(data, position + size);
        InitRead(m_Memory, position, size);
    }
    void SetPathName(const char* path) { m_Memory.SetPathName(path); }
    // Ends the read: unlocks the block and gives the final position.
    size_t End();
    // End() that keeps the block locked, for a following ResumeReadInBlock; the destructor or a
    // later End() unlocks it.
    size_t EndKeepingBlock();
    // Begins a read of [position, position + size) of the same source without unlocking, when the
    // reader is sound and position lies in its locked block; false (nothing changed) otherwise.
    bool ResumeReadInBlock(const CacheReaderBase& cacher, size_t position, size_t size);

    template<class T>
    void Read(T& value)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // Any non-zero stored byte is true; copying it into the bool would make an invalid value.
            uint8_t byte = 0;
            Read(byte);
            value = byte != 0;
            return;
        }
        if (m_Cursor + sizeof(T) <= m_BlockEnd)
        {
            if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
            {
                // A typed store, unlike a memcpy into the value, cannot alias the cursor, so a run of
                // reads keeps the cursor in a register. Not for bool or enums: stored bytes need not
                // be one of their values, and a typed load of such a byte is undefined.
                T read;
                std::memcpy(&read, m_Cursor, sizeof(T));
                value = read;
            }
            else
                std::memcpy(&value, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
            UpdateReadCache(&value, sizeof(T));
    }

    // Reads one value at an absolute position of the source.
    template<class T>
    void ReadAt(T& value, size_t position)
    {
        const size_t offset = position - static_cast<size_t>(m_Block) * m_CacheSize;
        const size_t window = static_cast<size_t>(m_BlockEnd - m_BlockBegin);
        if (offset <= window && sizeof(T) <= window - offset)
        {
            std::memcpy(&value, m_BlockBegin + offset, sizeof(T));
            m_Cursor = m_BlockBegin + offset + sizeof(T);
        }
        else
            UpdateReadCacheAt(&value, sizeof(T), position);
    }

    void ReadBytes(void* destination, size_t size);

    void Skip(size_t n)
    {
        if (m_Cursor > m_BlockEnd || n > static_cast<size_t>(m_BlockEnd - m_Cursor))
            SetPosition(GetPosition() + n);
        else
            m_Cursor += n;
    }

    // Aligns the position to 4 bytes (blocks start at multiples of the block size).
    void Align()
    {
        const size_t offset = static_cast<size_t>(m_Cursor - m_BlockBegin);
        m_Cursor = m_BlockBegin + ((offset + 3) & ~size_t(3));
    }

    size_t GetPosition() const
    {
        return static_cast<size_t>(m_Cursor - m_BlockBegin) + static_cast<size_t>(m_Block) * m_CacheSize;
    }
    void SetPosition(size_t position);

    // The slow path of a read of at most one block.
    void UpdateReadCache(void* destination, size_t size) { UpdateReadCacheAt(destination, size, GetPosition()); }
    void UpdateReadCacheAt(void* destination, size_t size, size_t position);

    bool IsOutOfBounds() const { return m_OutOfBounds; }
    // Bytes left before the end of the current read's range.
    size_t GetRemaining() const
    {
        const size_t position = GetPosition();
        return position < m_MaximumPosition ? m_MaximumPosition - position : 0;
    }
    // Marks the data corrupt (a count or size read from it cannot be right): the corrupt-file
    // message, once per reader, and every later read yields zeros.
    void ReportOutOfBounds();
    // The cursor and the locked window, for a reader that keeps them in locals across a run of
    // reads and hands the cursor back (SetCursor) before any other call.
    uint8_t* GetCursor() const { return m_Cursor; }
    uint8_t* GetWindowBegin() const { return m_BlockBegin; }
    uint8_t* GetWindowEnd() const { return m_BlockEnd; }
    void SetCursor(uint8_t* cursor) { m_Cursor = cursor; }
    CacheReaderBase* GetCacher() const { return m_Cacher; }
    ResourceImageGroup& GetResourceImageGroup() { return m_ResourceImages; }
    size_t GetMinimumPosition() const { return m_MinimumPosition; }
    size_t GetMaximumPosition() const { return m_MaximumPosition; }

private:
    void CheckBounds(size_t position, size_t size);
    // SetPosition for a position already checked (and with a block size).
    void MoveToCheckedPosition(size_t position);
    void ReportCorrupt(const char* detail);
    void LockBlock(size_t block);
    void UnlockBlock();

    uint8_t* m_Cursor;
    uint8_t* m_BlockBegin;
    uint8_t* m_BlockEnd;
    // The end of the locked block's whole window (m_BlockEnd may stop earlier, at the read's end).
    uint8_t* m_LockedEnd;
    CacheReaderBase* m_Cacher;
    // Where the blocks come from: the source, or m_Memory over a source that lies in memory.
    CacheReaderBase* m_Blocks;
    int32_t m_Block;
    size_t m_CacheSize;
    // The source's length, taken when a read begins.
    size_t m_FileLength;
    size_t m_MinimumPosition;
    size_t m_MaximumPosition;
    bool m_OutOfBounds;
    ResourceImageGroup m_ResourceImages;
    ContiguousMemoryCacher m_Memory;
};
