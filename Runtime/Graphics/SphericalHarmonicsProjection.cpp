/*
 * Projects square cube-map faces into nine spherical harmonics coefficients for each colour
 * channel. AddCubemapFaceToSH turns each pixel into a direction, weights its colour by the solid
 * angle it covers and sums that into a face-local result. The result is then scaled by the band
 * factors and added to the caller's accumulator, which isn't cleared here. AddColorCubeToSH builds
 * a tiny image for each of six colours and sends it down the same path.
 */
#include "Runtime/Graphics/SphericalHarmonicsProjection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The rows of an image grow along v and its columns along u. On the first face the corner u = -1,
// v = -1 therefore points along (1, 1, 1).
const CubemapFaceFrame kCubemapFaceFrames[6] = {
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0)},
    {Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
    {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
    {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)},
    {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, -1, 0)},
    {Vector3f(0, 0, -1), Vector3f(-1, 0, 0), Vector3f(0, -1, 0)},
};

namespace
{
    // Band factors applied to each coefficient once the face is summed.
    const float kSHProjectionBandFactors[SphericalHarmonicsL2::kCoeffCount] = {0.28209478f, -0.32573497f, 0.32573497f,
        -0.32573497f, 0.27313709f, -0.27313709f, 0.07884789f, -0.27313709f, 0.13656855f};

    // Float faces can hold values above 1, and those follow a plain 2.2 power: 2 becomes about
    // 4.59.
    float SHProjectionSRGBToLinear(float c)
    {
        if (c <= 0.04045f)
            return c / 12.92f;
        if (c < 1.0f)
            return std::pow((c + 0.055f) / 1.055f, 2.4f);
        if (c == 1.0f)
            return 1.0f;
        return std::pow(c, 2.2f);
    }

    // A channel clamped to 0..1, times 255, plus 0.5, truncated (never negative, so floor is exact).
    uint8_t ColorCubeChannelByte(float value)
    {
        return uint8_t(std::floor(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f));
    }

    void ReadSHProjectionPixel(const CubemapFaceImage& face, const uint8_t* row, int column, float rgb[3])
    {
        if (face.format == kCubemapFaceFormatARGB32)
        {
            // Byte 0 of a pixel is alpha, so the colours start at index 1. A byte of 255 comes out
            // as about 1.
            const uint8_t* p = row + column * 4;
            for (int k = 0; k < 3; ++k)
                rgb[k] = float(p[k + 1]) * 0.003921569f;
            return;
        }
        float argb[4];
        // Copied rather than read through a float pointer, because the row address need not be
        // aligned for floats.
        memcpy(argb, row + column * 16, sizeof(argb));
        for (int k = 0; k < 3; ++k)
            rgb[k] = argb[k + 1];
    }
}

void AddCubemapFaceToSH(SphericalHarmonicsL2& sh, const CubemapFaceImage& face, const Vector3f& faceU,
    const Vector3f& faceV, const Vector3f& faceCentre, bool srgbToLinear)
{
    if (face.format != kCubemapFaceFormatARGB32 && face.format != kCubemapFaceFormatARGBFloat)
        return;
    if (face.width <= 0 || face.data == nullptr)
        return;
    SphericalHarmonicsL2 faceSH;
    faceSH.SetZero();
    float weightSum = 0.0f;
    const int n = face.width;
    // Samples sit at pixel centres. With n = 4 the step is 0.5 and the first is -0.75, giving
    // -0.75, -0.25, 0.25 and 0.75.
    const float step = 2.0f / float(n);
    const float first = 1.0f / float(n) - 1.0f;
    for (int i = 0; i < n; ++i)
    {
        const uint8_t* row = face.data + size_t(i) * size_t(face.rowPitch);
        const float v = first + float(i) * step;
        for (int j = 0; j < n; ++j)
        {
            const float u = first + float(j) * step;
            const Vector3f d = Normalize(faceCentre + faceU * u + faceV * v);
            const float t = 1.0f + u * u + v * v;
            // A pixel covers less of the sphere towards the corners: the weight is 4 at the face
            // centre and falls towards about 0.77 at a corner, where t is 3.
            const float w = 4.0f / (t * std::sqrt(t));
            weightSum += w;
            float rgb[3];
            ReadSHProjectionPixel(face, row, j, rgb);
            if (srgbToLinear)
                for (float& c : rgb)
                    c = SHProjectionSRGBToLinear(c);
            // The negative signs match those in the band factors, so the two cancel in the
            // product.
            const float basis[SphericalHarmonicsL2::kCoeffCount] = {0.2820948f, -0.4886025f * d.y, 0.4886025f * d.z,
                -0.4886025f * d.x, 1.0925485f * d.x * d.y, -1.0925485f * d.y * d.z,
                0.9461747f * (d.z * d.z - 0.33333334f), -1.0925485f * d.x * d.z, 0.5462742f * (d.x * d.x - d.y * d.y)};
            for (int k = 0; k < SphericalHarmonicsL2::kChannelCount; ++k)
                for (int c = 0; c < SphericalHarmonicsL2::kCoeffCount; ++c)
                    faceSH.GetCoefficient(k, c) += basis[c] * w * rgb[k];
        }
    }
    for (int k = 0; k < SphericalHarmonicsL2::kChannelCount; ++k)
        for (int c = 0; c < SphericalHarmonicsL2::kCoeffCount; ++c)
            faceSH.GetCoefficient(k, c) *= kSHProjectionBandFactors[c];
    // Dividing by the weight sum makes the result independent of image size. A white face adds 1/6
    // to the first coefficient, so six white faces add 1.
    sh.AddWeighted(faceSH, 12.566371f / weightSum / 6.0f);
}

void AddColorCubeToSH(SphericalHarmonicsL2& sh, const ColorRGBAf faceColors[6])
{
    for (int f = 0; f < 6; ++f)
    {
        const ColorRGBAf& c = faceColors[f];
        const uint8_t pixel[4] = {ColorCubeChannelByte(c.a), ColorCubeChannelByte(c.r), ColorCubeChannelByte(c.g),
            ColorCubeChannelByte(c.b)};
        uint8_t image[16];
        for (int p = 0; p < 4; ++p)
            memcpy(image + p * 4, pixel, 4);
        // The row pitch is two pixels of four bytes. The image lives on the stack, which is enough
        // because it is read during the call below.
        const CubemapFaceImage face{kCubemapFaceFormatARGB32, 2, 8, image};
        const CubemapFaceFrame& frame = kCubemapFaceFrames[f];
        AddCubemapFaceToSH(sh, face, frame.u, frame.v, frame.centre, false);
    }
}
