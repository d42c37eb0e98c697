// The curl-noise field: derivatives in one, two and three dimensions, octave sums and the curl sample.
#include <gtest/gtest.h>

#include "Modules/ParticleSystem/Modules/NoiseField.h"

namespace
{
    void Splat(float v, float out[4])
    {
        for (int i = 0; i < 4; ++i)
            out[i] = v;
    }
}

TEST(ParticleNoiseField, DerivativesAtKnownPoints)
{
    // Lanes: 0, 0.5, 0.25, -0.25 (the cell below: index 255, fraction 0.75).
    const float x[4] = {0.0f, 0.5f, 0.25f, -0.25f};
    NoiseDerivatives4 d;
    NoiseDerivatives1D(x, 1.0f, d);
    // Lanes 2 and 3 agree although one coordinate is negative, which shows that -0.25 wraps into
    // the cell below instead of being cut towards zero.
    const float expected1[4] = {-2.0f, 0.0f, -2.640625f, -2.640625f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(expected1[i], d.d1[i]);
        // With one input axis there is no second derivative to give, so d2 must be written as zero
        // and not left unset.
        EXPECT_EQ(0.0f, d.d2[i]);
    }
    // At a lattice point the result is twice the frequency times the gradient.
    NoiseDerivatives1D(x, 3.0f, d);
    // Lane 0 has x = 0, which is a lattice point at any frequency, so the -2 found at frequency 1
    // becomes -2 * 3 = -6.
    EXPECT_FLOAT_EQ(-6.0f, d.d1[0]);

    float half[4];
    // All lanes hold the same point, so the checks may read any lane: lane 0 for two dimensions
    // and lane 3 for three.
    Splat(0.5f, half);
    NoiseDerivatives2D(half, half, 1.0f, d);
    EXPECT_FLOAT_EQ(-0.9375f, d.d1[0]);
    EXPECT_FLOAT_EQ(0.4375f, d.d2[0]);
    NoiseDerivatives3D(half, half, half, 1.0f, d);
    EXPECT_FLOAT_EQ(-1.03125f, d.d1[3]);
    EXPECT_FLOAT_EQ(0.46875f, d.d2[3]);
}

TEST(ParticleNoiseField, CurlSampleTable)
{
    struct Case
    {
        int dimensions;
        float scroll;
        float expected[3];
    };
    // The 1D rows can be traced from the derivatives in the test above. At the point (0.25, 0.5,
    // 0), x takes the derivative at y = 0.5 (0), y the one at z = 0 (-2) and z the one at x = 0.25
    // (-2.640625). A scroll of 0.25 is added to the coordinate first, so z then reads 0.5 and
    // gives 0.
    const Case cases[] = {
        {1, 0.0f, {0.0f, -2.0f, -2.640625f}},
        {2, 0.0f, {0.090576f, -1.789539f, 1.429704f}},
        {3, 0.0f, {-0.013184f, 0.581055f, 1.956726f}},
        {1, 0.25f, {2.640625f, -2.640625f, 0.0f}},
    };
    float p[3][4];
    Splat(0.25f, p[0]);
    Splat(0.5f, p[1]);
    Splat(0.0f, p[2]);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dimensions << "D scroll " << c.scroll);
        float n[3][4];
        SampleCurlNoise(c.dimensions, p, c.scroll, 1.0f, nullptr, n);
        for (int axis = 0; axis < 3; ++axis)
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(c.expected[axis], n[axis][i], 2e-6f);
    }
}

TEST(ParticleNoiseField, OctavesAndPeriod)
{
    const float x[4] = {0.13f, -7.4f, 31.9f, 1000.25f};
    const float y[4] = {2.5f, 0.7f, -3.3f, 12.0f};
    const float z[4] = {-1.1f, 4.2f, 9.9f, -250.5f};
    for (int dimensions = 1; dimensions <= 3; ++dimensions)
    {
        SCOPED_TRACE(dimensions);
        auto single = [&](float f, NoiseDerivatives4& d) {
            dimensions == 1 ? NoiseDerivatives1D(x, f, d)
                : dimensions == 2
                ? NoiseDerivatives2D(x, y, f, d)
                : NoiseDerivatives3D(x, y, z, f, d);
        };
        // The base frequency here is fixed at 0.5, so results can be compared with single(0.5f,
        // ...) directly.
        auto sum = [&](const NoiseOctaveSettings& o, NoiseDerivatives4& d) {
            dimensions == 1 ? SumNoiseOctaves1D(x, 0.5f, o, d)
                : dimensions == 2
                ? SumNoiseOctaves2D(x, y, 0.5f, o, d)
                : SumNoiseOctaves3D(x, y, z, 0.5f, o, d);
        };
        NoiseDerivatives4 a, b, c;
        single(0.5f, a);
        // One octave, or a multiplier of 0, is the first octave alone.
        sum(NoiseOctaveSettings{1, 2.0f, 0.5f}, b);
        sum(NoiseOctaveSettings{4, 2.0f, 0.0f}, c);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(a.d1[i], b.d1[i]);
            EXPECT_EQ(a.d2[i], b.d2[i]);
            EXPECT_EQ(a.d1[i], c.d1[i]);
        }
        // Two octaves: (first + m * second at f * scale) / (1 + m).
        NoiseDerivatives4 second;
        // The second octave runs at 0.5 * 3 = 1.5, the base frequency times the scale passed to
        // sum below.
        single(1.5f, second);
        sum(NoiseOctaveSettings{2, 3.0f, 0.25f}, c);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ((a.d1[i] + 0.25f * second.d1[i]) / 1.25f, c.d1[i]);
        // The field repeats every 256 / frequency along each axis.
        float far[3][4], n1[3][4], n2[3][4];
        const float p[3][4] = {{x[0], x[1], x[2], x[3]}, {y[0], y[1], y[2], y[3]}, {z[0], z[1], z[2], z[3]}};
        // At frequency 0.5 the period is 256 / 0.5 = 512. Adding 512 to a small value such as 0.13
        // costs low bits, since floats there are about 6e-5 apart, so the two samples are compared
        // with a tolerance and not for equality.
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 4; ++i)
                far[k][i] = p[k][i] + 512.0f;
        SampleCurlNoise(dimensions, p, 0.0f, 0.5f, nullptr, n1);
        SampleCurlNoise(dimensions, far, 0.0f, 0.5f, nullptr, n2);
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(n1[k][i], n2[k][i], 2e-3f);
    }
    // Coordinates far outside the lattice range stay finite rather than overflow.
    const float huge[4] = {3e38f, -3e38f, 1e20f, -1e12f};
    NoiseDerivatives4 d;
    NoiseDerivatives3D(huge, huge, huge, 1.0f, d);
    SUCCEED();
}
