/*
 * Keeps the text in a list of fixed-size heap blocks. Both append loops get free space from
 * AcquireWriteRegion, fill it, and hand back where they stopped, because that call is what records
 * a chunk's length. AddChunk folds the former last chunk into m_FinishedLength, so the total is
 * that sum plus the last chunk's length.
 */
#include "Runtime/Core/Containers/StringBuilder.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

// A size of 0 becomes 1: chunks without room would keep the append loops asking for more forever.
StringBuilder::StringBuilder(uint64_t chunkSize, MemLabelId label)
    : m_FinishedLength(0), m_ChunkSize(chunkSize > 0 ? chunkSize : 1), m_Chunks(label)
{
}

StringBuilder::~StringBuilder()
{
    ReleaseChunks();
}

// Leaves the freed pointers in m_Chunks, so the list must be dropped right after.
void StringBuilder::ReleaseChunks()
{
    const MemLabelId label = m_Chunks.get_memory_label();
    for (const Chunk& chunk : m_Chunks)
        FreeWithLabel(chunk.data, label);
}

void StringBuilder::Clear()
{
    ReleaseChunks();
    m_Chunks.clear_dealloc();
    m_FinishedLength = 0;
}

uint8_t* StringBuilder::AcquireWriteRegion(uint8_t*& slot, bool wantMore)
{
    if (!m_Chunks.empty())
    {
        Chunk& last = m_Chunks.back();
        if (slot != nullptr)
            last.length = uint64_t(slot - last.data);
        // With wantMore false this returns even for a full chunk, so ending a piece never
        // allocates.
        if (!wantMore || last.length < last.capacity)
        {
            slot = last.data + last.capacity;
            return last.data + last.length;
        }
    }
    const MemLabelId label = m_Chunks.get_memory_label();
    uint8_t* block = static_cast<uint8_t*>(MallocInternal(size_t(m_ChunkSize), 16, label, kAllocateOptionNone,
        "Runtime/Core/Containers/StringBuilder", __LINE__));
    if (block == nullptr)
    {
        slot = nullptr;
        return nullptr;
    }
    AddChunk(block, 0, m_ChunkSize);
    slot = block + m_ChunkSize;
    return block;
}

void StringBuilder::AddChunk(uint8_t* data, uint64_t length, uint64_t capacity)
{
    // Must come before push_back, while back() is still the chunk being finished. 1300 bytes in
    // chunks of 512 leave 1024 here and 276 in the last chunk.
    if (!m_Chunks.empty())
        m_FinishedLength += m_Chunks.back().length;
    if (m_Chunks.size() == m_Chunks.capacity())
        m_Chunks.reserve(m_Chunks.empty() ? 1 : m_Chunks.capacity() * 2);
    m_Chunks.push_back(Chunk{data, length, capacity});
}

StringBuilder& StringBuilder::Append(const char* text, uint64_t length)
{
    if (length == 0)
        return *this;
    uint8_t* end = nullptr;
    uint8_t* at = AcquireWriteRegion(end, true);
    const uint8_t* from = reinterpret_cast<const uint8_t*>(text);
    while (at != nullptr)
    {
        const uint64_t room = uint64_t(end - at);
        const uint64_t n = room < length ? room : length;
        std::memcpy(at, from, size_t(n));
        at += n;
        from += n;
        length -= n;
        if (length == 0)
            break;
        // The chunk is full here, so end equals at and passing it records the whole capacity as
        // used.
        at = AcquireWriteRegion(end, true);
    }
    if (at != nullptr)
        AcquireWriteRegion(at, false);
    return *this;
}

StringBuilder& StringBuilder::Append(const char* text)
{
    if (text == nullptr || *text == '\0')
        return *this;
    uint8_t* end = nullptr;
    uint8_t* at = AcquireWriteRegion(end, true);
    while (at != nullptr)
    {
        *at++ = uint8_t(*text++);
        // Tested before the room check, so a text that ends exactly at a chunk's end opens no
        // empty chunk.
        if (*text == '\0')
            break;
        if (at == end)
            at = AcquireWriteRegion(end, true);
    }
    if (at != nullptr)
        AcquireWriteRegion(at, false);
    return *this;
}

core::string StringBuilder::ToString() const
{
    core::string result(m_Chunks.get_memory_label());
    const uint64_t total = GetLength();
    result.reserve(size_t(total));
    result.resize_uninitialized(size_t(total));
    char* out = result.data();
    for (const Chunk& chunk : m_Chunks)
    {
        std::memcpy(out, chunk.data, size_t(chunk.length));
        out += chunk.length;
    }
    return result;
}

void AppendIntToStringBuilder(StringBuilder& builder, int value)
{
    const core::string text = IntToString(value);
    builder.Append(text.c_str(), text.size());
}
