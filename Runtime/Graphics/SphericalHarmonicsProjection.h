// Projection of cube-map faces into third-order spherical harmonics, as the ambient lighting code
// turns a small synthetic sky into its ambient probe.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"

// One square face image: format 5 holds four bytes a pixel (alpha, red, green, blue), format 6
// four floats in that order. Alpha is ignored.
struct CubemapFaceImage
{
    int32_t format = 0;
    int32_t width = 0;
    int32_t rowPitch = 0;
    const uint8_t* data = nullptr;
};

enum
{
    kCubemapFaceFormatARGB32 = 5,
    kCubemapFaceFormatARGBFloat = 6
};

// A face's centre direction and the directions its u and v grow along.
struct CubemapFaceFrame
{
    Vector3f centre;
    Vector3f u;
    Vector3f v;
};

// The faces +X, -X, +Y, -Y, +Z, -Z as the ambient code passes them.
extern const CubemapFaceFrame kCubemapFaceFrames[6];

// Adds the face's lighting to the accumulator, every face entering with the weight 4 pi / 6 whatever
// its size. With srgbToLinear, the pixel colours are converted first. Other formats add nothing.
void AddCubemapFaceToSH(SphericalHarmonicsL2& sh, const CubemapFaceImage& face, const Vector3f& faceU,
    const Vector3f& faceV, const Vector3f& faceCentre, bool srgbToLinear);

// Projects a cube of six flat colours (order of kCubemapFaceFrames) into the accumulator: each face is a
// 2 x 2 image of format 5 with the colour clamped to 0..1, read without conversion.
void AddColorCubeToSH(SphericalHarmonicsL2& sh, const ColorRGBAf faceColors[6]);
