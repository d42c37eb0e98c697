/*
 * Walks an image block by block, expands each 4x4 block into sixteen texels on the stack, and
 * copies the ones inside the image to a destination whose rows have no gaps. The two image
 * functions at the end are the entry points: they check the source size first, since the block
 * decoders read their 8 or 16 bytes unchecked. DXT, BC4 and BC5 blocks are built here from a
 * colour half and a single-channel half, while BC6H and BC7 go to the BPTC decoder. Nothing is
 * kept between blocks or calls. Formats are the plain texture format numbers, so the tests against
 * 10 to 12 and 24 to 27 must agree with each other.
 */
#include "Runtime/Graphics/TextureDecompressionBC.h"

#include "Runtime/Graphics/Image/PixelPacking.h"
#include "Runtime/Graphics/TextureDecompressionBPTC.h"

#include <algorithm>

namespace
{
    struct Rgba
    {
        uint8_t r, g, b, a;
    };

    // Assembled from bytes, so the block needs no alignment and the host byte order does not
    // matter.
    uint16_t ReadU16(const uint8_t* p)
    {
        return uint16_t(p[0] | (p[1] << 8));
    }

    // The top bits are repeated in the freed low bits so that full scale stays full scale: red 31
    // becomes 248 | 7 = 255 and red 16 becomes 128 | 4 = 132.
    Rgba Expand565(uint16_t c)
    {
        const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
        return Rgba{uint8_t((r << 3) | (r >> 2)), uint8_t((g << 2) | (g >> 4)), uint8_t((b << 3) | (b >> 2)), 255};
    }

    // The weights must add up to total or the result leaves the byte range. The division
    // truncates: 255 and 0 at 2:1 give 510 / 3 = 170.
    Rgba Mix(const Rgba& a, const Rgba& b, int wa, int wb, int total)
    {
        return Rgba{uint8_t((a.r * wa + b.r * wb) / total), uint8_t((a.g * wa + b.g * wb) / total),
            uint8_t((a.b * wa + b.b * wb) / total), 255};
    }

    // The colour half of a block; the three-colour mode with a transparent fourth entry only for DXT1.
    void DecodeColorBlock(const uint8_t* block, bool allowThreeColor, Rgba out[16])
    {
        const uint16_t c0 = ReadU16(block), c1 = ReadU16(block + 2);
        Rgba palette[4] = {Expand565(c0), Expand565(c1), {}, {}};
        // The order of the two packed values is the mode switch, so they are compared before
        // expansion. Equal values select the three-colour mode when it is allowed.
        if (c0 > c1 || !allowThreeColor)
        {
            palette[2] = Mix(palette[0], palette[1], 2, 1, 3);
            palette[3] = Mix(palette[0], palette[1], 1, 2, 3);
        }
        else
        {
            palette[2] = Mix(palette[0], palette[1], 1, 1, 2);
            palette[3] = Rgba{0, 0, 0, 0};
        }
        // Two bits a texel, row by row, with texel 0 in the lowest bits.
        const uint32_t indices = uint32_t(block[4]) | (uint32_t(block[5]) << 8) | (uint32_t(block[6]) << 16) |
            (uint32_t(block[7]) << 24);
        for (int i = 0; i < 16; ++i)
            out[i] = palette[(indices >> (2 * i)) & 3];
    }

    // An interpolated single-channel block (DXT5 alpha, BC4, each half of BC5).
    void DecodeChannelBlock(const uint8_t* block, uint8_t out[16])
    {
        const int a0 = block[0], a1 = block[1];
        int values[8] = {a0, a1};
        // The endpoint order again selects the mode. With 255 and 0 there are six steps between
        // them, the first 1530 / 7 = 218; with 0 and 255 there are four, the first 255 / 5 = 51,
        // and the last two entries are the fixed 0 and 255.
        if (a0 > a1)
        {
            for (int i = 1; i <= 6; ++i)
                values[i + 1] = ((7 - i) * a0 + i * a1) / 7;
        }
        else
        {
            for (int i = 1; i <= 4; ++i)
                values[i + 1] = ((5 - i) * a0 + i * a1) / 5;
            values[6] = 0;
            values[7] = 255;
        }
        // The 3-bit indices cross byte borders (texel 2 uses bits 6 to 8), so all 48 bits are
        // gathered before any is extracted.
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i)
            bits |= uint64_t(block[2 + i]) << (8 * i);
        for (int i = 0; i < 16; ++i)
            out[i] = uint8_t(values[(bits >> (3 * i)) & 7]);
    }

    uint8_t HalfToUnorm8(uint16_t half)
    {
        const float value = HalfToFloat(half);
        // Written as a negated comparison so that NaN also ends up as 0, together with zero and
        // negative values; converting NaN to an integer would be undefined.
        if (!(value > 0.0f))
            return 0;
        // Positive values: adding a half before truncating rounds to the nearest byte.
        return uint8_t(std::min(value, 1.0f) * 255.0f + 0.5f);  // NOLINT(bugprone-incorrect-roundings)
    }

    // BC7 as stored; BC6H clamped to 0..1.
    void DecodeBPTCBlock(int format, const uint8_t* block, bool isSigned, Rgba out[16])
    {
        if (format == 25)
        {
            uint8_t texels[64];
            DecodeBC7Block(block, texels);
            for (int i = 0; i < 16; ++i)
                out[i] = Rgba{texels[4 * i], texels[4 * i + 1], texels[4 * i + 2], texels[4 * i + 3]};
            return;
        }
        // Three half floats a texel; BC6H has no alpha, so 255 is filled in below.
        uint16_t texels[48];
        DecodeBC6HBlock(block, isSigned, texels);
        for (int i = 0; i < 16; ++i)
            out[i] = Rgba{HalfToUnorm8(texels[3 * i]), HalfToUnorm8(texels[3 * i + 1]), HalfToUnorm8(texels[3 * i + 2]),
                255};
    }

    size_t BlockBytes(int textureFormat)
    {
        return textureFormat == 10 || textureFormat == 26 ? 8 : 16;
    }

    bool HasBlocks(int width, int height, size_t blockBytes, const uint8_t* source, size_t sourceSize,
        const void* destination)
    {
        // Must precede the casts to size_t, which would turn a negative side into a huge one.
        if (source == nullptr || destination == nullptr || width <= 0 || height <= 0)
            return false;
        // Dividing the source size avoids a product that could overflow, and ignores an incomplete
        // last block. A 5 x 5 image needs 2 x 2 blocks, 32 bytes in DXT1. The destination is only
        // tested for null: its capacity is up to the caller.
        return sourceSize / blockBytes >= ((size_t(width) + 3) / 4) * ((size_t(height) + 3) / 4);
    }

    void DecodeBlock(int format, const uint8_t* block, Rgba out[16])
    {
        uint8_t channel[16];
        switch (format)
        {
            case 10: DecodeColorBlock(block, true, out); break;
            case 11:
                // The alpha half comes first in the block, the colour half second. The colour
                // decoder sets alpha to 255, so the real alpha has to be written after it.
                DecodeColorBlock(block + 8, false, out);
                for (int i = 0; i < 16; ++i)
                    out[i].a = uint8_t(((block[i / 2] >> (4 * (i & 1))) & 15) * 17);
                break;
            case 12:
                DecodeColorBlock(block + 8, false, out);
                DecodeChannelBlock(block, channel);
                for (int i = 0; i < 16; ++i)
                    out[i].a = channel[i];
                break;
            case 24:
            case 25: DecodeBPTCBlock(format, block, false, out); break;
            case 26:
                DecodeChannelBlock(block, channel);
                for (int i = 0; i < 16; ++i)
                    out[i] = Rgba{channel[i], 0, 0, 255};
                break;
            default:
                // BC5 (27), the one decodable format without a case of its own: red in the first 8
                // bytes, green in the second.
                DecodeChannelBlock(block, channel);
                for (int i = 0; i < 16; ++i)
                    out[i] = Rgba{channel[i], 0, 0, 255};
                DecodeChannelBlock(block + 8, channel);
                for (int i = 0; i < 16; ++i)
                    out[i].g = channel[i];
                break;
        }
    }
}

bool IsDecodableBCFormat(int textureFormat)
{
    return (textureFormat >= 10 && textureFormat <= 12) || (textureFormat >= 24 && textureFormat <= 27);
}

bool DecodeBCImageToRGBA32(int textureFormat, int width, int height, const uint8_t* source, size_t sourceSize,
    uint8_t* destination, bool signedBC6H)
{
    // Has to come first, because BlockBytes answers 16 for an unknown format as well.
    if (!IsDecodableBCFormat(textureFormat))
        return false;
    const size_t blockBytes = BlockBytes(textureFormat);
    if (!HasBlocks(width, height, blockBytes, source, sourceSize, destination))
        return false;
    const size_t blocksX = (size_t(width) + 3) / 4, blocksY = (size_t(height) + 3) / 4;
    Rgba texels[16];
    for (size_t by = 0; by < blocksY; ++by)
        for (size_t bx = 0; bx < blocksX; ++bx)
        {
            const uint8_t* block = source + (by * blocksX + bx) * blockBytes;
            // BC6H bypasses DecodeBlock, which has no signedness parameter and would decode it as
            // unsigned.
            if (textureFormat == 24)
                DecodeBPTCBlock(textureFormat, block, signedBC6H, texels);
            else
                DecodeBlock(textureFormat, block, texels);
            // Blocks at the right and bottom edges may reach past the image. With a width of 5 the
            // second block supplies just its first column.
            for (size_t y = 0; y < 4 && by * 4 + y < size_t(height); ++y)
                for (size_t x = 0; x < 4 && bx * 4 + x < size_t(width); ++x)
                {
                    const Rgba& t = texels[y * 4 + x];
                    uint8_t* p = destination + ((by * 4 + y) * size_t(width) + bx * 4 + x) * 4;
                    p[0] = t.r;
                    p[1] = t.g;
                    p[2] = t.b;
                    p[3] = t.a;
                }
        }
    return true;
}

bool DecodeBC6HImageToRGBAHalf(bool isSigned, int width, int height, const uint8_t* source, size_t sourceSize,
    uint16_t* destination)
{
    if (!HasBlocks(width, height, 16, source, sourceSize, destination))
        return false;
    const size_t blocksX = (size_t(width) + 3) / 4, blocksY = (size_t(height) + 3) / 4;
    // Kept as half floats all the way, so values above 1 survive here, unlike in the RGBA32 path.
    uint16_t texels[48];
    for (size_t by = 0; by < blocksY; ++by)
        for (size_t bx = 0; bx < blocksX; ++bx)
        {
            DecodeBC6HBlock(source + (by * blocksX + bx) * 16, isSigned, texels);
            for (size_t y = 0; y < 4 && by * 4 + y < size_t(height); ++y)
                for (size_t x = 0; x < 4 && bx * 4 + x < size_t(width); ++x)
                {
                    // The block decoder packs three components a texel, the destination takes
                    // four.
                    const uint16_t* t = texels + (y * 4 + x) * 3;
                    uint16_t* p = destination + ((by * 4 + y) * size_t(width) + bx * 4 + x) * 4;
                    p[0] = t[0];
                    p[1] = t[1];
                    p[2] = t[2];
                    p[3] = 0x3C00;  // 1.0
                }
        }
    return true;
}
