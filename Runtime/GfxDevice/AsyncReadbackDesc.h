// What an asynchronous readback copies: a region of one texture mip, or a byte range of a compute
// buffer, into the caller's memory. The 56-byte record travels unchanged in the threaded command
// stream.
#pragma once

#include <cstdint>

enum AsyncReadbackSourceKind : uint32_t
{
    kAsyncReadbackSourceBuffer = 0,
    kAsyncReadbackSource2D = 1,
    kAsyncReadbackSource3D = 2,
    kAsyncReadbackSourceCube = 3,
    kAsyncReadbackSource2DArray = 4,
    kAsyncReadbackSourceCubeArray = 5,
};

struct AsyncReadbackDesc
{
    uint32_t sourceID;  // texture ID, or the compute buffer's buffer ID
    void* destination;
    uint32_t destinationFormat;  // graphics format; 0 for buffers
    uint32_t sourceKind;         // AsyncReadbackSourceKind: texture dimension - 1
    uint32_t x, y, z;            // for a buffer x is the byte offset
    uint32_t width, height, depth;
    uint32_t mipIndex;
    uint32_t reserved;
};
static_assert(sizeof(AsyncReadbackDesc) == 56, "the readback record is 56 bytes");

// False when the source or destination is missing, the format does not suit the source kind or is
// compressed, the mip is past the source's mips, or the region leaves the source mip (the depth
// shrinks with the mip only for volume textures).
bool ValidateReadbackDesc(const AsyncReadbackDesc& desc, uint32_t sourceWidth, uint32_t sourceHeight,
    uint32_t sourceDepth, uint32_t mipCount);
