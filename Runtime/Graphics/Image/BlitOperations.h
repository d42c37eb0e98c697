// The CPU image toolkit: copies between image views with format conversion and point or bilinear
// scaling, clearing under a channel mask and vertical flips. The operations never own the images they
// are given; they allocate only scratch rows and, when scaling floating-point images, one temporary image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/ImageReference.h"

namespace BlitOperations
{
    enum ScaleMode : int32_t
    {
        kScaleNone = 0,
        kScalePoint = 1,
        kScaleBilinear = 2,
    };

    // Channel flags of Clear.
    enum ClearChannels : int32_t
    {
        kClearColor = 1,
        kClearAlpha = 2,
        kClearAll = 3,
    };

    // Format kind bits of the descriptor.
    enum FormatKind : uint8_t
    {
        kKindOther = 0,
        kKindInteger = 1,
        kKindFloat = 2,
        kKindHalf = 4,
    };

    struct BlitFormatDescriptor
    {
        int32_t format;
        uint8_t bytesPerPixel;
        uint8_t kind;
        uint32_t alphaMask, redMask, greenMask, blueMask;
    };

    // The descriptor of one of the 25 formats the blit operations know; null for any other code.
    const BlitFormatDescriptor* GetBlitFormatDescriptor(int32_t format);
    // True for the half, float and shared-exponent formats.
    bool IsFloatingPointFormat(int32_t format);
    // Index of a format in the conversion table, -1 when it has none (YUY2 and unknown codes).
    int GetFormatTableIndex(int32_t format);

    // Context of one row operation.
    struct BlitRow
    {
        uint8_t* dst;
        const uint8_t* src0;
        const uint8_t* src1;
        uint8_t dstBytesPerPixel;
        uint8_t srcBytesPerPixel;
        size_t count;
        size_t srcWidth;
        uint32_t x;
        uint32_t xStep;
        union
        {
            uint32_t fixed;  // 0..65535, integer formats
            float real;      // 0..1, floating-point formats
        } yFraction;
    };
    typedef void (*BlitRowFunction)(const BlitRow& row);

    struct ConverterEntry
    {
        BlitRowFunction convert = nullptr;
        BlitRowFunction convertBulk = nullptr;
        uint8_t bulkBlock = 0;
        uint8_t bulkSlack = 0;
    };

    // A converter found in the table: called directly, or split between its bulk and scalar converters.
    struct RowCall
    {
        const ConverterEntry* entry = nullptr;
        explicit operator bool() const { return entry != nullptr; }
        void operator()(const BlitRow& row) const;
    };

    struct RemapPlan
    {
        bool twoStep = false;
        RowCall first;
        RowCall second;
        uint8_t* scratch = nullptr;
        int32_t scratchCapacity = 0;
        int32_t intermediateBytesPerPixel = 0;

        RemapPlan() = default;
        RemapPlan(const RemapPlan&) = delete;
        RemapPlan& operator=(const RemapPlan&) = delete;
        ~RemapPlan();
        bool IsUsable() const { return twoStep ? (first && second) : bool(first); }
    };

    // Builds the slot maps, the luminance table and the conversion table once; Blit calls it.
    void EnsureTables();
    RowCall FindConverter(int32_t sourceFormat, int32_t destinationFormat);
    void ConvertRowSplit(const BlitRow& row, const ConverterEntry& cell);
    void MakeRemapPlan(RemapPlan& plan, int32_t sourceFormat, int32_t destinationFormat);
    void RunRemapPlan(RemapPlan& plan, const BlitRow& row);
    // Logs that no conversion exists between the two formats.
    void ReportRemapUnsupported(int32_t sourceFormat, int32_t destinationFormat);
    // True when every pixel of the source format can be converted into the destination format.
    bool CanConvert(int32_t sourceFormat, int32_t destinationFormat);

    // Copies src into dst, converting the format; mode is a ScaleMode, any other value acts as kScaleNone.
    // Without scaling only the overlapping top-left area is written.
    void Blit(const ImageReference& src, const ImageReference& dst, int32_t mode);
    // As Blit, reading the source bottom-up.
    void BlitFlipped(const ImageReference& src, const ImageReference& dst, int32_t mode);
    // Copies src with its top-left pixel at (x, y) of dst, clipped to both images; never scales.
    void BlitAt(const ImageReference& src, const ImageReference& dst, int32_t x, int32_t y);
    void BlitAtFlipped(const ImageReference& src, const ImageReference& dst, int32_t x, int32_t y);
    // Turns the image upside down in place.
    void FlipVertical(const ImageReference& image);
    // Fills an integer-format image with the colour (bytes R, G, B, A), writing only the selected channels.
    void Clear(const ImageReference& image, const uint8_t* color, int32_t channels);

    // Converting copy without scaling of the overlapping top-left area.
    void Remap(const ImageReference& src, const ImageReference& dst);
    // Scaling between integer formats, mode point or bilinear.
    void Scale(const ImageReference& src, const ImageReference& dst, int32_t mode);
    // Copies where at least one side is a floating-point format; scaling is always bilinear.
    void BlitFloat(const ImageReference& src, const ImageReference& dst, int32_t mode);
    // Bilinear scaling within one floating-point format.
    void ScaleBilinearFloat(const ImageReference& src, const ImageReference& dst);
    // The row function that scales rows of an integer format: kScalePoint copies pixels by the format's
    // bytes per pixel, kScaleBilinear blends (GetBilinearRowFunction), kScaleNone names the format's identity
    // converter, which the conversion table does not hold. Null where there is none.
    BlitRowFunction GetScaleRowFunction(int32_t format, int32_t mode);
    // The integer bilinear row function of the format; null for a format without one.
    BlitRowFunction GetBilinearRowFunction(int32_t format);

    // A view over a buffer of byteCount bytes, rows top-down. Logs an error and returns a view without pixels
    // when the width or height is not positive, the format is not one of the blit formats, the pitch is
    // shorter than a row or the rows do not fit in the buffer.
    ImageReference CheckedImageView(int32_t width, int32_t height, int32_t pitch, int32_t format, void* pixels,
        size_t byteCount);
}

// Copies the source into the destination (same width and height), converting the format. False,
// copying nothing, for views without pixels, different sizes or a conversion not supported.
bool BlitImage(const ImageReference& destination, const ImageReference& source);

// The blit descriptor the texture code uses for a texture format: the format's own one for the formats
// the blit operations know, except Luminance8, and the 8-bit Alpha8 one for every other value.
const BlitOperations::BlitFormatDescriptor& GetImagePixelFormat(int32_t textureFormat);
