// Graphics formats: the 151 pixel formats (0 to 150, 0 = none) that the graphics device and its
// capability tables speak, their static descriptors and the size and mip-count arithmetic built on
// them. A value above 150 acts as 0 everywhere.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"

typedef uint32_t GraphicsFormat;

enum : uint32_t
{
    kGraphicsFormatNone = 0,
    kGraphicsFormatYUV2 = 141,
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
bool HasLowPrecisionAlpha(GraphicsFormat format);
bool IsUNormFormat(GraphicsFormat format);
bool IsSNormFormat(GraphicsFormat format);
bool IsUIntFormat(GraphicsFormat format);
bool IsSIntFormat(GraphicsFormat format);
// Uncompressed float formats of 32 (16) bits in every component.
bool IsFloat32Format(GraphicsFormat format);
bool IsHalfFormat(GraphicsFormat format);
bool IsPacked16BitFormat(GraphicsFormat format);
bool IsPVRTCFormat(GraphicsFormat format);
bool IsASTCFormat(GraphicsFormat format);

uint32_t GetColorComponents(GraphicsFormat format);
uint32_t GetAlphaComponents(GraphicsFormat format);
GraphicsFormat GetLinearFormat(GraphicsFormat format);
GraphicsFormat GetSRGBFormat(GraphicsFormat format);
// The matching texture format (0 = none) and render texture format (29 = none).
int32_t GetTextureFormat(GraphicsFormat format);
int32_t GetRenderTextureFormat(GraphicsFormat format);

// width * block bytes / block width; 0 when the block width is 0.
uint32_t GetGraphicsFormatRowSize(int width, GraphicsFormat format);
// Display name: "RGBA8 UNorm", "RGB Compressed DXT1 UNorm", "D24 UNorm S8 UInt" ...
core::string GetFormatString(GraphicsFormat format);
// Console line saying the format is decompressed on the CPU because the device lacks it.
void ReportFormatDecompression(GraphicsFormat format);

// Usage bit and row of the multisampling table for 1, 2, 4 or 8 samples; other counts read row 0.
int GetMSAAIndex(int samples);
uint32_t GetMSAAUsage(int samples);

// 1, or the largest block dimension of a format that is never smaller than its block.
uint32_t GetMinimumTextureDimension(GraphicsFormat format);
// Bytes of one 2D level.
uint64_t ComputeTextureSize(int width, int height, GraphicsFormat format);
uint64_t ComputeTextureSizeSlices(int width, int height, int slices, GraphicsFormat format);
uint64_t ComputeMipLevelSize(int width, int height, GraphicsFormat format, int mip);
// Sums of the levels 0..mips-1; 0 when mips < 1.
uint64_t ComputeMipChainSize3D(int width, int height, int depth, GraphicsFormat format, int mips);
uint64_t ComputeMipChainSize(int width, int height, GraphicsFormat format, int mips);
// Whole blocks per level, without minimum size or bit-rate rule.
uint64_t ComputeVolumeMipChainSize(int width, int height, int depth, GraphicsFormat format, int mips);
uint64_t ComputeBlockMipChainSize(int width, int height, GraphicsFormat format, int mips);
// Levels of the mip chain down to the format's minimum size; 0 when a dimension is 0.
int ComputeMipCountForFormat(int width, int height, int depth, GraphicsFormat format);
// floor(log2(largest dimension)) + 1; 0 when all are 0.
int CalculateMipMapCount3D(int width, int height, int depth);
