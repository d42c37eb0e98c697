/*
 * Owns a list of heap blocks and writes only into the last one, opening another when that is full.
 * m_Length stays the sum of the blocks' used bytes, which lets ToString reserve once and copy the
 * blocks in order.
 */
#include "Runtime/Utilities/StringBuilder.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

StringBuilder::StringBuilder(MemLabelId label, size_t chunkSize)
    : m_Chunks(label), m_Label(label), m_ChunkSize(chunkSize ? chunkSize : 256), m_Length(0)
{
}

StringBuilder::~StringBuilder()
{
    Clear();
}

void StringBuilder::Clear()
{
    // The chunks hold the only pointers to their blocks, so the blocks are freed before the array
    // is emptied.
    for (Chunk& c : m_Chunks)
        LUDEX_FREE(m_Label, c.data);
    m_Chunks.clear_dealloc();
    m_Length = 0;
}

void StringBuilder::Append(const char* text)
{
    if (text)
        Append(text, std::strlen(text));
}

void StringBuilder::Append(const char* text, size_t length)
{
    while (length > 0)
    {
        if (m_Chunks.empty() || m_Chunks.back().used == m_Chunks.back().capacity)
        {
            size_t capacity = length > m_ChunkSize ? length : m_ChunkSize;
            Chunk c = {static_cast<char*>(LUDEX_MALLOC(m_Label, capacity)), 0, capacity};
            m_Chunks.push_back(c);
        }
        Chunk& c = m_Chunks.back();
        // With 200 of 256 bytes used, a 100-byte append puts 56 here and the next pass puts 44 in
        // a new chunk.
        size_t n = c.capacity - c.used < length ? c.capacity - c.used : length;
        std::memcpy(c.data + c.used, text, n);
        c.used += n;
        text += n;
        length -= n;
        m_Length += n;
    }
}

core::string StringBuilder::ToString() const
{
    core::string s(m_Label);
    s.reserve(m_Length);
    for (const Chunk& c : m_Chunks)
        s.append(c.data, c.used);
    return s;
}

void AppendIntToStringBuilder(StringBuilder& builder, int value)
{
    core::string s = IntToString(value);
    builder.Append(s.c_str(), s.size());
}
