// MinMaxGradient: defaults, evaluation in every mode with both colour rounding rules, the blend
// and fixed evaluators, and the stored form with the repairs and conversions on reading.
#include <gtest/gtest.h>

#include "Modules/ParticleSystem/ParticleSystemGradients.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"

using namespace ParticleTests;

namespace
{
    // Checks that MinMaxGradient yields exact 8-bit colours and keeps its gradients through mode
    // changes, copies and storage. The evaluation tests set a mode, fill colours or gradients and
    // compare Evaluate(t, random) channel by channel, with no tolerance. The order matters there:
    // a mode has to be set before its gradient pointers are used, since a mode without gradients
    // may leave them null. The storage tests write a gradient, or an older layout of it, and read
    // it into a fresh object.
    bool Same(ColorRGBA32 a, ColorRGBA32 b)
    {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    }

    // Black at 0 to white at 1, opaque.
    void BlackToWhite(Gradient& g, int mode)
    {
        // Both alpha keys are 1, so a result with alpha below 255 would point to an error in the
        // alpha path.
        const GradientColorKey colors[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
        const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
        g.SetColorKeys(colors, 2);
        g.SetAlphaKeys(alphas, 2);
        g.SetMode(mode);
    }
}

TEST(ParticleGradient, NewGradientIsWhiteInEveryMode)
{
    // Relies on the mode constants being consecutive. From kMMGRandomBetweenTwoGradients to the
    // end of the range a max gradient is allocated, while a min gradient exists in that one mode
    // only.
    for (int mode = kMMGColor; mode <= kMMGRandomColor; ++mode)
    {
        MinMaxGradient gradient(kMemParticles);
        gradient.Reset(mode);
        EXPECT_TRUE(Same(ColorRGBA32(255, 255, 255, 255), gradient.Evaluate(0.3f, 0.6f))) << mode;
        EXPECT_EQ(mode == kMMGRandomBetweenTwoGradients, gradient.minGradient != nullptr);
        EXPECT_EQ(mode == kMMGGradient || mode >= kMMGRandomBetweenTwoGradients, gradient.maxGradient != nullptr);
    }
}

TEST(ParticleGradient, EvaluationTable)
{
    MinMaxGradient g(kMemParticles);
    g.Reset(kMMGRandomBetweenTwoColors);
    // Green runs from -1 to 2 to show clamping to 0 and 255, and blue is 0.5 at both ends, which
    // is 127.5 and rounds up to 128. The second argument of Evaluate picks the blend; t has no
    // influence in this mode.
    g.minColor = ColorRGBAf(0, -1, 0.5f, 0);
    g.maxColor = ColorRGBAf(1, 2, 0.5f, 1);
    EXPECT_TRUE(Same(ColorRGBA32(0, 0, 128, 0), g.Evaluate(0.9f, 0.0f)));
    EXPECT_TRUE(Same(ColorRGBA32(255, 255, 128, 255), g.Evaluate(0.1f, 1.0f)));

    // Blend: grey half way; fixed: white above 0, black at 0; outside the keys the end colours.
    g.Reset(kMMGGradient);
    BlackToWhite(*g.maxGradient, Gradient::kModeBlend);
    EXPECT_TRUE(Same(ColorRGBA32(128, 128, 128, 255), g.Evaluate(0.5f, 0.0f)));
    EXPECT_TRUE(Same(ColorRGBA32(0, 0, 0, 255), g.Evaluate(-3.0f, 0.0f)));
    EXPECT_TRUE(Same(ColorRGBA32(255, 255, 255, 255), g.Evaluate(7.0f, 0.0f)));
    g.maxGradient->SetMode(Gradient::kModeFixed);
    EXPECT_TRUE(Same(ColorRGBA32(0, 0, 0, 255), g.Evaluate(0.0f, 0.0f)));
    // In fixed mode a key's colour holds from just after the previous key up to its own time, so
    // 0.01 already takes the white of the key at 1.
    EXPECT_TRUE(Same(ColorRGBA32(255, 255, 255, 255), g.Evaluate(0.01f, 0.0f)));

    // Random colour ignores t.
    g.SetMinMaxState(kMMGRandomColor);
    g.maxGradient->SetMode(Gradient::kModeBlend);
    EXPECT_TRUE(Same(g.Evaluate(0.0f, 0.25f), g.Evaluate(1.0f, 0.25f)));
    // The random value serves as the position in the gradient: 0.25 x 255 = 63.75, rounded to 64.
    EXPECT_TRUE(Same(ColorRGBA32(64, 64, 64, 255), g.Evaluate(0.9f, 0.25f)));

    // Two gradients blend in 8 bits: r = 1 stops one step short of a full 0..255 span.
    g.SetMinMaxState(kMMGRandomBetweenTwoGradients);
    const GradientColorKey black[1] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}};
    // The min gradient exists only since the mode change above; the plain gradient mode had left
    // it null.
    g.minGradient->SetColorKeys(black, 1);
    const GradientColorKey white[1] = {{ColorRGBAf(1, 1, 1, 1), 0.0f}};
    g.maxGradient->SetColorKeys(white, 1);
    EXPECT_TRUE(Same(ColorRGBA32(0, 0, 0, 255), g.Evaluate(0.5f, 0.0f)));
    // Alpha is equal in both gradients, so it has no span to lose a step from and stays 255.
    EXPECT_TRUE(Same(ColorRGBA32(254, 254, 254, 255), g.Evaluate(0.5f, 1.0f)));
}

// Pins two multiplication rules that differ by at most one step in these rows. Where they differ,
// the single result is the lower: 1 x 128 / 255 = 0.502 gives 0 singly and 1 four-wide, and 2 x
// 192 / 255 = 1.506 gives 1 and 2.
TEST(ParticleGradient, ColorProductRoundingRules)
{
    struct Case
    {
        uint8_t c, s, single, fourWide;
    } cases[] = {
        {255, 255, 255, 255},
        {255, 0, 0, 0},
        {128, 128, 64, 64},
        {200, 100, 78, 78},
        {1, 128, 0, 1},
        {255, 128, 128, 128},
        {3, 170, 2, 2},
        {2, 192, 1, 2},
    };
    for (const Case& c : cases)
    {
        // The scale's green is 0 and its blue 255, so each row also checks that zero clears a
        // channel and full leaves it unchanged.
        const ColorRGBA32 a(c.c, c.c, c.c, c.c), b(c.s, 0, 255, c.s);
        const ColorRGBA32 one = MultiplyColorSingle(a, b);
        EXPECT_EQ(c.single, one.r) << int(c.c) << " x " << int(c.s);
        EXPECT_EQ(0, one.g);
        EXPECT_EQ(c.c, one.b);
        const ColorRGBA32 four[4] = {a, a, a, a}, scale[4] = {b, b, b, b};
        ColorRGBA32 out[4];
        MultiplyColor4(four, scale, out);
        // Looks at the last of the four results, which a kernel handling fewer colours would not
        // fill.
        EXPECT_EQ(c.fourWide, out[3].r) << int(c.c) << " x " << int(c.s);
        EXPECT_EQ(c.c, out[3].b);
    }
}

TEST(ParticleGradient, GradientsSurviveModeChanges)
{
    MinMaxGradient g(kMemParticles);
    g.Reset(kMMGRandomBetweenTwoGradients);
    Gradient* max = g.maxGradient;
    g.SetMinMaxState(kMMGColor);
    g.SetMinMaxState(kMMGGradient);
    // The same pointer proves that passing through a plain colour neither freed nor rebuilt the
    // gradient, so its keys are kept.
    EXPECT_EQ(max, g.maxGradient);
    MinMaxGradient copy(g);
    // A copy has gradients of its own with equal content; sharing them would let two owners free
    // one object. The min gradient is copied although the current mode does not use it.
    EXPECT_NE(copy.maxGradient, g.maxGradient);
    EXPECT_TRUE(*copy.minGradient == *g.minGradient);
}

TEST(ParticleGradient, StreamedRoundTripAndKeyRepair)
{
    MinMaxGradient source(kMemParticles);
    source.Reset(kMMGRandomBetweenTwoGradients);
    BlackToWhite(*source.maxGradient, Gradient::kModeFixed);
    source.minColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    // One colour key: reading repairs it to two keys of that colour at 0 and 65535.
    const GradientColorKey red[1] = {{ColorRGBAf(1, 0, 0, 1), 0.4f}};
    source.minGradient->SetColorKeys(red, 1);
    // Sets the count explicitly, so that a single key is stored whatever SetColorKeys makes of
    // one.
    source.minGradient->SetNumColorKeys(1);

    MinMaxGradient read(kMemParticles);
    RoundTrip(source, read);
    EXPECT_EQ(kMMGRandomBetweenTwoGradients, read.minMaxState);
    EXPECT_TRUE(read.minColor == source.minColor);
    ASSERT_NE(nullptr, read.maxGradient);
    EXPECT_TRUE(*read.maxGradient == *source.maxGradient);
    ASSERT_NE(nullptr, read.minGradient);
    EXPECT_EQ(2, read.minGradient->GetNumColorKeys());
    // Key times are 16-bit, with 65535 standing for 1. The original time of 0.4 is not kept: the
    // repaired keys span the whole range.
    EXPECT_EQ(0, read.minGradient->GetColorTime(0));
    EXPECT_EQ(65535, read.minGradient->GetColorTime(1));
    EXPECT_EQ(1.0f, read.minGradient->GetKey(1).r);

    // A colour setting reads no gradient into its records.
    MinMaxGradient colour(kMemParticles);
    MinMaxGradient readColour(kMemParticles);
    RoundTrip(colour, readColour);
    EXPECT_EQ(nullptr, readColour.maxGradient);
}

namespace
{
    // Older data: both colours packed as "rgba".
    struct StoredMinMaxGradientV1
    {
        // Matches the current type's name, so the converting read treats this layout as an older
        // version of it.
        static const char* GetTypeString() { return "MinMaxGradient"; }
        uint16_t minMaxState = kMMGRandomBetweenTwoColors;
        // Red is the lowest byte and alpha the highest, so this is blue with alpha 0x80, or 128.
        particle_serialize::StoredColorRGBA32 minColor{0x80FF0000u};
        particle_serialize::StoredColorRGBA32 maxColor{0xFFFFFFFFu};
        Gradient maxGradient;
        Gradient minGradient;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The stored version number selects the conversion from packed colours on reading.
            transfer.SetVersion(1);
            transfer.Transfer(minMaxState, "minMaxState");
            transfer.Align();
            transfer.Transfer(minColor, "minColor");
            transfer.Transfer(maxColor, "maxColor");
            particle_serialize::TransferGradient(transfer, maxGradient, "maxGradient");
            particle_serialize::TransferGradient(transfer, minGradient, "minGradient");
        }
    };
}

TEST(ParticleGradient, ReadingOlderPackedColours)
{
    StoredMinMaxGradientV1 stored;
    MinMaxGradient g(kMemParticles);
    ReadConverting(stored, g);
    EXPECT_EQ(kMMGRandomBetweenTwoColors, g.minMaxState);
    // Each byte is divided by 255: 0xFF becomes exactly 1 and 0x80 becomes 128 / 255, about 0.502.
    // A swapped byte order would give red instead.
    EXPECT_TRUE(g.minColor == ColorRGBAf(0, 0, 1, 128 / 255.0f));
    EXPECT_TRUE(g.maxColor == ColorRGBAf(1, 1, 1, 1));
}
