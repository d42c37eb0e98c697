#pragma once

#include <cmath>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define LUDEX_MATH_HAS_SSE 1
#endif

// Four-lane float vectors for the vector math routines. Lanes are computed one by one; the
// estimate instructions are used where the routines are specified in terms of them.
namespace math
{
    struct float4
    {
        float x, y, z, w;

        constexpr float4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
        constexpr explicit float4(float s) : x(s), y(s), z(s), w(s) {}
        constexpr float4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

        float& operator[](int i) { return (&x)[i]; }
        const float& operator[](int i) const { return (&x)[i]; }
    };

    static_assert(sizeof(float4) == 16, "float4 is four floats");

    // 3x3 matrix as three columns of four floats (the fourth lane ignored).
    struct float3x3
    {
        float4 c0, c1, c2;

        float4& operator[](int i) { return (&c0)[i]; }
        const float4& operator[](int i) const { return (&c0)[i]; }
    };

    inline float4 operator+(const float4& a, const float4& b)
    {
        return float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
    }
    inline float4 operator-(const float4& a, const float4& b)
    {
        return float4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
    }
    inline float4 operator*(const float4& a, const float4& b)
    {
        return float4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
    }
    inline float4 operator*(const float4& a, float s)
    {
        return float4(a.x * s, a.y * s, a.z * s, a.w * s);
    }
    inline float4 operator-(const float4& a)
    {
        return float4(-a.x, -a.y, -a.z, -a.w);
    }

    // Reciprocal from the hardware estimate refined by two Newton-Raphson steps. A zero argument
    // keeps the raw estimate (infinity) so that callers see +-inf instead of a NaN.
    inline float rcp(float v)
    {
#if LUDEX_MATH_HAS_SSE
        float e = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(v)));
#else
        float e = 1.0f / v;
#endif
        if (v == 0.0f)
            return e;
        e = e * (2.0f - v * e);
        e = e * (2.0f - v * e);
        return e;
    }

    // The hardware reciprocal square root estimate, unrefined (about 12 bits).
    inline float rsqrt_estimate(float v)
    {
#if LUDEX_MATH_HAS_SSE
        return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(v)));
#else
        return 1.0f / std::sqrt(v);
#endif
    }

    // Reciprocal square root from the estimate, refined the same way; zero gives infinity.
    inline float rsqrt(float v)
    {
        float e = rsqrt_estimate(v);
        if (v == 0.0f)
            return e;
        e = e * (1.5f - 0.5f * v * e * e);
        e = e * (1.5f - 0.5f * v * e * e);
        return e;
    }

    inline float4 rcp(const float4& v)
    {
        return float4(rcp(v.x), rcp(v.y), rcp(v.z), rcp(v.w));
    }
    inline float4 rsqrt(const float4& v)
    {
        return float4(rsqrt(v.x), rsqrt(v.y), rsqrt(v.z), rsqrt(v.w));
    }

    // Sign patterns of +1 and -1 used by the vector routines, the vector of ones and of +infinity.
    struct SimdSignMasks
    {
        static constexpr float4 kSignPPPP = float4(1, 1, 1, 1);
        static constexpr float4 kSignNNNN = float4(-1, -1, -1, -1);
        static constexpr float4 kSignPNPN = float4(1, -1, 1, -1);
        static constexpr float4 kSignNPNP = float4(-1, 1, -1, 1);
        static constexpr float4 kSignPPNN = float4(1, 1, -1, -1);
        static constexpr float4 kSignNNPP = float4(-1, -1, 1, 1);
        static constexpr float4 kSignPNNP = float4(1, -1, -1, 1);
        static constexpr float4 kSignNPPN = float4(-1, 1, 1, -1);
        static constexpr float4 kSignPPPN = float4(1, 1, 1, -1);
        static constexpr float4 kSignNNNP = float4(-1, -1, -1, 1);
        static constexpr float4 kSignPNNN = float4(1, -1, -1, -1);
        static constexpr float4 kSignNPPP = float4(-1, 1, 1, 1);
    };

    constexpr float4 kFloat4One = float4(1.0f);
    constexpr float4 kFloat4Infinity = float4(__builtin_inff());
}
