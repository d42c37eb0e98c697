/*
 * Hashes a key's raw bytes, padding included, with a fixed seed.
 */
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"

#include <xxhash.h>

uint32_t GfxGenericHashBytes(const void* bytes, size_t size)
{
    return XXH32(bytes, size, 0x8F37154Bu);
}
