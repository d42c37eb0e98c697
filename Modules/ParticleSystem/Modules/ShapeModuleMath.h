// The fast sine, cosine, arc tangent, logarithm and power of the shape samplers: polynomial forms
// used instead of the math library so that every platform places particles identically.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace shape_math
{
    constexpr float kInvTwoPi = 0.15915494f;
    constexpr float kPi = 3.1415927f;

    // sin(2 pi x) for |x| <= 0.25.
    inline float Sin2PiQuarter(float x)
    {
        const float x2 = x * x;
        return x * (6.283185f + x2 * (-41.34166f + x2 * (81.60182f + x2 * (-76.56862f + x2 * 39.657032f))));
    }

    // Nearest integer, ties to even, by adding and removing 2^23 with the sign of t.
    inline float RoundNearest(float t)
    {
        // From 2^23 upwards adjacent floats are 1 apart, so the addition itself does the rounding:
        // 2.5 becomes 8388610 and comes back as 2.
        const float magic = std::copysign(8388608.0f, t);
        // Volatile keeps the compiler from folding the addition and subtraction into plain t.
        volatile float shifted = t + magic;
        return shifted - magic;
    }

    inline float Cos2Pi(float t)
    {
        // The distance to the nearest integer is 0 to 0.5, so the argument stays within the 0.25
        // the polynomial allows; t = 0.5 gives -0.25 and so -1.
        return Sin2PiQuarter(0.25f - std::fabs(t - RoundNearest(t)));
    }

    inline float Sin2Pi(float t)
    {
        return Cos2Pi(t - 0.25f);
    }

    inline float FastAtan(float x)
    {
        const float a = std::fabs(x);
        const bool inverted = a > 1.0f;
        // atan(a) = pi/2 - atan(1/a) keeps the polynomial's argument within 0 to 1.
        const float v = inverted ? 1.0f / a : a;
        const float v2 = v * v;
        float r = v *
            (0.99999946f +
                v2 *
                    (-0.33326459f +
                        v2 *
                            (0.19881524f +
                                v2 *
                                    (-0.13487266f + v2 * (0.083871357f + v2 * (-0.037013143f + v2 * 0.0078625083f))))));
        if (inverted)
            r = kPi * 0.5f - r;
        return std::copysign(r, x);
    }

    inline float FastAtan2(float y, float x)
    {
        float a = FastAtan(std::fabs(y / x));
        if (std::signbit(x))
            a = kPi - a;
        return std::copysign(a, y);
    }

    inline float FastLog2(float x)
    {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof(bits));
        // The exponent field drops the sign; 8 has 130 here and a zero mantissa, so the result is
        // 3. Zero gives -127, not minus infinity.
        const int32_t e = static_cast<int32_t>((bits >> 23) & 0xFFu);
        const uint32_t mantissaBits = (bits & 0x7FFFFFu) | 0x3F800000u;
        float m;
        std::memcpy(&m, &mantissaBits, sizeof(m));
        m -= 1.0f;
        return static_cast<float>(e - 127) + m * (1.4379071f + m * (-0.6322882f + m * 0.19438113f));
    }

    inline float FastExp2(float y)
    {
        // Written negated so that NaN is also clamped.
        if (!(y >= -127.0f))
            y = -127.0f;
        if (y >= 128.0f)
            return INFINITY;
        const float n = std::floor(y);
        const float f = y - n;
        // The polynomial runs from 1 at f = 0 to 2 at f = 1, so neighbouring octaves join.
        return std::ldexp(1.0f + f * (0.6822701f + f * 0.31772992f), static_cast<int>(n));
    }

    inline float FastCbrt(float x)
    {
        // For x = 8 the logarithm 3 becomes 1 and the result 2; zero gives a tiny positive number.
        return FastExp2(FastLog2(x) * 0.33333334f);
    }
}
