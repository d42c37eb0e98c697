// Builds text in chunks: appending never moves what was already written, and the text is
// joined once at the end.
#pragma once

#include <cstddef>
#include <string_view>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

class StringBuilder
{
public:
    explicit StringBuilder(MemLabelId label = kMemString, size_t chunkSize = 256);
    ~StringBuilder();
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;

    // Appends length bytes, filling the current chunk and taking new chunks as needed.
    void Append(const char* text, size_t length);
    void Append(const char* text);
    void Append(std::string_view text) { Append(text.data(), text.size()); }
    void Append(char c) { Append(&c, 1); }

    size_t GetLength() const { return m_Length; }
    core::string ToString() const;
    void Clear();

private:
    struct Chunk
    {
        char* data;
        size_t used;
        size_t capacity;
    };
    dynamic_array<Chunk> m_Chunks;
    MemLabelId m_Label;
    size_t m_ChunkSize;
    size_t m_Length;
};

// Appends the decimal text of value.
void AppendIntToStringBuilder(StringBuilder& builder, int value);
