/*
 * Tests three independent services: 2D noise, the table for float to half conversion, and HTML
 * colour parsing. The noise is checked through its properties, not stored samples. The half table
 * is checked both entry by entry and through a small converter, whose results must match a
 * conversion worked out directly from the float's bits.
 */
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/FloatToHalfTable.h"
#include "Runtime/Math/PerlinNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

TEST(PerlinNoise2D, SymmetricAndZeroOnTheLattice)
{
    // The fractional steps reach many positions inside the cells and on both sides of zero.
    // Symmetry is compared exactly, and the first failure ends the test instead of repeating for
    // thousands of samples.
    for (float x = -20.0f; x <= 20.0f; x += 0.37f)
    {
        for (float y = -3.0f; y <= 3.0f; y += 0.29f)
        {
            float n = PerlinNoise2D(x, y);
            ASSERT_EQ(n, PerlinNoise2D(-x, y));
            ASSERT_EQ(n, PerlinNoise2D(x, -y));
            ASSERT_GT(n, -1.0f);
            ASSERT_LT(n, 1.0f);
        }
    }
    // The range runs past 256 in both directions, so lattice points beyond one period are
    // included.
    for (int x = -300; x <= 300; x += 7)
        EXPECT_EQ(PerlinNoise2D(static_cast<float>(x), 13.0f), 0.0f) << x;

    // Not constant, continuous across cell borders.
    EXPECT_NE(PerlinNoise2D(0.5f, 0.5f), PerlinNoise2D(1.5f, 0.5f));
    EXPECT_NEAR(PerlinNoise2D(2.9999f, 0.4f), PerlinNoise2D(3.0001f, 0.4f), 1e-3f);
    // Period 256 along each axis.
    EXPECT_EQ(PerlinNoise2D(0.25f, 0.75f), PerlinNoise2D(256.25f, 0.75f));

    EXPECT_EQ(PerlinNoise2D(std::numeric_limits<float>::quiet_NaN(), 1.0f), 0.0f);
    EXPECT_EQ(PerlinNoise2D(1.5f, std::numeric_limits<float>::infinity()), 0.0f);
    // Both values are far outside the int range, where a direct float to int conversion is
    // undefined.
    EXPECT_TRUE(std::isfinite(PerlinNoise2D(3.0e9f, -7.5e20f)));
}

namespace
{
    // Float to half, rounding to nearest even, from the bits: the reference the table is held to.
    uint16_t RoundToHalf(float f)
    {
        uint32_t x;
        memcpy(&x, &f, 4);
        const uint32_t sign = (x >> 16) & 0x8000u;
        const int exponent = int((x >> 23) & 0xFF);
        uint32_t mantissa = x & 0x7FFFFFu;
        if (exponent == 255)
            return uint16_t(sign | 0x7C00u | (mantissa ? 0x200u : 0u));
        // Rebias the exponent from float's 127 to half's 15; 31 and up overflows to infinity.
        const int e = exponent - 127 + 15;
        if (e >= 31)
            return uint16_t(sign | 0x7C00u);
        if (e <= 0)
        {
            // Below 2^-25, under half of the smallest subnormal, everything rounds to zero. At e =
            // -10 the tie itself also gives 0, and anything above it gives 1.
            if (e < -10)
                return uint16_t(sign);
            mantissa |= 0x800000u;
            const int shift = 14 - e;
            uint32_t half = mantissa >> shift;
            const uint32_t rest = mantissa & ((1u << shift) - 1u);
            const uint32_t middle = 1u << (shift - 1);
            if (rest > middle || (rest == middle && (half & 1u)))
                ++half;
            return uint16_t(sign | half);
        }
        uint32_t half = (uint32_t(e) << 10) | (mantissa >> 13);
        const uint32_t rest = mantissa & 0x1FFFu;
        // The increment may carry out of the mantissa into the exponent, which is the correct next
        // value: 65520 goes from 0x7BFF to 0x7C00, infinity.
        if (rest > 0x1000u || (rest == 0x1000u && (half & 1u)))
            ++half;
        return uint16_t(sign | half);
    }

    // A converter on top of the table: base plus the shifted mantissa, rounded with the extra bit.
    uint16_t ConvertWithTable(float f)
    {
        uint32_t bits;
        memcpy(&bits, &f, 4);
        uint32_t entry = GetFloatToHalfTable()[(bits >> 23) & 0xFF];
        // The low 16 bits of an entry are the base in half units of the result, the high bits the
        // mantissa shift. For 1.0 the base is 0x7800, and (0x7800 + 1) >> 1 = 0x3C00. Ties round
        // up here, not to even, so the samples must avoid them.
        uint32_t twice = (entry & 0xFFFF) + ((bits & 0x7FFFFF) >> (entry >> 16));
        uint32_t magnitude = (twice + 1) >> 1;
        // Exponent 255 is exempt so that a NaN keeps its mantissa bits and does not turn into
        // infinity.
        if (magnitude > 0x7C00 && ((bits >> 23) & 0xFF) != 0xFF)
            magnitude = 0x7C00;
        return static_cast<uint16_t>(((bits >> 16) & 0x8000) | magnitude);
    }
}

TEST(FloatToHalfTable, ConvertsLikeTheHardwareOutsideTies)
{
    const uint32_t* table = GetFloatToHalfTable();
    EXPECT_EQ(table[0], 24u << 16);
    EXPECT_EQ(table[101], 24u << 16);
    // Exponent 102 is 2^-25, the first that can round to a nonzero half.
    EXPECT_EQ(table[102], (23u << 16) | 1u);
    EXPECT_EQ(table[112], (13u << 16) | 0x400u);
    EXPECT_EQ(table[113], (12u << 16) | 0x800u);
    EXPECT_EQ(table[142], (12u << 16) | (30u * 0x800u));
    // From 65536 upwards the large shift discards the whole mantissa, leaving exactly infinity.
    EXPECT_EQ(table[143], (24u << 16) | 0xF800u);
    EXPECT_EQ(table[255], (12u << 16) | 0xF800u);

    const float samples[] = {0.0f, 1.0f, -1.0f, 0.5f, 3.14159f, 65504.0f, 1.0e6f, -1.0e-3f, 6.1e-5f, 3.0e-6f, 7.0e-8f,
        1.0e-9f, 1234.567f, 0.1f, -0.33333f};
    for (float f : samples)
    {
        const uint16_t expected = RoundToHalf(f);
#if defined(__FLT16_MAX__)
        // The compiler's own conversion, where the target has one, agrees with the reference.
        _Float16 h = static_cast<_Float16>(f);
        uint16_t converted;
        memcpy(&converted, &h, 2);
        EXPECT_EQ(converted, expected) << f;
#endif
        EXPECT_EQ(ConvertWithTable(f), expected) << f;
    }
    EXPECT_EQ(ConvertWithTable(std::numeric_limits<float>::infinity()), 0x7C00);
}

TEST(ParseHtmlColor, HexAndNames)
{
    struct Case
    {
        const char* text;
        bool ok;
        uint32_t rgba;
    };
    // Red is in the lowest byte, so #102030 reads as 0xFF302010. Short forms double each digit,
    // and a missing alpha means FF.
    const Case cases[] = {
        {"#F00", true, 0xFF0000FFu},
        {"#f00a", true, 0xAA0000FFu},
        {"#102030", true, 0xFF302010u},
        {"#10203040", true, 0x40302010u},
        {"#12345", false, 0xFFFFFFFFu},  // five digits
        {"#1234567890", false, 0xFFFFFFFFu},
        {"#12G", false, 0xFFFFFFFFu},
        {"#", false, 0xFFFFFFFFu},
        {"", false, 0xFFFFFFFFu},
        {"Red", true, 0xFF0000FFu},
        {"LIGHTBLUE", true, 0xFFE6D8ADu},
        {"transparent", true, 0x00000000u},
        {"grey", true, 0xFF808080u},
        {"gray", false, 0xFFFFFFFFu},
        {"redx", false, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        // The filler differs from every expected value, so a failed parse must really write opaque
        // white.
        uint32_t out = 0x12345678u;
        EXPECT_EQ(ParseHtmlColor(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.rgba) << c.text;
    }
    uint32_t out = 0;
    EXPECT_FALSE(ParseHtmlColor(nullptr, out));
}
