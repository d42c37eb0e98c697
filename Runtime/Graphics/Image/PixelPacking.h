// Half floats and the shared-exponent RGB9E5 word, as the image code stores them.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

inline uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

inline float BitsToFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Round to nearest with ties away from zero; below 2^-25 gives zero, 65520 and above infinity; a NaN keeps
// its top ten mantissa bits and gets bit 8 set so that it stays a NaN.
inline uint16_t FloatToHalf(float value)
{
    const uint32_t bits = FloatBits(value);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude > 0x7F800000u)
        return uint16_t(sign | 0x7C00u | ((magnitude >> 13) & 0x3FFu) | 0x100u);
    if (magnitude >= 0x477FF000u)  // 65520
        return uint16_t(sign | 0x7C00u);
    if (magnitude < 0x33000000u)  // 2^-25
        return uint16_t(sign);
    const uint32_t exponent = magnitude >> 23;
    if (exponent < 113)
    {
        const uint32_t mantissa = (magnitude & 0x7FFFFFu) | 0x800000u;
        const uint32_t shift = 126 - exponent;
        return uint16_t(sign | ((mantissa + (1u << (shift - 1))) >> shift));
    }
    return uint16_t(sign | ((magnitude - (112u << 23) + 0x1000u) >> 13));
}

// Exact.
inline float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    uint32_t mantissa = half & 0x3FFu;
    if (exponent == 0)
    {
        if (mantissa == 0)
            return BitsToFloat(sign);
        uint32_t e = 113;
        while ((mantissa & 0x400u) == 0)
        {
            mantissa <<= 1;
            --e;
        }
        return BitsToFloat(sign | (e << 23) | ((mantissa & 0x3FFu) << 13));
    }
    if (exponent == 31)
        return BitsToFloat(sign | 0x7F800000u | (mantissa << 13));
    return BitsToFloat(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

// Nine-bit mantissas of red, green and blue in bits 0-26 and a shared exponent (bias 15) in bits 27-31.
inline uint32_t FloatToRGB9E5(float red, float green, float blue)
{
    const float kMax = 65408.0f;
    const float r = red > 0.0f ? std::fmin(red, kMax) : 0.0f;
    const float g = green > 0.0f ? std::fmin(green, kMax) : 0.0f;
    const float b = blue > 0.0f ? std::fmin(blue, kMax) : 0.0f;
    const float m = std::fmax(r, std::fmax(g, b));
    int e = int((FloatBits(m) >> 23) & 0xFF) - 127;
    if (e < -16)
        e = -16;
    double denominator = std::ldexp(1.0, e - 8);
    int stored = e + 16;
    if (std::floor(double(m) / denominator + 0.5) == 512.0)
    {
        denominator *= 2.0;
        stored = e + 17;
    }
    const uint32_t mr = uint32_t(std::floor(double(r) / denominator + 0.5));
    const uint32_t mg = uint32_t(std::floor(double(g) / denominator + 0.5));
    const uint32_t mb = uint32_t(std::floor(double(b) / denominator + 0.5));
    return mr | mg << 9 | mb << 18 | uint32_t(stored) << 27;
}

// Red, green and blue into rgba[0..2], 1 into rgba[3].
inline void RGB9E5ToFloat(uint32_t word, float* rgba)
{
    const float scale = std::ldexp(1.0f, int(word >> 27) - 24);
    rgba[0] = float(word & 0x1FFu) * scale;
    rgba[1] = float((word >> 9) & 0x1FFu) * scale;
    rgba[2] = float((word >> 18) & 0x1FFu) * scale;
    rgba[3] = 1.0f;
}
