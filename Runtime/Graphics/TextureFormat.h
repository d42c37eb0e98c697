// Texture formats: the pixel layouts of texture assets and CPU images, their graphics formats,
// classes and the image-size arithmetic of textures with mips.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ImageReference.h"

typedef int32_t TextureFormat;

// Block-compressed and crunched texture formats (the uncompressed ones are with ImageReference).
enum : int32_t
{
    kTexFormatNone = 0,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatBC6H = 24,
    kTexFormatBC7 = 25,
    kTexFormatBC4 = 26,
    kTexFormatBC5 = 27,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatETC_RGB4Crunched = 64,
    kTexFormatETC2_RGBA8Crunched = 65,
    kTexFormatASTC_HDR_4x4 = 66,
    kTexFormatASTC_HDR_12x12 = 71,
};

// Graphics format of a texture format (GetGraphicsFormat of a render texture format is another call); the sRGB one only when asked and the active colour space is
// linear (the linear one when the format has no sRGB twin).
GraphicsFormat GetTextureGraphicsFormat(TextureFormat format, bool sRGB);

// Formats a texture accepts: 1-34, 41-53, 62-71, 1000 and 1002.
bool IsValidTextureFormat(TextureFormat format);
bool IsCompressedTextureFormat(TextureFormat format);
bool IsUncompressedTextureFormat(TextureFormat format);
bool IsCrunchedTextureFormat(TextureFormat format);
// 4 for the DXT, BC, ETC and EAC families (and their crunched forms), else 1.
int IsBlockCompressed4x4Format(TextureFormat format);
// Pixels on a side of one block: 5 to 12 for the larger ASTC blocks, else 4.
int GetTextureFormatBlockDimension(TextureFormat format);

int32_t GetBytesPerPixel(TextureFormat format);
int64_t GetRowSize(int width, TextureFormat format);
// Bytes kept after the last image of every CPU copy so a reader may touch one pixel past the end.
int32_t GetTextureFormatPadding(TextureFormat format);

// Bytes of one image of any format; 0 for the crunched formats and for an empty size.
uint64_t CalculateCompressedImageSize(int width, int height, TextureFormat format);
uint64_t CalculateImageSizeWithMips(int width, int height, TextureFormat format, int mips);
uint64_t CalculateFullMipChainSize(int width, int height, TextureFormat format);

// Copies the block rows of a compressed image into a larger one; with zeroFill the rest is zeroed.
void CopyBlockImageWithPadding(TextureFormat format, const uint8_t* src, int srcWidth, int srcHeight, uint8_t* dst,
    int dstWidth, int dstHeight, bool zeroFill);
// Repeats the last used column and row of an image into its unused right and bottom parts.
void PadImageEdges(ImageReference& image, int usedWidth, int usedHeight);

// Converts `slices` images of width x height from one graphics format into another: a compressed
// source is decoded (destination rows without gaps), any other is copied without scaling into rows
// of dstRowBytes. Each slice advances by ComputeTextureSize of its format. A slice whose formats
// cannot be converted, or whose data the decoder refuses, is left as it was.
void ConvertImageDataWithPitch(GraphicsFormat srcFormat, const void* src, GraphicsFormat dstFormat, void* dst,
    uint32_t dstRowBytes, int width, int height, int slices);
// The same with destination rows of GetGraphicsFormatRowSize(width, dstFormat).
void ConvertImageData(GraphicsFormat srcFormat, const void* src, GraphicsFormat dstFormat, void* dst, int width,
    int height, int slices);
