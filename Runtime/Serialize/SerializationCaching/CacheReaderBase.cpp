/*
 * Supplies the logging, null-returning defaults for sources and sinks without contiguous memory,
 * and a range copy built on block locking. The copy visits the blocks in order, holds one lock at
 * a time and carries on after a failure, so the destination is filled completely either way.
 */
#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"

void* CacheReaderBase::GetAddressOfMemory()
{
    LUDEX_LOG_ERROR("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

void* CacheWriterBase::GetAddressOfMemory()
{
    constexpr int kUnsupportedAddressLogLine = 16;
    LUDEX_LOG_AT(kLogModeError, "Runtime/Serialize/SerializationCaching/CacheWriterBase", kUnsupportedAddressLogLine,
        "GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

bool ReadFromCacher(CacheReaderBase* cacher, void* destination, size_t position, size_t size)
{
    // Leaving early also keeps position + size - 1 below from wrapping at position 0.
    if (size == 0)
        return true;
    const size_t blockSize = cacher->GetCacheSize();
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (blockSize == 0)
    {
        std::memset(out, 0, size);
        return false;
    }
    bool ok = true;
    size_t remaining = size;
    const size_t first = position / blockSize;
    // With 256-byte blocks, 20 bytes at position 250 span blocks 0 and 1: 6 bytes from offset 250,
    // then 14 from offset 0.
    const size_t last = (position + size - 1) / blockSize;
    for (size_t block = first; block <= last; ++block)
    {
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        if (!cacher->LockCacheBlock(block, &begin, &end))
            ok = false;
        const size_t offset = block == first ? position % blockSize : 0;
        const size_t window = static_cast<size_t>(end - begin);
        const size_t available = window > offset ? window - offset : 0;
        const size_t count = std::min(remaining, available);
        if (count > 0)
            std::memcpy(out, begin + offset, count);
        // A window shorter than the range (the end of the stream) leaves zeros, never stale bytes.
        const size_t wanted = std::min(remaining, blockSize - offset);
        if (count < wanted)
        {
            std::memset(out + count, 0, wanted - count);
            ok = false;
        }
        cacher->UnlockCacheBlock(block);
        // Advances by the wanted bytes, not the copied ones, so a short block does not shift the
        // data of later blocks.
        out += wanted;
        remaining -= wanted;
    }
    return ok;
}
