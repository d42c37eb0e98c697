// Compression type numbers and the decompressor interface; CreateDecompressor turns a type into
// a decompressor object. Only decompression exists in the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

enum CompressionType : int32_t
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4Alt = 3,
    // In archives the type is the low 6 bits of a flags field.
    kCompressionTypeMask = 0x3F,
};

class IDecompressor
{
public:
    virtual ~IDecompressor() {}
    virtual int GetCompressionType() const = 0;
    // Decompresses a complete buffer. On entry the lengths are the source size and the
    // destination capacity; on success they hold the bytes consumed and produced.
    virtual bool Decompress(const void* source, size_t* sourceLength, void* destination, size_t* destinationLength) = 0;
    // Creates, or restarts, the state of an incremental decompression.
    virtual bool CreateStreamState(void** state) = 0;
    virtual void DestroyStreamState(void* state) = 0;
    // Continues an incremental decompression; the lengths work as in Decompress.
    virtual bool DecompressStream(void* state, const void* source, size_t* sourceLength, void* destination,
        size_t* destinationLength, bool lastChunk) = 0;
};

// A new decompressor allocated under the label, or null: silently for type 0 (stored data), with
// an error logged for a type this platform cannot decompress. Free it with DestroyDecompressor.
IDecompressor* CreateDecompressor(int type, MemLabelId label);
void DestroyDecompressor(IDecompressor* decompressor, MemLabelId label);
