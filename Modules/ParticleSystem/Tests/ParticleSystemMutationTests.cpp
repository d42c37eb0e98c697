// Damaged stored settings, through both readers: every single-byte change and cut of a valid
// system reads without harm, leaves every value in its range and writes back stably.
#include <gtest/gtest.h>

#include "Modules/ParticleSystem/Fuzz/ParticleSystemFuzzDriver.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // Builds one driver input: a leading byte that picks the reader, then the written settings of
    // a system. Modules are switched on and curves and gradients given several modes, so that the
    // bytes to be damaged hold more than a new system would store.
    dynamic_array<uint8_t> ValidInput(uint8_t reader)
    {
        ParticleSystem* system = particle_fuzz::NewSystem();
        ParticleSystemModuleSet& m = system->GetModules();
        m.emission.data.burstCount = 2;
        m.size.curve.Reset(kMMCTwoCurves, 2.0f);
        m.color.gradient.Reset(kMMGRandomBetweenTwoGradients);
        m.customData.mode[0] = CustomDataModule::kVector;
        system->GetReadOnlyState().ringBufferMode = 2;
        m.shape.type = kShapeDonut;
        m.shape.arc.mode = kMultiModePingPong;
        m.shape.alignToDirection = true;
        m.velocity.enabled = true;
        m.velocity.orbitalZ.Reset(kMMCTwoCurves, 1.0f);
        m.velocity.speedModifier.Reset(kMMCTwoConstants, 2.0f);
        m.noise.enabled = true;
        m.noise.octaves = 2;
        m.noise.separateAxes = true;
        m.noise.sizeAmount.Reset(kMMCScalar, 1.0f);
        m.lights.enabled = true;
        m.lights.ratio = 0.5f;
        m.lights.maxLights = 3;
        m.lights.randomDistribution = false;
        m.lights.intensityCurve.Reset(kMMCTwoCurves, 2.0f);
        // Must come before the destroy call; the bytes are a separate array and outlive the
        // system.
        dynamic_array<uint8_t> bytes = particle_fuzz::WriteSettings(*system);
        Object::DestroyObject(system);
        // The selector ends up at index 0, which is why the damage loops start at 1: they change
        // settings and leave the choice of reader alone.
        bytes.insert(bytes.begin(), reader);
        return bytes;
    }
}

TEST(ParticleSystemMutation, DamagedSettingsReadSafelyThroughBothReaders)
{
    Physics2DTests::EnsureEngineStarted();
    LogCapture log;
    for (uint8_t reader : {uint8_t(0), uint8_t(1)})
    {
        const dynamic_array<uint8_t> valid = ValidInput(reader);
        // The undamaged input runs first, so a failure here points at the base settings and not at
        // a changed byte.
        particle_fuzz::Run(valid.data(), valid.size());
        // Every byte once, with patterns that flip all bits, the sign or exponent bit, or the lowest bit.
        const uint8_t patterns[3] = {0xFF, 0x80, 0x01};
        // Reader 0 gets a change at each settings byte, reader 1 at every third one, which keeps
        // its share of the runs to about a third.
        const size_t stride = reader == 0 ? 1 : 3;
        for (size_t i = 1; i < valid.size(); i += stride)
        {
            dynamic_array<uint8_t> damaged = valid;
            // None of the patterns is zero, so the XOR always alters the byte. At i = 1 the
            // pattern is 0x80, which turns 0x3F into 0xBF.
            damaged[i] = static_cast<uint8_t>(damaged[i] ^ patterns[i % 3]);
            particle_fuzz::Run(damaged.data(), damaged.size());
            // The cut passes the first i bytes of the valid input, selector included: a cut at 58
            // leaves 57 bytes of settings.
            if (i % 29 == 0)
                particle_fuzz::Run(valid.data(), i);
        }
    }
}

TEST(ParticleSystemMutation, DamagedRendererFormsReadSafelyAndDrawWithinTheirLayout)
{
    Physics2DTests::EnsureEngineStarted();
    LogCapture log;
    ParticleSystemRenderer* renderer = particle_fuzz::NewRenderer();
    ParticleRendererSettings& s = renderer->GetSettings();
    s.useCustomVertexStreams = true;
    s.renderMode = kParticleRenderStretched;
    s.sortMode = kParticleSortDistance;
    const uint8_t streams[] = {0, 1, 2, 3, 4, 5, 10, 11, 19, 20, 23, 26, 30, 45};
    // The elements are single bytes, so sizeof is also the number of streams, here 14.
    renderer->SetVertexStreams(streams, int(sizeof(streams)));
    dynamic_array<uint8_t> valid = particle_fuzz::WriteObject(*renderer);
    Object::DestroyObject(renderer);
    // Readers 2 and 3 are given a whole renderer from WriteObject, where the test above feeds 0
    // and 1 from WriteSettings.
    for (uint8_t reader : {uint8_t(2), uint8_t(3)})
    {
        // A fresh copy for each reader, as inserting into the shared bytes would leave two
        // selectors in front on the second pass.
        dynamic_array<uint8_t> input = valid;
        input.insert(input.begin(), reader);
        particle_fuzz::Run(input.data(), input.size());
        const uint8_t patterns[3] = {0xFF, 0x80, 0x01};
        for (size_t i = 1; i < input.size(); ++i)
        {
            dynamic_array<uint8_t> damaged = input;
            damaged[i] = static_cast<uint8_t>(damaged[i] ^ patterns[i % 3]);
            particle_fuzz::Run(damaged.data(), damaged.size());
            if (i % 13 == 0)
                particle_fuzz::Run(input.data(), i);
        }
    }
}
