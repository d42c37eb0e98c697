/*
 * Decodes one complete LZ4 block with the library's bounds-checked call, leaving *sourceLength as
 * given.
 */
#include "Runtime/Utilities/Compression/Lz4Decompressor.h"

#include <lz4.h>

bool Lz4Decompressor::Decompress(const void* source, size_t* sourceLength, void* destination, size_t* destinationLength)
{
    // Both lengths are cast to int below, so larger ones are refused first.
    if (*sourceLength > kMaxLength || *destinationLength > kMaxLength)
        return false;
    const int result = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
        static_cast<int>(*sourceLength), static_cast<int>(*destinationLength));
    *destinationLength = static_cast<size_t>(static_cast<ptrdiff_t>(result));
    // A block that decodes to nothing also counts as failure.
    return result > 0;
}
