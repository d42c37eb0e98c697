// The block-cached write cursor every binary transfer writes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"

class CachedWriter
{
public:
    CachedWriter() : m_Cursor(nullptr), m_BlockBegin(nullptr), m_BlockEnd(nullptr), m_Block(-1), m_Cacher(nullptr) {}
    CachedWriter(const CachedWriter&) = delete;
    CachedWriter& operator=(const CachedWriter&) = delete;

    void InitWrite(CacheWriterBase& cacher);

    template<class T>
    void Write(const T& value)
    {
        if (m_Cursor + sizeof(T) < m_BlockEnd)
        {
            std::memcpy(m_Cursor, &value, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
            UpdateWriteCache(&value, sizeof(T));
    }

    void WriteBytes(const void* source, size_t size);
    void Align4();

    size_t GetPosition() const
    {
        return static_cast<size_t>(m_Cursor - m_BlockBegin) + static_cast<size_t>(m_Block) * m_Cacher->GetCacheSize();
    }
    void SetPosition(size_t position);
    // Unlocks the block and tells the sink the final length.
    bool CompleteWriting();

    // The slow path of a write of at most one block.
    void UpdateWriteCache(const void* source, size_t size);

    CacheWriterBase* GetCacher() const { return m_Cacher; }

private:
    uint8_t* m_Cursor;
    uint8_t* m_BlockBegin;
    uint8_t* m_BlockEnd;
    int32_t m_Block;
    CacheWriterBase* m_Cacher;
};
