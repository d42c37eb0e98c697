/*
 * Pins down how a Gradient stores its keys, how four times are evaluated at once, and how Bake
 * merges both key lists into one table. Colour and alpha keys are set separately but share the
 * entries that GetKey returns, colour in r, g, b and alpha in a. Times are held as 16-bit steps
 * from 0 to 65535, which explains several of the tolerances and off-by-one-step values below.
 * Damaged input, such as oversized counts and NaN, is covered along with the normal cases.
 */
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/GradientEvaluate4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // Two keys at the ends of the range, so in blend mode the expected grey equals the time.
    // Callers pass 0 for blending and 1 for fixed steps.
    Gradient BlackToWhite(int mode)
    {
        Gradient g;
        GradientColorKey keys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
        g.SetColorKeys(keys, 2);
        g.SetMode(mode);
        return g;
    }
}

TEST(Gradient, DefaultIsOpaqueWhite)
{
    Gradient g;
    EXPECT_EQ(g.GetNumColorKeys(), 2);
    EXPECT_EQ(g.GetNumAlphaKeys(), 2);
    EXPECT_EQ(g.GetColorTime(1), 65535);
    EXPECT_EQ(g.GetAlphaTime(1), 65535);
    EXPECT_EQ(g.GetKey(1), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(g.GetKey(2), ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(g.GetMode(), Gradient::kModeBlend);
}

TEST(Gradient, SetKeys)
{
    Gradient g;
    GradientColorKey keys[10];
    for (int i = 0; i < 10; ++i)
        keys[i] = {ColorRGBAf(i / 10.0f, 0, 0, 0.5f), 1.0f - i / 10.0f};
    // Ten keys go in with falling times 1.0, 0.9, 0.8 and so on. The cut to eight comes before the
    // sort, so the keys at 0.2 and 0.1 are lost although they are the earliest, and entry i ends
    // up holding key 7 - i.
    g.SetColorKeys(keys, 10);
    ASSERT_EQ(g.GetNumColorKeys(), 8);
    for (int i = 0; i < 8; ++i)
    {
        // The first eight keys, sorted by time: key 7 (time 0.3) first.
        EXPECT_EQ(g.GetColorTime(i), Gradient::ConvertTime(1.0f - (7 - i) / 10.0f)) << i;
        EXPECT_FLOAT_EQ(g.GetKey(i).r, (7 - i) / 10.0f) << i;
    }
    EXPECT_EQ(g.GetKey(0).a, 1.0f);  // the alpha column stays in place

    // Stable: equal times keep their order.
    GradientAlphaKey alphas[3] = {{0.1f, 0.5f}, {0.2f, 0.25f}, {0.3f, 0.5f}};
    // The key at 0.25 moves to the front; the two at 0.5 follow as 0.1, then 0.3, in the order
    // given.
    g.SetAlphaKeys(alphas, 3);
    EXPECT_FLOAT_EQ(g.GetKey(0).a, 0.2f);
    EXPECT_FLOAT_EQ(g.GetKey(1).a, 0.1f);
    EXPECT_FLOAT_EQ(g.GetKey(2).a, 0.3f);

    // Out-of-range times clamp; NaN reads as 0.
    GradientColorKey outside[3] = {{ColorRGBAf(1, 0, 0), 1.2f}, {ColorRGBAf(0, 1, 0), -0.5f},
        {ColorRGBAf(0, 0, 1), std::nanf("")}};
    // Green (-0.5) and blue (NaN) both land on time 0, and red (1.2) lands on 65535, so red is
    // sorted last.
    g.SetColorKeys(outside, 3);
    EXPECT_EQ(g.GetColorTime(0), 0);
    EXPECT_EQ(g.GetColorTime(1), 0);
    EXPECT_EQ(g.GetColorTime(2), 65535);
    EXPECT_EQ(g.GetKey(2).r, 1.0f);

    // One key: a constant colour over the whole range, whatever its time.
    GradientColorKey one = {ColorRGBAf(0.25f, 0.5f, 0.75f), 0.3f};
    // The single key is stored twice, at 0 and 65535, and its own time of 0.3 is dropped.
    g.SetColorKeys(&one, 1);
    EXPECT_EQ(g.GetNumColorKeys(), 2);
    EXPECT_EQ(g.GetColorTime(0), 0);
    EXPECT_EQ(g.GetColorTime(1), 65535);
    EXPECT_EQ(g.GetKey(1).b, 0.75f);
    // Zero keys keep entry 0's colour.
    g.SetColorKeys(nullptr, 0);
    EXPECT_EQ(g.GetNumColorKeys(), 2);
    EXPECT_EQ(g.GetKey(0).g, 0.5f);

    Gradient repaired;
    // Forces a count below two without going through SetAlphaKeys, as loaded data might. The
    // repair copies entry 0 into entry 1.
    repaired.SetNumAlphaKeys(1);
    repaired.GetKey(0).a = 0.4f;
    repaired.EnsureTwoAlphaKeys();
    EXPECT_EQ(repaired.GetNumAlphaKeys(), 2);
    EXPECT_EQ(repaired.GetKey(1).a, 0.4f);
}

TEST(Gradient, EqualityIgnoresUnusedEntries)
{
    Gradient a, b;
    // Entries 5 and 6 lie beyond the default count of two, so what they hold must not affect the
    // comparison. Entry 1 below is in use, so a change there does.
    b.GetKey(5) = ColorRGBAf(0.3f, 0.3f, 0.3f, 0.3f);
    b.SetColorTime(6, 1234);
    EXPECT_TRUE(a == b);
    b.GetKey(1).g = 0.5f;
    EXPECT_FALSE(a == b);
    Gradient c;
    c.SetMode(Gradient::kModeFixed);
    EXPECT_FALSE(a == c);
}

TEST(Gradient, FourWideEvaluation)
{
    const float t[4] = {0.0f, 0.5f, 1.0f, -3.0f};
    float out[16];
    // Results are grouped by channel: out[0..3] is red for the four lanes, then green, blue and
    // alpha. So out[4 + 1] is green of lane 1 and out[12] is alpha of lane 0. Lane 3, at -3.0,
    // clamps to the first key.
    EvaluateGradientBlend4(BlackToWhite(0), t, out);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[1], 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(out[2], 1.0f);
    EXPECT_FLOAT_EQ(out[3], 0.0f);
    EXPECT_NEAR(out[4 + 1], 0.5f, 1e-6f);
    EXPECT_EQ(out[12], 1.0f);

    // Fixed mode takes the first key at or after the time: 0.5 already shows the white key at 1.0,
    // and only times up to 0 show black.
    EvaluateGradientFixed4(BlackToWhite(1), t, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[3], 0.0f);

    // Three keys, lanes in different segments.
    Gradient g;
    GradientColorKey keys[3] = {{ColorRGBAf(0, 0, 0), 0.0f}, {ColorRGBAf(1, 0, 0), 0.5f}, {ColorRGBAf(1, 1, 0), 1.0f}};
    g.SetColorKeys(keys, 3);
    GradientAlphaKey alphas[2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    g.SetAlphaKeys(alphas, 2);
    const float lanes[4] = {0.75f, 0.25f, 0.5f, 0.9f};
    // Lane 0 is halfway between keys 1 and 2, giving red 1 and green 0.5. Lane 3 gives green (0.9
    // - 0.5) / 0.5 = 0.8. Alpha runs from 0 to 1, so it equals the time.
    EvaluateGradientBlend4(g, lanes, out);
    EXPECT_NEAR(out[0], 1.0f, 1e-5f);
    EXPECT_NEAR(out[1], 0.5f, 1e-4f);
    EXPECT_NEAR(out[4 + 0], 0.5f, 1e-4f);
    EXPECT_NEAR(out[4 + 1], 0.0f, 1e-6f);
    EXPECT_NEAR(out[4 + 3], 0.8f, 1e-4f);
    EXPECT_NEAR(out[12 + 3], 0.9f, 1e-4f);
    ColorRGBA32 packed[4];
    EvaluateGradient4ToColor32(g, lanes, packed);
    EXPECT_EQ(packed[1], ColorRGBA32(127, 0, 0, 64));  // key 1 sits at 32768/65535, just past 0.5
    g.SetMode(Gradient::kModeFixed);
    EvaluateGradient4ToColor32(g, lanes, packed);
    // Alpha steps as well: the next alpha key after 0.75 is the one at 1.0, hence 255 and not 191.
    EXPECT_EQ(packed[0], ColorRGBA32(255, 255, 0, 255));
    EXPECT_EQ(packed[1], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(packed[2], ColorRGBA32(255, 0, 0, 255));

    // Corrupt key counts never read past the tables.
    Gradient corrupt;
    corrupt.SetNumColorKeys(200);
    corrupt.SetNumAlphaKeys(9);
    EvaluateGradientBlend4(corrupt, lanes, out);
    OptimizedGradient baked;
    corrupt.Bake(baked);
    EXPECT_LE(baked.count, 16);
}

TEST(Gradient, Bake)
{
    OptimizedGradient baked;
    Gradient().Bake(baked);
    // Two colour and two alpha keys share the times 0 and 1, which merge into two entries; a
    // closing entry at 1.0 makes three.
    ASSERT_EQ(baked.count, 3);
    EXPECT_EQ(baked.times[0], 0.0f);
    EXPECT_EQ(baked.times[1], 1.0f);
    EXPECT_EQ(baked.times[2], 1.0f);
    EXPECT_EQ(baked.times[3], 1.0f);  // padding
    EXPECT_EQ(baked.rcpIntervals[0], 0.0f);
    EXPECT_FLOAT_EQ(baked.rcpIntervals[1], 1.0f);
    // The last interval has zero length, so its width is floored at 0.000001 to keep the
    // reciprocal finite.
    EXPECT_FLOAT_EQ(baked.rcpIntervals[2], 1.0f / 0.000001f);
    EXPECT_EQ(baked.colors[0], ColorRGBA32(255, 255, 255, 255));

    // Sixteen distinct times: count 16, the last replaced by 1.0.
    Gradient g;
    GradientColorKey colors[8];
    GradientAlphaKey alphas[8];
    for (int i = 0; i < 8; ++i)
    {
        // Colour keys take the even sixteenths and alpha keys the odd ones, so no times merge and
        // entry j falls at j/16.
        colors[i] = {ColorRGBAf(i / 7.0f, 0, 0), (2 * i) / 16.0f};
        alphas[i] = {1.0f, (2 * i + 1) / 16.0f};
    }
    g.SetColorKeys(colors, 8);
    g.SetAlphaKeys(alphas, 8);
    g.Bake(baked);
    ASSERT_EQ(baked.count, 16);
    EXPECT_EQ(baked.times[15], 1.0f);
    // Entry 15 is left out because its time is no longer the key's own 15/16. Intervals here are
    // about 1/16, so the reciprocals are near 16, give or take the 16-bit rounding.
    for (int j = 1; j < 15; ++j)
    {
        EXPECT_LT(baked.times[j - 1], baked.times[j]);
        EXPECT_NEAR(baked.rcpIntervals[j], 1.0f / (baked.times[j] - baked.times[j - 1]), 1.0f);
    }
    EXPECT_EQ(baked.colors[2].r, 36);  // 255 / 7, rounded

    // Fixed mode lowers every time by one step.
    g = BlackToWhite(1);
    g.Bake(baked);
    ASSERT_EQ(baked.count, 3);
    EXPECT_FLOAT_EQ(baked.times[0], -1.0f / 65535.0f);
    EXPECT_FLOAT_EQ(baked.times[1], 1.0f - 1.0f / 65535.0f);
    EXPECT_EQ(baked.colors[0].r, 0);
    EXPECT_EQ(baked.colors[1].r, 255);
}

// Channels are clamped to [0, 1] before they become bytes; NaN channels (from keys read out of a
// damaged file) become 0.
TEST(Gradient, BakeTurnsNaNChannelsIntoZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 0.5 becomes 127.5 and rounds up to 128. The negated NaN checks that its sign bit makes no
    // difference.
    const float values[] = {nan, -nan, -inf, -1.0f, 0.0f, 0.5f, 1.0f, 2.0f, inf};
    const uint8_t bytes[] = {0, 0, 0, 0, 0, 128, 255, 255, 255};
    for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i)
        EXPECT_EQ(NormalizedToByte(values[i]), bytes[i]) << values[i];

    Gradient g;
    // Red and alpha are NaN in both keys, so blending cannot bring in a valid value from a
    // neighbour.
    GradientColorKey keys[2] = {{ColorRGBAf(nan, 1, 0, 1), 0.0f}, {ColorRGBAf(nan, 1, inf, 1), 1.0f}};
    g.SetColorKeys(keys, 2);
    GradientAlphaKey alphas[2] = {{nan, 0.0f}, {nan, 1.0f}};
    g.SetAlphaKeys(alphas, 2);
    OptimizedGradient baked;
    g.Bake(baked);
    ASSERT_EQ(baked.count, 3);
    EXPECT_EQ(baked.colors[0], ColorRGBA32(0, 255, 0, 0));
    EXPECT_EQ(baked.colors[1].r, 0);
    EXPECT_EQ(baked.colors[1].g, 255);
    EXPECT_EQ(baked.colors[1].a, 0);
}
