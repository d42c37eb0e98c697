// Compressors for making test data and content: LZ4 blocks (fast and high-compression) and LZMA
// buffers in the engine's layout (five property bytes, then the raw stream).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

// One LZ4 block of the input, appended to output. False when the input cannot be compressed.
bool CompressLz4(const void* data, size_t size, dynamic_array<uint8_t>& output);
bool CompressLz4HC(const void* data, size_t size, dynamic_array<uint8_t>& output, int level = 9);

struct LzmaWriterOptions
{
    int level = 5;
    uint32_t dictionarySize = 1u << 16;
    // Ends the stream with the end mark.
    bool writeEndMark = false;
};

// The five property bytes followed by the raw LZMA stream, appended to output.
bool CompressLzma(const void* data, size_t size, dynamic_array<uint8_t>& output,
    const LzmaWriterOptions& options = LzmaWriterOptions());
