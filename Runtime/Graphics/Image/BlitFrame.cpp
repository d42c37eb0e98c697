// Entry points of the blit operations: dispatch, placed and flipped copies, vertical flips.
#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/Image/BlitOperations.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace BlitOperations
{
    namespace
    {
        bool IsEmptyImage(const ImageReference& image)
        {
            return image.width <= 0 || image.height <= 0 || image.image == nullptr;
        }

        // The views these operations build keep their pixels only with a positive size and a format the
        // texture code knows, so an unknown format does nothing. Luminance8 is one of the toolkit's own
        // formats that the texture code's check lacks; refusing it would drop its flipped and placed copies.
        ImageReference InitView(int32_t width, int32_t height, int32_t pitch, int32_t format, uint8_t* pixels)
        {
            const bool known = format == kTexFormatLuminance8 || IsValidTextureFormat(TextureFormat(format));
            return ImageReference(width, height, pitch, format, width > 0 && height > 0 && known ? pixels : nullptr);
        }

        // A view of the same rows read bottom-up.
        ImageReference FlippedView(const ImageReference& src)
        {
            if (IsEmptyImage(src))
                return ImageReference();
            // The view starts at the last row and steps backwards. With 4 rows and a pitch of 16
            // it starts at byte 48 with pitch -16, so its row 1 is source row 2. The cast makes
            // the offset pointer-sized before it is multiplied.
            return InitView(src.width, src.height, -src.rowBytes, src.format,
                src.image + ptrdiff_t(src.rowBytes) * (src.height - 1));
        }

        struct BlitRect
        {
            // 64 bits, so that adding a 32-bit position and size cannot overflow.
            int64_t left, top, width, height;
        };

        BlitRect IntersectRect(const BlitRect& a, const BlitRect& b)
        {
            BlitRect r;
            r.left = std::max(a.left, b.left);
            r.top = std::max(a.top, b.top);
            // The clamp turns rectangles that do not meet into an empty one. In a target 10 wide,
            // a source 4 wide at x = -2 gives left 0 and width 2; at x = 12 the difference is 10 -
            // 12 and becomes 0.
            r.width = std::max<int64_t>(0, std::min(a.left + a.width, b.left + b.width) - r.left);
            r.height = std::max<int64_t>(0, std::min(a.top + a.height, b.top + b.height) - r.top);
            return r;
        }

        // Exchanges count elements of T, not bytes. Going through memcpy puts no alignment demand
        // on the rows.
        template<class T>
        void SwapRows(uint8_t* top, uint8_t* bottom, size_t count)
        {
            for (size_t i = 0; i < count; ++i)
            {
                T a, b;
                std::memcpy(&a, top + i * sizeof(T), sizeof(T));
                std::memcpy(&b, bottom + i * sizeof(T), sizeof(T));
                std::memcpy(top + i * sizeof(T), &b, sizeof(T));
                std::memcpy(bottom + i * sizeof(T), &a, sizeof(T));
            }
        }

        // Three bytes with no padding, so that SwapRows steps exactly one 24-bit pixel at a time.
        struct Bytes3
        {
            uint8_t b[3];
        };
    }

    // Picks the routine by format and size. Empty images are ignored silently, while a conversion
    // or scaling that involves a format without a descriptor is reported.
    void Blit(const ImageReference& src, const ImageReference& dst, int32_t mode)
    {
        EnsureTables();
        if (IsEmptyImage(dst) || IsEmptyImage(src))
            return;
        // Differing sizes alone do not scale: without one of the two scaling modes, images of the
        // same format are copied only where they overlap, from the first row and column.
        const bool scaling = (src.width != dst.width || src.height != dst.height) &&
            (mode == kScalePoint || mode == kScaleBilinear);
        if (scaling || src.format != dst.format)
        {
            if (GetBlitFormatDescriptor(src.format) == nullptr || GetBlitFormatDescriptor(dst.format) == nullptr)
            {
                ReportRemapUnsupported(src.format, dst.format);
                return;
            }
            // Float formats are tested first because BlitFloat is given the mode and covers both
            // scaling and conversion, whereas Scale and Remap are reached only by integer formats.
            if (IsFloatingPointFormat(src.format) || IsFloatingPointFormat(dst.format))
                BlitFloat(src, dst, mode);
            else if (scaling)
                Scale(src, dst, mode);
            else
                Remap(src, dst);
            return;
        }
        // Same format: a plain row copy. A code outside the blit formats (a compressed one) has no bytes
        // per pixel, so nothing is copied.
        const int rows = std::min(src.height, dst.height);
        // Only the shared pixels of a row are copied, never the padding up to the pitch. A 100 x
        // 50 source and a 64 x 64 destination give 50 rows of 64 pixels.
        const size_t bytes = size_t(std::min(src.width, dst.width)) *
            size_t(GetBytesPerPixelOfTextureFormat(src.format));
        if (bytes == 0)
            return;
        for (int y = 0; y < rows; ++y)
            std::memcpy(dst.GetRow(y), src.GetRow(y), bytes);
    }

    // Flipping happens before any cropping. An unscaled copy of 6 rows into 4 of the same format
    // therefore takes source rows 5, 4, 3 and 2.
    void BlitFlipped(const ImageReference& src, const ImageReference& dst, int32_t mode)
    {
        Blit(FlippedView(src), dst, mode);
    }

    // Places the source with its first pixel at (x, y) of the destination, which may be negative
    // or beyond the edge; what falls outside is cut off.
    void BlitAt(const ImageReference& src, const ImageReference& dst, int32_t x, int32_t y)
    {
        if (IsEmptyImage(src) || IsEmptyImage(dst))
            return;
        const BlitRect area = IntersectRect({0, 0, dst.width, dst.height}, {x, y, src.width, src.height});
        if (area.width == 0 || area.height == 0)
            return;
        const int32_t srcBytes = GetBytesPerPixelOfTextureFormat(src.format);
        const int32_t dstBytes = GetBytesPerPixelOfTextureFormat(dst.format);
        // The source view skips the part that was cut off: at x = -2 the area starts at 0, so
        // reading begins 2 pixels into each row. The offsets are 64-bit and signed, which also
        // suits the negative pitch of a flipped source.
        const ImageReference from = InitView(int32_t(area.width), int32_t(area.height), src.rowBytes, src.format,
            src.image + (area.top - y) * src.rowBytes + (area.left - x) * srcBytes);
        const ImageReference to = InitView(int32_t(area.width), int32_t(area.height), dst.rowBytes, dst.format,
            dst.image + area.top * dst.rowBytes + area.left * dstBytes);
        // Both views have the same size, so this converts formats at most and never scales.
        Blit(from, to, kScaleNone);
    }

    void BlitAtFlipped(const ImageReference& src, const ImageReference& dst, int32_t x, int32_t y)
    {
        BlitAt(FlippedView(src), dst, x, y);
    }

    // Mirrors the image in place by exchanging rows from the outside inwards. A single row is its
    // own mirror image.
    void FlipVertical(const ImageReference& image)
    {
        if (image.width <= 0 || image.height <= 1 || image.image == nullptr)
            return;
        // A format outside the blit formats has no pixels of its own to swap (a compressed block spans
        // several rows): swapping its rows would corrupt the image, so it is left as it is.
        const BlitFormatDescriptor* descriptor = GetBlitFormatDescriptor(image.format);
        if (descriptor == nullptr)
            return;
        // The bytes of pixels in a row, unlike image.rowBytes, which is the pitch and may be
        // larger or negative.
        const size_t rowBytes = size_t(image.width) * descriptor->bytesPerPixel;
        void (*swap)(uint8_t*, uint8_t*, size_t) = nullptr;
        size_t count = size_t(image.width);
        // Half and float pixels can be wider than the 4 bytes the switch below handles, so they
        // are swapped by component. With 8-byte half pixels, a row of 10 takes 80 / 2 = 40 swaps.
        if (descriptor->kind & kKindHalf)
        {
            swap = &SwapRows<uint16_t>;
            count = rowBytes / 2;
        }
        else if (descriptor->kind & kKindFloat)
        {
            swap = &SwapRows<uint32_t>;
            count = rowBytes / 4;
        }
        else
        {
            switch (descriptor->bytesPerPixel)
            {
                case 1: swap = &SwapRows<uint8_t>; break;
                case 2: swap = &SwapRows<uint16_t>; break;
                case 3: swap = &SwapRows<Bytes3>; break;
                case 4: swap = &SwapRows<uint32_t>; break;
                default: return;
            }
        }
        // With a pitch of 0 all rows share the same memory, so there is nothing to exchange.
        if (image.rowBytes == 0)
            return;
        // Rows are counted rather than compared by address: a bottom-up view (negative pitch) has its top
        // row at the higher address, and a top-below-bottom address test would leave it unflipped.
        uint8_t* top = image.image;
        uint8_t* bottom = image.GetRow(image.height - 1);
        // An odd height leaves the middle row alone: 5 rows swap 0 with 4 and 1 with 3, then stop
        // at 2.
        for (int y0 = 0, y1 = image.height - 1; y0 < y1; ++y0, --y1, top += image.rowBytes, bottom -= image.rowBytes)
            swap(top, bottom, count);
    }

    // Builds a view only if every pixel it describes lies within byteCount. A failed check logs an
    // error and returns a default ImageReference. The order matters: the sizes must be known to be
    // positive before they are cast to unsigned below.
    ImageReference CheckedImageView(int32_t width, int32_t height, int32_t pitch, int32_t format, void* pixels,
        size_t byteCount)
    {
        const char* const kFile = "Runtime/Graphics/Image/BlitFrame";
        if (width <= 0 || height <= 0)
        {
            LUDEX_LOG_AT(kLogModeError, kFile, __LINE__, "Invalid image size %d x %d", width, height);
            return ImageReference();
        }
        const BlitFormatDescriptor* descriptor = GetBlitFormatDescriptor(format);
        if (descriptor == nullptr)
        {
            LUDEX_LOG_AT(kLogModeError, kFile, __LINE__, "Invalid image format %d", format);
            return ImageReference();
        }
        const uint64_t rowSize = uint64_t(width) * descriptor->bytesPerPixel;
        // The sign is tested first, because a negative pitch cast to unsigned would be huge and
        // pass the comparison.
        if (pitch < 0 || uint64_t(pitch) < rowSize)
        {
            LUDEX_LOG_AT(kLogModeError, kFile, __LINE__, "Image pitch %d is shorter than a row of %llu bytes", pitch,
                (unsigned long long)rowSize);
            return ImageReference();
        }
        // The last row needs its pixels but not its padding. For 10 x 4 pixels of 4 bytes and a
        // pitch of 48 that is 48 * 3 + 40 = 184 bytes, not 192.
        const uint64_t needed = uint64_t(pitch) * uint64_t(height - 1) + rowSize;
        if (pixels == nullptr || needed > byteCount)
        {
            LUDEX_LOG_AT(kLogModeError, kFile, __LINE__,
                "Image of %d x %d pixels in format %d needs %llu bytes, the buffer holds %llu", width, height, format,
                (unsigned long long)needed, (unsigned long long)(pixels == nullptr ? 0 : byteCount));
            return ImageReference();
        }
        return ImageReference(width, height, pitch, format, static_cast<uint8_t*>(pixels));
    }
}

// Copies between images of equal size, converting the format if needed. False means a check failed
// and nothing was written.
bool BlitImage(const ImageReference& destination, const ImageReference& source)
{
    if (destination.image == nullptr || source.image == nullptr || destination.width != source.width ||
        destination.height != source.height || source.width <= 0 || source.height <= 0)
        return false;
    if (!BlitOperations::CanConvert(source.format, destination.format))
        return false;
    const int64_t sourceRow = GetRowSizeFromWidthAndFormat(source.width, source.format);
    const int64_t destinationRow = GetRowSizeFromWidthAndFormat(destination.width, destination.format);
    // A pitch shorter than its row would make rows overlap. This also refuses bottom-up views,
    // whose pitch is negative.
    if (source.rowBytes < sourceRow || destination.rowBytes < destinationRow)
        return false;
    BlitOperations::Blit(source, destination, BlitOperations::kScaleNone);
    return true;
}
