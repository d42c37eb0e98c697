// The common-string buffer: the engine's constant texts of common type and field names, one after
// another with their NULs, and the table that finds a text in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

enum
{
    kCommonStringBufferSize = 1153,
    kCommonStringCount = 107,
    kCommonStringTableBucketCount = 21,
};

// The buffer (kCommonStringBufferSize bytes, the last one the final empty text).
const char* GetCommonStringBuffer();
inline bool IsCommonString(const char* text)
{
    const char* b = GetCommonStringBuffer();
    return text >= b && text < b + kCommonStringBufferSize;
}
// Byte offset of a buffer text, -1 for a text outside the buffer.
int32_t GetCommonStringOffset(const char* text);

class CommonStringTable
{
public:
    struct Entry
    {
        uint32_t hash;
        const char* text;
    };

    explicit CommonStringTable(MemLabelId label);
    ~CommonStringTable();
    CommonStringTable(const CommonStringTable&) = delete;
    CommonStringTable& operator=(const CommonStringTable&) = delete;

    // The buffer's copy of an equal text, or null. Null and buffer texts come back unchanged;
    // before the table exists every other text yields null.
    static const char* Find(const char* text);
    // The same for a text of the given length (need not be NUL-terminated).
    static const char* Find(const char* text, size_t length);
    static CommonStringTable* Get();

    static uint32_t Hash(const char* text);
    static uint32_t Hash(const char* text, size_t length);
    const dynamic_array<Entry>& GetBucket(size_t i) const { return m_Buckets[i]; }

private:
    const char* FindInTable(const char* text, size_t length) const;

    MemLabelId m_Label;
    dynamic_array<Entry> m_Buckets[kCommonStringTableBucketCount];
};
