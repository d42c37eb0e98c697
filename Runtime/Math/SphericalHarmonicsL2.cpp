/*
 * Sums light into 27 floats and repacks them for a shader. The adding methods accumulate onto
 * whatever sh holds, and nothing initialises it on construction, so SetZero or a full assignment
 * must come first; after that the order of additions matters only for float rounding.
 * GetShaderConstants reads the sum and leaves it unchanged. The colour temperature function shares
 * no state with the struct.
 */
#include "Runtime/Math/SphericalHarmonicsL2.h"

#include <algorithm>
#include <cstring>

void SphericalHarmonicsL2::SetZero()
{
    memset(sh, 0, sizeof(sh));
}

SphericalHarmonicsL2& SphericalHarmonicsL2::operator+=(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i];
    return *this;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    for (int k = 0; k < kChannelCount; ++k)
        GetCoefficient(k, 0) += color[k];
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& d, const ColorRGBAf& color)
{
    // Basis constant times band constant, per coefficient.
    static const float kScale[kCoeffCount] = {
        0.2820948f * 0.2820948f,
        0.48860252f * -0.325735f,
        0.48860252f * 0.325735f,
        0.48860252f * -0.325735f,
        1.0925485f * 0.27313709f,
        1.0925485f * -0.27313709f,
        0.9461747f * 0.078847893f,
        1.0925485f * -0.27313709f,
        0.54627424f * 0.13656855f,
    };
    const float basis[kCoeffCount] = {
        1.0f,
        -d.y,
        d.z,
        -d.x,
        d.x * d.y,
        -d.y * d.z,
        d.z * d.z - 1.0f / 3.0f,
        -d.x * d.z,
        d.x * d.x - d.y * d.y,
    };
    for (int k = 0; k < kChannelCount; ++k)
    {
        // White light along +y adds 0.2353, 0.4706, -0.0735 and -0.2206 to coefficients 0, 1, 6
        // and 8. Evaluated for a normal of +y through the shader constants, these sum to exactly
        // 1, which is what the 16/17 achieves.
        const float e = color[k] * 2.956793f;  // pi * 16 / 17
        for (int i = 0; i < kCoeffCount; ++i)
            GetCoefficient(k, i) += e * kScale[i] * basis[i];
    }
}

void SphericalHarmonicsL2::GetShaderConstants(Vector4f out[7]) const
{
    for (int k = 0; k < kChannelCount; ++k)
    {
        const float* c = sh + k * kCoeffCount;
        // c[6] weighs 3z^2 - 1: the -1 folds into the constant lane here, the 3 into the z*z lane
        // of B.
        out[k] = Vector4f(c[3], c[1], c[2], c[0] - c[6]);
        out[3 + k] = Vector4f(c[4], c[5], 3.0f * c[6], c[7]);
    }
    out[6] = Vector4f(sh[8], sh[kCoeffCount + 8], sh[2 * kCoeffCount + 8], 1.0f);
}

ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin)
{
    // NaN falls to the low end with the temperatures below 1000 K.
    const float t = kelvin >= 1000.0f ? std::min(kelvin, 40000.0f) / 1000.0f : 1.0f;
    const float t2 = t * t;

    float r, g, b;
    if (t < 6.57f)
    {
        r = 1.0f;
        g = (414.271f * t - 399.809f + 111.543f * t2) / (164.143f * t + 2779.24f + 84.7356f * t2);
    }
    else
    {
        // The denominator is zero near t = 3.53, well below this branch, so the division stays
        // finite.
        r = (0.216422f * t + 1.35651f + 0.000633715f * t2) / (0.918711f * t - 3.24223f);
        g = (734.616f * t + 1370.38f + 0.689955f * t2) / (1699.87f * t - 4625.69f);
    }
    if (t > 6.57f)
        b = 1.0f;
    else
        b = (-523.53f * t + 348.963f + 183.62f * t2) / (-214.52f * t + 2848.82f + 78.8614f * t2);
    return ColorRGBAf(clamp01(r), clamp01(g), clamp01(b), 1.0f);
}
