/*
 * Decodes block-compressed images into plain texels in CPU memory: ETC, EAC and PVRTC with the
 * code here, ASTC through astcenc, and the BC family through separate BC decoders.
 * DecodeCompressedImageChecked tests its arguments and passes on to DecodeCompressedImage, which
 * picks the decoder by source format and makes no such tests itself. GetDecodedTextureFormat tells
 * which format a decoder really writes; it can differ from the requested one, so destination
 * buffers are sized from its answer. DecodeLevelForDevice is the entry for device uploads and is
 * installed during static initialisation. Decodes share the table of ASTC contexts, each used
 * under its slot's mutex.
 */
#include "Runtime/Graphics/TextureDecompression.h"

#include <astcenc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "Runtime/GfxDevice/GraphicsRules.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/TextureDecompressionBC.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // Longest side DecodeCompressedImageChecked accepts. 16384 x 16384 is 2^28 texels, so a texel
    // count still fits an int.
    constexpr int kMaxDecodeSize = 16384;

    // Saturates instead of wrapping: modifiers and distances routinely push a channel outside
    // 0..255, and a plain cast would turn 260 into 4.
    inline uint8_t ClampByte(int v)
    {
        return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
    }

    // Reads the eight bytes big-endian, so bit 63 is the top bit of the first byte. The bit
    // positions used by the ETC and EAC decoders count on this order, whatever the byte order of
    // the machine.
    inline uint64_t ReadBlockWord(const uint8_t* p)
    {
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i)
            word = (word << 8) | p[i];
        return word;
    }

    // ETC2 colour blocks.

    constexpr int kEtcModifiers[8][4] = {{2, 8, -2, -8}, {5, 17, -5, -17}, {9, 29, -9, -29}, {13, 42, -13, -42},
        {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183}};
    // Offsets that the T and H modes add to or subtract from a base colour, picked by a three-bit
    // index.
    constexpr int kEtcDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};

    // The Extend functions widen a channel to 8 bits by repeating its top bits in the freed low
    // ones, so that 0 stays 0 and the largest value becomes 255. Here 10 (0xA) gives 0xAA; a plain
    // shift would stop at 0xF0.
    inline int Extend4(int v)
    {
        return (v << 4) | v;
    }
    // 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132.
    inline int Extend5(int v)
    {
        return (v << 3) | (v >> 2);
    }
    inline int Extend6(int v)
    {
        return (v << 2) | (v >> 4);
    }
    inline int Extend7(int v)
    {
        return (v << 1) | (v >> 6);
    }
    // Takes count bits whose topmost is bit high: EtcBits(word, 63, 4) is bits 63 to 60.
    inline int EtcBits(uint64_t word, int high, int count)
    {
        return int((word >> (high - count + 1)) & ((1u << count) - 1));
    }

    // The two bits of a texel's index lie 16 apart in the low half of the word, the high bit in
    // the upper group. Texels are numbered down the columns, so x = 1, y = 2 is texel 6 and uses
    // bits 22 and 6.
    inline int PixelIndex(uint64_t word, int x, int y)
    {
        const int i = x * 4 + y;
        return int(((word >> (i + 16)) & 1) << 1 | ((word >> i) & 1));
    }

    // Writes the 16 texels of a block from its four paint colours per half (row-major tile);
    // without the opaque flag index 2 is transparent.
    inline void PaintEtcTile(uint64_t word, uint8_t* tile, const uint8_t (*paints)[4][4], bool flip, bool halves)
    {
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
            {
                // The flip bit splits the block into an upper and a lower half; without it the
                // halves lie side by side. Without halves only paints[0] is read, so the T and H
                // modes need to fill no more than that.
                const int sub = halves ? (flip ? (y >= 2) : (x >= 2)) : 0;
                std::memcpy(tile + (y * 4 + x) * 4, paints[sub][PixelIndex(word, x, y)], 4);
            }
    }

    // Clamps the colour but not alpha, which callers pass as 0 or 255.
    inline void SetPaint(uint8_t* paint, int r, int g, int b, int a)
    {
        paint[0] = ClampByte(r);
        paint[1] = ClampByte(g);
        paint[2] = ClampByte(b);
        paint[3] = uint8_t(a);
    }

    // Decodes an ETC2 colour word into 16 RGBA texels (row-major). With punchThrough the
    // differential bit is the opaque flag.
    void DecodeEtc2Colour(uint64_t word, uint8_t* tile, bool punchThrough)
    {
        const bool diff = ((word >> 33) & 1) != 0;
        // Ordinary blocks are always opaque. For punch-through blocks the bit that otherwise
        // selects differential mode says so instead, which is why those blocks have no individual
        // mode.
        const bool opaque = !punchThrough || diff;
        const bool flip = ((word >> 32) & 1) != 0;
        uint8_t paints[2][4][4];
        // Individual mode: two independent 4-bit base colours, one per half, each with its own
        // modifier row.
        if (!punchThrough && !diff)
        {
            const int base[2][3] = {
                {Extend4(EtcBits(word, 63, 4)), Extend4(EtcBits(word, 55, 4)), Extend4(EtcBits(word, 47, 4))},
                {Extend4(EtcBits(word, 59, 4)), Extend4(EtcBits(word, 51, 4)), Extend4(EtcBits(word, 43, 4))}};
            const int table[2] = {EtcBits(word, 39, 3), EtcBits(word, 36, 3)};
            for (int sub = 0; sub < 2; ++sub)
                for (int i = 0; i < 4; ++i)
                {
                    const int m = kEtcModifiers[table[sub]][i];
                    SetPaint(paints[sub][i], base[sub][0] + m, base[sub][1] + m, base[sub][2] + m, 255);
                }
            PaintEtcTile(word, tile, paints, flip, true);
            return;
        }
        const int r = EtcBits(word, 63, 5), g = EtcBits(word, 55, 5), b = EtcBits(word, 47, 5);
        // Sign-extends a three-bit two's complement number: 3 gives 7 - 4 = 3, 4 gives 0 - 4 = -4
        // and 7 gives 3 - 4 = -1.
        const int dr = (EtcBits(word, 58, 3) ^ 4) - 4, dg = (EtcBits(word, 50, 3) ^ 4) - 4,
                  db = (EtcBits(word, 42, 3) ^ 4) - 4;
        // A base plus difference outside 0..31 is no valid differential colour, and ETC2 uses that
        // to signal its extra modes. The order of the tests matters: red is checked before green
        // and green before blue, so a block whose red overflows is T mode whatever the other
        // channels hold. For example r = 30 with dr = 3 gives 33.
        if (r + dr < 0 || r + dr > 31)
        {
            // T mode.
            const int c1[3] = {Extend4((EtcBits(word, 60, 2) << 2) | EtcBits(word, 57, 2)),
                Extend4(EtcBits(word, 55, 4)), Extend4(EtcBits(word, 51, 4))};
            const int c2[3] = {Extend4(EtcBits(word, 47, 4)), Extend4(EtcBits(word, 43, 4)),
                Extend4(EtcBits(word, 39, 4))};
            const int d = kEtcDistances[(EtcBits(word, 35, 2) << 1) | EtcBits(word, 32, 1)];
            SetPaint(paints[0][0], c1[0], c1[1], c1[2], 255);
            SetPaint(paints[0][1], c2[0] + d, c2[1] + d, c2[2] + d, 255);
            SetPaint(paints[0][2], c2[0], c2[1], c2[2], 255);
            SetPaint(paints[0][3], c2[0] - d, c2[1] - d, c2[2] - d, 255);
        }
        else if (g + dg < 0 || g + dg > 31)
        {
            // H mode.
            const int r1 = EtcBits(word, 62, 4), g1 = (EtcBits(word, 58, 3) << 1) | EtcBits(word, 52, 1);
            const int b1 = (EtcBits(word, 51, 1) << 3) | EtcBits(word, 49, 3);
            const int r2 = EtcBits(word, 46, 4), g2 = EtcBits(word, 42, 4), b2 = EtcBits(word, 38, 4);
            // The lowest bit of the distance index is not stored but follows from the order of the
            // two base colours, compared as 12-bit numbers. Colours (5, 0, 0) and (4, 15, 15)
            // compare as 0x500 and 0x4FF, so order is 1. The comparison uses the 4-bit values,
            // before they are widened.
            const int order = ((r1 << 8) | (g1 << 4) | b1) >= ((r2 << 8) | (g2 << 4) | b2) ? 1 : 0;
            const int d = kEtcDistances[(EtcBits(word, 34, 1) << 2) | (EtcBits(word, 32, 1) << 1) | order];
            const int c1[3] = {Extend4(r1), Extend4(g1), Extend4(b1)};
            const int c2[3] = {Extend4(r2), Extend4(g2), Extend4(b2)};
            SetPaint(paints[0][0], c1[0] + d, c1[1] + d, c1[2] + d, 255);
            SetPaint(paints[0][1], c1[0] - d, c1[1] - d, c1[2] - d, 255);
            SetPaint(paints[0][2], c2[0] + d, c2[1] + d, c2[2] + d, 255);
            SetPaint(paints[0][3], c2[0] - d, c2[1] - d, c2[2] - d, 255);
        }
        else if (b + db < 0 || b + db > 31)
        {
            // Planar mode, always opaque.
            const int ro = Extend6(EtcBits(word, 62, 6));
            const int go = Extend7((EtcBits(word, 56, 1) << 6) | EtcBits(word, 54, 6));
            const int bo = Extend6((EtcBits(word, 48, 1) << 5) | (EtcBits(word, 44, 2) << 3) | EtcBits(word, 41, 3));
            const int rh = Extend6((EtcBits(word, 38, 5) << 1) | EtcBits(word, 32, 1));
            const int gh = Extend7(EtcBits(word, 31, 7)), bh = Extend6(EtcBits(word, 24, 6));
            const int rv = Extend6(EtcBits(word, 18, 6)), gv = Extend7(EtcBits(word, 12, 7)),
                      bv = Extend6(EtcBits(word, 5, 6));
            // The three colours belong to texel (0, 0) and to the positions x = 4 and y = 4 just
            // outside the block, so each step is a quarter of the difference; the + 2 rounds. With
            // ro = 0, rh = 255 and rv = 0 the red of the top row is 0, 64, 128, 191. The tile is
            // written directly, since this mode has no paint colours or indices.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    SetPaint(tile + (y * 4 + x) * 4, (x * (rh - ro) + y * (rv - ro) + 4 * ro + 2) >> 2,
                        (x * (gh - go) + y * (gv - go) + 4 * go + 2) >> 2,
                        (x * (bh - bo) + y * (bv - bo) + 4 * bo + 2) >> 2, 255);
            return;
        }
        else
        {
            // Differential mode; without the opaque flag the smaller modifier pair is zero.
            const int base[2][3] = {{Extend5(r), Extend5(g), Extend5(b)},
                {Extend5(r + dr), Extend5(g + dg), Extend5(b + db)}};
            const int table[2] = {EtcBits(word, 39, 3), EtcBits(word, 36, 3)};
            for (int sub = 0; sub < 2; ++sub)
                for (int i = 0; i < 4; ++i)
                {
                    // Without the opaque flag the even indices get no modifier: a row of 2, 8, -2,
                    // -8 acts as 0, 8, 0, -8. Index 0 is then the base colour itself, and index 2
                    // is replaced below.
                    const int m = (!opaque && (i & 1) == 0) ? 0 : kEtcModifiers[table[sub]][i];
                    SetPaint(paints[sub][i], base[sub][0] + m, base[sub][1] + m, base[sub][2] + m, 255);
                }
            // Transparent texels are black as well as clear, in both halves, because either half
            // can use index 2.
            if (!opaque)
            {
                SetPaint(paints[0][2], 0, 0, 0, 0);
                SetPaint(paints[1][2], 0, 0, 0, 0);
            }
            PaintEtcTile(word, tile, paints, flip, true);
            return;
        }
        // Reached by the T and H modes only, which have a single set of paints for the whole
        // block.
        if (!opaque)
            SetPaint(paints[0][2], 0, 0, 0, 0);
        PaintEtcTile(word, tile, paints, flip, false);
    }

    constexpr int kEacModifiers[16][8] = {{-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12},
        {-2, -5, -8, -13, 1, 4, 7, 12}, {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},
        {-3, -7, -9, -11, 2, 6, 8, 10}, {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},
        {-2, -6, -8, -10, 1, 5, 7, 9}, {-2, -5, -8, -10, 1, 4, 7, 9}, {-2, -4, -8, -10, 1, 3, 7, 9},
        {-2, -5, -7, -10, 1, 4, 6, 9}, {-3, -4, -7, -10, 2, 3, 6, 9}, {-1, -2, -3, -10, 0, 1, 2, 9},
        {-4, -6, -8, -9, 3, 5, 7, 8}, {-3, -5, -7, -9, 2, 4, 6, 8}};

    // 16 values of an EAC word, row-major.
    void DecodeEac(uint64_t word, uint8_t* values)
    {
        // The top byte is the base value, followed by a 4-bit multiplier and a 4-bit row number;
        // the remaining 48 bits hold sixteen 3-bit indices.
        const int base = int(word >> 56), multiplier = int((word >> 52) & 15);
        const int* modifiers = kEacModifiers[(word >> 48) & 15];
        for (int i = 0; i < 16; ++i)
        {
            // The first index sits in bits 47 to 45 and the last in bits 2 to 0. Like the colour
            // indices they run down the columns, hence the swap of x and y when storing row by
            // row.
            const int index = int((word >> (45 - 3 * i)) & 7);
            const int x = i / 4, y = i % 4;
            // With base 128, multiplier 2 and a modifier of -15 the value is 128 - 30 = 98. Sums
            // outside a byte are clamped.
            values[y * 4 + x] = ClampByte(base + multiplier * modifiers[index]);
        }
    }

    // The members of the ETC family: how a block's words reach the destination texels.
    enum class EtcMember
    {
        kRgb565,
        kRgba32,
        kPunchRgba4444,
        kPunchRgba32,
        kAlphaRgba4444,
        kAlphaRgba32,
        kEacR8,
        kEacRRgba32,
        kEacRG16,
        kEacRGRgba32,
    };

    // Sizes each member needs at compile time. The primary template has no body, so a new member
    // without a specialisation does not compile. kBlockBytes has to agree with what DecodeEtcBlock
    // reads: 16 means two 8-byte words, 8 means one.
    template<EtcMember kMember>
    struct EtcTraits;
    template<>
    struct EtcTraits<EtcMember::kRgb565>
    {
        static constexpr int kBlockBytes = 8, kTexelBytes = 2;
    };
    template<>
    struct EtcTraits<EtcMember::kRgba32>
    {
        static constexpr int kBlockBytes = 8, kTexelBytes = 4;
    };
    template<>
    struct EtcTraits<EtcMember::kPunchRgba4444>
    {
        static constexpr int kBlockBytes = 8, kTexelBytes = 2;
    };
    template<>
    struct EtcTraits<EtcMember::kPunchRgba32>
    {
        static constexpr int kBlockBytes = 8, kTexelBytes = 4;
    };
    template<>
    struct EtcTraits<EtcMember::kAlphaRgba4444>
    {
        static constexpr int kBlockBytes = 16, kTexelBytes = 2;
    };
    template<>
    struct EtcTraits<EtcMember::kAlphaRgba32>
    {
        static constexpr int kBlockBytes = 16, kTexelBytes = 4;
    };
    template<>
    struct EtcTraits<EtcMember::kEacR8>
    {
        static constexpr int kBlockBytes = 8, kTexelBytes = 1;
    };
    template<>
    struct EtcTraits<EtcMember::kEacRRgba32>
    {
        static constexpr int kBlockBytes = 8, kTexelBytes = 4;
    };
    template<>
    struct EtcTraits<EtcMember::kEacRG16>
    {
        static constexpr int kBlockBytes = 16, kTexelBytes = 2;
    };
    template<>
    struct EtcTraits<EtcMember::kEacRGRgba32>
    {
        static constexpr int kBlockBytes = 16, kTexelBytes = 4;
    };

    // Stores the low byte first regardless of the machine, and byte by byte, so p needs no
    // alignment.
    inline void StoreEtc16(uint8_t* p, unsigned v)
    {
        p[0] = uint8_t(v & 0xFF);
        p[1] = uint8_t(v >> 8);
    }

    // Decodes one block and writes its visible w x h texels at dst (rowBytes apart).
    template<EtcMember kMember>
    inline void DecodeEtcBlock(const uint8_t* block, uint8_t* dst, size_t rowBytes, int w, int h)
    {
        // Each member decodes to a full 4 x 4 RGBA tile first; only the copy at the end converts
        // to the destination's texel and clips to w x h. The block decoders therefore never see
        // the image's edges.
        alignas(16) uint8_t tile[64];
        alignas(16) uint8_t values[2][16];
        constexpr int kTexel = EtcTraits<kMember>::kTexelBytes;
        if constexpr (kMember == EtcMember::kRgb565 || kMember == EtcMember::kRgba32)
            DecodeEtc2Colour(ReadBlockWord(block), tile, false);
        else if constexpr (kMember == EtcMember::kPunchRgba4444 || kMember == EtcMember::kPunchRgba32)
            DecodeEtc2Colour(ReadBlockWord(block), tile, true);
        else if constexpr (kMember == EtcMember::kAlphaRgba4444 || kMember == EtcMember::kAlphaRgba32)
        {
            // The alpha word comes first in the block and the colour word second. Alpha is put in
            // after the colour decode, which has set it to 255.
            DecodeEac(ReadBlockWord(block), values[0]);
            DecodeEtc2Colour(ReadBlockWord(block + 8), tile, false);
            for (int i = 0; i < 16; ++i)
                tile[i * 4 + 3] = values[0][i];
        }
        else
        {
            DecodeEac(ReadBlockWord(block), values[0]);
            // Two-channel blocks carry the green word after the red one. For a single channel the
            // second array is zeroed, so the RGBA output is (red, 0, 0, 255).
            if constexpr (EtcTraits<kMember>::kBlockBytes == 16)
                DecodeEac(ReadBlockWord(block + 8), values[1]);
            else
                std::memset(values[1], 0, sizeof(values[1]));
            for (int i = 0; i < 16; ++i)
            {
                tile[i * 4 + 0] = values[0][i];
                tile[i * 4 + 1] = values[1][i];
                tile[i * 4 + 2] = 0;
                tile[i * 4 + 3] = 255;
            }
        }
        for (int y = 0; y < h; ++y)
        {
            uint8_t* row = dst + size_t(y) * rowBytes;
            const uint8_t* t = tile + y * 16;
            if constexpr (kTexel == 4)
                std::memcpy(row, t, size_t(w) * 4);
            else
                for (int x = 0; x < w; ++x, t += 4)
                {
                    // Narrows by dropping low bits, without rounding: (255, 128, 7) becomes 31,
                    // 32, 0.
                    if constexpr (kMember == EtcMember::kRgb565)
                        StoreEtc16(row + x * 2, unsigned((t[0] >> 3) << 11 | (t[1] >> 2) << 5 | (t[2] >> 3)));
                    else if constexpr (kMember == EtcMember::kEacR8)
                        row[x] = t[0];
                    else if constexpr (kMember == EtcMember::kEacRG16)
                    {
                        row[x * 2] = t[0];
                        row[x * 2 + 1] = t[1];
                    }
                    else
                        StoreEtc16(row + x * 2,
                            unsigned((t[0] >> 4) << 12 | (t[1] >> 4) << 8 | (t[2] >> 4) << 4 | (t[3] >> 4)));
                }
        }
    }

    // Walks the blocks in rows. The number of source blocks per row comes from width, while the
    // distance between rows in the destination comes from destinationWidth; mixing the two up
    // skews an image decoded into a larger one.
    template<EtcMember kMember>
    void DecodeETCBlocks(uint8_t* destination, const uint8_t* source, int width, int height, int destinationWidth,
        int destinationHeight)
    {
        constexpr int kBlock = EtcTraits<kMember>::kBlockBytes, kTexel = EtcTraits<kMember>::kTexelBytes;
        // Rounds up, so a partly covered block at the right or bottom edge counts as a whole one:
        // a width of 6 has two blocks.
        const int bw = (width + 3) / 4, bh = (height + 3) / 4;
        const size_t rowBytes = size_t(destinationWidth) * kTexel;
        const bool whole = (width % 4) == 0 && (height % 4) == 0;
        for (int j = 0; j < bh; ++j)
            for (int i = 0; i < bw; ++i)
            {
                const uint8_t* block = source + (size_t(j) * bw + i) * kBlock;
                uint8_t* dst = destination + size_t(j) * 4 * rowBytes + size_t(i) * 4 * kTexel;
                // Partial blocks are clipped to the destination's size, not the source's, so a
                // padded destination also receives the texels beyond the image's edge. At width 6
                // the second block writes four columns into a destination 8 wide but only two into
                // one 6 wide. When both sides are multiples of 4 no clipping is needed, as the
                // destination is at least as large as the source.
                if (whole)
                    DecodeEtcBlock<kMember>(block, dst, rowBytes, 4, 4);
                else
                    DecodeEtcBlock<kMember>(block, dst, rowBytes, std::min(4, destinationWidth - 4 * i),
                        std::min(4, destinationHeight - 4 * j));
            }
    }

    // PVRTC version 1.

    int Log2Floor(int v)
    {
        int r = 0;
        while ((1 << (r + 1)) <= v)
            ++r;
        return r;
    }

    // Finds blocks in PVRTC's storage order, which is interleaved (Morton order) rather than row
    // by row. bx and by are the block counts of each axis, and minLog is the exponent of the
    // smaller one.
    struct PvrLayout
    {
        const uint8_t* source;
        int bx, by, minLog;
        bool twoBpp;

        // Interleaves the low minLog bits of both coordinates, y in the even and x in the odd
        // positions, then puts what is left of the longer axis on top. With 8 x 4 blocks minLog is
        // 2, and block (5, 2) gets 6 from the low bits plus 1 << 4 from the rest of x, so 22. The
        // indices are dense only when both counts are powers of two.
        uint32_t Twiddle(int x, int y) const
        {
            uint32_t t = 0;
            for (int bit = 0; bit < minLog; ++bit)
            {
                t |= uint32_t((y >> bit) & 1) << (2 * bit);
                t |= uint32_t((x >> bit) & 1) << (2 * bit + 1);
            }
            const int high = bx > by ? (x >> minLog) : (y >> minLog);
            return t | (uint32_t(high) << (2 * minLog));
        }
        const uint8_t* Block(int x, int y) const { return source + size_t(Twiddle(x, y)) * 8; }
    };

    // PVRTC words are little-endian, unlike the ETC words above.
    inline uint32_t ReadLE32(const uint8_t* p)
    {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    // The channels of the result can be negative; it is a step for the interpolation, not a
    // colour.
    PVRTCColor PvrDifference(const PVRTCColor& to, const PVRTCColor& from)
    {
        return {to.r - from.r, to.g - from.g, to.b - from.b, to.a - from.a};
    }

    // Share of colour B in eighths for each 2-bit modulation value.
    constexpr int kPvrWeights[4] = {0, 3, 5, 8};
    // The weights of punch-through blocks: values 1 and 2 both mix evenly, and DecodePVRTC makes
    // the texels with value 2 transparent.
    constexpr int kPvrPunchWeights[4] = {0, 4, 4, 8};

    // Modulation value and weight of a texel that stores one; the texel's own block is used.
    // Answers false for the texels of 2 bpp interpolated blocks that store nothing.
    bool PvrStoredWeight(const PvrLayout& layout, int x, int y, int& weight, int& value, bool& punch)
    {
        const int blockW = layout.twoBpp ? 8 : 4;
        const uint8_t* block = layout.Block(x / blockW, y / 4);
        // A block is a modulation word followed by a colour word, whose lowest bit selects how the
        // modulation is read.
        const uint32_t modulation = ReadLE32(block), colour = ReadLE32(block + 4);
        const bool flag = (colour & 1) != 0;
        const int tx = x % blockW, ty = y % 4;
        punch = false;
        if (!layout.twoBpp)
        {
            value = int((modulation >> (2 * (ty * 4 + tx))) & 3);
            punch = flag;
            weight = flag ? kPvrPunchWeights[value] : kPvrWeights[value];
            return true;
        }
        if (!flag)
        {
            // One bit per texel here, giving pure colour A or pure colour B (weight 0 or 8).
            value = ((modulation >> (ty * 8 + tx)) & 1) ? 3 : 0;
            weight = kPvrWeights[value];
            return true;
        }
        // Only every other texel, in a checkerboard, has a stored value. Block sides are even, so
        // the pattern continues across block borders, and a gap's four neighbours fall on stored
        // texels there too.
        if (((tx ^ ty) & 1) != 0)
            return false;
        // Two bits per stored texel, four stored texels per row, hence tx / 2.
        value = int((modulation >> (2 * (ty * 4 + tx / 2))) & 3);
        weight = kPvrWeights[value];
        return true;
    }

    // Computes each texel from the four blocks around it: both colours are interpolated between
    // the block centres, then mixed by the texel's modulation weight. The output is RGBA32 with
    // rows destinationWidth texels apart, and columns beyond width are left untouched. Width and
    // height have to be powers of two, as the block order depends on it.
    void DecodePVRTC(const uint8_t* source, int width, int height, int destinationWidth, uint8_t* destination,
        bool twoBpp)
    {
        const int blockW = twoBpp ? 8 : 4;
        PvrLayout layout;
        layout.source = source;
        // The format stores at least two blocks each way, so a 4 x 4 image at 4 bpp still has 2 x
        // 2 blocks, or 32 bytes. GetDecodeSourceSize uses the same minimum and must stay in step.
        layout.bx = std::max(2, width / blockW);
        layout.by = std::max(2, height / 4);
        layout.minLog = Log2Floor(std::min(layout.bx, layout.by));
        layout.twoBpp = twoBpp;
        const int offsetX = blockW / 2;
        PVRTCColor ca[4] = {}, cb[4] = {};
        // Null pointers match no block, so the first texel unpacks its colours.
        const uint8_t* cached[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Colours sit at block centres, so the position moves back by half a block; what
                // falls off the left or top edge wraps to the opposite one. At 4 bpp and width 16,
                // x = 0 becomes 14: blocks 3 and 0 are blended, with fx = 2. The added width is
                // needed because % keeps the sign of a negative number.
                const int sx = ((x - offsetX) % width + width) % width;
                const int sy = ((y - 2) % height + height) % height;
                const int x0 = sx / blockW, y0 = sy / 4;
                const int x1 = (x0 + 1) % layout.bx, y1 = (y0 + 1) % layout.by;
                const uint8_t* blocks[4] = {layout.Block(x0, y0), layout.Block(x1, y0), layout.Block(x0, y1),
                    layout.Block(x1, y1)};
                // The same four blocks serve a run of neighbouring texels, so their colours are
                // unpacked again only when one of the pointers changes.
                if (!std::equal(blocks, blocks + 4, cached))
                    for (int i = 0; i < 4; ++i)
                    {
                        cached[i] = blocks[i];
                        UnpackPVRTCColors(PVRTCBlock{ReadLE32(blocks[i]), ReadLE32(blocks[i] + 4)}, ca[i], cb[i]);
                    }
                const int fx = (((x - offsetX) % blockW) + blockW) % blockW;
                const int fy = (((y - 2) % 4) + 4) % 4;
                // The interpolation takes the right-hand colours as differences to the left-hand ones.
                auto interpolate = [&](const PVRTCColor* c) {
                    const PVRTCColor q = PvrDifference(c[1], c[0]), s = PvrDifference(c[3], c[2]);
                    return twoBpp
                        ? InterpolatePVRTCColors2bpp(c[0], q, c[2], s, fx, fy)
                        : InterpolatePVRTCColors4bpp(c[0], q, c[2], s, fx, fy);
                };
                const PVRTCColor ia = interpolate(ca), ib = interpolate(cb);
                const int a[4] = {ia.r, ia.g, ia.b, ia.a};
                const int b[4] = {ib.r, ib.g, ib.b, ib.a};

                int weight = 0, value = 0;
                bool punch = false;
                if (!PvrStoredWeight(layout, x, y, weight, value, punch))
                {
                    // Neighbours of a texel that stores nothing always store a value.
                    int sum = 0;
                    // The neighbours wrap around the image's edges as the colours do.
                    const int nx[4] = {(x + width - 1) % width, (x + 1) % width, x, x};
                    const int ny[4] = {y, y, (y + height - 1) % height, (y + 1) % height};
                    for (int n = 0; n < 4; ++n)
                    {
                        int w = 0, v = 0;
                        bool p = false;
                        if (PvrStoredWeight(layout, nx[n], ny[n], w, v, p))
                            sum += w;
                    }
                    // Rounded average of the four weights: 0, 3, 5 and 8 add up to 16, and (16 +
                    // 2) / 4 gives 4.
                    weight = (sum + 2) / 4;
                    value = 0;
                }
                uint8_t* out = destination + (size_t(y) * destinationWidth + x) * 4;
                // Weight 0 gives colour A and weight 8 colour B: a = 100, b = 200 and weight 3
                // give (800 + 300) >> 3 = 137.
                for (int c = 0; c < 4; ++c)
                    out[c] = ClampByte((a[c] * 8 + (b[c] - a[c]) * weight) >> 3);
                // Only alpha is cleared; the colour keeps its even mix.
                if (punch && value == 2)
                    out[3] = 0;
            }
    }

    // ASTC through astcenc: one decompress-only context per profile and block size, made once.

    struct AstcContextSlot
    {
        std::once_flag once;
        std::mutex mutex;
        // Stays null when astcenc refuses the configuration or the allocation. The once flag is
        // spent by then, so later decodes with this slot fail as well, without another try.
        astcenc_context* context = nullptr;
    };

    // Profiles: LDR, HDR colour with LDR alpha, HDR.
    AstcContextSlot s_AstcSlots[3][6];
    // Indexed by the format's offset in its ASTC range. The LDR and HDR ranges run through the
    // block sizes in the same order, so one table and one slot column serve both.
    constexpr int kAstcBlockSizes[6] = {4, 5, 6, 8, 10, 12};

    // Decodes to floats with astcenc and converts texel by texel to the destination format. A
    // false answer can come after some rows are already written, so the destination is then not to
    // be used.
    bool DecodeASTC(TextureFormat sourceFormat, TextureFormat destinationFormat, const uint8_t* source, int width,
        int height, int destinationWidth, int destinationHeight, uint8_t* destination, int blockWidth, int blockHeight,
        int sizeIndex)
    {
        const bool hdr = sourceFormat >= 66;
        // HDR blocks without stored alpha give the HDR alpha 1.0 for destinations with alpha.
        const bool hdrAlpha = hdr && HasAlphaTextureFormat(destinationFormat);
        const int profileIndex = !hdr ? 0 : (hdrAlpha ? 2 : 1);
        AstcContextSlot& slot = s_AstcSlots[profileIndex][sizeIndex];
        // Makes the context on first use; threads that arrive meanwhile wait until it is ready.
        // The configuration is for decompression only, with one thread per context.
        std::call_once(slot.once, [&] {
            astcenc_config config;
            const astcenc_profile kProfiles[3] = {ASTCENC_PRF_LDR, ASTCENC_PRF_HDR_RGB_LDR_A, ASTCENC_PRF_HDR};
            const astcenc_profile profile = kProfiles[profileIndex];
            if (astcenc_config_init(profile, unsigned(blockWidth), unsigned(blockHeight), 1, ASTCENC_PRE_FASTEST,
                    ASTCENC_FLG_DECOMPRESS_ONLY, &config) != ASTCENC_SUCCESS)
                return;
            astcenc_context* context = nullptr;
            if (astcenc_context_alloc(&config, 1, &context) == ASTCENC_SUCCESS)
                slot.context = context;
        });
        if (slot.context == nullptr)
            return false;
        // One row of whole blocks at a time: every tile texel inside the destination is written, so a
        // destination padded to whole blocks gets the blocks' padding texels too.
        const int bx = (width + blockWidth - 1) / blockWidth, by = (height + blockHeight - 1) / blockHeight;
        // The strip is as wide as whole blocks, not as the image: 100 texels with 6-wide blocks
        // need 17 blocks, so 102 texels.
        const int stripWidth = bx * blockWidth;
        const int bpp = GetBytesPerPixel(destinationFormat);
        dynamic_array<float> strip(kMemTempAlloc);
        strip.resize_uninitialized(size_t(stripWidth) * size_t(blockHeight) * 4);
        const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        // The context holds the state of one image at a time, so decodes that share a profile and
        // block size take turns. Other slots run in parallel.
        std::lock_guard<std::mutex> lock(slot.mutex);
        for (int j = 0; j < by; ++j)
        {
            void* slices[1] = {strip.data()};
            astcenc_image image = {unsigned(stripWidth), unsigned(blockHeight), 1, ASTCENC_TYPE_F32, slices};
            const uint8_t* row = source + size_t(j) * size_t(bx) * 16;
            if (astcenc_decompress_image(slot.context, row, size_t(bx) * 16, &image, &swizzle, 0) != ASTCENC_SUCCESS)
                return false;
            // Makes the context ready for the next strip, which astcenc treats as a new image.
            astcenc_decompress_reset(slot.context);
            for (int y = 0; y < blockHeight; ++y)
            {
                const int dy = j * blockHeight + y;
                // The last row of blocks can reach below the destination, and its remaining rows
                // are dropped.
                if (dy >= destinationHeight)
                    break;
                const float* texel = strip.data() + size_t(y) * size_t(stripWidth) * 4;
                uint8_t* out = destination + size_t(dy) * size_t(destinationWidth) * size_t(bpp);
                for (int x = 0; x < stripWidth && x < destinationWidth; ++x, texel += 4)
                    SetImagePixel(out + size_t(x) * size_t(bpp), ColorRGBAf(texel[0], texel[1], texel[2], texel[3]),
                        destinationFormat);
            }
        }
        return true;
    }

    // Clearing the lowest set bit of a power of two leaves nothing: 8 & 7 is 0, while 12 & 11 is
    // 8. Zero and negative numbers are refused first.
    bool IsPowerOfTwo(int v)
    {
        return v > 0 && (v & (v - 1)) == 0;
    }
}

namespace
{
    // One colour of a block's colour word; isA: the low half, whose blue has one bit less.
    PVRTCColor UnpackPVRTCColor(uint32_t half, bool isA)
    {
        // Four bits to five by repeating the top bit: 15 gives 31 and 8 gives 17.
        auto widen4 = [](int v) { return (v << 1) | (v >> 3); };
        // Bit 15 marks an opaque colour with five bits per channel. Otherwise three bits go to
        // alpha and the colour channels shrink. Both forms come out on one scale, 0..31 for colour
        // and 0..15 for alpha, so blocks of either kind can be interpolated together.
        if (half & 0x8000u)
        {
            const int blue = isA ? widen4(int((half >> 1) & 15)) : int(half & 31);
            return {int((half >> 10) & 31), int((half >> 5) & 31), blue, 15};
        }
        const int blue3 = int((half >> 1) & 7);
        // Three bits to five: 7 gives 28 | 3 = 31 and 5 gives 20 | 2 = 22.
        const int blue = isA ? (blue3 << 2) | (blue3 >> 1) : widen4(int(half & 15));
        // The three alpha bits are doubled, so a translucent colour reaches 14 at most; 15 occurs
        // only in the opaque form.
        return {widen4(int((half >> 8) & 15)), widen4(int((half >> 4) & 15)), blue, int((half >> 12) & 7) << 1};
    }

    // top = k P + x Q, bottom = k R + x S, v = y (bottom - top) + 4 top per channel, then the final shifts.
    PVRTCColor InterpolatePVRTC(const PVRTCColor& p, const PVRTCColor& q, const PVRTCColor& r, const PVRTCColor& s,
        int x, int y, int k, int colorShift, int alphaShift)
    {
        // q and s are differences, so the top and bottom rows come out scaled by k and the blend
        // of both by 4 k. The shift brings that to a fixed scale, and adding the value's own top
        // bits stretches it to the full byte. At 4 bpp a channel of 31 everywhere gives 4 * 4 * 31
        // = 496, >> 1 = 248, + 7 = 255; an alpha of 15 gives 240 + 15 = 255.
        auto channel = [&](int pc, int qc, int rc, int sc, int shift, int widen) {
            const int32_t top = k * pc + x * qc;
            const int32_t bottom = k * rc + x * sc;
            int32_t v = y * (bottom - top) + 4 * top;
            v >>= shift;
            return v + (v >> widen);
        };
        return {channel(p.r, q.r, r.r, s.r, colorShift, 5), channel(p.g, q.g, r.g, s.g, colorShift, 5),
            channel(p.b, q.b, r.b, s.b, colorShift, 5), channel(p.a, q.a, r.a, s.a, alphaShift, 4)};
    }
}

// Colour A, the weight-0 colour, is the low half as in the format and its reference decoder; taking
// the high half would swap the colours of every stored image.
void UnpackPVRTCColors(const PVRTCBlock& block, PVRTCColor& colorA, PVRTCColor& colorB)
{
    // The mask removes the modulation flag, which shares the word with colour A and is no part of
    // the colour.
    colorA = UnpackPVRTCColor(block.color & 0xFFFEu, true);
    colorB = UnpackPVRTCColor(block.color >> 16, false);
}

// q and s are the right-hand colours minus the left-hand ones, not colours themselves. x and y run
// from 0 to 3 from the upper left block centre.
PVRTCColor InterpolatePVRTCColors4bpp(const PVRTCColor& p, const PVRTCColor& q, const PVRTCColor& r,
    const PVRTCColor& s, int x, int y)
{
    return InterpolatePVRTC(p, q, r, s, x, y, 4, 1, 0);
}

// Blocks are 8 texels wide here, so x runs to 7 and k is 8. The sums are twice as large as at 4
// bpp, which the one bit more in each shift makes up for.
PVRTCColor InterpolatePVRTCColors2bpp(const PVRTCColor& p, const PVRTCColor& q, const PVRTCColor& r,
    const PVRTCColor& s, int x, int y)
{
    return InterpolatePVRTC(p, q, r, s, x, y, 8, 2, 1);
}

// Answers the format a decode really produces, or 0 when the pair is not supported. Some sources
// ignore the request, so callers compute buffer sizes and label the result with the answer rather
// than with what they asked for. It has to agree with the branches of DecodeCompressedImage.
TextureFormat GetDecodedTextureFormat(TextureFormat source, TextureFormat destination)
{
    if (source == kTexFormatBC6H)
        return destination == 17 ? TextureFormat(17) : kTexFormatRGBA32;
    if ((source >= 30 && source <= 33) || IsDecodableBCFormat(source))
        return kTexFormatRGBA32;
    if (source == 34 || source == 45)
        return destination == kTexFormatRGB565 || destination == kTexFormatRGBA32 ? destination : 0;
    if (source == 46 || source == 47)
        return destination == kTexFormatRGBA4444 || destination == kTexFormatRGBA32 ? destination : 0;
    // Single and two-channel sources fall back to RGBA32 for any request but their own compact
    // format, so they never answer 0.
    if (source == 41)
        return destination == kTexFormatR8 ? kTexFormatR8 : kTexFormatRGBA32;
    if (source == 43)
        return destination == kTexFormatRG16 ? kTexFormatRG16 : kTexFormatRGBA32;
    // ASTC texels are written through SetImagePixel, so an uncompressed format with whole bytes
    // per texel will do.
    if ((source >= 48 && source <= 53) || (source >= 66 && source <= 71))
        return GetBytesPerPixel(destination) > 0 && IsUncompressedTextureFormat(destination) ? destination : 0;
    return 0;
}

uint64_t GetDecodeSourceSize(TextureFormat format, int width, int height)
{
    // An empty image needs no bytes; negative sizes count as empty.
    if (width <= 0 || height <= 0)
        return 0;
    if (format >= 30 && format <= 33)
    {
        const int blockW = format <= 31 ? 8 : 4;
        // At least two blocks each way, as DecodePVRTC lays them out: a 4 x 4 image at 4 bpp takes
        // 2 * 2 * 8 = 32 bytes.
        return uint64_t(std::max(2, width / blockW)) * uint64_t(std::max(2, height / 4)) * 8;
    }
    if ((format >= 48 && format <= 53) || (format >= 66 && format <= 71))
    {
        // ASTC blocks are 16 bytes whatever area they cover. With 6 x 6 blocks, 100 x 50 texels
        // take 17 * 9 * 16 = 2448 bytes.
        const int b = kAstcBlockSizes[(format >= 66 ? format - 66 : format - 48)];
        return uint64_t((width + b - 1) / b) * uint64_t((height + b - 1) / b) * 16;
    }
    const int blockBytes = (format == 43 || format == 47 || format == kTexFormatBC6H || format == kTexFormatBC7)
        ? 16
        : 8;
    return uint64_t((width + 3) / 4) * uint64_t((height + 3) / 4) * uint64_t(blockBytes);
}

int GetDecoderAlignment(TextureFormat format)
{
    // Two blocks of 8 texels, the least width PVRTC stores at 2 bpp; at 4 bpp the blocks are 4
    // wide, which gives 8.
    if (format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2)
        return 16;
    if (format == kTexFormatPVRTC_RGB4 || format == kTexFormatPVRTC_RGBA4)
        return 8;
    return IsBlockCompressed4x4Format(format);
}

namespace
{
    // DXT, BC4, BC5 and BC7 to RGBA32, BC6H (unsigned) to RGBA half or RGBA32, rows of destinationWidth
    // texels.
    bool DecodeBCImage(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int height,
        const uint8_t* source, int destinationWidth, uint8_t* destination)
    {
        const TextureFormat produced = GetDecodedTextureFormat(sourceFormat, destinationFormat);
        const size_t texelBytes = size_t(GetBytesPerPixel(produced));
        // The BC decoders are given no row distance and fill a tightly packed image, so the result
        // goes through this buffer and is then copied row by row at the destination's spacing. A
        // failed decode leaves the destination as it was.
        dynamic_array<uint8_t> decoded(size_t(width) * size_t(height) * texelBytes);
        const size_t sourceSize = size_t(GetDecodeSourceSize(sourceFormat, width, height));
        const bool ok = produced == 17
            ? DecodeBC6HImageToRGBAHalf(false, width, height, source, sourceSize,
                  reinterpret_cast<uint16_t*>(decoded.data()))
            : DecodeBCImageToRGBA32(sourceFormat, width, height, source, sourceSize, decoded.data());
        if (!ok)
            return false;
        const size_t rowBytes = size_t(width) * texelBytes;
        // Copies width texels per row; padding columns and rows of a larger destination keep their
        // content.
        for (int y = 0; y < height; ++y)
            std::memcpy(destination + size_t(y) * size_t(destinationWidth) * texelBytes,
                decoded.data() + size_t(y) * rowBytes, rowBytes);
        return true;
    }
}

// Trusts its arguments: pointers, sizes and the room in the destination are the caller's concern.
// DecodeCompressedImageChecked is the entry that tests them.
bool DecodeCompressedImage(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int height,
    const uint8_t* source, int destinationWidth, int destinationHeight, uint8_t* destination)
{
    if (IsDecodableBCFormat(sourceFormat))
        return DecodeBCImage(sourceFormat, destinationFormat, width, height, source, destinationWidth, destination);
    if (sourceFormat < 30 || sourceFormat > 71)
        return false;
    switch (sourceFormat)
    {
        case kTexFormatPVRTC_RGB2:
        case kTexFormatPVRTC_RGBA2:
            // The requested destination format plays no part: PVRTC always comes out as RGBA32.
            DecodePVRTC(source, width, height, destinationWidth, destination, true);
            return true;
        case kTexFormatPVRTC_RGB4:
        case kTexFormatPVRTC_RGBA4:
            DecodePVRTC(source, width, height, destinationWidth, destination, false);
            return true;
        case kTexFormatETC_RGB4:
        case kTexFormatETC2_RGB:
            if (destinationFormat == kTexFormatRGB565)
                DecodeETCBlocks<EtcMember::kRgb565>(destination, source, width, height, destinationWidth,
                    destinationHeight);
            else if (destinationFormat == kTexFormatRGBA32)
                DecodeETCBlocks<EtcMember::kRgba32>(destination, source, width, height, destinationWidth,
                    destinationHeight);
            return true;
        case kTexFormatETC2_RGBA1:
            if (destinationFormat == kTexFormatRGBA4444)
                DecodeETCBlocks<EtcMember::kPunchRgba4444>(destination, source, width, height, destinationWidth,
                    destinationHeight);
            else if (destinationFormat == kTexFormatRGBA32)
                DecodeETCBlocks<EtcMember::kPunchRgba32>(destination, source, width, height, destinationWidth,
                    destinationHeight);
            return true;
        case kTexFormatETC2_RGBA8:
            if (destinationFormat == kTexFormatRGBA4444)
                DecodeETCBlocks<EtcMember::kAlphaRgba4444>(destination, source, width, height, destinationWidth,
                    destinationHeight);
            else if (destinationFormat == kTexFormatRGBA32)
                DecodeETCBlocks<EtcMember::kAlphaRgba32>(destination, source, width, height, destinationWidth,
                    destinationHeight);
            return true;
        case kTexFormatEAC_R:
            // Any request other than the compact format is written as RGBA32, four bytes per
            // texel, as GetDecodedTextureFormat announces.
            if (destinationFormat == kTexFormatR8)
                DecodeETCBlocks<EtcMember::kEacR8>(destination, source, width, height, destinationWidth,
                    destinationHeight);
            else
                DecodeETCBlocks<EtcMember::kEacRRgba32>(destination, source, width, height, destinationWidth,
                    destinationHeight);
            return true;
        case kTexFormatEAC_RG:
            if (destinationFormat == kTexFormatRG16)
                DecodeETCBlocks<EtcMember::kEacRG16>(destination, source, width, height, destinationWidth,
                    destinationHeight);
            else
                DecodeETCBlocks<EtcMember::kEacRGRgba32>(destination, source, width, height, destinationWidth,
                    destinationHeight);
            return true;
        default: break;
    }
    if ((sourceFormat >= 48 && sourceFormat <= 53) || (sourceFormat >= 66 && sourceFormat <= 71))
    {
        const int sizeIndex = sourceFormat >= 66 ? sourceFormat - 66 : sourceFormat - 48;
        const int block = kAstcBlockSizes[sizeIndex];
        // Keeps compressed or unknown destination formats away from the per-texel writes, which
        // need a whole number of bytes per texel.
        if (GetDecodedTextureFormat(sourceFormat, destinationFormat) == 0)
            return false;
        return DecodeASTC(sourceFormat, destinationFormat, source, width, height, destinationWidth, destinationHeight,
            destination, block, block, sizeIndex);
    }
    return false;
}

bool DecodeCompressedImageChecked(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int height,
    const uint8_t* source, size_t sourceSize, int destinationWidth, int destinationHeight, uint8_t* destination,
    size_t destinationSize)
{
    // The destination may be larger than the image but not smaller, because the decoders write
    // whole rows of the image without clipping them to it.
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0 || width > kMaxDecodeSize ||
        height > kMaxDecodeSize || destinationWidth < width || destinationHeight < height ||
        destinationWidth > kMaxDecodeSize || destinationHeight > kMaxDecodeSize)
        return false;
    const bool pvrtc = sourceFormat >= 30 && sourceFormat <= 33;
    // The interleaved block order and the wrap-around depend on powers of two; with other sizes
    // the block indices would leave gaps and run past the computed source size.
    if (pvrtc && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)))
        return false;
    const TextureFormat produced = GetDecodedTextureFormat(sourceFormat, destinationFormat);
    const bool decodes = produced != 0 || sourceFormat == 34 || (sourceFormat >= 45 && sourceFormat <= 47);
    if (!decodes)
        return false;
    if (sourceSize < GetDecodeSourceSize(sourceFormat, width, height))
        return false;
    // Counts the whole destination, padding included, in the format really produced: a 6 x 6 image
    // decoded into 8 x 8 RGBA32 needs 256 bytes, not 144. With no produced format there is no
    // texel size to count with.
    if (produced != 0 &&
        destinationSize <
            uint64_t(destinationWidth) * uint64_t(destinationHeight) * uint64_t(GetBytesPerPixel(produced)))
        return false;
    return DecodeCompressedImage(sourceFormat, destinationFormat, width, height, source, destinationWidth,
        destinationHeight, destination);
}

namespace
{
    // Levels of formats the device cannot sample: RGBA32 (or the HDR format the device offers).
    GraphicsFormat DecodeLevelForDevice(GraphicsFormat source, int width, int height, const uint8_t* data,
        size_t dataSize, dynamic_array<uint8_t>& out)
    {
        const TextureFormat format = ::GetTextureFormat(source);
        // BC6H keeps its range where the device samples RGBA half floats (graphics format 48).
        const bool bc6h = source == 106 || source == 107;
        // Asks what the device prefers for BC6H; when that is not the half-float format, the
        // branch below reduces the range to RGBA32.
        if (bc6h && GetDecompressionFormat(kTexFormatBC6H) == 17)
        {
            // Four half floats, so 8 bytes per texel. out is resized before decoding, so after a
            // kGraphicsFormatNone answer its content means nothing.
            out.resize_uninitialized(size_t(width) * size_t(height) * 8);
            if (!DecodeBC6HImageToRGBAHalf(source == 107, width, height, data, dataSize,
                    reinterpret_cast<uint16_t*>(out.data())))
                return kGraphicsFormatNone;
            return GraphicsFormat(48);
        }
        if (bc6h || IsDecodableBCFormat(format))
        {
            // Only the device's upload decodes these; pixel reads of them stay refused.
            out.resize_uninitialized(size_t(width) * size_t(height) * 4);
            if (!DecodeBCImageToRGBA32(bc6h ? kTexFormatBC6H : format, width, height, data, dataSize, out.data(),
                    source == 107))
                return kGraphicsFormatNone;
            // The decoded bytes stay in the source's colour space, so the sRGB property has to
            // carry over or the device would sample the level too bright or too dark.
            return GetTextureGraphicsFormat(kTexFormatRGBA32, IsSRGBFormat(source));
        }
        // The device's preferred format is only a request; the buffer and the returned format
        // follow what the decoder produces.
        const TextureFormat produced = GetDecodedTextureFormat(format, GetDecompressionFormat(format));
        if (produced == 0)
            return kGraphicsFormatNone;
        out.resize_uninitialized(size_t(width) * size_t(height) * size_t(GetBytesPerPixel(produced)));
        // Source and destination sizes are the same here, so the level comes out tightly packed,
        // without padding.
        if (!DecodeCompressedImageChecked(format, produced, width, height, data, dataSize, width, height, out.data(),
                out.size()))
            return kGraphicsFormatNone;
        return GetTextureGraphicsFormat(produced, IsSRGBFormat(source));
    }

    // Installs the decoder while static objects are initialised, so no start-up call is needed.
    // The comma expression drops the call's result and gives the constant its value; the variable
    // exists to make the call run.
    const bool s_LevelDecoderInstalled = (SetCompressedLevelDecoder(&DecodeLevelForDevice), true);
}
