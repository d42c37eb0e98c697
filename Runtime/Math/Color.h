#pragma once

#include <cstdint>

#include "Runtime/Math/FloatConversion.h"

struct ColorRGBA32;

// Colour with four float channels, in the order r, g, b, a.
struct ColorRGBAf
{
    float r, g, b, a;

    constexpr ColorRGBAf() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }
    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }

    void Set(float inR, float inG, float inB, float inA)
    {
        r = inR;
        g = inG;
        b = inB;
        a = inA;
    }

    // Each channel clamped to [0, 1], times 255, plus 0.5, truncated to a byte.
    ColorRGBA32 ToColorRGBA32() const;

    ColorRGBAf& operator+=(const ColorRGBAf& c)
    {
        r += c.r;
        g += c.g;
        b += c.b;
        a += c.a;
        return *this;
    }
    ColorRGBAf& operator*=(float s)
    {
        r *= s;
        g *= s;
        b *= s;
        a *= s;
        return *this;
    }

    bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }
};

static_assert(sizeof(ColorRGBAf) == 16, "ColorRGBAf is four floats");

// Colour with four byte channels, stored r, g, b, a in memory.
struct ColorRGBA32
{
    uint8_t r, g, b, a;

    constexpr ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}

    uint8_t& operator[](int i) { return (&r)[i]; }
    const uint8_t& operator[](int i) const { return (&r)[i]; }

    // The four bytes read as one little-endian word (r in the low byte).
    uint32_t AsUInt32() const { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24); }

    ColorRGBAf ToColorRGBAf() const { return ColorRGBAf(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }

    bool operator==(const ColorRGBA32& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }
};

static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 is four bytes");

// Clamped to [0, 1]; NaN gives 0.
inline uint8_t NormalizedToByte(float v)
{
    // Adds a half and truncates: lround is slower and gives 0, not 1, for v = 0.0019607842.
    return v > 0.0f ? static_cast<uint8_t>(clamp01(v) * 255.0f + 0.5f) : 0;  // NOLINT(bugprone-incorrect-roundings)
}

inline ColorRGBA32 ColorRGBAf::ToColorRGBA32() const
{
    return ColorRGBA32(NormalizedToByte(r), NormalizedToByte(g), NormalizedToByte(b), NormalizedToByte(a));
}

inline ColorRGBAf operator+(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a);
}
inline ColorRGBAf operator-(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a);
}
inline ColorRGBAf operator*(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a);
}
inline ColorRGBAf operator*(const ColorRGBAf& x, float s)
{
    return ColorRGBAf(x.r * s, x.g * s, x.b * s, x.a * s);
}
inline ColorRGBAf operator*(float s, const ColorRGBAf& x)
{
    return x * s;
}
inline ColorRGBAf Lerp(const ColorRGBAf& from, const ColorRGBAf& to, float t)
{
    return from + (to - from) * t;
}
