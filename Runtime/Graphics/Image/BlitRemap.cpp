// Format tables, the per-pair converters and converting copies without scaling.
#include <atomic>
#include <cstring>
#include <mutex>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Graphics/Image/BlitOperations.h"
#include "Runtime/Graphics/Image/PixelPacking.h"
#include "Runtime/Logging/LogAssert.h"

namespace BlitOperations
{
    namespace
    {
        // Masks are in the order alpha, red, green, blue and apply to the pixel read as a
        // little-endian word, so ARGB32, whose first byte in memory is alpha, has alpha mask 0xFF.
        // A zero mask means the format lacks that channel. The half and float rows leave all masks
        // at zero because their channels are not bit fields of one integer, so code that works
        // through masks must check the kind first.
        const BlitFormatDescriptor kBlitFormats[] = {
            {kTexFormatAlpha8, 1, kKindInteger, 0xFF, 0, 0, 0},
            {kTexFormatARGB4444, 2, kKindInteger, 0xF000, 0x0F00, 0x00F0, 0x000F},
            {kTexFormatRGB24, 3, kKindInteger, 0, 0xFF, 0xFF00, 0xFF0000},
            {kTexFormatRGBA32, 4, kKindInteger, 0xFF000000u, 0xFF, 0xFF00, 0xFF0000},
            {kTexFormatARGB32, 4, kKindInteger, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u},
            {kTexFormatARGBFloat, 16, kKindFloat, 0, 0, 0, 0},
            {kTexFormatRGB565, 2, kKindInteger, 0, 0xF800, 0x07E0, 0x001F},
            {kTexFormatBGR24, 3, kKindInteger, 0, 0xFF0000, 0xFF00, 0xFF},
            {kTexFormatR16, 2, kKindInteger, 0, 0xFFFF, 0, 0},
            {kTexFormatRGBA4444, 2, kKindInteger, 0x000F, 0xF000, 0x0F00, 0x00F0},
            {kTexFormatBGRA32, 4, kKindInteger, 0xFF000000u, 0xFF0000, 0xFF00, 0xFF},
            {kTexFormatRHalf, 2, kKindHalf, 0, 0, 0, 0},
            {kTexFormatRGHalf, 4, kKindHalf, 0, 0, 0, 0},
            {kTexFormatRGBAHalf, 8, kKindHalf, 0, 0, 0, 0},
            {kTexFormatRFloat, 4, kKindFloat, 0, 0, 0, 0},
            {kTexFormatRGFloat, 8, kKindFloat, 0, 0, 0, 0},
            {kTexFormatRGBAFloat, 16, kKindFloat, 0, 0, 0, 0},
            {kTexFormatYUY2, 2, kKindOther, 0, 0, 0, 0},
            {kTexFormatRGB9e5Float, 4, kKindOther, 0, 0, 0, 0},
            {kTexFormatRGBFloat, 12, kKindFloat, 0, 0, 0, 0},
            {kTexFormatRG16, 2, kKindInteger, 0, 0xFF, 0xFF00, 0},
            {kTexFormatR8, 1, kKindInteger, 0, 0xFF, 0, 0},
            {kTexFormatABGR32, 4, kKindInteger, 0xFF, 0xFF000000u, 0xFF0000, 0xFF00},
            {kTexFormatLuminance8, 1, kKindInteger, 0xFF, 0, 0, 0},  // the Alpha8 descriptor
            {kTexFormatARGB1555, 2, kKindInteger, 0x8000, 0x7C00, 0x03E0, 0x001F},
        };

        // Entry 0 stands for no format; the table index of a format is its position minus one.
        const int32_t kBlitFormatSlots[25] = {-1, kTexFormatARGB32, kTexFormatLuminance8, kTexFormatAlpha8,
            kTexFormatRGB565, kTexFormatRGB24, kTexFormatARGB1555, kTexFormatARGB4444, kTexFormatBGR24,
            kTexFormatABGR32, kTexFormatRGBA4444, kTexFormatBGRA32, kTexFormatRGBA32, kTexFormatR8, kTexFormatRG16,
            kTexFormatR16, kTexFormatRFloat, kTexFormatRGFloat, kTexFormatRGBFloat, kTexFormatRGBAFloat,
            kTexFormatARGBFloat, kTexFormatRHalf, kTexFormatRGHalf, kTexFormatRGBAHalf, kTexFormatRGB9e5Float};

        // One less than the length of kBlitFormatSlots, whose entry 0 is only a placeholder. A
        // format added there needs this number, the array length and the loop bound in
        // BuildFormatSlotMaps raised together.
        const int kTableSize = 24;

        // Indexed by format code: 1 to 71 here, 1000 to 1002 in gSlotsHigh. The entries hold the
        // slot number from kBlitFormatSlots, and static zero initialisation leaves every unlisted
        // code at 0, which TableIndex turns into -1. A format with a code outside these two ranges
        // needs larger arrays and new bounds in TableIndex.
        uint8_t gSlotsLow[72];
        uint8_t gSlotsHigh[3];
        uint8_t gLuminanceTable[256][3];
        // The first index is the source format and the second the destination. The diagonal stays
        // empty, since no cell is set from a format to itself.
        ConverterEntry gConverterTable[kTableSize][kTableSize];
        // Set with release order after all tables are written and read with acquire order in
        // EnsureTables, so a thread that sees true also sees the finished tables without going
        // through the once flag.
        std::atomic<bool> gTablesBuilt{false};
        std::once_flag gTablesOnce;

        // The float nearest to 1/255. Multiplying 255 by it rounds to exactly 1.0f, so a full byte
        // channel becomes full intensity.
        const float k255 = 0.003921569f;

        // ---- 8-bit channel formats, through one word of bytes R, G, B, A (R in bits 0-7) ----

        inline uint32_t Load16(const uint8_t* p)
        {
            // Pixels can start at any byte address, so the value is copied out rather than read
            // through a cast pointer, which would break alignment and aliasing rules. The copy
            // keeps native byte order; the shifts in the Load and Store methods rely on it being
            // little-endian.
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        inline void Store16(uint8_t* p, uint32_t v)
        {
            const uint16_t w = uint16_t(v);
            std::memcpy(p, &w, 2);
        }
        inline uint32_t Load32(const uint8_t* p)
        {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        inline void Store32(uint8_t* p, uint32_t v)
        {
            std::memcpy(p, &v, 4);
        }
        // Repeats the top bits in the freed low bits so that the full range is reached: 31 gives
        // 248 | 7 = 255, 16 gives 128 | 4 = 132, and 0 stays 0. A plain shift would stop at 248.
        // The original five bits remain on top, so packing the result again restores them exactly.
        inline uint32_t Widen5(uint32_t c)
        {
            return (c << 3) | (c >> 2);
        }
        inline uint32_t Widen6(uint32_t c)
        {
            return (c << 2) | (c >> 4);
        }
        // The arguments are not masked, so each must lie in 0..255; a larger value would spill
        // into the next channel.
        inline uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
        {
            return r | g << 8 | b << 16 | a << 24;
        }
        // The channel numbers 0 to 3 for R, G, B, A are the same ones FloatFormat::kChannels uses,
        // which lets the byte and float converters exchange channels by index.
        inline uint32_t Channel(uint32_t c, int channel)
        {
            return (c >> (8 * channel)) & 255;
        }

        // The pattern for the byte formats below: Load turns one pixel into the common R, G, B, A
        // word and Store writes that word back, so a converter is just the Load of one format
        // followed by the Store of another. For ARGB32 both are rotations by 8 bits: memory bytes
        // 80 10 20 30 (hex) read as 0x30201080 and become 0x80302010. Nothing is lost in either
        // direction, which is why this format can serve as the intermediate of two-step
        // conversions.
        struct FmtARGB32
        {
            static constexpr int32_t kFormat = kTexFormatARGB32;
            static constexpr int kBytes = 4;
            static uint32_t Load(const uint8_t* p)
            {
                const uint32_t w = Load32(p);
                return (w >> 8) | (w << 24);
            }
            static void Store(uint8_t* p, uint32_t c) { Store32(p, (c << 8) | (c >> 24)); }
        };
        struct FmtRGBA32
        {
            static constexpr int32_t kFormat = kTexFormatRGBA32;
            static constexpr int kBytes = 4;
            static uint32_t Load(const uint8_t* p) { return Load32(p); }
            static void Store(uint8_t* p, uint32_t c) { Store32(p, c); }
        };
        // Swaps bytes 0 and 2: R, G, B, A <-> B, G, R, A.
        inline uint32_t SwapRedBlue(uint32_t w)
        {
            return (w & 0xFF00FF00u) | ((w & 0xFF) << 16) | ((w >> 16) & 0xFF);
        }
        struct FmtBGRA32
        {
            static constexpr int32_t kFormat = kTexFormatBGRA32;
            static constexpr int kBytes = 4;
            static uint32_t Load(const uint8_t* p) { return SwapRedBlue(Load32(p)); }
            static void Store(uint8_t* p, uint32_t c) { Store32(p, SwapRedBlue(c)); }
        };
        // The bytes lie as A, B, G, R, the exact reverse of the common word, so one byte swap
        // serves both directions.
        struct FmtABGR32
        {
            static constexpr int32_t kFormat = kTexFormatABGR32;
            static constexpr int kBytes = 4;
            static uint32_t Load(const uint8_t* p) { return __builtin_bswap32(Load32(p)); }
            static void Store(uint8_t* p, uint32_t c) { Store32(p, __builtin_bswap32(c)); }
        };
        // Alpha reads as opaque and is dropped on writing. The three bytes are written one by one
        // because a 32-bit store would run into the next pixel, or past the end of the row at the
        // last one.
        struct FmtRGB24
        {
            static constexpr int32_t kFormat = kTexFormatRGB24;
            static constexpr int kBytes = 3;
            static uint32_t Load(const uint8_t* p) { return Rgba(p[0], p[1], p[2], 255); }
            static void Store(uint8_t* p, uint32_t c)
            {
                p[0] = uint8_t(c);
                p[1] = uint8_t(c >> 8);
                p[2] = uint8_t(c >> 16);
            }
        };
        struct FmtBGR24
        {
            static constexpr int32_t kFormat = kTexFormatBGR24;
            static constexpr int kBytes = 3;
            static uint32_t Load(const uint8_t* p) { return Rgba(p[2], p[1], p[0], 255); }
            static void Store(uint8_t* p, uint32_t c)
            {
                p[0] = uint8_t(c >> 16);
                p[1] = uint8_t(c >> 8);
                p[2] = uint8_t(c);
            }
        };
        // Only alpha survives. A loaded pixel has zero colour, so Alpha8 converted to a colour
        // format such as RGB565 comes out black, unlike the other single-channel formats, which
        // fill what they lack with 255.
        struct FmtAlpha8
        {
            static constexpr int32_t kFormat = kTexFormatAlpha8;
            static constexpr int kBytes = 1;
            static uint32_t Load(const uint8_t* p) { return uint32_t(p[0]) << 24; }
            static void Store(uint8_t* p, uint32_t c) { p[0] = uint8_t(c >> 24); }
        };
        struct FmtLuminance8
        {
            static constexpr int32_t kFormat = kTexFormatLuminance8;
            static constexpr int kBytes = 1;
            static uint32_t Load(const uint8_t* p) { return Rgba(p[0], p[0], p[0], 255); }
            static void Store(uint8_t* p, uint32_t c)
            {
                // Adds three looked-up products, one for each colour channel; alpha is ignored.
                // The table must be built before this runs, which holds for converters obtained
                // through FindConverter because that call builds all the tables first.
                p[0] = uint8_t(gLuminanceTable[Channel(c, 0)][0] + gLuminanceTable[Channel(c, 1)][1] +
                    gLuminanceTable[Channel(c, 2)][2]);
            }
        };
        // Green, blue and alpha read as 255, the same fill ConvertFloatsToBytes uses for channels
        // a float source lacks.
        struct FmtR8
        {
            static constexpr int32_t kFormat = kTexFormatR8;
            static constexpr int kBytes = 1;
            static uint32_t Load(const uint8_t* p) { return Rgba(p[0], 255, 255, 255); }
            static void Store(uint8_t* p, uint32_t c) { p[0] = uint8_t(c); }
        };
        struct FmtRG16
        {
            static constexpr int32_t kFormat = kTexFormatRG16;
            static constexpr int kBytes = 2;
            // The two stored bytes already sit where R and G belong in the common word; the OR
            // sets blue and alpha to 255.
            static uint32_t Load(const uint8_t* p) { return Load16(p) | 0xFFFF0000u; }
            static uint32_t Pack(uint32_t c) { return c & 0xFFFF; }
            static void Store(uint8_t* p, uint32_t c) { Store16(p, Pack(c)); }
        };
        struct FmtR16
        {
            static constexpr int32_t kFormat = kTexFormatR16;
            static constexpr int kBytes = 2;
            static uint32_t Load(const uint8_t* p)
            {
                // Only the high byte is kept, so 0x8040 loads as the grey level 0x80. Pack
                // multiplies by 257 to repeat the byte in both halves: 0x80 gives 0x8080 and 255
                // gives 65535, which reaches the full range.
                const uint32_t h = Load16(p) >> 8;
                return Rgba(h, h, h, 255);
            }
            static uint32_t Pack(uint32_t c) { return Channel(c, 0) * 257u; }
            static void Store(uint8_t* p, uint32_t c) { Store16(p, Pack(c)); }
        };
        struct FmtRGB565
        {
            static constexpr int32_t kFormat = kTexFormatRGB565;
            static constexpr int kBytes = 2;
            static uint32_t Load(const uint8_t* p)
            {
                const uint32_t s = Load16(p);
                return Rgba(Widen5(s >> 11), Widen6((s >> 5) & 63), Widen5(s & 31), 255);
            }
            // Keeps the top 5, 6 and 5 bits of red, green and blue by truncation, with no
            // rounding. Red bits 3-7 move to 11-15, green bits 10-15 to 5-10 and blue bits 19-23
            // to 0-4.
            static uint32_t Pack(uint32_t c) { return (c & 0xF8) << 8 | (c & 0xFC00) >> 5 | (c & 0xF80000) >> 19; }
            static void Store(uint8_t* p, uint32_t c) { Store16(p, Pack(c)); }
        };
        struct FmtARGB4444
        {
            static constexpr int32_t kFormat = kTexFormatARGB4444;
            static constexpr int kBytes = 2;
            static uint32_t Load(const uint8_t* p)
            {
                const uint32_t s = Load16(p);
                // Multiplying a nibble by 17 repeats it in both halves of the byte: 10 becomes 170
                // (0xAA) and 15 becomes 255. Pack takes the upper nibble back, so a 4-bit value
                // survives the round trip unchanged.
                return Rgba(((s >> 8) & 15) * 17, ((s >> 4) & 15) * 17, (s & 15) * 17, (s >> 12) * 17);
            }
            static uint32_t Pack(uint32_t c)
            {
                return ((c >> 16) & 0xF000) | (c & 0xF0) << 4 | (c & 0xF000) >> 8 | (c & 0xF00000) >> 20;
            }
            static void Store(uint8_t* p, uint32_t c) { Store16(p, Pack(c)); }
        };
        struct FmtRGBA4444
        {
            static constexpr int32_t kFormat = kTexFormatRGBA4444;
            static constexpr int kBytes = 2;
            static uint32_t Load(const uint8_t* p)
            {
                const uint32_t s = Load16(p);
                return Rgba((s >> 12) * 17, ((s >> 8) & 15) * 17, ((s >> 4) & 15) * 17, (s & 15) * 17);
            }
            // The last term needs no mask, because shifting the unsigned word right by 28 leaves
            // only the top nibble of alpha.
            static uint32_t Pack(uint32_t c)
            {
                return (c & 0xF0) << 8 | (c & 0xF000) >> 4 | (c & 0xF00000) >> 16 | c >> 28;
            }
            static void Store(uint8_t* p, uint32_t c) { Store16(p, Pack(c)); }
        };
        struct FmtARGB1555
        {
            static constexpr int32_t kFormat = kTexFormatARGB1555;
            static constexpr int kBytes = 2;
            static uint32_t Load(const uint8_t* p)
            {
                const uint32_t s = Load16(p);
                // The single alpha bit expands to 0 or 255. In the other direction Pack keeps only
                // the top bit of alpha, so 127 becomes transparent and 128 opaque.
                return Rgba(Widen5((s >> 10) & 31), Widen5((s >> 5) & 31), Widen5(s & 31), (s >> 15) * 255);
            }
            static uint32_t Pack(uint32_t c)
            {
                return ((c >> 16) & 0x8000) | (c & 0xF8) << 7 | (c & 0xF800) >> 6 | (c & 0xF80000) >> 19;
            }
            static void Store(uint8_t* p, uint32_t c) { Store16(p, Pack(c)); }
        };

        // Eight 16-bit pixels, given in the low halves of 32-bit values.
        inline void StorePacked16(uint8_t* dst, const uint32_t* values)
        {
#if defined(__SSE2__)
            // Sign-extending the low halves makes the saturating pack exact.
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 4));
            // The pack instruction saturates signed 32-bit values to 16 bits, so a pixel of 0xFFFF
            // given as 65535 would be stored as 0x7FFF. After the two shifts it is -1, which packs
            // to 0xFFFF; the bits above the low half are discarded on the way.
            a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
            b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packs_epi32(a, b));
#else
            for (int i = 0; i < 8; ++i)
                Store16(dst + 2 * i, values[i]);
#endif
        }

        // Satisfied by the formats that can build their 16-bit pixel as a value through Pack. It
        // selects the eight-pixel path in ConvertBytes, whose fixed destination step of 16 bytes
        // assumes two bytes per pixel.
        template<class D>
        concept PackedSixteen = requires(uint32_t c)
        {
            D::Pack(c);
        };

        // Groups of pixels, which the compiler turns into vector code, then the rest one by one.
        template<class S, class D>
        void ConvertBytes(const BlitRow& row)
        {
            const uint8_t* src = row.src0;
            uint8_t* dst = row.dst;
            size_t n = row.count;
            if constexpr (PackedSixteen<D>)
            {
                // Takes as many groups of eight as fit and leaves the rest to the loops below: 15
                // pixels run as 8, then 4, then 3 singles. Since n is unsigned, the test comes
                // before each subtraction and n cannot wrap.
                for (; n >= 8; n -= 8, src += 8 * S::kBytes, dst += 16)
                {
                    uint32_t v[8];
                    for (int i = 0; i < 8; ++i)
                        v[i] = D::Pack(S::Load(src + i * S::kBytes));
                    StorePacked16(dst, v);
                }
            }
            for (; n >= 4; n -= 4, src += 4 * S::kBytes, dst += 4 * D::kBytes)
            {
                // The four source pixels are read completely before the first is written, in two
                // separate loops that are easy to vectorise.
                uint32_t c[4];
                for (int i = 0; i < 4; ++i)
                    c[i] = S::Load(src + i * S::kBytes);
                for (int i = 0; i < 4; ++i)
                    D::Store(dst + i * D::kBytes, c[i]);
            }
            for (; n > 0; --n, src += S::kBytes, dst += D::kBytes)
                D::Store(dst, S::Load(src));
        }

        // Whole blocks of kBlock pixels per step; the same results as the scalar converter.
        template<class S, class D, int kBlock>
        void ConvertBytesBulk(const BlitRow& row)
        {
            const uint8_t* src = row.src0;
            uint8_t* dst = row.dst;
            // The count is rounded down to whole blocks and a remainder is silently left
            // unconverted. ConvertRowSplit therefore passes a multiple of the block size and hands
            // the tail to the scalar converter.
            for (size_t blocks = row.count / kBlock; blocks > 0; --blocks)
            {
                uint32_t c[kBlock];
                for (int i = 0; i < kBlock; ++i)
                    c[i] = S::Load(src + i * S::kBytes);
                for (int i = 0; i < kBlock; ++i)
                    D::Store(dst + i * D::kBytes, c[i]);
                src += kBlock * S::kBytes;
                dst += kBlock * D::kBytes;
            }
        }

        // ---- float and half formats ----

        // kChannels[i] is the channel (0 R, 1 G, 2 B, 3 A) of component i.
        template<int32_t kFmt, bool kIsHalf, int kN, int kC0, int kC1 = -1, int kC2 = -1, int kC3 = -1>
        struct FloatFormat
        {
            static constexpr int32_t kFormat = kFmt;
            static constexpr bool kHalf = kIsHalf;
            static constexpr int kCount = kN;
            // A half component takes 2 bytes and a float 4, so four halves make 8 bytes and three
            // floats 12. These sizes have to agree with the bytes per pixel in the row, which
            // ConvertRowSplit uses to find the tail.
            static constexpr int kBytes = kN * (kIsHalf ? 2 : 4);
            static constexpr int kChannels[4] = {kC0, kC1, kC2, kC3};
            // Finds the position at which this format stores a channel, or -1 when it has none.
            // For ARGBFloat red is at 1 and alpha at 0. Only the first kN entries are searched, so
            // the -1 padding of shorter formats is never compared.
            static constexpr int IndexOf(int channel)
            {
                for (int i = 0; i < kN; ++i)
                    if (kChannels[i] == channel)
                        return i;
                return -1;
            }
            // Returns the raw pattern, with a half in the low 16 bits. Working on bits lets
            // ConvertFloats move values between formats of the same width without any arithmetic
            // on them.
            static uint32_t LoadBits(const uint8_t* p, int i)
            {
                if (kIsHalf)
                    return Load16(p + 2 * i);
                uint32_t bits;
                std::memcpy(&bits, p + 4 * i, 4);
                return bits;
            }
            static float LoadFloat(const uint8_t* p, int i)
            {
                return kIsHalf ? HalfToFloat(uint16_t(LoadBits(p, i))) : BitsToFloat(LoadBits(p, i));
            }
            static void StoreBits(uint8_t* p, int i, uint32_t bits)
            {
                if (kIsHalf)
                    Store16(p + 2 * i, bits);
                else
                    std::memcpy(p + 4 * i, &bits, 4);
            }
            static void StoreFloat(uint8_t* p, int i, float value)
            {
                StoreBits(p, i, kIsHalf ? uint32_t(FloatToHalf(value)) : FloatBits(value));
            }
        };

        typedef FloatFormat<kTexFormatRFloat, false, 1, 0> FmtRFloat;
        typedef FloatFormat<kTexFormatRGFloat, false, 2, 0, 1> FmtRGFloat;
        typedef FloatFormat<kTexFormatRGBFloat, false, 3, 0, 1, 2> FmtRGBFloat;
        typedef FloatFormat<kTexFormatRGBAFloat, false, 4, 0, 1, 2, 3> FmtRGBAFloat;
        // Alpha comes first in memory, hence the channel order 3, 0, 1, 2. Component 0 of this
        // format is therefore alpha, not red.
        typedef FloatFormat<kTexFormatARGBFloat, false, 4, 3, 0, 1, 2> FmtARGBFloat;
        typedef FloatFormat<kTexFormatRHalf, true, 1, 0> FmtRHalf;
        typedef FloatFormat<kTexFormatRGHalf, true, 2, 0, 1> FmtRGHalf;
        typedef FloatFormat<kTexFormatRGBAHalf, true, 4, 0, 1, 2, 3> FmtRGBAHalf;

        // Clamped to 0..1, scaled to 0..255 and rounded; negative values and NaN give 0.
        inline uint8_t FloatToByte(float x)
        {
            // Written as a negated comparison so that NaN is caught too. A test for x < 0 would
            // let NaN through, and the clamp below would then turn it into 1.0 and the result into
            // 255.
            if (!(x >= 0.0f))
                return 0;
            // Truncating x * 255 + 0.5 is the rounding rule of the format.
            // NOLINTNEXTLINE(bugprone-incorrect-roundings)
            return uint8_t(int32_t((x < 1.0f ? x : 1.0f) * 255.0f + 0.5f));
        }

        // Components the source lacks become 1.0; bits pass unchanged within the float or the half family.
        template<class S, class D>
        void ConvertFloats(const BlitRow& row)
        {
            const uint8_t* src = row.src0;
            uint8_t* dst = row.dst;
            for (size_t p = 0, n = row.count; p < n; ++p, src += S::kBytes, dst += D::kBytes)
            {
                for (int i = 0; i < D::kCount; ++i)
                {
                    // Looks up where the source keeps the channel wanted at destination position
                    // i. From RGBAFloat to ARGBFloat, position 0 asks for channel 3 and finds it
                    // at source index 3, while position 1 asks for red and finds index 0.
                    const int j = S::IndexOf(D::kChannels[i]);
                    // The two constants are the bit patterns of 1.0 as a half and as a float. The
                    // fill covers colour as well as alpha: RFloat to RGBAFloat gives (r, 1, 1, 1).
                    if (j < 0)
                        D::StoreBits(dst, i, D::kHalf ? 0x3C00u : 0x3F800000u);
                    else if (S::kHalf == D::kHalf)
                        D::StoreBits(dst, i, S::LoadBits(src, j));
                    else
                        D::StoreFloat(dst, i, S::LoadFloat(src, j));
                }
            }
        }

        // Only the destination's channels are written.
        template<class S, class D>
        void ConvertBytesToFloats(const BlitRow& row)
        {
            const uint8_t* src = row.src0;
            uint8_t* dst = row.dst;
            for (size_t p = 0, n = row.count; p < n; ++p, src += S::kBytes, dst += D::kBytes)
            {
                // Channels missing from the source were already filled by its Load, so an absent
                // alpha normally arrives as 255 and ends up as 1.0.
                const uint32_t c = S::Load(src);
                for (int i = 0; i < D::kCount; ++i)
                    D::StoreFloat(dst, i, float(Channel(c, D::kChannels[i])) * k255);
            }
        }

        template<class S, class D, int kBlock>
        void ConvertBytesToFloatsBulk(const BlitRow& row)
        {
            BlitRow part = row;
            // Rounds down to whole blocks and runs the scalar converter over them, so the bulk and
            // scalar results agree by construction. As with the other bulk converters, the
            // remainder is the caller's task.
            part.count = row.count / kBlock * kBlock;
            ConvertBytesToFloats<S, D>(part);
        }

        // Channels the source lacks become 255.
        template<class S, class D>
        void ConvertFloatsToBytes(const BlitRow& row)
        {
            const uint8_t* src = row.src0;
            uint8_t* dst = row.dst;
            for (size_t p = 0, n = row.count; p < n; ++p, src += S::kBytes, dst += D::kBytes)
            {
                // Starts with all channels at 255 and replaces only the bytes the source provides.
                // For an RGFloat pixel (0.5, 0) red becomes 128 and green 0, giving the word
                // 0xFFFF0080.
                uint32_t c = 0xFFFFFFFFu;
                for (int j = 0; j < S::kCount; ++j)
                {
                    const int shift = 8 * S::kChannels[j];
                    c = (c & ~(0xFFu << shift)) | uint32_t(FloatToByte(S::LoadFloat(src, j))) << shift;
                }
                D::Store(dst, c);
            }
        }

        template<class S, class D, int kBlock>
        void ConvertFloatsToBytesBulk(const BlitRow& row)
        {
            BlitRow part = row;
            part.count = row.count / kBlock * kBlock;
            ConvertFloatsToBytes<S, D>(part);
        }

        // ---- pairs with rules of their own ----

        // All four components are R / 65535.
        void ConvertR16ToARGBFloat(const BlitRow& row)
        {
            for (size_t p = 0; p < row.count; ++p)
            {
                // Uses all 16 bits. Other floating-point destinations are reached from R16 through
                // ARGB32 and see only the high byte: 0x8040 gives about 0.50099 here but 128/255,
                // about 0.50196, on that route.
                const float value = float(Load16(row.src0 + 2 * p)) / 65535.0f;
                for (int i = 0; i < 4; ++i)
                    FmtARGBFloat::StoreFloat(row.dst + 16 * p, i, value);
            }
        }

        // Takes the first component (alpha), unclamped; out-of-range and NaN products give 0.
        void ConvertARGBFloatToR16(const BlitRow& row)
        {
            for (size_t p = 0; p < row.count; ++p)
            {
                // A float times 65535 is exact in double precision, so the following truncation
                // acts on the true product: 0.5 gives 32767.5 and is stored as 32767.
                const double product = double(FmtARGBFloat::LoadFloat(row.src0 + 16 * p, 0)) * 65535.0;
                // Converting a double that does not fit in an int32_t is undefined in C++, so the
                // range is tested first. The lower bound is exclusive and one below the smallest
                // int32_t because truncation moves towards zero. NaN fails both comparisons and
                // takes the 0 branch.
                const int32_t value = product > -2147483649.0 && product < 2147483648.0 ? int32_t(product) : 0;
                Store16(row.dst + 2 * p, uint32_t(value));
            }
        }

        // Alpha is dropped, as the shared-exponent format stores three colour components only. The
        // division by 255.0 is done in double and then narrowed to float.
        void ConvertARGB32ToRGB9e5(const BlitRow& row)
        {
            for (size_t p = 0; p < row.count; ++p)
            {
                const uint32_t c = FmtARGB32::Load(row.src0 + 4 * p);
                const uint32_t word = FloatToRGB9E5(float(Channel(c, 0) / 255.0), float(Channel(c, 1) / 255.0),
                    float(Channel(c, 2) / 255.0));
                std::memcpy(row.dst + 4 * p, &word, 4);
            }
        }

        void ConvertRGBAFloatToRGB9e5(const BlitRow& row)
        {
            for (size_t p = 0; p < row.count; ++p)
            {
                const uint8_t* src = row.src0 + 16 * p;
                const uint32_t word = FloatToRGB9E5(FmtRGBAFloat::LoadFloat(src, 0), FmtRGBAFloat::LoadFloat(src, 1),
                    FmtRGBAFloat::LoadFloat(src, 2));
                std::memcpy(row.dst + 4 * p, &word, 4);
            }
        }

        void ConvertRGB9e5ToARGB32(const BlitRow& row)
        {
            for (size_t p = 0; p < row.count; ++p)
            {
                uint32_t word;
                std::memcpy(&word, row.src0 + 4 * p, 4);
                float rgba[4];
                RGB9E5ToFloat(word, rgba);
                // The destination is limited to 0..1, so brighter values are clamped to 255. Alpha
                // is always written as opaque and rgba[3] is not used here.
                FmtARGB32::Store(row.dst + 4 * p,
                    Rgba(FloatToByte(rgba[0]), FloatToByte(rgba[1]), FloatToByte(rgba[2]), 255));
            }
        }

        void ConvertRGB9e5ToRGBAFloat(const BlitRow& row)
        {
            for (size_t p = 0; p < row.count; ++p)
            {
                uint32_t word;
                std::memcpy(&word, row.src0 + 4 * p, 4);
                float rgba[4];
                RGB9E5ToFloat(word, rgba);
                // All 16 bytes are copied, so this conversion relies on RGB9E5ToFloat filling the
                // fourth element, alpha, as well.
                std::memcpy(row.dst + 16 * p, rgba, 16);
            }
        }

        // ---- the table ----

        int TableIndex(int32_t format)
        {
            // The range checks keep arbitrary codes, including zero and negative ones, from
            // indexing outside the two arrays. Within the ranges an unlisted code holds slot 0 and
            // also yields -1.
            if (format >= 1 && format <= 71)
                return int(gSlotsLow[format]) - 1;
            if (format >= 1000 && format <= 1002)
                return int(gSlotsHigh[format - 1000]) - 1;
            return -1;
        }

        // Both formats must have a table index, because -1 would address memory outside the table;
        // the slot maps therefore have to be filled first. With a bulk converter the block must
        // not be zero, since ConvertRowSplit divides by it.
        void SetCell(int32_t from, int32_t to, BlitRowFunction convert, BlitRowFunction bulk = nullptr,
            uint8_t block = 0, uint8_t slack = 0)
        {
            ConverterEntry& cell = gConverterTable[TableIndex(from)][TableIndex(to)];
            cell.convert = convert;
            cell.convertBulk = bulk;
            cell.bulkBlock = block;
            cell.bulkSlack = slack;
        }

        template<class S, class D>
        void AddBytes()
        {
            SetCell(S::kFormat, D::kFormat, &ConvertBytes<S, D>);
        }

        // Block and slack are stored in one byte each, so neither may exceed 255. The block counts
        // pixels, while the slack counts bytes.
        template<class S, class D, int kBlock, int kSlack>
        void AddBytesBulk()
        {
            SetCell(S::kFormat, D::kFormat, &ConvertBytes<S, D>, &ConvertBytesBulk<S, D, kBlock>, kBlock, kSlack);
        }

        // Sets the cells from S to each D, skipping S itself so that the diagonal stays empty.
        template<class S, class... D>
        void AddFloatRow()
        {
            (..., (std::is_same_v<S, D> ? void() : SetCell(S::kFormat, D::kFormat, &ConvertFloats<S, D>)));
        }

        // Calls AddFloatRow once for each source format. With the eight formats given in
        // BuildConverterTable this fills 8 x 7 = 56 cells.
        template<class... F>
        void AddFloatFamily()
        {
            (...,
                AddFloatRow<F, FmtRFloat, FmtRGFloat, FmtRGBFloat, FmtRGBAFloat, FmtARGBFloat, FmtRHalf, FmtRGHalf,
                    FmtRGBAHalf>());
        }

        void BuildFormatSlotMaps()
        {
            // Starts at 1 because slot 0 is the marker for no format and its code, -1, must not be
            // used as an index.
            for (int slot = 1; slot < 25; ++slot)
            {
                const int32_t code = kBlitFormatSlots[slot];
                if (code >= 1000)
                    gSlotsHigh[code - 1000] = uint8_t(slot);
                else
                    gSlotsLow[code] = uint8_t(slot);
            }
        }

        // Holds the weighted share of each channel value, truncated to a whole number. White adds
        // up to 76 + 149 + 29 = 254 and the grey 128 to 38 + 75 + 14 = 127, so the sum in
        // FmtLuminance8::Store always fits in a byte.
        void BuildLuminanceTable()
        {
            for (int v = 0; v < 256; ++v)
            {
                gLuminanceTable[v][0] = uint8_t(int(float(v) * 0.299f));
                gLuminanceTable[v][1] = uint8_t(int(float(v) * 0.587f));
                gLuminanceTable[v][2] = uint8_t(int(float(v) * 0.114f));
            }
        }

        // ARGB32 is the hub of the table: its row and its column have a cell for each of the other
        // 23 formats. RGBAFloat plays the same part among the floating-point formats.
        // MakeRemapPlan builds its two-step conversions from these cells, so removing one makes
        // every pair that depends on it unsupported, while any other cell may be absent without
        // losing a conversion.
        void BuildConverterTable()
        {
            typedef FmtARGB32 A;
            AddBytes<A, FmtLuminance8>();
            AddBytesBulk<A, FmtAlpha8, 4, 0>();
            AddBytes<A, FmtRGB565>();
            AddBytesBulk<A, FmtRGB24, 4, 4>();
            AddBytes<A, FmtARGB1555>();
            AddBytes<A, FmtARGB4444>();
            AddBytesBulk<A, FmtBGR24, 4, 4>();
            AddBytesBulk<A, FmtABGR32, 4, 0>();
            AddBytes<A, FmtRGBA4444>();
            AddBytesBulk<A, FmtBGRA32, 4, 0>();
            AddBytesBulk<A, FmtRGBA32, 4, 0>();
            AddBytesBulk<A, FmtR8, 4, 0>();
            AddBytes<A, FmtRG16>();
            AddBytes<A, FmtR16>();
            SetCell(kTexFormatARGB32, kTexFormatRFloat, &ConvertBytesToFloats<A, FmtRFloat>);
            SetCell(kTexFormatARGB32, kTexFormatRGFloat, &ConvertBytesToFloats<A, FmtRGFloat>);
            SetCell(kTexFormatARGB32, kTexFormatRGBFloat, &ConvertBytesToFloats<A, FmtRGBFloat>);
            SetCell(kTexFormatARGB32, kTexFormatRGBAFloat, &ConvertBytesToFloats<A, FmtRGBAFloat>,
                &ConvertBytesToFloatsBulk<A, FmtRGBAFloat, 4>, 4, 0);
            SetCell(kTexFormatARGB32, kTexFormatARGBFloat, &ConvertBytesToFloats<A, FmtARGBFloat>,
                &ConvertBytesToFloatsBulk<A, FmtARGBFloat, 4>, 4, 0);
            SetCell(kTexFormatARGB32, kTexFormatRHalf, &ConvertBytesToFloats<A, FmtRHalf>);
            SetCell(kTexFormatARGB32, kTexFormatRGHalf, &ConvertBytesToFloats<A, FmtRGHalf>);
            SetCell(kTexFormatARGB32, kTexFormatRGBAHalf, &ConvertBytesToFloats<A, FmtRGBAHalf>);
            SetCell(kTexFormatARGB32, kTexFormatRGB9e5Float, &ConvertARGB32ToRGB9e5);

            // The direct cells between two byte formats save a second pass but give the same
            // pixels as the route through ARGB32, because that format stores the common word
            // without loss.
            AddBytesBulk<FmtLuminance8, A, 4, 0>();
            AddBytes<FmtLuminance8, FmtRGB565>();
            AddBytesBulk<FmtLuminance8, FmtRGB24, 4, 4>();
            AddBytes<FmtLuminance8, FmtARGB4444>();
            AddBytes<FmtAlpha8, A>();
            AddBytes<FmtRGB565, A>();
            AddBytes<FmtRGB565, FmtLuminance8>();
            AddBytes<FmtRGB565, FmtRGB24>();
            AddBytes<FmtRGB565, FmtARGB4444>();
            AddBytes<FmtRGB565, FmtBGR24>();
            AddBytesBulk<FmtRGB24, A, 4, 4>();
            AddBytes<FmtRGB24, FmtLuminance8>();
            AddBytes<FmtRGB24, FmtRGB565>();
            AddBytes<FmtRGB24, FmtARGB4444>();
            AddBytes<FmtARGB1555, A>();
            AddBytes<FmtARGB1555, FmtRGBA32>();
            AddBytes<FmtARGB4444, A>();
            AddBytes<FmtARGB4444, FmtLuminance8>();
            AddBytes<FmtARGB4444, FmtRGB565>();
            AddBytes<FmtARGB4444, FmtRGB24>();
            AddBytes<FmtARGB4444, FmtABGR32>();
            AddBytesBulk<FmtBGR24, A, 4, 4>();
            AddBytesBulk<FmtABGR32, A, 4, 0>();
            AddBytes<FmtRGBA4444, A>();
            AddBytes<FmtRGBA4444, FmtABGR32>();
            AddBytesBulk<FmtBGRA32, A, 4, 0>();
            AddBytesBulk<FmtBGRA32, FmtABGR32, 4, 0>();
            AddBytesBulk<FmtBGRA32, FmtRGBA32, 4, 0>();
            AddBytesBulk<FmtRGBA32, A, 4, 0>();
            AddBytes<FmtRGBA32, FmtARGB1555>();
            AddBytesBulk<FmtRGBA32, FmtABGR32, 4, 0>();
            AddBytesBulk<FmtR8, A, 4, 0>();
            SetCell(kTexFormatR8, kTexFormatRFloat, &ConvertBytesToFloats<FmtR8, FmtRFloat>,
                &ConvertBytesToFloatsBulk<FmtR8, FmtRFloat, 16>, 16, 0);
            AddBytes<FmtRG16, A>();
            SetCell(kTexFormatRG16, kTexFormatRGFloat, &ConvertBytesToFloats<FmtRG16, FmtRGFloat>,
                &ConvertBytesToFloatsBulk<FmtRG16, FmtRGFloat, 8>, 8, 0);
            AddBytes<FmtR16, A>();
            SetCell(kTexFormatR16, kTexFormatARGBFloat, &ConvertR16ToARGBFloat);

            // Direct cells keep values outside 0..1 and the full precision of the source, which a
            // detour through ARGB32 would clamp and reduce to 8 bits.
            AddFloatFamily<FmtRFloat, FmtRGFloat, FmtRGBFloat, FmtRGBAFloat, FmtARGBFloat, FmtRHalf, FmtRGHalf,
                FmtRGBAHalf>();
            SetCell(kTexFormatRFloat, kTexFormatARGB32, &ConvertFloatsToBytes<FmtRFloat, A>,
                &ConvertFloatsToBytesBulk<FmtRFloat, A, 4>, 4, 0);
            SetCell(kTexFormatRFloat, kTexFormatR8, &ConvertFloatsToBytes<FmtRFloat, FmtR8>,
                &ConvertFloatsToBytesBulk<FmtRFloat, FmtR8, 16>, 16, 0);
            SetCell(kTexFormatRGFloat, kTexFormatARGB32, &ConvertFloatsToBytes<FmtRGFloat, A>,
                &ConvertFloatsToBytesBulk<FmtRGFloat, A, 4>, 4, 8);
            SetCell(kTexFormatRGBFloat, kTexFormatARGB32, &ConvertFloatsToBytes<FmtRGBFloat, A>,
                &ConvertFloatsToBytesBulk<FmtRGBFloat, A, 4>, 4, 4);
            SetCell(kTexFormatRGBAFloat, kTexFormatARGB32, &ConvertFloatsToBytes<FmtRGBAFloat, A>,
                &ConvertFloatsToBytesBulk<FmtRGBAFloat, A, 4>, 4, 0);
            SetCell(kTexFormatARGBFloat, kTexFormatARGB32, &ConvertFloatsToBytes<FmtARGBFloat, A>);
            SetCell(kTexFormatRHalf, kTexFormatARGB32, &ConvertFloatsToBytes<FmtRHalf, A>);
            SetCell(kTexFormatRGHalf, kTexFormatARGB32, &ConvertFloatsToBytes<FmtRGHalf, A>);
            SetCell(kTexFormatRGBAHalf, kTexFormatARGB32, &ConvertFloatsToBytes<FmtRGBAHalf, A>);
            // Without this cell the pair would go through ARGB32 and take red at 8 bits. This
            // converter reads the alpha component at 16 bits instead, so the cell changes the
            // result and not just the speed.
            SetCell(kTexFormatARGBFloat, kTexFormatR16, &ConvertARGBFloatToR16);
            SetCell(kTexFormatRGBAFloat, kTexFormatRGB9e5Float, &ConvertRGBAFloatToRGB9e5);
            SetCell(kTexFormatRGB9e5Float, kTexFormatARGB32, &ConvertRGB9e5ToARGB32);
            SetCell(kTexFormatRGB9e5Float, kTexFormatRGBAFloat, &ConvertRGB9e5ToRGBAFloat);
        }

        // The slot maps must come first, since SetCell finds its cell through them. The code
        // called from here uses TableIndex and not GetFormatTableIndex, which would enter
        // EnsureTables again and call call_once on the same flag from inside its own
        // initialisation. The flag is set last, so it never announces unfinished tables.
        void BuildTables()
        {
            BuildFormatSlotMaps();
            BuildLuminanceTable();
            BuildConverterTable();
            gTablesBuilt.store(true, std::memory_order_release);
        }
    }

    // Searches the constant array, so it works before the tables are built. The pointer refers to
    // static storage and stays valid for the whole run; the caller must not free it.
    const BlitFormatDescriptor* GetBlitFormatDescriptor(int32_t format)
    {
        for (const BlitFormatDescriptor& descriptor : kBlitFormats)
            if (descriptor.format == format)
                return &descriptor;
        return nullptr;
    }

    bool IsFloatingPointFormat(int32_t format)
    {
        const BlitFormatDescriptor* descriptor = GetBlitFormatDescriptor(format);
        // RGB9e5Float is named explicitly because its kind is kKindOther, like that of YUY2, and
        // the kind bits alone would miss it. An unknown code has no descriptor and gives false.
        return format == kTexFormatRGB9e5Float ||
            (descriptor != nullptr && (descriptor->kind & (kKindFloat | kKindHalf)) != 0);
    }

    void EnsureTables()
    {
        // The flag is only a fast path. Threads that find it unset meet in call_once, where one
        // builds the tables and the others wait until it has finished.
        if (!gTablesBuilt.load(std::memory_order_acquire))
            std::call_once(gTablesOnce, BuildTables);
    }

    int GetFormatTableIndex(int32_t format)
    {
        EnsureTables();
        return TableIndex(format);
    }

    // Runs the bulk converter over the whole blocks at the start of the row and the scalar one
    // over the rest. It needs a cell with a bulk converter and a nonzero block. The bytes per
    // pixel in the row must match the two formats, as they locate the tail.
    void ConvertRowSplit(const BlitRow& row, const ConverterEntry& cell)
    {
        size_t n = row.count;
        const size_t block = cell.bulkBlock;
        // Fewer than two whole blocks are not worth splitting, so the scalar converter does the
        // entire row. This also covers an empty row.
        if (n / block <= 1)
        {
            cell.convert(row);
            return;
        }
        if (cell.bulkSlack > 0)
        {
            // The slack in bytes is turned into pixels, rounded up, for each side, and the larger
            // number is held back from the bulk part. ARGB32 to RGB24 has block 4 and slack 4: the
            // source needs 1 pixel and the destination 2, so 2 are reserved. Of 10 pixels, 8 go to
            // the bulk converter and 2 to the scalar one; with 9 only one block is left and the
            // scalar converter takes them all.
            const size_t fromSource = (cell.bulkSlack + row.srcBytesPerPixel - 1) / row.srcBytesPerPixel;
            const size_t fromDestination = (cell.bulkSlack + row.dstBytesPerPixel - 1) / row.dstBytesPerPixel;
            const size_t reserved = fromSource > fromDestination ? fromSource : fromDestination;
            n = n > reserved ? n - reserved : 0;
            if (n / block <= 1)
            {
                cell.convert(row);
                return;
            }
        }
        const size_t bulk = n / block * block;
        BlitRow part = row;
        part.count = bulk;
        cell.convertBulk(part);
        // The tail is located from the original row with its own pixel sizes, because the source
        // and destination pointers advance at different rates. The remaining fields stay as
        // copied.
        part.dst = row.dst + bulk * row.dstBytesPerPixel;
        part.src0 = row.src0 + bulk * row.srcBytesPerPixel;
        part.count = row.count - bulk;
        if (part.count > 0)
            cell.convert(part);
    }

    // The call dereferences the entry without a check, so test the RowCall for true before using
    // it.
    void RowCall::operator()(const BlitRow& row) const
    {
        if (entry->convertBulk != nullptr)
            ConvertRowSplit(row, *entry);
        else
            entry->convert(row);
    }

    // Looking up the indexes also builds the tables on first use, so the cell read afterwards is
    // ready. An empty result means that one of the formats has no index or that the pair has no
    // direct converter. The result points into the static table and owns nothing.
    RowCall FindConverter(int32_t sourceFormat, int32_t destinationFormat)
    {
        RowCall call;
        const int from = GetFormatTableIndex(sourceFormat);
        const int to = GetFormatTableIndex(destinationFormat);
        if (from >= 0 && to >= 0 && gConverterTable[from][to].convert != nullptr)
            call.entry = &gConverterTable[from][to];
        return call;
    }

    RemapPlan::~RemapPlan()
    {
        delete[] scratch;
    }

    // Prefers a direct converter and otherwise goes through an intermediate format. RGB565 to
    // BGRA32 runs through ARGB32, and RHalf to RGB9e5Float through RGBAFloat. The plan may come
    // out unusable, so check IsUsable before running it.
    void MakeRemapPlan(RemapPlan& plan, int32_t sourceFormat, int32_t destinationFormat)
    {
        plan.first = FindConverter(sourceFormat, destinationFormat);
        plan.twoStep = !plan.first;
        if (!plan.twoStep)
            return;
        // Only when both sides are floating-point is the wide intermediate needed and available.
        // With a byte format on either side the values pass through 8 bits: RFloat 0.5 to R16
        // becomes 128 in ARGB32 and then 128 x 257 = 32896.
        const int32_t intermediate = IsFloatingPointFormat(sourceFormat) && IsFloatingPointFormat(destinationFormat)
            ? kTexFormatRGBAFloat
            : kTexFormatARGB32;
        plan.first = FindConverter(sourceFormat, intermediate);
        plan.second = FindConverter(intermediate, destinationFormat);
        plan.intermediateBytesPerPixel = GetBlitFormatDescriptor(intermediate)->bytesPerPixel;
    }

    // The plan must be usable. Rows with the same format pair can share a plan, which keeps its
    // scratch row between calls.
    void RunRemapPlan(RemapPlan& plan, const BlitRow& row)
    {
        if (!plan.twoStep)
        {
            plan.first(row);
            return;
        }
        // The scratch row grows only when a row is longer than those before it. Its old contents
        // are not carried over, because the first step writes every pixel that the second one
        // reads.
        if (plan.scratchCapacity < int32_t(row.count))
        {
            delete[] plan.scratch;
            plan.scratch = new uint8_t[row.count * size_t(plan.intermediateBytesPerPixel)];
            plan.scratchCapacity = int32_t(row.count);
        }
        // Each step gets a copy of the row with one side redirected to the scratch row, together
        // with that side's pixel size. If the size kept its old value, ConvertRowSplit would
        // compute the wrong position for the tail of the intermediate pixels.
        BlitRow step = row;
        step.dst = plan.scratch;
        step.dstBytesPerPixel = uint8_t(plan.intermediateBytesPerPixel);
        plan.first(step);
        step = row;
        step.src0 = plan.scratch;
        step.srcBytesPerPixel = uint8_t(plan.intermediateBytesPerPixel);
        plan.second(step);
    }

    void ReportRemapUnsupported(int32_t sourceFormat, int32_t destinationFormat)
    {
        LUDEX_LOG_AT(kLogModeError, "External/AugurnSDK/BlitOperations/BlitterRemap", 420,
            "Remapping between formats %d -> %d is not supported", sourceFormat, destinationFormat);
    }

    bool CanConvert(int32_t sourceFormat, int32_t destinationFormat)
    {
        // Equal formats are answered from the descriptors because the table has no identity cells:
        // ARGB32 to itself would yield an unusable plan. This also makes YUY2 convertible to
        // itself, although it has no table index.
        if (sourceFormat == destinationFormat)
            return GetBlitFormatDescriptor(sourceFormat) != nullptr;
        RemapPlan plan;
        MakeRemapPlan(plan, sourceFormat, destinationFormat);
        return plan.IsUsable();
    }

    void Remap(const ImageReference& src, const ImageReference& dst)
    {
        // One plan serves the whole image, so a two-step conversion allocates its scratch row
        // once, and the destructor frees it on every return path.
        RemapPlan plan;
        MakeRemapPlan(plan, src.format, dst.format);
        // Nothing has been written to the destination at this point, so an unsupported pair leaves
        // it untouched. Equal formats are not treated specially here; ARGB32 to ARGB32, for
        // example, has no plan and ends in this branch.
        if (!plan.IsUsable())
        {
            ReportRemapUnsupported(src.format, dst.format);
            return;
        }
        // The converters in the table use only the pointers, the count and, when a row is split,
        // the pixel sizes. The scaling fields stay zero.
        BlitRow row = {};
        row.dstBytesPerPixel = uint8_t(GetBytesPerPixelOfTextureFormat(dst.format));
        row.srcBytesPerPixel = uint8_t(GetBytesPerPixelOfTextureFormat(src.format));
        row.count = size_t(src.width < dst.width ? src.width : dst.width);
        row.srcWidth = size_t(src.width);
        const int rows = src.height < dst.height ? src.height : dst.height;
        for (int i = 0; i < rows; ++i)
        {
            // Row addresses are requested for each image separately on every pass, so the two
            // images may have different pitches.
            row.dst = dst.GetRow(i);
            row.src0 = src.GetRow(i);
            RunRemapPlan(plan, row);
        }
    }
}

const BlitOperations::BlitFormatDescriptor& GetImagePixelFormat(int32_t textureFormat)
{
    const BlitOperations::BlitFormatDescriptor* alpha8 = BlitOperations::GetBlitFormatDescriptor(kTexFormatAlpha8);
    // Luminance8 has a descriptor of its own with the same size and masks, but its format field
    // names Luminance8. Returning the Alpha8 one makes callers see Alpha8 in that field too.
    if (textureFormat == kTexFormatLuminance8)
        return *alpha8;
    const BlitOperations::BlitFormatDescriptor* own = BlitOperations::GetBlitFormatDescriptor(textureFormat);
    // Unknown codes fall back to the Alpha8 descriptor, so the returned reference is always valid.
    // A caller cannot tell from the result alone that the format was unknown, except by comparing
    // the format field with its request.
    return own != nullptr ? *own : *alpha8;
}
