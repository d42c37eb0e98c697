#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

// Third-order spherical harmonics: nine coefficients per colour channel, red, green, blue in turn.
// Basis terms for a unit direction (x, y, z): 1, y, z, x, xy, yz, z^2 - 1/3, xz, x^2 - y^2.
struct SphericalHarmonicsL2
{
    enum
    {
        kCoeffCount = 9,
        kChannelCount = 3,
        kFloatCount = 27
    };

    float sh[kFloatCount];

    float& GetCoefficient(int channel, int index) { return sh[channel * kCoeffCount + index]; }
    float GetCoefficient(int channel, int index) const { return sh[channel * kCoeffCount + index]; }

    void SetZero();
    SphericalHarmonicsL2& operator+=(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // Adds colour channel k to the constant coefficient of channel k.
    void AddAmbient(const ColorRGBAf& color);
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);

    // Seven shader vectors: A for red, green, blue, B for red, green, blue, then C.
    void GetShaderConstants(Vector4f out[7]) const;
};

// Tint of a black body at the temperature in kelvin (clamped to 1000..40000), each channel in [0, 1].
ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin);
