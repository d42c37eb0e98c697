// Builds a long text from many pieces without moving what is already written: pieces go into
// fixed-size chunks, and the whole text is copied once, into a string of exactly its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

class StringBuilder
{
public:
    struct Chunk
    {
        uint8_t* data;
        uint64_t length;
        uint64_t capacity;
    };

    // chunkSize must be greater than 0. Nothing is allocated until the first non-empty append.
    StringBuilder(uint64_t chunkSize, MemLabelId label);
    explicit StringBuilder(MemLabelId label = kMemString, size_t chunkSize = 256)
        : StringBuilder(uint64_t(chunkSize), label)
    {
    }
    ~StringBuilder();
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;

    StringBuilder& Append(const char* text, uint64_t length);
    StringBuilder& Append(const char* text);
    StringBuilder& Append(std::string_view text) { return Append(text.data(), text.size()); }
    StringBuilder& Append(char c) { return Append(&c, 1); }
    // Releases every chunk; the builder starts a new text.
    void Clear();

    // The text so far, under the builder's label; the builder takes further appends.
    core::string ToString() const;

    uint64_t GetLength() const { return m_FinishedLength + (m_Chunks.empty() ? 0 : m_Chunks.back().length); }
    uint64_t GetFinishedLength() const { return m_FinishedLength; }
    const dynamic_array<Chunk>& GetChunks() const { return m_Chunks; }

private:
    // On entry the slot holds where the caller stopped writing into the last chunk (null: nothing
    // written since the last call); on return the end of the writable region, whose start is
    // returned. Null when no chunk could be allocated.
    void ReleaseChunks();
    uint8_t* AcquireWriteRegion(uint8_t*& slot, bool wantMore);
    void AddChunk(uint8_t* data, uint64_t length, uint64_t capacity);

    uint64_t m_FinishedLength;
    uint64_t m_ChunkSize;
    dynamic_array<Chunk> m_Chunks;
};

// Appends the decimal text of value.
void AppendIntToStringBuilder(StringBuilder& builder, int value);
