// The noise module: defaults, stored clamps, job partition, the kernels' velocity, rotation and
// noise arrays, scrolling and the size effect.
#include <gtest/gtest.h>

#include <cstring>

#include "Modules/ParticleSystem/Modules/NoiseField.h"
#include "Modules/ParticleSystem/Modules/NoiseModule.h"
#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // Holds a module and eight particles with zero velocity and rotation, along with helpers that
    // work out the expected field apart from the kernels. The particles keep their state between
    // Update calls within a test, so a test that checks one pass must clear what earlier passes
    // left.
    struct NoiseFixture : ::testing::Test
    {
        NoiseModule module{kMemParticles};
        ParticleSystemParticles ps{kMemParticles};
        ParticleSystemReadOnlyState settings{kMemParticles};
        // One time step per lane, all equal, so the expected values can use a plain 0.1 for any
        // particle.
        float dt[4] = {0.1f, 0.1f, 0.1f, 0.1f};

        void SetUp() override
        {
            module.enabled = true;
            settings.randomSeed = 77u;
            settings.lengthInSec = 5.0f;
            // Eight particles make two full groups of four lanes.
            Fill(8);
        }

        void Fill(size_t n)
        {
            ParticleTests::AddTestParticles(ps, n, [this](size_t i) {
                for (int c = 0; c < 3; ++c)
                {
                    // Each axis starts at a different place and some coordinates are negative:
                    // particle 0 sits at (0, -1.3, -2.6). Swapped axes or a wrong floor below zero
                    // would therefore show up.
                    ps.position[c].data()[i] = 0.37f * float(i) - 1.3f * float(c);
                    ps.velocity[c].data()[i] = ps.animatedVelocity[c].data()[i] = 0.0f;
                }
                ps.rotation[2].data()[i] = 0.0f;
                ps.agePercent.data()[i] = 30.0f;
                ps.invStartLifetime.data()[i] = 1.0f;
                ps.randomSeed.data()[i] = 999u + uint32_t(i) * 7919u;
                // ApplyToSize falls back on this start size when it is told that no size was
                // written before; SizeEffect relies on the value 2.
                ps.startSize[0].data()[i] = 2.0f;
            });
        }

        void Update(bool advance = true, float time = 0.0f)
        {
            module.Update(settings, ps, 0, ps.array_size(), dt, advance, time);
        }

        // The field at particle i as the kernels sample it (system offsets, scroll, frequency).
        Vector3f Field(size_t i) const
        {
            // The offsets are drawn from the system seed, not the particle seed, so all particles
            // share one shifted field. The draws must stay in the order x, y, z to match the
            // kernels.
            SeededRandomStream stream(settings.randomSeed, 0);
            float o[3];
            for (float& v : o)
                v = 100.0f * stream.DrawFloat();
            float p[3][4], n[3][4];
            // The one particle is copied into all four lanes and the result is read from lane 0,
            // so its place in a group does not matter.
            for (int c = 0; c < 3; ++c)
                for (int lane = 0; lane < 4; ++lane)
                    p[c][lane] = ps.position[c][i] + o[c];
            // The same floor as in the kernels keeps a tiny frequency from reaching a division by
            // almost zero.
            const float f = std::max(module.frequency, 0.000001f);
            const NoiseOctaveSettings octaves{module.octaves, module.octaveScale, module.octaveMultiplier};
            // Quality 0, 1 and 2 mean one, two and three dimensions. A null octave pointer asks
            // for the single-octave sample. The module's present settings and scroll offset are
            // read here, so changing them between Update and this call would give another field.
            SampleCurlNoise(module.quality + 1, p, module.scrollOffset, f, module.octaves >= 2 ? &octaves : nullptr, n);
            return Vector3f(n[0][0], n[1][0], n[2][0]);
        }

        Vector3f Animated(size_t i) const
        {
            return Vector3f(ps.animatedVelocity[0][i], ps.animatedVelocity[1][i], ps.animatedVelocity[2][i]);
        }

        // Puts back the zero start from Fill, so that the next Update can be checked as a single
        // pass.
        void ClearVelocity()
        {
            for (auto& a : ps.animatedVelocity)
                std::fill(a.begin(), a.end(), 0.0f);
        }
    };

    void ExpectNoiseNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }
}

TEST(ParticleNoiseModule, DefaultsAndStoredClamps)
{
    NoiseModule a(kMemParticles);
    EXPECT_EQ(2, a.quality);
    EXPECT_EQ(1, a.octaves);
    EXPECT_TRUE(a.damping);
    EXPECT_EQ(0.5f, a.frequency);
    EXPECT_TRUE(a.remap.IsPolynomial());
    // The default remap curve is a straight line from -1 at 0 to 1 at 1, which puts 0 at the
    // midpoint.
    EXPECT_FLOAT_EQ(-1.0f, a.remap.Evaluate(0.0f, 1.0f));
    EXPECT_NEAR(0.0f, a.remap.Evaluate(0.5f, 1.0f), 1e-6f);
    EXPECT_FLOAT_EQ(1.0f, a.remapZ.Evaluate(1.0f, 1.0f));

    struct Case
    {
        int32_t octaves;
        int32_t expectedOctaves;
        float frequency;
        float expectedFrequency;
        float scale;
        float expectedScale;
        float multiplier;
        float expectedMultiplier;
        int32_t quality;
        int32_t expectedQuality;
    };
    // The rows cover both ends and the inside of each range: octaves 1 to 4, frequency 0.0001 to
    // 100000, scale 1 to 4, multiplier 0 to 1 and quality 0 to 2. In the first row quality 7
    // becomes 2 and scale 0.5 becomes 1.
    const Case cases[] = {
        {0, 1, 0.0f, 0.0001f, 0.5f, 1.0f, 2.0f, 1.0f, 7, 2},
        {-3, 1, 200000.0f, 100000.0f, 9.0f, 4.0f, -1.0f, 0.0f, -1, 0},
        {9, 4, 3.0f, 3.0f, 2.5f, 2.5f, 0.25f, 0.25f, 1, 1},
        {3, 3, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.octaves);
        NoiseModule stored(kMemParticles), loaded(kMemParticles), byName(kMemParticles);
        stored.octaves = c.octaves;
        stored.frequency = c.frequency;
        stored.octaveScale = c.scale;
        stored.octaveMultiplier = c.multiplier;
        stored.quality = c.quality;
        // Both constants of the curve go past the limit, one on each side, since minScalar is
        // clamped as well as scalar. positionAmount gets the same large value but has no such
        // limit and must come back as 250000.
        stored.strength.Reset(kMMCTwoConstants, 250000.0f);
        stored.strength.minScalar = -250000.0f;
        stored.remapY.scalar = 250000.0f;
        stored.positionAmount.Reset(kMMCScalar, 250000.0f);
        stored.separateAxes = true;
        ParticleTests::RoundTrip(stored, loaded);
        // The written module is checked as well as the loaded one, because the round trip clamps
        // the stored object in place.
        for (NoiseModule* m : {&loaded, &stored})
        {
            EXPECT_EQ(c.expectedOctaves, m->octaves);
            EXPECT_EQ(c.expectedFrequency, m->frequency);
            EXPECT_EQ(c.expectedScale, m->octaveScale);
            EXPECT_EQ(c.expectedMultiplier, m->octaveMultiplier);
            EXPECT_EQ(c.expectedQuality, m->quality);
            EXPECT_EQ(100000.0f, m->strength.scalar);
            EXPECT_EQ(-100000.0f, m->strength.minScalar);
            EXPECT_EQ(100000.0f, m->remapY.scalar);
            EXPECT_EQ(250000.0f, m->positionAmount.scalar);
        }
        EXPECT_TRUE(loaded.separateAxes);
        // By now stored already holds clamped values, so this checks that the converting read
        // carries them and the flag over.
        ParticleTests::ReadConverting(stored, byName);
        EXPECT_EQ(c.expectedQuality, byName.quality);
        EXPECT_TRUE(byName.separateAxes);
    }
}

TEST(ParticleNoiseModule, JobsHoldAtMostFiveHundredParticles)
{
    struct Case
    {
        size_t first, end, jobs, perJob;
    };
    // The job count is the particle count over 500, rounded up; the share per job is then rounded
    // up to a multiple of four. For 501 particles that is 2 jobs, 251 each, raised to 252, which
    // leaves 249 for the last. The range 8 to 1009 has 1001 particles and so splits like 0 to
    // 1001. An empty range gives no jobs.
    const Case cases[] = {{0, 0, 0, 0}, {0, 4, 1, 4}, {0, 500, 1, 500}, {0, 501, 2, 252}, {0, 1001, 3, 336},
        {8, 1009, 3, 336}, {0, 100000, 200, 500}, {0, 49501, 100, 496}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.end);
        size_t jobs = 0, perJob = 0;
        NoiseJobPartition(c.first, c.end, jobs, perJob);
        EXPECT_EQ(c.jobs, jobs);
        EXPECT_EQ(c.perJob, perJob);
        EXPECT_LE(perJob, 500u);
        // Whole groups of four keep two jobs from sharing one group.
        EXPECT_EQ(0u, perJob % 4);
        if (jobs > 0)
        {
            // The last job must start before the end, so none is empty, and the jobs together must
            // reach the end, so no particle is missed.
            EXPECT_LT(c.first + (jobs - 1) * perJob, c.end);
            EXPECT_GE(c.first + jobs * perJob, c.end);
        }
    }
}

TEST_F(NoiseFixture, VelocityIsTheFieldTimesStrengthDampedByFrequency)
{
    struct Case
    {
        int quality;
        int octaves;
        bool damping;
        float frequency;
    };
    // The last row has a frequency below the 0.000001 floor, so the floored value must be used
    // both for sampling and for damping.
    const Case cases[] = {{0, 1, true, 0.5f}, {1, 1, true, 0.5f}, {2, 1, true, 0.5f}, {2, 3, true, 0.5f},
        {1, 2, false, 2.0f}, {0, 4, false, 1.5f}, {2, 1, true, 0.0000001f}};
    module.strength.Reset(kMMCScalar, 3.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " octaves " << c.octaves);
        module.quality = c.quality;
        module.octaves = c.octaves;
        module.damping = c.damping;
        module.frequency = c.frequency;
        // The cases reuse the same particles, so the velocity from the case before has to go
        // first.
        ClearVelocity();
        Update();
        const float f = std::max(c.frequency, 0.000001f);
        // Damping divides the strength by the frequency: at 0.5 the field is scaled by 3 / 0.5 =
        // 6, while an undamped case at 2.0 is scaled by 3.
        for (size_t i = 0; i < 8; ++i)
            ExpectNoiseNear(Field(i) * (3.0f / (c.damping ? f : 1.0f)), Animated(i), 1e-4f);
    }
}

TEST_F(NoiseFixture, RemapSeparateAxesAndAmounts)
{
    // The default remap line clamps each component to [-2f, 2f].
    module.frequency = 1.0f;
    module.damping = false;
    module.remapEnabled = true;
    // The noise array has to be enabled before the updates that fill it; the checks on noiseValue
    // further down read it.
    ps.EnableNoiseValue();
    Update();
    for (size_t i = 0; i < 8; ++i)
    {
        const Vector3f n = Field(i);
        // At frequency 1 a component of -2.6 comes out as -2, while 1.3 passes through unchanged.
        ExpectNoiseNear(
            Vector3f(std::clamp(n.x, -2.0f, 2.0f), std::clamp(n.y, -2.0f, 2.0f), std::clamp(n.z, -2.0f, 2.0f)),
            Animated(i), 1e-4f);
    }

    // Separate strengths each take their own draw; positionAmount 0 leaves velocity alone but still
    // stores the noise.
    module.remapEnabled = false;
    module.separateAxes = true;
    module.strength.Reset(kMMCScalar, 1.0f);
    module.strengthY.Reset(kMMCScalar, 0.0f);
    module.strengthZ.Reset(kMMCTwoConstants, 4.0f);
    module.strengthZ.minScalar = 2.0f;
    ClearVelocity();
    Update();
    for (size_t i = 0; i < 8; ++i)
    {
        // Strength draws come from the particle's own seed, in the order x, y, z. The first two
        // are thrown away to reach the z draw, which is the third even though x and y are
        // constants here. A draw of 0.25 gives 2 + 2 * 0.25 = 2.5.
        SeededRandomStream stream(ps.randomSeed[i], ParticleRandomOffset::kNoiseStrength);
        stream.DrawFloat();
        stream.DrawFloat();
        const float sz = 2.0f + 2.0f * stream.DrawFloat();
        const Vector3f n = Field(i);
        ExpectNoiseNear(Vector3f(n.x, 0.0f, n.z * sz), Animated(i), 1e-4f);
        // The stored noise already includes the strength, so it equals the velocity added while
        // positionAmount is left at its default.
        EXPECT_FLOAT_EQ(n.z * sz, ps.noiseValue[2][i]);
    }
    module.positionAmount.Reset(kMMCScalar, 0.0f);
    ClearVelocity();
    Update();
    EXPECT_EQ(Vector3f(0, 0, 0), Animated(3));
    EXPECT_NE(0.0f, ps.noiseValue[0][3]);
}

TEST_F(NoiseFixture, RotationAndAccumulatedNoise)
{
    module.damping = false;
    // Two constants with scalar 0: the rotation stage is skipped.
    module.rotationAmount.Reset(kMMCTwoConstants, 0.0f);
    // A nonzero minimum shows that the skip is decided by scalar alone.
    module.rotationAmount.minScalar = 5.0f;
    Update();
    EXPECT_EQ(0.0f, ps.rotation[2][1]);
    module.rotationAmount.Reset(kMMCScalar, 2.0f);
    ps.EnableNoiseSum();
    Update();
    for (size_t i = 0; i < 8; ++i)
    {
        const Vector3f n = Field(i);
        // The first Update left rotation at zero, so this is exactly one pass: amount 2, times the
        // 0.1 step, times the fixed factor, times the z noise.
        EXPECT_FLOAT_EQ(2.0f * 0.1f * 0.008726646f * n.z, ps.rotation[2][i]);
        // The sum gathers noise times the time step, so a noise of 1 adds 0.1 in this single pass.
        EXPECT_FLOAT_EQ(n.x * 0.1f, ps.noiseSum[0][i]);
    }
    // With 3D rotation every axis turns.
    ps.Enable3DRotation();
    Update();
    // The x rotation is checked because it has taken part in this pass alone, whereas rotation[2]
    // already holds the pass before.
    EXPECT_FLOAT_EQ(2.0f * 0.1f * 0.008726646f * Field(2).x, ps.rotation[0][2]);
}

TEST_F(NoiseFixture, ScrollAdvancesOnRegularUpdatesOnly)
{
    module.scrollSpeed.Reset(kMMCTwoConstants, 5.0f);
    // The scroll follows the larger constant: 5 * 0.1 = 0.5. The minimum of 1 has no part in it.
    module.scrollSpeed.minScalar = 1.0f;
    Update(true, 1.0f);
    EXPECT_FLOAT_EQ(0.5f, module.scrollOffset);
    // With advance false the same call must leave the offset at 0.5.
    Update(false, 1.0f);
    EXPECT_FLOAT_EQ(0.5f, module.scrollOffset);
    // The field stays where it is unless the scroll moves.
    module.scrollSpeed.Reset(kMMCScalar, 0.0f);
    ClearVelocity();
    Update();
    // With the speed at zero, two passes from the same cleared state must match exactly, so no
    // tolerance is used.
    const Vector3f first = Animated(5);
    ClearVelocity();
    Update();
    EXPECT_EQ(first, Animated(5));
    // The offset goes back to zero here, and the 0.1 expected at the end of the test counts from
    // this point.
    module.ResetSeed();
    EXPECT_EQ(0.0f, module.scrollOffset);

    // An impossible dimension count is reported and changes nothing, after the scroll moved.
    module.quality = 3;
    module.scrollSpeed.Reset(kMMCScalar, 1.0f);
    ClearVelocity();
    // The capture has to be in place before Update to catch the message.
    LogCapture log;
    Update();
    // This is an ASSERT because the next check indexes the first message. One message is expected
    // for the whole pass, not one per particle.
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Unexpected number of dimensions passed to particle noise", log.Messages()[0]);
    EXPECT_EQ(Vector3f(0, 0, 0), Animated(0));
    // The scroll still moved by 1 * 0.1 from the reset, although the kernels wrote no velocity.
    EXPECT_FLOAT_EQ(0.1f, module.scrollOffset);
}

TEST_F(NoiseFixture, SizeEffect)
{
    ps.EnableNoiseValue();
    ps.EnableSize();
    // The first group of four gets mild positive noise and the second a strongly negative one, to
    // reach both the normal scaling and the lower limit.
    for (size_t i = 0; i < 8; ++i)
    {
        ps.noiseValue[0][i] = i < 4 ? 0.5f : -3.0f;
        ps.size[0][i] = 4.0f;
    }
    // sizeAmount scalar 0 (even with minScalar 2) changes nothing.
    module.sizeAmount.Reset(kMMCTwoConstants, 0.0f);
    module.sizeAmount.minScalar = 2.0f;
    module.ApplyToSize(ps, true, 0, 8);
    EXPECT_EQ(4.0f, ps.size[0][0]);
    module.sizeAmount.Reset(kMMCScalar, 2.0f);
    module.ApplyToSize(ps, true, 0, 8);
    // Noise 0.5 with amount 2 gives a factor of 1.5, so 4 becomes 6.
    EXPECT_FLOAT_EQ(4.0f * 1.5f, ps.size[0][0]);
    // Noise of -3 would make the size negative, so it stops at 0.
    EXPECT_EQ(0.0f, ps.size[0][5]);
    // From the start size when no earlier module wrote one.
    module.ApplyToSize(ps, false, 0, 8);
    // The result is 2 * 1.5 = 3, taken from the start size; the 6 left in size by the call before
    // is overwritten and not scaled again.
    EXPECT_FLOAT_EQ(2.0f * 1.5f, ps.size[0][1]);
}
