/*
 * Keeps an image description together with the one pixel block it owns, and routes copies, flips,
 * clears and mip-chain building to BlitOperations. A null pixel pointer is the shared sign of an
 * unusable view: MakeImageReference sets it, and the copy functions test it instead of checking
 * size and format again. Image reaches its block through InitImage or ReformatImage, and its
 * recorded capacity decides whether the block can be reused. CreateMipMap walks a tightly packed
 * chain, producing each level from the one before it. The decode constants at the end are pure
 * functions with no link to the images.
 */
#include "Runtime/Graphics/Image/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image/BlitOperations.h"
#include "Runtime/Graphics/Image/PixelPacking.h"
#include "Runtime/Logging/LogAssert.h"

// Format 1001 is not accepted, so a view of it made by MakeImageReference holds no pixels.
bool IsImageFormat(int32_t format)
{
    return (format >= 1 && format <= 9) || (format >= 13 && format <= 23) || format == 62 || format == 63 ||
        format == kTexFormatABGR32 || format == kTexFormatARGB1555;
}

bool IsHalfTextureFormat(int32_t format)
{
    return format >= 15 && format <= 17;
}

bool IsFloatTextureFormat(int32_t format)
{
    return format == 6 || format == 18 || format == 19 || format == 20 || format == 23;
}

// Also true for 24 and 66 to 71, which IsImageFormat rejects, so a true result does not mean that
// an Image can hold the format.
bool IsHDRTextureFormat(int32_t format)
{
    return format == 6 || (format >= 15 && format <= 20) || format == 22 || format == 23 || format == 24 ||
        (format >= 66 && format <= 71);
}

bool HasAlphaTextureFormat(int32_t format)
{
    switch (format)
    {
        case 1:
        case 2:
        case 4:
        case 5:
        case 6:
        case 11:
        case 12:
        case 13:
        case 14:
        case 17:
        case 20:
        case 25:
        case 29:
        case 31:
        case 33: return true;
        default: return (format >= 46 && format <= 53) || (format >= 65 && format <= 71);
    }
}

// Size, row bytes and format are kept even when the pixels are dropped, so callers must test the
// pointer and not the size.
ImageReference MakeImageReference(int32_t width, int32_t height, int32_t rowBytes, int32_t format, uint8_t* pixels)
{
    const bool valid = width > 0 && height > 0 && IsImageFormat(format);
    return ImageReference(width, height, rowBytes, format, valid ? pixels : nullptr);
}

ImageReference ClipImage(const ImageReference& image, int x, int y, int width, int height)
{
    // With no pixels there is no base address to offset, so the result is an empty view that keeps
    // only the format.
    if (image.image == nullptr)
        return ImageReference(0, 0, 0, image.format, nullptr);
    // A negative start moves to 0 without shortening the request: x = -3 with width 10 on an 8
    // wide image gives columns 0 to 7. A start past the edge stops at the edge, so x = 20 gives x0
    // = 8 and w = 0, and the view gets no pixels. The sums are 64-bit so that x0 + width cannot
    // overflow.
    const int64_t x0 = x < 0 ? 0 : std::min<int64_t>(x, image.width);
    const int64_t y0 = y < 0 ? 0 : std::min<int64_t>(y, image.height);
    const int64_t w = std::max<int64_t>(std::min<int64_t>(x0 + width, image.width) - x0, 0);
    const int64_t h = std::max<int64_t>(std::min<int64_t>(y0 + height, image.height) - y0, 0);
    uint8_t* pixels = image.image + x0 * GetBytesPerPixelOfTextureFormat(image.format) + y0 * image.rowBytes;
    // The parent's row bytes are kept, because the rows of the sub-rectangle still lie that far
    // apart in the same memory.
    return MakeImageReference(int32_t(w), int32_t(h), image.rowBytes, image.format, pixels);
}

Image::Image(int width, int height, int32_t format, MemLabelId label) : m_Label(label)
{
    InitImage(width, height, 0, format);
}

Image::~Image()
{
    FreePixels();
}

// Clears the pointer, capacity and view together, so a second call does nothing and no view into
// the freed block remains. Size and format are left for the caller to replace.
void Image::FreePixels()
{
    if (m_Allocation)
        FreeWithLabel(m_Allocation, m_Label);
    m_Allocation = nullptr;
    m_Capacity = 0;
    image = nullptr;
}

// Frees the old block first, so earlier contents are lost even if the size is unchanged. An
// invalid description is still recorded, but with null pixels and capacity 0.
void Image::InitImage(int width, int height, int minimumRowBytes, int32_t format)
{
    FreePixels();
    this->width = width;
    this->height = height;
    this->format = format;
    rowBytes = int32_t(std::max<int64_t>(GetRowSizeFromWidthAndFormat(width, format), minimumRowBytes));
    if (width <= 0 || height <= 0 || !IsImageFormat(format))
        return;
    // One pixel past height x row bytes: a reformat keeps the block while the new height x row bytes plus one
    // new pixel fits this, so a narrower pixel must not be able to reach past the block.
    m_Capacity = uint64_t(height) * uint64_t(rowBytes) + uint64_t(GetBytesPerPixelOfTextureFormat(format));
    m_Allocation = static_cast<uint8_t*>(MallocWithLabel(size_t(m_Capacity), m_Label, 16, __FILE__, __LINE__));
    image = m_Allocation;
}

// Compares the bytes the new description needs with m_Capacity and allocates only if they do not
// fit, or differ when exact is set. A kept block is laid out with the plain row size, so a larger
// minimumRowBytes given to InitImage earlier no longer applies.
void Image::ReformatImage(int width, int height, int32_t format, bool exact)
{
    // A negative row size or height counts as 0 here, since the unsigned product would otherwise
    // become huge.
    const int64_t newRow = std::max<int64_t>(GetRowSizeFromWidthAndFormat(width, format), 0);
    const uint64_t need = uint64_t(std::max(height, 0)) * uint64_t(newRow) +
        uint64_t(GetBytesPerPixelOfTextureFormat(format));
    if (need > m_Capacity || (exact && need != m_Capacity))
    {
        InitImage(width, height, 0, format);
        return;
    }
    // The block is kept, also under an invalid description, which just holds no pixels.
    const bool valid = width > 0 && height > 0 && IsImageFormat(format);
    this->width = width;
    this->height = height;
    this->format = format;
    rowBytes = int32_t(newRow);
    image = valid ? m_Allocation : nullptr;
    // The next reformat measures against this description, not the block it still holds.
    m_Capacity = need;
}

void Image::SetImage(const ImageReference& other, bool exact)
{
    // Reformatting could free the very pixels about to be read, so copying an image onto itself
    // stops here.
    if (&other == this)
        return;
    ReformatImage(other.width, other.height, other.format, exact);
    // If the other image has no pixels, its description is still taken over and only the copy is
    // skipped. Blit is given both views because their row bytes can differ.
    if (image && other.image)
        BlitOperations::Blit(other, *this, BlitOperations::kScaleNone);
}

void BlitImageWithOptions(const ImageReference& destination, int x, int y, const ImageReference& source, bool sRGB,
    int mode, bool flip)
{
    if (destination.image == nullptr || source.image == nullptr)
        return;
    // Any offset selects the unscaled copy, and mode and sRGB are then ignored.
    if (x != 0 || y != 0)
    {
        if (flip)
            BlitOperations::BlitAtFlipped(source, destination, x, y);
        else
            BlitOperations::BlitAt(source, destination, x, y);
        return;
    }
    // Handled before the range check below, which lets through only the modes up to bilinear. This
    // is the one path that uses sRGB.
    if (mode == kImageScaleHighQuality)
    {
        BlitImageHighQuality(destination, source, sRGB, flip);
        return;
    }
    // An unknown mode copies nothing. Accepted values go to BlitOperations unchanged, so both
    // sides must number the modes alike.
    if (mode < kImageScaleNone || mode > kImageScaleBilinear)
        return;
    if (flip)
        BlitOperations::BlitFlipped(source, destination, mode);
    else
        BlitOperations::Blit(source, destination, mode);
}

void BlitImage(const ImageReference& destination, const ImageReference& source, int mode)
{
    BlitImageWithOptions(destination, 0, 0, source, false, mode, false);
}

// The destination comes first here but second in BlitOperations. Both have the same type, so the
// compiler would not notice a swap.
void BlitImageAt(const ImageReference& destination, int x, int y, const ImageReference& source)
{
    if (destination.image && source.image)
        BlitOperations::BlitAt(source, destination, x, y);
}

void BlitImageAtFlipped(const ImageReference& destination, int x, int y, const ImageReference& source)
{
    if (destination.image && source.image)
        BlitOperations::BlitAtFlipped(source, destination, x, y);
}

void FlipImageY(const ImageReference& image)
{
    if (image.image)
        BlitOperations::FlipVertical(image);
}

void ClearImage(const ImageReference& image, const uint8_t color[4], int channels)
{
    if (image.image)
        BlitOperations::Clear(image, color, channels);
}

namespace
{
    // Averages two volume slices element by element into the first.
    void AverageSlices(uint8_t* into, const uint8_t* other, size_t bytes, int32_t format)
    {
        // Halves and floats are averaged as numbers, because averaging their bytes would mix up
        // exponent and mantissa bits.
        if (IsHalfTextureFormat(format))
        {
            for (size_t i = 0; i + 1 < bytes; i += 2)
            {
                uint16_t a, b;
                std::memcpy(&a, into + i, 2);
                std::memcpy(&b, other + i, 2);
                const uint16_t h = FloatToHalf((HalfToFloat(a) + HalfToFloat(b)) * 0.5f);
                std::memcpy(into + i, &h, 2);
            }
        }
        else if (IsFloatTextureFormat(format))
        {
            for (size_t i = 0; i + 3 < bytes; i += 4)
            {
                float a, b;
                std::memcpy(&a, into + i, 4);
                std::memcpy(&b, other + i, 4);
                const float m = (a + b) * 0.5f;
                std::memcpy(into + i, &m, 4);
            }
        }
        else
        {
            // The sum is at most 510 and fits the unsigned type; the shift rounds down, so 255 and
            // 254 give 254.
            for (size_t i = 0; i < bytes; ++i)
                into[i] = uint8_t((unsigned(into[i]) + other[i]) >> 1);
        }
    }
}

// The buffer must already have room for all mipCount levels, packed without gaps. The chain does
// not stop at 1 x 1: further levels are still written until mipCount is reached.
void CreateMipMap(uint8_t* pixels, int width, int height, int depth, int mipCount, int32_t format)
{
    if (width == 0 || height == 0)
    {
        LogFormattedWithMode(kLogModeScriptingWarning, "Runtime/Graphics/Image", 0, 0,
            "Invalid width (%d) or height (%d) used for creating mipmaps.", width, height);
        return;
    }
    // A negative size makes no valid level; halving it would give 1 x 1 levels before the chain.
    if (mipCount < 2 || pixels == nullptr || width < 0 || height < 0)
        return;
    const int64_t b = GetBytesPerPixelOfTextureFormat(format);
    int w = width, h = height, d = std::max(depth, 1);
    uint8_t* level = pixels;
    uint8_t* scratch = nullptr;
    for (int mip = 1; mip < mipCount; ++mip)
    {
        // Each side halves separately and stops at 1, so 8 x 2 becomes 4 x 1, then 2 x 1, then 1 x
        // 1.
        const int w2 = std::max(w / 2, 1), h2 = std::max(h / 2, 1), d2 = std::max(d / 2, 1);
        const int64_t slice = int64_t(w) * h * b, slice2 = int64_t(w2) * h2 * b;
        // The next level starts right after all slices of this one. With 4-byte pixels, 4 x 4 x 4
        // takes 4 * 64 = 256 bytes, so level 1 starts at 256 and, with two 16-byte slices, level 2
        // at 288.
        uint8_t* next = level + slice * d;
        if (d < 2)
        {
            const ImageReference src = MakeImageReference(w, h, int32_t(w * b), format, level);
            const ImageReference dst = MakeImageReference(w2, h2, int32_t(w2 * b), format, next);
            BlitImage(dst, src, kImageScaleBilinear);
        }
        else
        {
            // Allocated once, at the first volume level. Later levels are never larger, so the
            // same block serves them too.
            if (!scratch)
                scratch = static_cast<uint8_t*>(
                    MallocWithLabel(size_t(b + slice2), kMemTempAlloc, 16, __FILE__, __LINE__));
            const ImageReference scratchView = MakeImageReference(w2, h2, int32_t(w2 * b), format, scratch);
            // Each output slice comes from two source slices: both are shrunk, one into place and
            // one into scratch, then averaged. Depth 5 gives d2 = 2, using slices 0 to 3, so 2 * j
            // + 1 stays below d.
            for (int j = 0; j < d2; ++j)
            {
                const ImageReference src0 = MakeImageReference(w, h, int32_t(w * b), format, level + slice * 2 * j);
                const ImageReference src1 = MakeImageReference(w, h, int32_t(w * b), format,
                    level + slice * (2 * j + 1));
                const ImageReference dst = MakeImageReference(w2, h2, int32_t(w2 * b), format, next + slice2 * j);
                BlitImage(dst, src0, kImageScaleBilinear);
                BlitImage(scratchView, src1, kImageScaleBilinear);
                if (dst.image && scratchView.image)
                    AverageSlices(dst.image, scratch, size_t(slice2), format);
            }
        }
        level = next;
        w = w2;
        h = h2;
        d = d2;
    }
    if (scratch)
        FreeWithLabel(scratch, kMemTempAlloc);
}

namespace
{
    // The sRGB curve up to 1 and a plain 2.2 power above it: 0.5 gives about 0.214 and 2 gives
    // about 4.595. Negative input takes the straight segment, so pow never receives a negative
    // base.
    float LinearFromGamma(float v)
    {
        if (v <= 0.04045f)
            return v / 12.92f;
        if (v < 1.0f)
            return std::pow((v + 0.055f) / 1.055f, 2.4f);
        if (v == 1.0f)
            return 1.0f;
        return std::pow(v, 2.2f);
    }

    bool IsRGBM(int usage)
    {
        return usage == 2 || usage == 5 || usage == 9;
    }

    bool IsDoubleLDR(int usage)
    {
        return usage == 1 || usage == 7;
    }
}

Vector4f GetTextureDecodeValues(int usageMode, bool linear)
{
    // The linear multipliers are the gamma ones raised to 2.2: 5 becomes about 34.49 and 2 about
    // 4.59.
    if (IsRGBM(usageMode))
        return linear ? Vector4f(34.493244f, 2.2f, 0.0f, 1.0f) : Vector4f(5.0f, 1.0f, 0.0f, 1.0f);
    if (IsDoubleLDR(usageMode))
        return linear ? Vector4f(4.5947938f, 1.0f, 0.0f, 0.0f) : Vector4f(2.0f, 1.0f, 0.0f, 0.0f);
    if (usageMode == 4)
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

// At intensity 1 this gives the same constants as GetTextureDecodeValues. Usage 4 and unlisted
// usages ignore the intensity.
Vector4f GetTextureDecodeValuesWithIntensity(int usageMode, bool linear, int colorSpace, float intensity)
{
    if (usageMode == 0)
        return Vector4f(colorSpace == 1 ? LinearFromGamma(intensity) : intensity, 1.0f, 0.0f, 0.0f);
    if (IsRGBM(usageMode))
    {
        // In linear mode the intensity is converted whatever colorSpace says; colorSpace matters
        // only in the gamma case below.
        if (linear)
            return Vector4f(34.493244f * LinearFromGamma(intensity), 2.2f, 0.0f, 1.0f);
        const float scaled = colorSpace == 1 ? LinearFromGamma(intensity) : intensity;
        return Vector4f(5.0f * scaled, 1.0f, 0.0f, 1.0f);
    }
    // The doubled intensity is converted as one value, so 0.5 becomes 1 and stays 1. Converting
    // before doubling would give about 0.43.
    if (IsDoubleLDR(usageMode))
        return Vector4f(linear ? LinearFromGamma(2.0f * intensity) : 2.0f * intensity, 1.0f, 0.0f, 0.0f);
    if (usageMode == 4)
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}
