/*
 * Checks a readback request against its source in order, from missing pointers to the region's
 * bounds, and stops at the first mismatch.
 */
#include "Runtime/GfxDevice/AsyncReadbackDesc.h"

#include <algorithm>

#include "Runtime/GfxDevice/GraphicsFormat.h"

bool ValidateReadbackDesc(const AsyncReadbackDesc& desc, uint32_t sourceWidth, uint32_t sourceHeight,
    uint32_t sourceDepth, uint32_t mipCount)
{
    if (desc.sourceID == 0 || desc.destination == nullptr)
        return false;
    const bool buffer = desc.sourceKind == kAsyncReadbackSourceBuffer;
    // A buffer must have format 0 and a texture must not.
    if (buffer != (desc.destinationFormat == 0))
        return false;
    if (!buffer && IsCompressedFormat(GraphicsFormat(desc.destinationFormat)))
        return false;
    if (desc.mipIndex >= mipCount)
        return false;
    const uint32_t mip = desc.mipIndex;
    const uint32_t width = std::max(1u, sourceWidth >> mip);
    const uint32_t height = std::max(1u, sourceHeight >> mip);
    const uint32_t depth = desc.sourceKind == kAsyncReadbackSource3D ? std::max(1u, sourceDepth >> mip) : sourceDepth;
    // The sums are 64-bit: in 32 bits, x = 0xFFFFFFFF plus width 2 would wrap to 1 and pass.
    return uint64_t(desc.x) + desc.width <= width && uint64_t(desc.y) + desc.height <= height &&
        uint64_t(desc.z) + desc.depth <= depth;
}
