/*
 * Compresses a buffer with LZ4 or LZMA and appends the result to the caller's array. Both paths
 * grow the array to a worst-case size, let the library write straight into the new tail, then trim
 * it to the bytes produced. On failure the array returns to its former length, so earlier contents
 * survive. The uncompressed size is not stored; a reader must get it elsewhere.
 */
#include "Tools/Compression/CompressionWriter.h"

#include <climits>
#include <cstring>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <lz4.h>
#include <lz4hc.h>

#include "Runtime/Allocator/MemoryMacros.h"

// The encoder of the LZMA SDK, single-threaded, compiled here inside a namespace of its own so its
// typedefs stay away from the engine's.
#define _7ZIP_ST
namespace lzma_sdk_encoder
{
#include <lzma/LzFind.c>
#include <lzma/LzmaEnc.c>
}

namespace
{
    // May return null, which the LZMA encoder turns into an error result instead of a crash.
    void* EncoderAlloc(void*, size_t size)
    {
        return MallocInternal(size, 16, kMemTempAlloc, kAllocateOptionMayFail, __FILE__, __LINE__);
    }

    void EncoderFree(void*, void* address)
    {
        // The encoder may free addresses it never allocated, so null is let through.
        if (address)
            FreeWithLabel(address, kMemTempAlloc);
    }

    lzma_sdk_encoder::ISzAlloc s_EncoderAllocator = {&EncoderAlloc, &EncoderFree};

    bool CompressLz4Block(const void* data, size_t size, dynamic_array<uint8_t>& output, bool hc, int level)
    {
        // Beyond this limit LZ4 refuses the input; the test also keeps the casts to int below in
        // range.
        if (size > static_cast<size_t>(LZ4_MAX_INPUT_SIZE))
            return false;
        // For 1000 bytes the bound is 1000 + 1000 / 255 + 16 = 1019.
        const int bound = LZ4_compressBound(static_cast<int>(size));
        const size_t start = output.size();
        output.resize_uninitialized(start + static_cast<size_t>(bound));
        char* destination = reinterpret_cast<char*>(output.data() + start);
        const char* source = static_cast<const char*>(data);
        const int written = hc
            ? LZ4_compress_HC(source, destination, static_cast<int>(size), bound, level)
            : LZ4_compress_default(source, destination, static_cast<int>(size), bound);
        output.resize_uninitialized(start + static_cast<size_t>(written > 0 ? written : 0));
        return written > 0;
    }
}

bool CompressLz4(const void* data, size_t size, dynamic_array<uint8_t>& output)
{
    // The level is ignored by the fast compressor.
    return CompressLz4Block(data, size, output, false, 0);
}

bool CompressLz4HC(const void* data, size_t size, dynamic_array<uint8_t>& output, int level)
{
    return CompressLz4Block(data, size, output, true, level);
}

bool CompressLzma(const void* data, size_t size, dynamic_array<uint8_t>& output, const LzmaWriterOptions& options)
{
    using namespace lzma_sdk_encoder;
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = options.level;
    props.dictSize = options.dictionarySize;

    const size_t start = output.size();
    // Room for data that grows: 300 input bytes reserve 300 + 100 + 128 = 528, besides the five
    // property bytes.
    const size_t capacity = size + size / 3 + 128;
    output.resize_uninitialized(start + LZMA_PROPS_SIZE + capacity);
    SizeT propsSize = LZMA_PROPS_SIZE;
    // In: the room available. Out: the stream length, used for the final trim.
    SizeT destinationLength = capacity;
    const SRes result = LzmaEncode(output.data() + start + LZMA_PROPS_SIZE, &destinationLength,
        static_cast<const Byte*>(data), size, &props, output.data() + start, &propsSize, options.writeEndMark ? 1 : 0,
        nullptr, &s_EncoderAllocator, &s_EncoderAllocator);
    if (result != SZ_OK || propsSize != LZMA_PROPS_SIZE)
    {
        output.resize_uninitialized(start);
        return false;
    }
    output.resize_uninitialized(start + LZMA_PROPS_SIZE + destinationLength);
    return true;
}
