/*
 * Checks lighting stored as nine coefficients for each of three colour channels, and the
 * conversion of a colour temperature to RGB. Lights and ambient colour accumulate into the
 * coefficients, which are then packed into seven shader vectors. Those vectors can also be read
 * back from a property sheet, with defaults where nothing is set.
 */
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SphericalHarmonicsL2, DirectionalLightAndPacking)
{
    SphericalHarmonicsL2 sh;
    // Adding a light accumulates, so the coefficients must be cleared first.
    sh.SetZero();
    sh.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(1, 0, 0, 1));
    for (int k = 0; k < 3; ++k)
    {
        for (int i = 0; i < 9; ++i)
        {
            // Along z every term with a factor of x or y vanishes, which leaves 0, 2 and 6. The
            // light is pure red, so the other channels stay at exactly zero.
            const bool touched = k == 0 && (i == 0 || i == 2 || i == 6);
            EXPECT_EQ(sh.GetCoefficient(k, i) != 0.0f, touched) << k << " " << i;
        }
    }
    EXPECT_NEAR(sh.GetCoefficient(0, 0), 2.956793f * 0.2820948f * 0.2820948f, 1e-6f);
    EXPECT_NEAR(sh.GetCoefficient(0, 2), 2.956793f * 0.48860252f * 0.325735f, 1e-6f);
    EXPECT_NEAR(sh.GetCoefficient(0, 6), 2.956793f * 0.9461747f * 0.078847893f * (2.0f / 3.0f), 1e-6f);

    // Sign conventions of the odd terms.
    SphericalHarmonicsL2 x;
    x.SetZero();
    x.AddDirectionalLight(Vector3f(1, 0, 0), ColorRGBAf(0, 1, 0, 1));
    EXPECT_GT(x.GetCoefficient(1, 3), 0.0f);  // -x times a negative band constant
    EXPECT_GT(x.GetCoefficient(1, 8), 0.0f);

    // Numbering the values 1 to 27 makes each packed number reveal its source: coefficient i of
    // channel k holds 9 * k + i + 1.
    SphericalHarmonicsL2 s;
    for (int i = 0; i < 27; ++i)
        s.sh[i] = static_cast<float>(i + 1);
    Vector4f c[7];
    s.GetShaderConstants(c);
    // Coefficient 6 belongs to 3z² - 1. Its -1 is folded into the constant here, 1 - 7 = -6, and
    // its factor 3 appears in c[3] as 3 * 7 = 21.
    EXPECT_EQ(c[0], Vector4f(4, 2, 3, 1 - 7));
    EXPECT_EQ(c[1], Vector4f(13, 11, 12, 10 - 16));
    EXPECT_EQ(c[3], Vector4f(5, 6, 21, 8));
    EXPECT_EQ(c[5], Vector4f(23, 24, 75, 26));
    // The last vector gathers coefficient 8 of each channel.
    EXPECT_EQ(c[6], Vector4f(9, 18, 27, 1));

    SphericalHarmonicsL2 sum = s;
    sum += s;
    EXPECT_EQ(sum.sh[26], 54.0f);
    sum.AddWeighted(s, -2.0f);
    EXPECT_EQ(sum.sh[26], 0.0f);
    // The coefficients have just cancelled to zero, so the ambient colour shows up unscaled in
    // coefficient 0. The alpha of 9 reaches none of the three.
    sum.AddAmbient(ColorRGBAf(0.5f, 0.25f, 2.0f, 9.0f));
    EXPECT_EQ(sum.GetCoefficient(0, 0), 0.5f);
    EXPECT_EQ(sum.GetCoefficient(1, 0), 0.25f);
    EXPECT_EQ(sum.GetCoefficient(2, 0), 2.0f);
}

TEST(SphericalHarmonicsL2, ShaderConstantsFromAPropertySheet)
{
    Vector4f out[7];
    GetSHShaderConstants(out, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], Vector4f(0, 0, 0, 0));
    // Without a sheet the result is all zeros, except for the 1 in the last w.
    EXPECT_EQ(out[6], Vector4f(0, 0, 0, 1));

    ShaderPropertySheet sheet;
    // Entry i is read from built-in code 68 + i, so 67 lies just below the range. A lookup that
    // was off by one would put these nines in out[0].
    sheet.SetVector(ShaderPropertySheet::BuiltinNameCode(67), Vector4f(9, 9, 9, 9));
    sheet.SetVector(ShaderPropertySheet::BuiltinNameCode(70), Vector4f(1, 2, 3, 4));
    sheet.SetVector(ShaderPropertySheet::BuiltinNameCode(74), Vector4f(5, 6, 7, 8));
    sheet.SetVector(70, Vector4f(7, 7, 7, 7));  // a user property with the same number is not built in
    // Setting a name again replaces its value, so w must come back as 5.
    sheet.SetVector(ShaderPropertySheet::BuiltinNameCode(70), Vector4f(1, 2, 3, 5));
    GetSHShaderConstants(out, &sheet);
    EXPECT_EQ(out[2], Vector4f(1, 2, 3, 5));
    EXPECT_EQ(out[6], Vector4f(5, 6, 7, 8));
    EXPECT_EQ(out[0], Vector4f(0, 0, 0, 0));
}

TEST(ColorTemperature, ChannelsByRange)
{
    const ColorRGBAf warm = CorrelatedColorTemperatureToRGB(2000.0f);
    EXPECT_EQ(warm.r, 1.0f);
    EXPECT_LT(warm.b, warm.g);
    EXPECT_EQ(warm.a, 1.0f);

    const ColorRGBAf cold = CorrelatedColorTemperatureToRGB(12000.0f);
    EXPECT_EQ(cold.b, 1.0f);
    EXPECT_LT(cold.r, 1.0f);

    // At t = 6.57 red and blue both come from their formulas.
    const ColorRGBAf edge = CorrelatedColorTemperatureToRGB(6570.0f);
    // The formulas work in thousands of kelvin. At 6.57 red comes to about 1.004 and is capped at
    // 1, while blue is about 0.998.
    const float t = 6.57f;
    EXPECT_FLOAT_EQ(edge.r,
        std::min(1.0f, (0.216422f * t + 1.35651f + 0.000633715f * t * t) / (0.918711f * t - 3.24223f)));
    EXPECT_FLOAT_EQ(edge.b,
        std::min(1.0f, (-523.53f * t + 348.963f + 183.62f * t * t) / (-214.52f * t + 2848.82f + 78.8614f * t * t)));

    // Input is clamped to 1000..40000, so values outside give exactly the colour at the nearer
    // end.
    EXPECT_EQ(CorrelatedColorTemperatureToRGB(500.0f), CorrelatedColorTemperatureToRGB(1000.0f));
    EXPECT_EQ(CorrelatedColorTemperatureToRGB(100000.0f), CorrelatedColorTemperatureToRGB(40000.0f));
    // NaN compares false with everything, so the clamp has to be arranged to send it to the lower
    // end.
    const ColorRGBAf low = CorrelatedColorTemperatureToRGB(std::nanf(""));
    EXPECT_EQ(low, CorrelatedColorTemperatureToRGB(1000.0f));
    // The sweep runs past both ends of the clamped range.
    for (float k = 0.0f; k <= 50000.0f; k += 250.0f)
    {
        const ColorRGBAf c = CorrelatedColorTemperatureToRGB(k);
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_GE(c[i], 0.0f) << k;
            ASSERT_LE(c[i], 1.0f) << k;
        }
    }
}
