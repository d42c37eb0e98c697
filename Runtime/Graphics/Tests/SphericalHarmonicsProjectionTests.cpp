// Cube faces projected into spherical harmonics, against coefficients worked out by hand, and the
// shared-exponent colour word.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Graphics/Image/PixelPacking.h"
#include "Runtime/Graphics/SphericalHarmonicsProjection.h"

namespace
{
    // A 1 x 1 face of four floats: alpha, red, green, blue.
    struct FloatPixelFace
    {
        float argb[4];
        CubemapFaceImage Image() const
        {
            return CubemapFaceImage{kCubemapFaceFormatARGBFloat, 1, 16, reinterpret_cast<const uint8_t*>(argb)};
        }
    };

    void ExpectCoefficients(const SphericalHarmonicsL2& sh, const float (&expected)[27], const char* what)
    {
        for (int i = 0; i < 27; ++i)
            EXPECT_NEAR(expected[i], sh.sh[i], 2e-6f) << what << ", coefficient " << i;
    }
}

// A 1 x 1 face has weight 4 and looks along its centre, so each coefficient is
// basis(centre) x band factor x colour x 2 pi / 3:
// +Z: constant 1/6, z 1/3, 3z^2 - 1 term 5/48; -X: constant 1/6, x -1/3, 3z^2 - 1 term -5/96, x^2 - y^2 5/32.
TEST(SphericalHarmonicsProjection, SingleFacesGiveHandComputedCoefficients)
{
    struct Case
    {
        const char* what;
        int face;  // index into kCubemapFaceFrames
        float rgb[3];
        float expected[27];
    };
    const float s = 1.0f / 6.0f, t = 1.0f / 3.0f;
    const Case cases[] = {
        {"+Z", 4, {1.0f, 0.5f, 0.25f},
            {s, 0, t, 0, 0, 0, 5.0f / 48, 0, 0, s / 2, 0, t / 2, 0, 0, 0, 5.0f / 96, 0, 0, s / 4, 0, t / 4, 0, 0, 0,
                5.0f / 192, 0, 0}},
        {"-X", 1, {1.0f, 0.0f, 2.0f},
            {s, 0, 0, -t, 0, 0, -5.0f / 96, 0, 5.0f / 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2 * s, 0, 0, -2 * t, 0, 0,
                -10.0f / 96, 0, 10.0f / 32}},
    };
    for (const Case& c : cases)
    {
        SphericalHarmonicsL2 sh;
        sh.SetZero();
        const FloatPixelFace face{{0.25f, c.rgb[0], c.rgb[1], c.rgb[2]}};
        const CubemapFaceFrame& frame = kCubemapFaceFrames[c.face];
        AddCubemapFaceToSH(sh, face.Image(), frame.u, frame.v, frame.centre, false);
        ExpectCoefficients(sh, c.expected, c.what);
    }
}

// A cube that is red on +Y only: each of the four pixels looks along (+-0.5, 1, +-0.5) / sqrt(1.5), so
// y = 0.8164966 everywhere and the odd terms cancel: constant 1/6, y 0.2721655, 3z^2 - 1 term -5/192,
// x^2 - y^2 -5/64. A white cube leaves only the constant term, 4 pi x 0.2820948 x 0.28209478 = 1.
TEST(SphericalHarmonicsProjection, ColorCubeOfTheAmbientGradient)
{
    const ColorRGBAf black(0, 0, 0, 1), white(1, 1, 1, 1), red(1, 0, 0, 1);
    const ColorRGBAf skyOnly[6] = {black, black, red, black, black, black};
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    AddColorCubeToSH(sh, skyOnly);
    const float expectedRed[27] = {1.0f / 6, 0.2721655f, 0, 0, 0, 0, -5.0f / 192, 0, -5.0f / 64};
    ExpectCoefficients(sh, expectedRed, "red sky");

    const ColorRGBAf whiteCube[6] = {white, white, white, white, white, white};
    sh.SetZero();
    AddColorCubeToSH(sh, whiteCube);
    const float expectedWhite[27] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    ExpectCoefficients(sh, expectedWhite, "white cube");
}

TEST(SphericalHarmonicsProjection, ByteFacesConvertFromSRGBAndOtherFormatsAddNothing)
{
    // Alpha, red, green, blue: red 128 is 0.5019608, linear 0.2158605; green 255 stays 1; blue 10 is
    // 0.0392157, below the knee: 0.0030353.
    const uint8_t pixel[4] = {0, 128, 255, 10};
    const CubemapFaceFrame& z = kCubemapFaceFrames[4];
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    AddCubemapFaceToSH(sh, CubemapFaceImage{kCubemapFaceFormatARGB32, 1, 4, pixel}, z.u, z.v, z.centre, true);
    EXPECT_NEAR(0.2158605f / 6, sh.GetCoefficient(0, 0), 1e-6f);
    EXPECT_NEAR(1.0f / 6, sh.GetCoefficient(1, 0), 1e-6f);
    EXPECT_NEAR(0.0030353f / 6, sh.GetCoefficient(2, 0), 1e-7f);

    SphericalHarmonicsL2 before = sh;
    for (int format : {0, 4, 7, 22})
    {
        AddCubemapFaceToSH(sh, CubemapFaceImage{format, 1, 4, pixel}, z.u, z.v, z.centre, true);
        for (int i = 0; i < 27; ++i)
            EXPECT_EQ(before.sh[i], sh.sh[i]) << "format " << format << ", coefficient " << i;
    }
}

TEST(SharedExponentColor, EncodesAsTheTableSays)
{
    struct Case
    {
        float r, g, b;
        uint32_t mantissa[3];
        uint32_t exponent;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0, 0, 0, {0, 0, 0}, 0},
        {1, 1, 1, {256, 256, 256}, 16},
        {65408, 70000, 1e30f, {511, 511, 511}, 31},
        {-1, nan, 0, {0, 0, 0}, 0},
        // The mantissa would round to 512: the next exponent takes it.
        {0.99999f, 0, 0, {256, 0, 0}, 16},
        {0.5f, 0.25f, 0.125f, {256, 128, 64}, 15},
    };
    for (const Case& c : cases)
    {
        const uint32_t word = FloatToRGB9E5(c.r, c.g, c.b);
        EXPECT_EQ(c.mantissa[0], word & 0x1FF) << c.r;
        EXPECT_EQ(c.mantissa[1], (word >> 9) & 0x1FF) << c.r;
        EXPECT_EQ(c.mantissa[2], (word >> 18) & 0x1FF) << c.r;
        EXPECT_EQ(c.exponent, word >> 27) << c.r;
    }
    float rgba[4];
    RGB9E5ToFloat(FloatToRGB9E5(1, 1, 1), rgba);
    EXPECT_EQ(1.0f, rgba[0]);
    EXPECT_EQ(1.0f, rgba[1]);
    EXPECT_EQ(1.0f, rgba[2]);
    EXPECT_EQ(1.0f, rgba[3]);
}
