// Colour by speed: the render colours of the buffer, one particle's colour, and the stored form.
#include <gtest/gtest.h>

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModuleSet.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"

namespace
{
    // Black at speed 0 to opaque white at the range's end.
    void MakeBlackToWhite(ColorBySpeedModule& module)
    {
        module.gradient.Reset(kMMGGradient);
        const GradientColorKey colors[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
        module.gradient.GetOrCreateMaxGradient().SetColorKeys(colors, 2);
    }

    // Five particles moving along x at the given speeds (the spare lanes copy the last), all one colour.
    void FillMoving(ParticleSystemParticles& ps, const float speeds[5], uint32_t color)
    {
        ParticleTests::AddTestParticles(ps, 5, [&](size_t i) {
            const size_t k = i < 5 ? i : 4;
            for (int c = 0; c < 3; ++c)
                ps.velocity[c].data()[i] = ps.animatedVelocity[c].data()[i] = 0.0f;
            ps.velocity[0].data()[i] = speeds[k] * 0.6f;
            ps.animatedVelocity[1].data()[i] = speeds[k] * 0.8f;
            ps.color.data()[i] = color;
            ps.agePercent.data()[i] = 50.0f;
            ps.randomSeed.data()[i] = 17u + uint32_t(i);
        });
    }
}

TEST(ParticleColorBySpeed, RenderColoursFollowTheSpeedOverTheRange)
{
    ParticleSystemModuleSet modules(kMemParticles);
    ParticleSystemParticles ps(kMemParticles);
    const float speeds[5] = {0.0f, 5.0f, 20.0f, 10.0f, 2.5f};
    FillMoving(ps, speeds, PackParticleColor32(ColorRGBA32(200, 100, 255, 80)));
    ColorRGBA32 colors[8];

    // A reset module leaves every colour as it is.
    modules.colorBySpeed.enabled = true;
    ParticleSystem::UpdateRenderModules(modules, ps, colors, false);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(PackParticleColor32(ColorRGBA32(200, 100, 255, 80)), PackParticleColor32(colors[i])) << i;

    // Range 0 to 10, black to white: at rest black (alpha kept), at 5 the gradient byte 127, at the
    // end and past it unchanged, every entry of both groups.
    MakeBlackToWhite(modules.colorBySpeed);
    modules.colorBySpeed.range = Vector2f(0.0f, 10.0f);
    ParticleSystem::UpdateRenderModules(modules, ps, colors, false);
    const int gradientByte[8] = {0, 127, 255, 255, 63, 63, 63, 63};
    for (size_t i = 0; i < 8; ++i)
    {
        const int g = gradientByte[i];
        auto scaled = [g](int p) { return ((p * g + 128) + ((p * g + 128) >> 8)) >> 8; };
        const ColorRGBA32 c = colors[i];
        EXPECT_EQ(scaled(200), c.r) << i;
        EXPECT_EQ(scaled(100), c.g) << i;
        EXPECT_EQ(scaled(255), c.b) << i;
        EXPECT_EQ(80, c.a) << i;
    }

    // A reversed range: slow particles take the end colour, fast ones the start.
    modules.colorBySpeed.range = Vector2f(10.0f, 0.0f);
    ParticleSystem::UpdateRenderModules(modules, ps, colors, false);
    EXPECT_EQ(200, colors[0].r);
    EXPECT_EQ(0, colors[2].r);

    // Random between two colours ignores the speed: each particle its own value.
    modules.colorBySpeed.gradient.Reset(kMMGRandomBetweenTwoColors);
    modules.colorBySpeed.gradient.minColor = ColorRGBAf(0, 0, 0, 1);
    modules.colorBySpeed.gradient.maxColor = ColorRGBAf(1, 1, 1, 1);
    ParticleSystem::UpdateRenderModules(modules, ps, colors, false);
    for (size_t i = 0; i < 5; ++i)
    {
        const float r = ParticleRandom(ps.randomSeed[i], 1089181156u);
        const int g = PackParticleColor(ColorRGBAf(r, r, r, 1)).r;
        EXPECT_EQ(((255 * g + 128) + ((255 * g + 128) >> 8)) >> 8, colors[i].b) << i;
    }
}

TEST(ParticleColorBySpeed, OneParticlesColourRoundsAsSingleColoursDo)
{
    ColorBySpeedModule module(kMemParticles);
    module.gradient.Reset(kMMGColor);
    module.gradient.maxColor = ColorRGBAf(128.0f / 255.0f, 1.0f, 0.0f, 1.0f);
    Particle record{};
    // Byte 1 times 128: the buffer pass rounds to 1, one particle truncates to 0; 255 leaves 200.
    ColorRGBA32 c(1, 200, 200, 255);
    module.MultiplyColor(record, c);
    EXPECT_EQ(0, c.r);
    EXPECT_EQ(200, c.g);
    EXPECT_EQ(0, c.b);
    EXPECT_EQ(255, c.a);

    ParticleSystemModuleSet modules(kMemParticles);
    modules.colorBySpeed.enabled = true;
    modules.colorBySpeed.gradient.Reset(kMMGColor);
    modules.colorBySpeed.gradient.maxColor = module.gradient.maxColor;
    ParticleSystemParticles ps(kMemParticles);
    const float speeds[5] = {0, 0, 0, 0, 0};
    FillMoving(ps, speeds, PackParticleColor32(ColorRGBA32(1, 200, 200, 255)));
    ColorRGBA32 colors[8];
    ParticleSystem::UpdateRenderModules(modules, ps, colors, false);
    EXPECT_EQ(1, colors[0].r);

    // The speed of one record: exactly |velocity + animated velocity| = 5 on the range 0 to 10.
    MakeBlackToWhite(module);
    module.range = Vector2f(0.0f, 10.0f);
    record.velocity[0] = 3.0f;
    record.animatedVelocity[1] = 4.0f;
    ColorRGBA32 half(255, 255, 255, 255);
    module.MultiplyColor(record, half);
    EXPECT_EQ(MultiplyColorSingle(ColorRGBA32(255, 255, 255, 255), module.gradient.Evaluate(0.5f, 0.0f)).r, half.r);
    EXPECT_NEAR(127, half.r, 1);
}

TEST(ParticleColorBySpeed, StoredFormKeepsTheGradientAndClampsTheRange)
{
    ColorBySpeedModule source(kMemParticles);
    source.enabled = true;
    MakeBlackToWhite(source);
    source.range = Vector2f(-3.0f, 4.0f);
    ColorBySpeedModule read(kMemParticles);
    ParticleTests::RoundTrip(source, read);
    EXPECT_TRUE(read.enabled);
    EXPECT_EQ(Vector2f(0.0f, 4.0f), read.range);
    EXPECT_EQ(kMMGGradient, read.gradient.minMaxState);
    ASSERT_NE(nullptr, read.gradient.maxGradient);
    EXPECT_EQ(PackParticleColor(ColorRGBAf(0, 0, 0, 1)).r, read.gradient.Evaluate(0.0f, 0.0f).r);

    // No order between the ends is kept; a reset goes back to white over (0, 1).
    source.range = Vector2f(3.0f, 1.0f);
    ParticleTests::RoundTrip(source, read);
    EXPECT_EQ(Vector2f(3.0f, 1.0f), read.range);
    read.ResetDefaults();
    EXPECT_FALSE(read.enabled);
    EXPECT_EQ(Vector2f(0.0f, 1.0f), read.range);
    EXPECT_EQ(255, read.gradient.Evaluate(0.0f, 0.0f).r);
}

// Two gradients blend by the particle's random byte; a fixed gradient takes the next key's colour.
TEST(ParticleColorBySpeed, TwoGradientsBlendByTheRandomByteAndFixedGradientsStep)
{
    ParticleSystemModuleSet modules(kMemParticles);
    ParticleSystemParticles ps(kMemParticles);
    const float speeds[5] = {0.0f, 2.0f, 5.0f, 7.0f, 10.0f};
    FillMoving(ps, speeds, PackParticleColor32(ColorRGBA32(255, 255, 255, 255)));
    ColorRGBA32 colors[8];
    modules.colorBySpeed.enabled = true;
    modules.colorBySpeed.range = Vector2f(0.0f, 10.0f);
    MinMaxGradient& g = modules.colorBySpeed.gradient;
    g.Reset(kMMGRandomBetweenTwoGradients);
    const GradientColorKey lo[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 0, 1), 1.0f}};
    const GradientColorKey hi[2] = {{ColorRGBAf(200 / 255.0f, 0, 0, 1), 0.0f},
        {ColorRGBAf(200 / 255.0f, 0, 0, 1), 1.0f}};
    g.GetOrCreateMinGradient().SetColorKeys(lo, 2);
    g.GetOrCreateMaxGradient().SetColorKeys(hi, 2);
    ParticleSystem::UpdateRenderModules(modules, ps, colors, false);
    for (size_t i = 0; i < 5; ++i)
    {
        const float r = ParticleRandom(ps.randomSeed[i], 1089181156u);
        const int k = int(r * 255.0f);
        EXPECT_EQ((200 * k + 128) >> 8, colors[i].r) << i;
    }
    g.Reset(kMMGGradient);
    Gradient& fixed = g.GetOrCreateMaxGradient();
    const GradientColorKey keys[3] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 0.5f},
        {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    fixed.SetColorKeys(keys, 3);
    fixed.SetMode(1);
    ParticleSystem::UpdateRenderModules(modules, ps, colors, false);
    const int expected[5] = {128, 128, 255, 255, 255};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], colors[i].r) << i;
}

// The buffer pass sums the squared speed as x² + (y² + z²): for this velocity the other order gives
// a squared speed one step larger and the gradient byte 143 instead of 142.
TEST(ParticleColorBySpeed, SquaredSpeedAddsYAndZFirst)
{
    ParticleSystemModuleSet modules(kMemParticles);
    modules.colorBySpeed.enabled = true;
    MakeBlackToWhite(modules.colorBySpeed);
    ParticleSystemParticles ps(kMemParticles);
    const float v[3] = {0x1.ae49eap-2f, 0x1.74e39cp-2f, 0x1.2a46a2p-4f};
    ParticleTests::AddTestParticles(ps, 1, [&](size_t i) {
        for (int c = 0; c < 3; ++c)
        {
            ps.velocity[c].data()[i] = v[c];
            ps.animatedVelocity[c].data()[i] = 0.0f;
        }
        ps.color.data()[i] = 0xFFFFFFFFu;
        ps.randomSeed.data()[i] = 1u;
    });
    ColorRGBA32 colors[4];
    ParticleSystem::UpdateRenderModules(modules, ps, colors, false);
    EXPECT_EQ((255 * 142 + 128) >> 8, colors[0].r);
}
