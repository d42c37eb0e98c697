// Graphics formats: the 151 pixel formats (0 to 150, 0 = none) that the graphics device and its
// capability tables speak, their static descriptors and the size and mip-count arithmetic built on
// them. A value above 150 acts as 0 everywhere.
#pragma once

#include <cstdint>

typedef uint32_t GraphicsFormat;

enum : uint32_t
{
    kGraphicsFormatNone = 0,
    kGraphicsFormatCount = 151,
};

enum GraphicsFormatFlags : uint32_t
{
    kFormatPropertyCompressed = 0x1,
    kFormatPropertyPacked = 0x2,
    kFormatPropertySRGB = 0x4,
    kFormatPropertyNormalized = 0x8,
    kFormatPropertyUnsigned = 0x10,
    kFormatPropertySigned = 0x20,
    kFormatPropertyInteger = 0x40,
    kFormatPropertyFloat = 0x80,
    kFormatPropertyDepth = 0x100,
    kFormatPropertyStencil = 0x200,
    kFormatPropertyBlockMinimum = 0x400,
    kFormatPropertyLowPrecisionAlpha = 0x1000,
    kFormatPropertyExtendedRange = 0x2000,
};

struct GraphicsFormatDesc
{
    uint8_t blockSize;  // bytes of one block (one pixel when uncompressed)
    uint8_t blockWidth, blockHeight, blockDepth;
    int32_t swizzle[4];  // 0 R, 1 G, 2 B, 3 A, 4 zero, 5 one
    int32_t fallbackFormat;
    int32_t alphaFormat;
    int32_t linearFormat;
    int32_t sRGBFormat;
    int32_t textureFormat;
    int32_t renderTextureFormat;
    uint8_t colorComponents;
    uint8_t alphaComponents;
    const char* name;  // base name of packed and compressed formats
    uint32_t flags;
};

const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format);
inline bool IsValidGraphicsFormat(GraphicsFormat format)
{
    return format < kGraphicsFormatCount;
}

uint32_t GetBlockSize(GraphicsFormat format);
bool IsCompressedFormat(GraphicsFormat format);
bool IsSRGBFormat(GraphicsFormat format);
bool IsFloatFormat(GraphicsFormat format);
bool IsIntegerFormat(GraphicsFormat format);
bool IsDepthFormat(GraphicsFormat format);
bool IsStencilFormat(GraphicsFormat format);

// 1, or the largest block dimension of a format that is never smaller than its block.
uint32_t GetMinimumTextureDimension(GraphicsFormat format);
// Bytes of one 2D level.
uint64_t ComputeTextureSize(int width, int height, GraphicsFormat format);
// Levels of the mip chain down to the format's minimum size; 0 when a dimension is 0.
int ComputeMipCountForFormat(int width, int height, int depth, GraphicsFormat format);
// floor(log2(largest dimension)) + 1; 0 when all are 0.
int CalculateMipMapCount3D(int width, int height, int depth);
