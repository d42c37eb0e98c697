/*
 * Reads and writes single pixels, filtered samples and rectangles of pixels by switching on the
 * numeric format. GetImagePixel and GetImagePixel32 handle some formats themselves and pass the
 * rest to each other, and the two setters do the same, so each format must end in a case on one
 * side. Compressed data is first decoded into a temporary RGBA32 or RGBA float buffer and then
 * read by the same pixel functions. Failures are logged; the functions returning a colour then
 * give opaque white, while the block functions return false.
 */
#include "Runtime/Graphics/Image/ImagePixels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Graphics/Image/PixelPacking.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    const char* const kImageSource = "Runtime/Graphics/Image";

    // The message is passed as an argument, not as the format string, so a percent sign in it is
    // printed as it is.
    void PixelError(const char* message)
    {
        LogFormattedWithMode(kLogModeError, kImageSource, 0, 0, "%s", message);
    }

    void UnsupportedGet(int32_t format)
    {
        LogFormattedWithMode(kLogModeError, kImageSource, 0, 0,
            "Unsupported TextureFormat(%d) for GetPixel operations.", format);
    }

    void UnsupportedSet(int32_t format)
    {
        LogFormattedWithMode(kLogModeError, kImageSource, 0, 0,
            "Unsupported TextureFormat(%d) for SetPixel operations.", format);
    }

    // Maps 0..1 to 0..n, rounding to nearest: 0.5 with n = 31 gives 16. NaN fails the first
    // comparison and becomes 0, so the conversion to integer always gets a value in range. Callers
    // rely on the result never exceeding n when they shift fields together.
    uint32_t Quantize(float c, uint32_t n)
    {
        const float clamped = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
        return uint32_t(clamped * float(n) + 0.5f);  // NOLINT(bugprone-incorrect-roundings): clamped to [0, 1]
    }

    // Copying the bytes avoids an unaligned read, since a pixel may start at any address.
    uint16_t PixelLoad16(const uint8_t* p)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }

    void PixelStore16(uint8_t* p, uint32_t v)
    {
        const uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    }

    // The index counts channels of four bytes, not bytes.
    float LoadF(const uint8_t* p, int index)
    {
        float v;
        std::memcpy(&v, p + index * 4, 4);
        return v;
    }

    void StoreF(uint8_t* p, int index, float v)
    {
        std::memcpy(p + index * 4, &v, 4);
    }

    float LoadH(const uint8_t* p, int index)
    {
        return HalfToFloat(PixelLoad16(p + index * 2));
    }

    void StoreH(uint8_t* p, int index, float v)
    {
        PixelStore16(p + index * 2, FloatToHalf(v));
    }

    // Repeats the top bits in the low ones so that the full range is reached: 31 gives 255 and 16
    // gives 132. A shift alone would stop at 248.
    uint8_t Expand5(uint32_t v)
    {
        return uint8_t((v << 3) | (v >> 2));
    }

    // The same for six bits: 63 gives 255 and 32 gives 130.
    uint8_t Expand6(uint32_t v)
    {
        return uint8_t((v << 2) | (v >> 4));
    }

    // Formats read through the float path (and q255 for 32-bit colours).
    bool IsFloatPathFormat(int32_t format)
    {
        // Each format listed here needs its own case in both GetImagePixel and SetImagePixel.
        // Without one, the float and 32-bit functions would call each other without end.
        return format == 6 || (format >= 15 && format <= 20) || format == 22 || format == 23;
    }

    // Values above 1 become 255 and negative ones 0, so HDR range is lost here.
    ColorRGBA32 ToColor32(const ColorRGBAf& c)
    {
        return ColorRGBA32(uint8_t(Quantize(c.r, 255)), uint8_t(Quantize(c.g, 255)), uint8_t(Quantize(c.b, 255)),
            uint8_t(Quantize(c.a, 255)));
    }

    // Turns any coordinate into a valid index, either held at the edge or repeated. An empty size
    // gives 0, which also avoids dividing by zero.
    int Wrap(int v, int size, bool clamp)
    {
        if (size < 1)
            return 0;
        if (clamp)
            return v < 0 ? 0 : (v >= size ? size - 1 : v);
        // The remainder of a negative number is negative in C++, so v is first raised by enough
        // whole sizes. For v = -5 and size 4, -5 / 4 is -1, so 8 is added and the result is 3.
        if (v < 0)
            v += (1 - v / size) * size;
        return v % size;
    }
}

// Channels the format does not store read as 255. For an unsupported format it logs, returns false
// and leaves out unchanged.
bool GetImagePixel32(const uint8_t* p, int32_t format, ColorRGBA32& out)
{
    switch (format)
    {
        // Only alpha is stored, so the colour reads as white.
        case 1: out = ColorRGBA32(255, 255, 255, p[0]); return true;
        case 2:
        {
            const uint32_t w = PixelLoad16(p);
            // Multiplying by 17 spreads four bits over the full byte range: 15 gives 255 and 8
            // gives 136.
            out = ColorRGBA32(uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17), uint8_t((w & 15) * 17),
                uint8_t((w >> 12) * 17));
            return true;
        }
        case 3: out = ColorRGBA32(p[0], p[1], p[2], 255); return true;
        case 4: out = ColorRGBA32(p[0], p[1], p[2], p[3]); return true;
        case 5: out = ColorRGBA32(p[1], p[2], p[3], p[0]); return true;
        case 7:
        {
            const uint32_t w = PixelLoad16(p);
            out = ColorRGBA32(Expand5(w >> 11), Expand6((w >> 5) & 63), Expand5(w & 31), 255);
            return true;
        }
        case 8: out = ColorRGBA32(p[2], p[1], p[0], 255); return true;
        // Keeps the high byte only, so 0x80FF reads as 128; GetImagePixel uses all 16 bits.
        case 9: out = ColorRGBA32(uint8_t(PixelLoad16(p) >> 8), 255, 255, 255); return true;
        case 13:
        {
            const uint32_t w = PixelLoad16(p);
            out = ColorRGBA32(uint8_t((w >> 12) * 17), uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17),
                uint8_t((w & 15) * 17));
            return true;
        }
        case 14: out = ColorRGBA32(p[2], p[1], p[0], p[3]); return true;
        case 62: out = ColorRGBA32(p[0], p[1], 255, 255); return true;
        case 63: out = ColorRGBA32(p[0], 255, 255, 255); return true;
        case 1000: out = ColorRGBA32(p[3], p[2], p[1], p[0]); return true;
        case 1001: out = ColorRGBA32(p[0], p[0], p[0], 255); return true;
        case 1002:
        {
            const uint32_t w = PixelLoad16(p);
            out = ColorRGBA32(Expand5((w >> 10) & 31), Expand5((w >> 5) & 31), Expand5(w & 31), (w & 0x8000) ? 255 : 0);
            return true;
        }
        default: break;
    }
    // The float formats are read at full precision and then clamped and rounded to bytes.
    if (IsFloatPathFormat(format))
    {
        ColorRGBAf f;
        GetImagePixel(p, format, f);
        out = ToColor32(f);
        return true;
    }
    UnsupportedGet(format);
    return false;
}

// Packed and wide formats are decoded here directly, because going through bytes would lose
// precision. A 5-bit value of 16 reads as 16 / 31, about 0.5161, instead of 132 / 255, about
// 0.5176.
bool GetImagePixel(const uint8_t* p, int32_t format, ColorRGBAf& out)
{
    switch (format)
    {
        case 2:
        {
            const uint32_t w = PixelLoad16(p);
            out = ColorRGBAf(((w >> 8) & 15) / 15.0f, ((w >> 4) & 15) / 15.0f, (w & 15) / 15.0f, (w >> 12) / 15.0f);
            return true;
        }
        case 13:
        {
            const uint32_t w = PixelLoad16(p);
            out = ColorRGBAf((w >> 12) / 15.0f, ((w >> 8) & 15) / 15.0f, ((w >> 4) & 15) / 15.0f, (w & 15) / 15.0f);
            return true;
        }
        // Alpha is stored first in this format, so the channel indices are rotated by one.
        case 6: out = ColorRGBAf(LoadF(p, 1), LoadF(p, 2), LoadF(p, 3), LoadF(p, 0)); return true;
        case 7:
        {
            const uint32_t w = PixelLoad16(p);
            out = ColorRGBAf((w >> 11) / 31.0f, ((w >> 5) & 63) / 63.0f, (w & 31) / 31.0f, 1.0f);
            return true;
        }
        case 9: out = ColorRGBAf(PixelLoad16(p) / 65535.0f, 1.0f, 1.0f, 1.0f); return true;
        case 15: out = ColorRGBAf(LoadH(p, 0), 1.0f, 1.0f, 1.0f); return true;
        case 16: out = ColorRGBAf(LoadH(p, 0), LoadH(p, 1), 1.0f, 1.0f); return true;
        case 17: out = ColorRGBAf(LoadH(p, 0), LoadH(p, 1), LoadH(p, 2), LoadH(p, 3)); return true;
        case 18: out = ColorRGBAf(LoadF(p, 0), 1.0f, 1.0f, 1.0f); return true;
        case 19: out = ColorRGBAf(LoadF(p, 0), LoadF(p, 1), 1.0f, 1.0f); return true;
        case 20: out = ColorRGBAf(LoadF(p, 0), LoadF(p, 1), LoadF(p, 2), LoadF(p, 3)); return true;
        case 22:
        {
            uint32_t w;
            std::memcpy(&w, p, 4);
            float rgba[4];
            // The three colours share one exponent in a single 32-bit word, so they are unpacked
            // together; there is no alpha to read.
            RGB9E5ToFloat(w, rgba);
            out = ColorRGBAf(rgba[0], rgba[1], rgba[2], 1.0f);
            return true;
        }
        case 23: out = ColorRGBAf(LoadF(p, 0), LoadF(p, 1), LoadF(p, 2), 1.0f); return true;
        case 1002:
        {
            const uint32_t w = PixelLoad16(p);
            out = ColorRGBAf(((w >> 10) & 31) / 31.0f, ((w >> 5) & 31) / 31.0f, (w & 31) / 31.0f,
                (w >> 15) ? 1.0f : 0.0f);
            return true;
        }
        default: break;
    }
    // What remains is byte formats and unsupported ones. On failure out keeps its old value, which
    // is how callers that start with white end up returning white.
    ColorRGBA32 c;
    if (!GetImagePixel32(p, format, c))
        return false;
    out = c.ToColorRGBAf();
    return true;
}

// Drops low bits instead of rounding when a channel has fewer than eight: 143 >> 4 is 8, which
// reads back as 136. SetImagePixel rounds, so the two can store different values for the same
// colour.
bool SetImagePixel32(uint8_t* p, const ColorRGBA32& c, int32_t format)
{
    switch (format)
    {
        case 1: p[0] = c.a; return true;
        case 2:
            PixelStore16(p, uint32_t(c.a >> 4) << 12 | uint32_t(c.r >> 4) << 8 | uint32_t(c.g >> 4) << 4 | (c.b >> 4));
            return true;
        case 3:
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            return true;
        case 4:
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
            return true;
        case 5:
            p[0] = c.a;
            p[1] = c.r;
            p[2] = c.g;
            p[3] = c.b;
            return true;
        case 7: PixelStore16(p, uint32_t(c.r >> 3) << 11 | uint32_t(c.g >> 2) << 5 | (c.b >> 3)); return true;
        case 8:
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            return true;
        // The byte becomes the high half of the 16-bit value, so GetImagePixel32 reads back the
        // same byte.
        case 9: PixelStore16(p, uint32_t(c.r) << 8); return true;
        case 13:
            PixelStore16(p, uint32_t(c.r >> 4) << 12 | uint32_t(c.g >> 4) << 8 | uint32_t(c.b >> 4) << 4 | (c.a >> 4));
            return true;
        case 14:
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = c.a;
            return true;
        case 62:
            p[0] = c.r;
            p[1] = c.g;
            return true;
        case 63: p[0] = c.r; return true;
        case 1000:
            p[0] = c.a;
            p[1] = c.b;
            p[2] = c.g;
            p[3] = c.r;
            return true;
        // Weighted brightness with the fraction dropped: pure green 255 gives 149.685 and stores
        // 149, where SetImagePixel would round to 150.
        case 1001: p[0] = uint8_t(0.299f * c.r + 0.587f * c.g + 0.114f * c.b); return true;
        case 1002:
            // The single alpha bit is the top bit of the byte, so 128 and above count as opaque.
            PixelStore16(p, uint32_t(c.a >> 7) << 15 | uint32_t(c.r >> 3) << 10 | uint32_t(c.g >> 3) << 5 | (c.b >> 3));
            return true;
        default: break;
    }
    // Format 6 is kept out of the float path here, so a 32-bit write to it is reported as
    // unsupported, while SetImagePixel does store it.
    if (IsFloatPathFormat(format) && format != 6)
        return SetImagePixel(p, ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f), format);
    UnsupportedSet(format);
    return false;
}

// Integer formats clamp to 0..1 and round, whereas the plain float formats store the values as
// given, including those above 1 or below 0.
bool SetImagePixel(uint8_t* p, const ColorRGBAf& c, int32_t format)
{
    switch (format)
    {
        case 2:
            // Each quantised value fits its four bits, so the shifted fields cannot overlap. For
            // example, 0.5 gives 8 in each field.
            PixelStore16(p,
                Quantize(c.a, 15) << 12 | Quantize(c.r, 15) << 8 | Quantize(c.g, 15) << 4 | Quantize(c.b, 15));
            return true;
        case 13:
            PixelStore16(p,
                Quantize(c.r, 15) << 12 | Quantize(c.g, 15) << 8 | Quantize(c.b, 15) << 4 | Quantize(c.a, 15));
            return true;
        case 6:
            StoreF(p, 0, c.a);
            StoreF(p, 1, c.r);
            StoreF(p, 2, c.g);
            StoreF(p, 3, c.b);
            return true;
        case 7: PixelStore16(p, Quantize(c.r, 31) << 11 | Quantize(c.g, 63) << 5 | Quantize(c.b, 31)); return true;
        case 9: PixelStore16(p, Quantize(c.r, 65535)); return true;
        case 15: StoreH(p, 0, c.r); return true;
        case 16:
            StoreH(p, 0, c.r);
            StoreH(p, 1, c.g);
            return true;
        case 17:
            StoreH(p, 0, c.r);
            StoreH(p, 1, c.g);
            StoreH(p, 2, c.b);
            StoreH(p, 3, c.a);
            return true;
        case 18: StoreF(p, 0, c.r); return true;
        case 19:
            StoreF(p, 0, c.r);
            StoreF(p, 1, c.g);
            return true;
        case 20:
            StoreF(p, 0, c.r);
            StoreF(p, 1, c.g);
            StoreF(p, 2, c.b);
            StoreF(p, 3, c.a);
            return true;
        case 22:
        {
            const uint32_t w = FloatToRGB9E5(c.r, c.g, c.b);
            std::memcpy(p, &w, 4);
            return true;
        }
        case 23:
            StoreF(p, 0, c.r);
            StoreF(p, 1, c.g);
            StoreF(p, 2, c.b);
            return true;
        case 1001: p[0] = uint8_t(Quantize(0.299f * c.r + 0.587f * c.g + 0.114f * c.b, 255)); return true;
        case 1002:
            PixelStore16(p,
                Quantize(c.a, 1) << 15 | Quantize(c.r, 31) << 10 | Quantize(c.g, 31) << 5 | Quantize(c.b, 31));
            return true;
        default: break;
    }
    // Formats with no single-pixel write are refused before the colour is reduced to bytes.
    if (format == 21 || IsCompressedTextureFormat(format) || GetBytesPerPixel(format) == 0)
    {
        UnsupportedSet(format);
        return false;
    }
    return SetImagePixel32(p, ToColor32(c), format);
}

// Neither the coordinates nor the pixel pointer are checked, so x and y must lie inside an image
// that has pixels.
ColorRGBAf GetImagePixelAt(const ImageReference& image, int x, int y)
{
    ColorRGBAf c(1.0f, 1.0f, 1.0f, 1.0f);
    GetImagePixel(image.GetRow(y) + int64_t(x) * GetBytesPerPixel(image.format), image.format, c);
    return c;
}

namespace
{
    // ETC, EAC, ETC2 and ASTC decode any covering blocks; PVRTC only the whole image.
    bool IsPartiallyDecodable(int32_t format)
    {
        return format == 34 || (format >= 41 && format <= 53) || (format >= 64 && format <= 71);
    }
    // For these formats DecompressImageBlocks always decodes the full image, however small the
    // requested rectangle is.
    bool IsPvrtcPixelFormat(int32_t format)
    {
        return format >= 30 && format <= 33;
    }

    // Decoded texels of the blocks covering a rectangle, RGBA float for the HDR formats and RGBA32
    // otherwise; the rectangle's first texel is at offset.
    struct DecodedPixelBlocks
    {
        dynamic_array<uint8_t> pixels{kMemTempAlloc};
        int32_t format = kTexFormatRGBA32;
        // Texels per row of the decoded area, which is often wider than the requested rectangle.
        int width = 0;
        size_t offset = 0;

        // Coordinates are relative to the requested rectangle. For a 2 x 2 read at (5, 6) with 4 x
        // 4 blocks, the decoded area starts at (4, 4), width is 4 and offset is 2 * 4 + 1 = 9, so
        // Texel(1, 1) is texel 9 + 4 + 1 = 14.
        const uint8_t* Texel(int i, int j) const
        {
            return pixels.data() + (offset + size_t(j) * size_t(width) + size_t(i)) * size_t(GetBytesPerPixel(format));
        }
    };

    // False when the data cannot be decoded; the buffer then holds zeros. Callers refuse the read
    // rather than hand out texels no decoder wrote (a failure reported as success).
    bool DecompressImageBlocks(const uint8_t* pixels, int width, int height, int32_t format, int x, int y, int w, int h,
        DecodedPixelBlocks& out)
    {
        // HDR blocks are decoded to floats, since bytes would cut off values above 1.
        const bool isFloat = format == 24 || (format >= 66 && format <= 71);
        out.format = isFloat ? kTexFormatRGBAFloat : kTexFormatRGBA32;
        const size_t bpp = size_t(GetBytesPerPixel(out.format));
        // Here the decoded area is the image itself, so the offset is simply the position of the
        // rectangle in it.
        if ((x == 0 && y == 0 && w == width && h == height) || IsPvrtcPixelFormat(format))
        {
            out.width = width;
            out.offset = size_t(y) * size_t(width) + size_t(x);
            out.pixels.resize_initialized(size_t(width) * size_t(height) * bpp, uint8_t(0));
            return DecodeCompressedImageChecked(format, out.format, width, height, pixels,
                size_t(GetDecodeSourceSize(format, width, height)), width, height, out.pixels.data(),
                out.pixels.size());
        }
        // The start is rounded down and the end up to whole blocks, as a block cannot be decoded
        // in part. The end can pass the image edge: with width 10 and block 4, a read of columns 8
        // and 9 decodes 8 to 11.
        const int block = GetTextureFormatBlockDimension(format);
        const int startX = x / block * block, startY = y / block * block;
        const int endX = (x + w + block - 1) / block * block, endY = (y + h + block - 1) / block * block;
        out.width = endX - startX;
        out.offset = size_t(y - startY) * size_t(out.width) + size_t(x - startX);
        out.pixels.resize_initialized(size_t(out.width) * size_t(endY - startY) * bpp, uint8_t(0));
        // The bytes of the blocks to the left of the rectangle within one row of blocks, the same
        // for each row.
        const uint64_t rowStart = CalculateCompressedImageSize(startX, block, format);
        for (int row = startY; row < endY; row += block)
        {
            // Skips the block rows above this one. An image narrower than a block still stores a
            // whole block per row, hence the maximum.
            const uint8_t* source = pixels + CalculateCompressedImageSize(std::max(width, block), row, format) +
                rowStart;
            uint8_t* target = out.pixels.data() + size_t(row - startY) * size_t(out.width) * bpp;
            // Decodes one row of blocks at a time, because in the source the blocks of the next
            // row follow only after the full image width.
            if (!DecodeCompressedImage(format, out.format, out.width, block, source, out.width, block, target))
            {
                // Earlier rows may already be decoded, so the buffer is cleared to keep the
                // promise of zeros on failure.
                std::fill(out.pixels.begin(), out.pixels.end(), uint8_t(0));
                return false;
            }
        }
        return true;
    }
}

// Coordinates may lie outside the image and are wrapped or clamped per axis. Each compressed read
// decodes the block around the texel again, so ReadBlock is the cheaper way to fetch many texels.
ColorRGBAf GetImagePixelWrapped(const uint8_t* pixels, int width, int height, int32_t format, bool clampX, bool clampY,
    int x, int y)
{
    ColorRGBAf c(1.0f, 1.0f, 1.0f, 1.0f);
    if (IsCompressedTextureFormat(format))
    {
        // PVRTC is accepted only when the single texel is the whole image.
        const bool wholePvrtc = IsPvrtcPixelFormat(format) && width == 1 && height == 1;
        if (!IsPartiallyDecodable(format) && !wholePvrtc)
        {
            UnsupportedGet(format);
            return c;
        }
        x = Wrap(x, width, clampX);
        y = Wrap(y, height, clampY);
        DecodedPixelBlocks decoded;
        if (DecompressImageBlocks(pixels, width, height, format, x, y, 1, 1, decoded))
            GetImagePixel(decoded.Texel(0, 0), decoded.format, c);
        return c;
    }
    x = Wrap(x, width, clampX);
    y = Wrap(y, height, clampY);
    const int64_t bpp = GetBytesPerPixel(format);
    // The pixels must be laid out with the row size that GetRowSize gives, since there is no
    // separate stride parameter.
    GetImagePixel(pixels + int64_t(y) * GetRowSize(width, format) + x * bpp, format, c);
    return c;
}

// Uses the view's own row bytes, so padded rows work here. A view without pixels is ignored
// silently.
void SetImagePixelWrapped(const ImageReference& image, int x, int y, bool clampX, bool clampY, const ColorRGBAf& c)
{
    if (image.image == nullptr)
        return;
    x = Wrap(x, image.width, clampX);
    y = Wrap(y, image.height, clampY);
    SetImagePixel(image.GetRow(y) + int64_t(x) * GetBytesPerPixel(image.format), c, image.format);
}

ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, int width, int height, int32_t format, bool clampU, bool clampV,
    float u, float v)
{
    if (IsCompressedTextureFormat(format) && !IsPartiallyDecodable(format))
    {
        UnsupportedGet(format);
        return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    }
    // Texel i sits at i / width with no half-texel shift, so u = 0.5 on width 4 gives fx = 2 and
    // returns texel 2 unblended in that direction.
    const float fx = u * float(width), fy = v * float(height);
    // A cast rounds towards zero, so negative positions are lowered first to round down. For fx =
    // -0.25 the result is x0 = -1 and tx = 0.75, which keeps the weight positive.
    const int x0 = fx >= 0.0f ? int(fx) : int(fx - 0.99999994f);
    const int y0 = fy >= 0.0f ? int(fy) : int(fy - 0.99999994f);
    const float tx = fx - float(x0), ty = fy - float(y0);
    ColorRGBAf s00, s10, s01, s11;
    // The direct decode does no wrapping, so it is used only if the whole 2 x 2 square lies inside
    // the image.
    if (IsCompressedTextureFormat(format) && x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height)
    {
        // Inside the image the four samples come from one decode of the blocks covering them.
        s00 = s10 = s01 = s11 = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        DecodedPixelBlocks decoded;
        if (DecompressImageBlocks(pixels, width, height, format, x0, y0, 2, 2, decoded))
        {
            GetImagePixel(decoded.Texel(0, 0), decoded.format, s00);
            GetImagePixel(decoded.Texel(1, 0), decoded.format, s10);
            GetImagePixel(decoded.Texel(0, 1), decoded.format, s01);
            GetImagePixel(decoded.Texel(1, 1), decoded.format, s11);
        }
    }
    else
    {
        // Each neighbour is wrapped on its own: on width 4 with x0 = 3, the right neighbour 4
        // becomes 3 when clamped and 0 when repeated.
        s00 = GetImagePixelWrapped(pixels, width, height, format, clampU, clampV, x0, y0);
        s10 = GetImagePixelWrapped(pixels, width, height, format, clampU, clampV, x0 + 1, y0);
        s01 = GetImagePixelWrapped(pixels, width, height, format, clampU, clampV, x0, y0 + 1);
        s11 = GetImagePixelWrapped(pixels, width, height, format, clampU, clampV, x0 + 1, y0 + 1);
    }
    // Blends along x in both rows, then between the rows along y. With tx = 0.25, a = c = 0 and b
    // = d = 1, the result is 0.25 for any ty.
    auto mix = [&](float a, float b, float c, float d) {
        return (a * (1.0f - tx) + b * tx) * (1.0f - ty) + (c * (1.0f - tx) + d * tx) * ty;
    };
    return ColorRGBAf(mix(s00.r, s10.r, s01.r, s11.r), mix(s00.g, s10.g, s01.g, s11.g), mix(s00.b, s10.b, s01.b, s11.b),
        mix(s00.a, s10.a, s01.a, s11.a));
}

namespace
{
    // All four bounds are tested, but one message is logged: a later failure overwrites the text
    // of an earlier one. An empty text therefore means the rectangle fits.
    bool CheckReadRectangle(int width, int height, int x, int y, int w, int h)
    {
        if (w <= 0 || h <= 0)
        {
            PixelError("Width and height must be positive");
            return false;
        }
        char text[256] = {};
        if (x < 0)
            std::snprintf(text, sizeof(text), "Texture rectangle is out of bounds (%d < 0)", x);
        if (y < 0)
            std::snprintf(text, sizeof(text), "Texture rectangle is out of bounds (%d < 0)", y);
        // The sum is 64-bit, since a large x plus w could overflow int and appear to fit.
        if (int64_t(x) + w > width)
            std::snprintf(text, sizeof(text), "Texture rectangle is out of bounds (%d + %d > %d)", x, w, width);
        if (int64_t(y) + h > height)
            std::snprintf(text, sizeof(text), "Texture rectangle is out of bounds (%d + %d > %d)", y, h, height);
        if (text[0])
        {
            PixelError(text);
            return false;
        }
        return true;
    }

    // Applies to uncompressed block reads only; GetImagePixel accepts more formats. This list and
    // the write list differ: 14 can only be read, while 13, 16, 19 and 62 can only be written.
    bool IsBlockReadFormat(int32_t format)
    {
        switch (format)
        {
            case 1:
            case 3:
            case 4:
            case 5:
            case 7:
            case 9:
            case 14:
            case 15:
            case 17:
            case 18:
            case 20:
            case 22:
            case 63: return true;
            default: return false;
        }
    }

    bool IsBlockWriteFormat(int32_t format)
    {
        switch (format)
        {
            case 1:
            case 3:
            case 4:
            case 5:
            case 7:
            case 9:
            case 13:
            case 15:
            case 16:
            case 17:
            case 18:
            case 19:
            case 20:
            case 22:
            case 62:
            case 63: return true;
            default: return false;
        }
    }

    // Shared by the float and 32-bit block reads, which differ only in the pixel reader passed in.
    // out must have room for w * h colours and is filled row by row without gaps. Every check and
    // the decode come before the first store, so out is untouched when the result is false.
    template<class Color, class Read>
    bool ReadBlock(const uint8_t* pixels, int width, int height, int32_t format, int x, int y, int w, int h, Color* out,
        Read read)
    {
        if (!CheckReadRectangle(width, height, x, y, w, h))
            return false;
        if (IsCompressedTextureFormat(format))
        {
            // PVRTC blocks can be read only as the entire image.
            const bool whole = x == 0 && y == 0 && w == width && h == height;
            if (!IsPartiallyDecodable(format) && !(IsPvrtcPixelFormat(format) && whole))
            {
                PixelError("Cannot access pixel data of compressed texture formats which cannot be partially "
                           "decompressed (such as Crunch).");
                return false;
            }
            // One decode serves the whole rectangle, and the reader then sees the decoded format
            // instead of the compressed one.
            DecodedPixelBlocks decoded;
            if (!DecompressImageBlocks(pixels, width, height, format, x, y, w, h, decoded))
                return false;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                    read(decoded.Texel(i, j), decoded.format, out[int64_t(j) * w + i]);
            return true;
        }
        if (!IsBlockReadFormat(format))
        {
            UnsupportedGet(format);
            return false;
        }
        // Offsets are 64-bit because row times height can exceed int for large images. With 4-byte
        // pixels and 32-byte rows, the read at (2, 1) starts at byte 32 + 8 = 40.
        const int64_t row = GetRowSize(width, format), bpp = GetBytesPerPixel(format);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                read(pixels + (int64_t(y) + j) * row + (int64_t(x) + i) * bpp, format, out[int64_t(j) * w + i]);
        return true;
    }
}

bool GetImagePixelBlock(const uint8_t* pixels, int width, int height, int32_t format, int x, int y, int blockWidth,
    int blockHeight, ColorRGBAf* out)
{
    return ReadBlock(pixels, width, height, format, x, y, blockWidth, blockHeight, out,
        [](const uint8_t* p, int32_t f, ColorRGBAf& c) { GetImagePixel(p, f, c); });
}

// Same path as the float version, but float and HDR sources are clamped to 0..1 and rounded to
// bytes.
bool GetImagePixelBlock32(const uint8_t* pixels, int width, int height, int32_t format, int x, int y, int blockWidth,
    int blockHeight, ColorRGBA32* out)
{
    return ReadBlock(pixels, width, height, format, x, y, blockWidth, blockHeight, out,
        [](const uint8_t* p, int32_t f, ColorRGBA32& c) { GetImagePixel32(p, f, c); });
}

// Every check comes before the first write, so a refused call leaves the image unchanged.
bool SetImagePixelBlock(uint8_t* pixels, int width, int height, int32_t format, int x, int y, int blockWidth,
    int blockHeight, int colorCount, const ColorRGBAf* colors)
{
    if (IsCompressedTextureFormat(format))
    {
        UnsupportedSet(format);
        return false;
    }
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        PixelError("Width and height must be positive");
        return false;
    }
    // Surplus colours are allowed and ignored: a 4 x 4 block uses the first 16 of 20. The product
    // is 64-bit so that large sides cannot overflow and pass the test.
    if (int64_t(colorCount) < int64_t(blockWidth) * blockHeight)
    {
        PixelError("Array size must be at least width*height");
        return false;
    }
    if (x < 0 || y < 0 || int64_t(x) + blockWidth > width || int64_t(y) + blockHeight > height)
    {
        PixelError("Texture rectangle is out of bounds");
        return false;
    }
    if (!IsBlockWriteFormat(format))
    {
        UnsupportedSet(format);
        return false;
    }
    const int64_t row = GetRowSize(width, format), bpp = GetBytesPerPixel(format);
    // Colours are taken row by row with blockWidth as their stride, independent of the image
    // width, which matches the order ReadBlock produces.
    for (int j = 0; j < blockHeight; ++j)
        for (int i = 0; i < blockWidth; ++i)
            SetImagePixel(pixels + (int64_t(y) + j) * row + (int64_t(x) + i) * bpp, colors[int64_t(j) * blockWidth + i],
                format);
    return true;
}
