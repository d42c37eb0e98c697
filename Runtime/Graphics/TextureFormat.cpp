/*
 * Answers what a texture format is and how many bytes its images take, and copies, pads and
 * converts images on the CPU. A table indexed by format number holds pixel sizes and graphics
 * formats, and the range checks that sort formats into classes have to agree with it. Sizes build
 * up from pixels and blocks to one image and then a mip chain. Conversion goes slice by slice,
 * through the block decoder or a blit.
 */
#include "Runtime/Graphics/TextureFormat.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    struct TextureFormatRow
    {
        // 0 for formats stored in blocks and for unused numbers.
        int32_t bytesPerPixel;
        GraphicsFormat linear;
        GraphicsFormat sRGB;  // 0: the linear one is used
    };

    // Rows for 0..71; values a texture refuses have no graphics formats.
    constexpr TextureFormatRow kRows[72] = {
        {0, 0, 0}, {1, 54, 0}, {2, 67, 0}, {3, 7, 3}, {4, 8, 4}, {4, 88, 87}, {16, 89, 0}, {2, 69, 0},    // 0-7
        {3, 58, 56}, {2, 21, 0}, {0, 97, 96}, {0, 99, 98}, {0, 101, 100}, {2, 66, 0}, {4, 59, 57},        // 8-14
        {2, 45, 0}, {4, 46, 0}, {8, 48, 0}, {4, 49, 0}, {8, 50, 0}, {16, 52, 0}, {2, 141, 0},             // 15-21
        {4, 73, 0}, {12, 51, 0}, {0, 106, 0}, {0, 109, 108}, {0, 102, 0}, {0, 104, 0}, {0, 97, 96},       // 22-28
        {0, 101, 100}, {0, 111, 110}, {0, 115, 114}, {0, 113, 112}, {0, 117, 116}, {0, 118, 119},         // 29-34
        {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},                                 // 35-40
        {0, 125, 0}, {0, 126, 0}, {0, 127, 0}, {0, 128, 0}, {0, 120, 119}, {0, 122, 121}, {0, 124, 123},  // 41-47
        {0, 130, 129}, {0, 132, 131}, {0, 134, 133}, {0, 136, 135}, {0, 138, 137}, {0, 140, 139},         // 48-53
        {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},           // 54-61
        {2, 6, 0}, {1, 5, 0}, {0, 118, 119}, {0, 124, 123}, {0, 145, 0}, {0, 146, 0}, {0, 147, 0},        // 62-68
        {0, 148, 0}, {0, 149, 0}, {0, 150, 0},                                                            // 69-71
    };

    // Null outside the table, which includes the valid formats 1000 and 1002.
    const TextureFormatRow* Row(TextureFormat format)
    {
        return format >= 0 && format < 72 ? &kRows[format] : nullptr;
    }

    // Rounds up so that a partly covered block counts whole: 5 over 4 gives (5 + 3) / 4 = 2.
    uint64_t CeilDiv(uint64_t value, uint64_t divisor)
    {
        return (value + divisor - 1) / divisor;
    }
}

GraphicsFormat GetTextureGraphicsFormat(TextureFormat format, bool sRGB)
{
    if (!IsValidTextureFormat(format))
        return kGraphicsFormatNone;
    const TextureFormatRow* row = Row(format);
    if (!row)
        return kGraphicsFormatNone;  // 1000 and 1002 have no graphics format
    // DXT1 (10) gives 96 when all three conditions hold and 97 otherwise.
    if (sRGB && GetActiveColorSpace() == kColorSpaceLinear && row->sRGB != 0)
        return row->sRGB;
    return row->linear;
}

// The gaps 35-40 and 54-61 match the empty rows of kRows.
bool IsValidTextureFormat(TextureFormat format)
{
    return (format >= 1 && format <= 34) || (format >= 41 && format <= 53) || (format >= 62 && format <= 71) ||
        format == kTexFormatABGR32 || format == kTexFormatARGB1555;
}

// Each valid format is in exactly one of this class and the uncompressed one, so a new format has
// to be added to one of them.
bool IsCompressedTextureFormat(TextureFormat format)
{
    return (format >= 10 && format <= 12) || (format >= 24 && format <= 34) || (format >= 41 && format <= 53) ||
        (format >= 64 && format <= 71);
}

bool IsUncompressedTextureFormat(TextureFormat format)
{
    return (format >= 1 && format <= 9) || (format >= 13 && format <= 23) || format == 62 || format == 63 ||
        format == kTexFormatABGR32 || format == kTexFormatARGB1555;
}

bool IsCrunchedTextureFormat(TextureFormat format)
{
    return format == 28 || format == 29 || format == 64 || format == 65;
}

// Tells the family, not the block size: ASTC gets 1 even for its 4x4 blocks (48 and 66).
int IsBlockCompressed4x4Format(TextureFormat format)
{
    const bool family = (format >= 10 && format <= 12) || (format >= 24 && format <= 29) || format == 34 ||
        (format >= 41 && format <= 47) || format == 64 || format == 65;
    return family ? 4 : 1;
}

int GetTextureFormatBlockDimension(TextureFormat format)
{
    // Both ASTC ranges share the table: 51 and 69 give kASTC[2] = 8.
    static constexpr int kASTC[5] = {5, 6, 8, 10, 12};
    if (format >= 49 && format <= 53)
        return kASTC[format - 49];
    if (format >= 67 && format <= 71)
        return kASTC[format - 67];
    return 4;
}

// Block formats give 0, and so does GetRowSize for them; their sizes come from
// CalculateCompressedImageSize.
int32_t GetBytesPerPixel(TextureFormat format)
{
    if (const TextureFormatRow* row = Row(format))
        return row->bytesPerPixel;
    return GetBytesPerPixelOfTextureFormat(format);
}

int64_t GetRowSize(int width, TextureFormat format)
{
    return width > 0 ? int64_t(width) * GetBytesPerPixel(format) : 0;
}

int32_t GetTextureFormatPadding(TextureFormat format)
{
    return IsCompressedTextureFormat(format) ? 0 : GetBytesPerPixel(format);
}

uint64_t CalculateCompressedImageSize(int width, int height, TextureFormat format)
{
    // Has to precede the casts, which would turn a negative size into a huge one.
    if (width < 1 || height < 1)
        return 0;
    const uint64_t w = uint64_t(width), h = uint64_t(height);
    // A 5x5 image takes 2 * 2 = 4 blocks, so 32 bytes in DXT1 and 64 in DXT5.
    const uint64_t blocks = CeilDiv(w, 4) * CeilDiv(h, 4);
    switch (format)
    {
        case 10:
        case 26:
        case 34:
        case 41:
        case 42:
        case 45:
        case 46: return blocks * 8;
        case 11:
        case 12:
        case 24:
        case 25:
        case 27:
        case 43:
        case 44:
        case 47:
        case 48:
        case 66: return blocks * 16;
        case 30:
        // PVRTC has a smallest size, 16x8 here and 8x8 in the next case: a 4x4 image counts as 2 *
        // (2 * 8) = 32 bytes.
        case 31: return CeilDiv(std::max<uint64_t>(h, 8), 4) * (CeilDiv(std::max<uint64_t>(w, 16), 8) * 8);
        case 32:
        case 33: return CeilDiv(std::max<uint64_t>(w, 8), 4) * CeilDiv(std::max<uint64_t>(h, 8), 4) * 8;
        case 21: return w * h * 2;
        default: break;
    }
    const int astc = GetTextureFormatBlockDimension(format);
    // Larger ASTC blocks take 16 bytes whatever their area: 100x100 in 6x6 blocks is 17 * 17 * 16
    // = 4624 bytes.
    if ((format >= 49 && format <= 53) || (format >= 67 && format <= 71))
        return CeilDiv(w, uint64_t(astc)) * CeilDiv(h, uint64_t(astc)) * 16;
    // Crunched formats land here too and give 0, as their pixel size in the table is 0.
    return h * uint64_t(GetRowSize(width, format));
}

uint64_t CalculateImageSizeWithMips(int width, int height, TextureFormat format, int mips)
{
    if (width <= 0 || height <= 0)
        return 0;
    uint64_t total = 0;
    // Small mips still take a whole block: 8x8 DXT1 with 4 mips is 32 + 8 + 8 + 8 = 56. Stopping
    // at 32 keeps the shift within the width of int, past which it is undefined.
    for (int i = 0; i < mips && i < 32; ++i)
        total += CalculateCompressedImageSize(std::max(width >> i, 1), std::max(height >> i, 1), format);
    return total;
}

uint64_t CalculateFullMipChainSize(int width, int height, TextureFormat format)
{
    return CalculateImageSizeWithMips(width, height, format, std::max(CalculateMipMapCount3D(width, height, 1), 1));
}

// Works in rows of blocks, so both images need the same format. From 5x5 to 16x16 in DXT1, 2 rows
// of 16 bytes go into rows of 32; with zeroFill the other half of those rows and the last 2 rows
// are cleared. A smaller destination gets what fits.
void CopyBlockImageWithPadding(TextureFormat format, const uint8_t* src, int srcWidth, int srcHeight, uint8_t* dst,
    int dstWidth, int dstHeight, bool zeroFill)
{
    const uint64_t g = uint64_t(GetTextureFormatBlockDimension(format));
    const bool eightByte = format == 10 || format == 26 || format == 34 || format == 41 || format == 42 ||
        format == 45 || format == 46;
    const uint64_t b = eightByte ? 8 : 16;
    const uint64_t srcRow = b * CeilDiv(uint64_t(std::max(srcWidth, 0)), g);
    const uint64_t dstRow = b * CeilDiv(uint64_t(std::max(dstWidth, 0)), g);
    const uint64_t srcRows = CeilDiv(uint64_t(std::max(srcHeight, 0)), g);
    const uint64_t dstRows = CeilDiv(uint64_t(std::max(dstHeight, 0)), g);
    const uint64_t copyBytes = std::min(srcRow, dstRow);
    for (uint64_t y = 0; y < std::min(srcRows, dstRows); ++y)
    {
        std::memcpy(dst + y * dstRow, src + y * srcRow, copyBytes);
        if (zeroFill && dstRow > copyBytes)
            std::memset(dst + y * dstRow + copyBytes, 0, dstRow - copyBytes);
    }
    if (zeroFill && dstRows > srcRows)
        std::memset(dst + srcRows * dstRow, 0, (dstRows - srcRows) * dstRow);
}

// Rows are widened first, so the copies of the last used row already carry their filled right part
// and the corner is covered. A used size that is empty or larger than the image changes nothing.
void PadImageEdges(ImageReference& image, int usedWidth, int usedHeight)
{
    const int bpp = GetBytesPerPixel(image.format);
    if (bpp <= 0 || usedWidth <= 0 || usedHeight <= 0 || usedWidth > image.width || usedHeight > image.height)
        return;
    for (int y = 0; y < usedHeight; ++y)
    {
        uint8_t* row = image.GetRow(y);
        const uint8_t* last = row + size_t(usedWidth - 1) * bpp;
        for (int x = usedWidth; x < image.width; ++x)
            std::memcpy(row + size_t(x) * bpp, last, size_t(bpp));
    }
    const uint8_t* source = image.GetRow(usedHeight - 1);
    for (int y = usedHeight; y < image.height; ++y)
        std::memcpy(image.GetRow(y), source, size_t(image.width) * bpp);
}

namespace
{
    // One compressed slice into packed rows of the destination's texture format; through a temporary image
    // when the decoder writes another format.
    void DecodeSliceInto(TextureFormat from, const uint8_t* src, size_t srcSize, TextureFormat to, uint8_t* dst,
        int width, int height)
    {
        TextureFormat produced = GetDecodedTextureFormat(from, to);
        // A decoder that cannot write the destination's format directly still writes RGBA32.
        if (produced == 0)
            produced = GetDecodedTextureFormat(from, kTexFormatRGBA32);
        // Nothing is written when no decoder output exists or the target is a block format, as the
        // blit needs a pixel size.
        if (produced == 0 || !IsUncompressedTextureFormat(to))
            return;
        const int64_t dstRow = GetRowSize(width, to);
        if (produced == to)
        {
            DecodeCompressedImageChecked(from, to, width, height, src, srcSize, width, height, dst,
                size_t(dstRow) * size_t(height));
            return;
        }
        const int64_t tempRow = GetRowSize(width, produced);
        dynamic_array<uint8_t> temp(size_t(tempRow) * size_t(height), kMemTempAlloc);
        // Data the decoder refuses ends here, so the temporary never reaches the destination.
        if (!DecodeCompressedImageChecked(from, produced, width, height, src, srcSize, width, height, temp.data(),
                temp.size()))
            return;
        BlitImageAt(ImageReference(width, height, int32_t(dstRow), to, dst), 0, 0,
            ImageReference(width, height, int32_t(tempRow), produced, temp.data()));
    }
}

void ConvertImageDataWithPitch(GraphicsFormat srcFormat, const void* src, GraphicsFormat dstFormat, void* dst,
    uint32_t dstRowBytes, int width, int height, int slices)
{
    if (src == nullptr || dst == nullptr || width <= 0 || height <= 0)
        return;
    const TextureFormat from = GetTextureFormat(srcFormat), to = GetTextureFormat(dstFormat);
    const uint64_t srcSlice = ComputeTextureSize(width, height, srcFormat);
    const uint64_t dstSlice = ComputeTextureSize(width, height, dstFormat);
    const uint32_t srcRowBytes = GetGraphicsFormatRowSize(width, srcFormat);
    // Only blits use dstRowBytes; one shorter than a row of pixels rules them out, as rows would
    // overlap.
    const bool decode = IsCompressedFormat(srcFormat);
    // Formats without an image layout of their own are not converted (a view of them has no pixel size).
    const bool blits = !decode && IsUncompressedTextureFormat(from) && IsUncompressedTextureFormat(to) &&
        uint64_t(dstRowBytes) >= uint64_t(GetRowSize(width, to));
    const uint8_t* in = static_cast<const uint8_t*>(src);
    uint8_t* out = static_cast<uint8_t*>(dst);
    // Both pointers advance past a skipped slice too, so later ones still land in their own
    // places.
    for (int slice = 0; slice < slices; ++slice, in += srcSlice, out += dstSlice)
    {
        if (decode)
            DecodeSliceInto(from, in, size_t(srcSlice), to, out, width, height);
        else if (blits)
            BlitImageAt(ImageReference(width, height, int32_t(dstRowBytes), to, out), 0, 0,
                ImageReference(width, height, int32_t(srcRowBytes), from, const_cast<uint8_t*>(in)));
    }
}

void ConvertImageData(GraphicsFormat srcFormat, const void* src, GraphicsFormat dstFormat, void* dst, int width,
    int height, int slices)
{
    ConvertImageDataWithPitch(srcFormat, src, dstFormat, dst, GetGraphicsFormatRowSize(width, dstFormat), width, height,
        slices);
}
