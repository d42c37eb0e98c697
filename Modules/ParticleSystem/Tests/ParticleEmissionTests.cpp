// Emission counts and bursts, the per-particle random streams, the start-value generator, start
// values, gravity and inherited velocity, colour and size over lifetime.
#include <gtest/gtest.h>

#include <set>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/Physics/Public/PhysicsModule.h"
#include "Testing/LogCapture.h"

namespace
{
    // Rate or burst counts of a frame sequence through EmitOverTime.
    std::vector<int> CountFrames(ParticleSystemEmissionData& data, float dt, int frames, float length,
        ParticleSystemEmissionState& state)
    {
        std::vector<int> counts;
        float t = 0.0f;
        for (int f = 0; f < frames; ++f)
        {
            float next = t + dt;
            if (next >= length)
                next -= length;
            int rate = 0;
            counts.push_back(EmitOverTime(state, rate, data, t, next, length));
            t = next;
        }
        return counts;
    }

    // A particle buffer of n particles (whole groups), ages and seeds given.
    void FillBuffer(ParticleSystemParticles& ps, size_t n, float age, uint32_t seedBase)
    {
        ParticleTests::AddTestParticles(ps, n, [&](size_t i) {
            for (int c = 0; c < 3; ++c)
                ps.position[c].data()[i] = ps.velocity[c].data()[i] = ps.animatedVelocity[c].data()[i] = 0.0f;
            ps.agePercent.data()[i] = age;
            ps.invStartLifetime.data()[i] = 1.0f;
            ps.randomSeed.data()[i] = seedBase + uint32_t(i) * 7919u;
            ps.startSize[0].data()[i] = 2.0f;
            ps.color.data()[i] = 0xC8C8C8C8u;
        });
    }

    // A 3D physics stand-in with a gravity of the test's choosing.
    struct GravityPhysics : IPhysics
    {
        Vector3f gravity = Vector3f(0.0f, -9.81f, 0.0f);
        int32_t GetDefaultPhysicsSceneHandle() override { return 0; }
        int32_t CreatePhysicsScene() override { return 0; }
        bool DestroyPhysicsScene(int32_t) override { return false; }
        bool GetGravity(Vector3f& out) const override
        {
            out = gravity;
            return true;
        }
    };

    void SetTwoKeyCurve(MinMaxCurve& curve, float v0, float v1)
    {
        curve.Reset(kMMCCurve, 1.0f);
        Keyframe keys[2] = {Keyframe(0.0f, v0), Keyframe(1.0f, v1)};
        curve.GetOrCreateMaxCurve().curve.SetKeys(keys, 2);
        curve.RebuildPolynomial();
    }
}

TEST(ParticleEmission, RateCountsCarryTheFractionFromStepToStep)
{
    struct Case
    {
        float rate, dt;
        int frames;
        int firstEmittingFrame;
        int total;
    };
    // 10/s at 0.016 s: 0.16 a step, the 7th step carries 1.12 into its first particle.
    const Case cases[] = {{10.0f, 0.016f, 20, 6, 3}, {64.0f, 0.015625f, 10, 0, 10}, {1.0f, 0.25f, 8, 3, 2},
        {0.0f, 0.1f, 5, -1, 0}};
    for (const Case& c : cases)
    {
        ParticleSystemEmissionData data(kMemParticles);
        data.rateOverTime.Reset(kMMCScalar, c.rate);
        ParticleSystemEmissionState state;
        const std::vector<int> counts = CountFrames(data, c.dt, c.frames, 100.0f, state);
        int first = -1, total = 0;
        for (int f = 0; f < c.frames; ++f)
        {
            if (first < 0 && counts[size_t(f)] > 0)
                first = f;
            total += counts[size_t(f)];
        }
        EXPECT_EQ(c.firstEmittingFrame, first) << c.rate << " at " << c.dt;
        EXPECT_EQ(c.total, total) << c.rate << " at " << c.dt;
        if (c.rate == 10.0f)
        {
            EXPECT_FLOAT_EQ(6.25f, state.spacing);
        }
        if (c.rate == 0.0f)
        {
            // The generator still steps once a call.
            Rand expected(0);
            for (int f = 0; f < c.frames; ++f)
                expected.Get();
            EXPECT_EQ(expected.w, state.random.w);
            EXPECT_EQ(1.0f, state.spacing);
        }
    }
}

TEST(ParticleEmission, BurstsFireByCyclesIntervalsAndWrappedSpans)
{
    ParticleSystemEmissionData data(kMemParticles);
    data.rateOverTime.Reset(kMMCScalar, 0.0f);
    data.burstCount = 1;
    data.bursts[0].time = 1.0f;
    data.bursts[0].cycleCount = 3;
    data.bursts[0].repeatInterval = 0.5f;
    struct Window
    {
        float from, to;
        int count;
    };
    // Repeats at 1.0, 1.5, 2.0, not 2.5; one long window crossing all fires once.
    const Window windows[] = {{0.9f, 1.1f, 30}, {1.4f, 1.6f, 30}, {1.9f, 2.1f, 30}, {2.4f, 2.6f, 0}, {1.1f, 1.4f, 0},
        {1.0f, 2.6f, 30}};
    for (const Window& w : windows)
    {
        ParticleSystemEmissionState state;
        int rate = 0;
        EXPECT_EQ(w.count, EmitOverTime(state, rate, data, w.from, w.to, 5.0f)) << w.from << ".." << w.to;
    }

    // A burst at 0 fires in the step that wraps from the end of the previous loop.
    data.bursts[0].time = 0.0f;
    data.bursts[0].cycleCount = 0;
    ParticleSystemEmissionState state;
    int rate = 0;
    EXPECT_EQ(30, EmitOverTime(state, rate, data, 0.95f, 0.05f, 1.0f));
    // Repeats at 0.5 and 0.8: the one in the part of a wrapped step before the loop end does not fire.
    data.bursts[0].time = 0.2f;
    data.bursts[0].repeatInterval = 0.3f;
    EXPECT_EQ(30, EmitOverTime(state, rate, data, 0.75f, 0.85f, 1.0f));
    EXPECT_EQ(0, EmitOverTime(state, rate, data, 0.75f, 0.05f, 1.0f));
}

TEST(ParticleEmission, BurstCountsRangesAndProbability)
{
    ParticleSystemEmissionBurst burst(kMemParticles);
    ParticleSystemEmissionState state;
    burst.countCurve.Reset(kMMCTwoConstants, 5.0f);
    burst.countCurve.minScalar = 2.0f;
    std::set<int> seen;
    for (int i = 0; i < 200; ++i)
        seen.insert(EvaluateBurstCount(state, burst, 0.0f));
    EXPECT_EQ((std::set<int>{2, 3, 4, 5}), seen);

    burst.countCurve.Reset(kMMCScalar, 2.9f);
    EXPECT_EQ(2, EvaluateBurstCount(state, burst, 0.0f));

    // Probability 0 never draws; 0.25 lets about a quarter through.
    burst.probability = 0.0f;
    const Rand before = state.random;
    EXPECT_EQ(0, EvaluateBurstCount(state, burst, 0.0f));
    EXPECT_EQ(before.w, state.random.w);
    burst.probability = 0.25f;
    int fired = 0;
    for (int i = 0; i < 4000; ++i)
        fired += EvaluateBurstCount(state, burst, 0.0f) > 0;
    EXPECT_NEAR(1000, fired, 120);
}

TEST(ParticleKernels, SeededStreamsAndTheStartValueGenerator)
{
    SeededRandomStream stream(0, 0);
    EXPECT_EQ(1900725526u, stream.Draw());
    EXPECT_EQ(1900725046u, stream.Draw());
    EXPECT_EQ(559298752u, stream.Draw());
    EXPECT_FLOAT_EQ(0.58413965f, ParticleDrawToFloat(1900725526u));
    EXPECT_FLOAT_EQ(0.67360693f, ParticleDrawToFloat(559298752u));
    EXPECT_EQ(3690984874u, SeededRandomStream(1, 0).Draw());
    EXPECT_FLOAT_EQ(0.99968469f, SeededRandom01(1, 0));
    for (uint32_t seed : {0u, 7u, 0xFFFFFFFFu, 123456789u})
        for (uint32_t k : {0u, ParticleRandomOffset::kGravityModifier, ParticleRandomOffset::kInheritVelocity})
            EXPECT_EQ(SeededRandomStream(seed, k).DrawFloat(), SeededRandom01(seed, k));
    EXPECT_EQ(1.0f, ParticleDrawToFloat(0x7FFFFFu));

    // Unseeded: four equal entries. Seeded: entry i is the generator of seed + 367 i.
    RandState4 unseeded;
    uint32_t draw[4];
    unseeded.Draw(draw);
    EXPECT_TRUE(draw[0] == draw[1] && draw[1] == draw[2] && draw[2] == draw[3]);
    RandState4 seeded;
    seeded.Seed(42);
    seeded.Draw(draw);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Rand(42u + 367u * uint32_t(i)).Get(), draw[i]);
}

TEST(ParticleInitialModule, StartValuesFollowSettingsOverridesAndDraws)
{
    InitialModule module(kMemParticles);
    ParticleSystemParticles ps(kMemParticles);
    Matrix4x4f identity;
    identity.SetIdentity();
    const float time[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    // Lifetime 2 times multiplier 0.5; colour times the override colour; all signs negative.
    module.startLifetime.Reset(kMMCScalar, 2.0f);
    module.startRotation.Reset(kMMCScalar, 1.0f);
    module.randomizeRotationDirection = 1.0f;
    EmissionOverrides overrides;
    overrides.lifetimeMultiplier = 0.5f;
    overrides.color = ColorRGBA32(128, 255, 255, 255);
    module.SetEmissionOverrides(overrides);
    FillBuffer(ps, 4, 0.0f, 0);
    module.StartParticles(ps, identity, 0, time);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(1.0f, ps.invStartLifetime[i]);
        EXPECT_EQ(PackParticleColor32(ColorRGBA32(128, 255, 255, 255)), ps.color[i]);
        EXPECT_EQ(-1.0f, ps.rotation[2][i]);
        EXPECT_EQ(1.0f, ps.velocity[2][i]);
    }
    // Never seeded: the four entries draw alike, so the group shares its seed.
    EXPECT_EQ(ps.randomSeed[0], ps.randomSeed[3]);

    // A lifetime of 0 is floored at 0.00001; 3D size off with a 3D store copies x times the multipliers.
    module.SetEmissionOverrides(EmissionOverrides());
    module.startLifetime.scalar = 0.0f;
    module.startSize.Reset(kMMCScalar, 3.0f);
    overrides = EmissionOverrides();
    overrides.sizeMultiplier[1] = 2.0f;
    module.SetEmissionOverrides(overrides);
    ps.Enable3DSize();
    module.StartParticles(ps, identity, 0, time);
    EXPECT_FLOAT_EQ(100000.0f, ps.invStartLifetime[0]);
    EXPECT_EQ(3.0f, ps.startSize[0][1]);
    EXPECT_EQ(6.0f, ps.startSize[1][1]);
    EXPECT_EQ(3.0f, ps.startSize[2][1]);

    // Same seeding, same values; size3D changes the draws per group and so every later value.
    ParticleSystemReadOnlyState settings(kMemParticles);
    settings.randomSeed = 99;
    module.ResetSeed(settings);
    module.startLifetime.Reset(kMMCTwoConstants, 4.0f);
    module.startLifetime.minScalar = 1.0f;
    module.StartParticles(ps, identity, 0, time);
    const uint32_t seed = ps.randomSeed[1];
    const float inv = ps.invStartLifetime[2];
    module.ResetSeed(settings);
    module.StartParticles(ps, identity, 0, time);
    EXPECT_EQ(seed, ps.randomSeed[1]);
    EXPECT_EQ(inv, ps.invStartLifetime[2]);
    module.ResetSeed(settings);
    module.size3D = false;
    module.StartParticles(ps, identity, 0, time);
    module.StartParticles(ps, identity, 0, time);
    const uint32_t withoutSizes = ps.randomSeed[0];
    module.ResetSeed(settings);
    module.size3D = true;
    module.StartParticles(ps, identity, 0, time);
    module.StartParticles(ps, identity, 0, time);
    EXPECT_NE(withoutSizes, ps.randomSeed[0]);
}

TEST(ParticleInitialModule, RecordsGetEveryUnsetFieldAndWholeGroups)
{
    InitialModule module(kMemParticles);
    ParticleSystemReadOnlyState settings(kMemParticles);
    ParticleSystemState state;
    ParticleSystemParticles ps(kMemParticles);
    Matrix4x4f emission;
    emission.SetIdentity();
    emission.m_Data[12] = 5.0f;
    module.startLifetime.Reset(kMMCScalar, 4.0f);
    module.startSize.Reset(kMMCScalar, 2.0f);

    EmitParams params;
    std::memset(&params, 0, sizeof(params));
    Particle records[8];
    std::memset(records, 0xFF, sizeof(records));
    module.FillParticleRecords(settings, state, ps, emission, params, records, 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(5.0f, records[i].position[0]);
        EXPECT_EQ(1.0f, records[i].velocity[2]);
        EXPECT_EQ(-1, records[i].meshIndex);
        EXPECT_EQ(4.0f, records[i].remainingLifetime);
    }
    // The group-wise fields reach the three records past the count.
    for (int i = 5; i < 8; ++i)
    {
        EXPECT_EQ(2.0f, records[i].startSize[2]);
        EXPECT_EQ(4.0f, records[i].startLifetime);
        EXPECT_EQ(0.0f, records[i].rotation[2]);
    }

    // A set start lifetime replaces the remaining lifetime.
    params.startLifetimeSet = 1;
    records[0].startLifetime = 3.0f;
    records[0].remainingLifetime = 1.0f;
    module.FillParticleRecords(settings, state, ps, emission, params, records, 1);
    EXPECT_EQ(3.0f, records[0].remainingLifetime);
}

TEST(ParticleInitialModule, PendingRecordsSkipDeadGroupsAndStartAtTheirAge)
{
    InitialModule module(kMemParticles);
    ParticleSystemReadOnlyState settings(kMemParticles);
    ParticleSystemParticles ps(kMemParticles);
    ps.ArrayReserve(32);
    ps.ArrayResize(32);
    Matrix4x4f identity;
    identity.SetIdentity();
    const Vector3f still(0.0f, 0.0f, 0.0f);

    struct Case
    {
        float lifetime, age, firstOffset, spacing;
        uint64_t spaced;
        size_t added;
        float firstAge;
    };
    // Count 6 each: all dead; spread 4 s apart at age 10 of 20 (ages 50 to 150 percent); the
    // first group dead and the unspread rest alive.
    const Case cases[] = {{5.0f, 10.0f, 0.0f, 0.0f, 0, 0, 0.0f}, {20.0f, 10.0f, 0.0f, 4.0f, 6, 6, 50.0f},
        {20.0f, 10.0f, 1.0f, 100.0f, 4, 2, 50.0f}};
    for (const Case& c : cases)
    {
        module.startLifetime.Reset(kMMCScalar, c.lifetime);
        const PendingEmission record = {1.0f, c.age, c.firstOffset, c.spacing, 6, c.spaced};
        size_t next = 3;
        module.StartPendingEmission(settings, ps, identity, still, record, next);
        EXPECT_EQ(3 + c.added, next) << c.lifetime << " " << c.spacing;
        if (c.added > 0)
        {
            EXPECT_FLOAT_EQ(c.firstAge, ps.agePercent[3]);
            EXPECT_FLOAT_EQ(1.0f / c.lifetime, ps.invStartLifetime[3]);
        }
        if (c.added == 6)
        {
            for (size_t i = 0; i < 6; ++i)
                EXPECT_NEAR(50.0f + 20.0f * float(i), ps.agePercent[3 + i], 1e-4f) << i;
        }
    }
}

TEST(ParticleInitialModule, GravityFromPhysicsOrTheDefaultWithOneWarning)
{
    InitialModule module(kMemParticles);
    ParticleSystemReadOnlyState settings(kMemParticles);
    ParticleSystemState state;
    ParticleSystemParticles ps(kMemParticles);
    FillBuffer(ps, 4, 0.0f, 1);
    const float dt[4] = {0.1f, 0.1f, 0.1f, 0.1f};
    settings.moveWithTransform = 1;
    IPhysics* installed = &GetPhysicsModule();

    // Scalar 0 asks nothing, whatever the curve.
    SetTwoKeyCurve(module.gravityModifier, 1.0f, 1.0f);
    module.gravityModifier.scalar = 0.0f;
    module.gravityModifier.RebuildPolynomial();
    EXPECT_EQ(0.0f, SqrMagnitude(module.GetGravity()));

    // Without a physics module: the default, and the warning at most once per process.
    SetPhysicsModule(nullptr);
    module.gravityModifier.Reset(kMMCScalar, 2.0f);
    {
        LogCapture log;
        module.Update(settings, state, ps, 0, 4, dt, false);
        module.Update(settings, state, ps, 0, 0, dt, false);
        EXPECT_NEAR(-9.81f * 2.0f * 0.1f, ps.velocity[1][0], 1e-5f);
        ASSERT_LE(log.Count(), 1u);
        if (log.Count() == 1)
        {
            EXPECT_EQ(58, log.Entries()[0].line);
            EXPECT_NE(std::string::npos, log.Messages()[0].find("so using a default value  of 9.81m/sec/sec"));
        }
    }

    // The physics module's gravity; a squared length at or under 1e-8 is no gravity for a shared factor
    // (0.0001 squared in single precision is exactly that threshold).
    GravityPhysics physics;
    SetPhysicsModule(&physics);
    module.gravityModifier.Reset(kMMCScalar, 1.0f);
    struct Case
    {
        Vector3f gravity;
        int state;
        bool changes;
    };
    const Case cases[] = {{Vector3f(0, 0, 0.00005f), kMMCScalar, false}, {Vector3f(0, 0, 0.0001f), kMMCScalar, false},
        {Vector3f(0, 0, 0.00011f), kMMCScalar, true}, {Vector3f(0, 0, 0.00005f), kMMCTwoConstants, true}};
    for (const Case& c : cases)
    {
        physics.gravity = c.gravity;
        module.gravityModifier.Reset(c.state, 1.0f);
        const float before = ps.velocity[2][0];
        module.Update(settings, state, ps, 0, 4, dt, false);
        EXPECT_EQ(c.changes, ps.velocity[2][0] != before) << c.gravity.z << " " << c.state;
    }

    // Local space: world gravity turned into an emitter rotated 90 degrees about z.
    physics.gravity = Vector3f(0.0f, -9.81f, 0.0f);
    module.gravityModifier.Reset(kMMCScalar, 1.0f);
    settings.moveWithTransform = 0;
    state.worldToLocal.SetIdentity();
    state.worldToLocal.Get(0, 0) = 0.0f;
    state.worldToLocal.Get(1, 1) = 0.0f;
    state.worldToLocal.Get(0, 1) = 1.0f;
    state.worldToLocal.Get(1, 0) = -1.0f;
    for (int c = 0; c < 3; ++c)
        ps.velocity[c].data()[0] = ps.animatedVelocity[c].data()[0] = 1.0f;
    module.Update(settings, state, ps, 0, 4, dt, false);
    EXPECT_NEAR(1.0f - 0.981f, ps.velocity[0][0], 1e-5f);
    EXPECT_NEAR(1.0f, ps.velocity[1][0], 1e-5f);
    EXPECT_EQ(0.0f, ps.animatedVelocity[2][0]);

    // Two constants 1 and 2: each particle keeps its own factor between them.
    module.gravityModifier.Reset(kMMCTwoConstants, 2.0f);
    module.gravityModifier.minScalar = 1.0f;
    settings.moveWithTransform = 1;
    float before[4], first[4];
    for (size_t i = 0; i < 4; ++i)
        before[i] = ps.velocity[1][i];
    module.Update(settings, state, ps, 0, 4, dt, false);
    for (size_t i = 0; i < 4; ++i)
    {
        first[i] = ps.velocity[1][i] - before[i];
        EXPECT_LE(first[i], -0.981f + 1e-5f);
        EXPECT_GE(first[i], -1.962f - 1e-5f);
    }
    module.Update(settings, state, ps, 0, 4, dt, false);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(first[i], ps.velocity[1][i] - before[i] - first[i], 1e-5f);
    EXPECT_NE(first[0], first[1]);
    SetPhysicsModule(installed);
}

TEST(ParticleInheritVelocity, CurrentAndBirthModesInWorldSpaceOnly)
{
    InheritVelocityModule module(kMemParticles);
    ParticleSystemReadOnlyState settings(kMemParticles);
    ParticleSystemState state;
    ParticleSystemParticles ps(kMemParticles);
    FillBuffer(ps, 8, 50.0f, 3);
    state.emitterVelocity = Vector3f(2.0f, 0.0f, 0.0f);
    module.enabled = true;
    module.mode = kInheritVelocityCurrent;
    module.curve.Reset(kMMCScalar, 0.5f);

    struct Case
    {
        int space;
        int mode;
        float expected;
    };
    // Local and custom space change nothing; birth mode with a constant acts only at birth.
    const Case cases[] = {{1, kInheritVelocityCurrent, 1.0f}, {0, kInheritVelocityCurrent, 0.0f},
        {2, kInheritVelocityCurrent, 0.0f}, {1, kInheritVelocityBirth, 0.0f}};
    for (const Case& c : cases)
    {
        settings.moveWithTransform = c.space;
        module.mode = c.mode;
        for (size_t i = 0; i < 8; ++i)
            ps.animatedVelocity[0].data()[i] = 0.0f;
        module.Update(settings, state, ps, 0, 8);
        EXPECT_EQ(c.expected, ps.animatedVelocity[0][5]) << c.space << " " << c.mode;
    }

    // Birth mode with a curve: the stored birth velocity times the factor at the particle's age.
    settings.moveWithTransform = 1;
    module.mode = kInheritVelocityBirth;
    SetTwoKeyCurve(module.curve, 1.0f, 1.0f);
    ps.EnableInitialVelocity();
    for (size_t i = 0; i < 8; ++i)
    {
        ps.initialVelocity[1].data()[i] = 3.0f;
        ps.animatedVelocity[1].data()[i] = 0.0f;
    }
    module.Update(settings, state, ps, 0, 8);
    EXPECT_FLOAT_EQ(3.0f, ps.animatedVelocity[1][7]);

    // Two constants 0..1: factors differ between seeds and stay with a seed.
    module.mode = kInheritVelocityCurrent;
    module.curve.Reset(kMMCTwoConstants, 1.0f);
    module.curve.minScalar = 0.0f;
    for (size_t i = 0; i < 8; ++i)
        ps.animatedVelocity[0].data()[i] = 0.0f;
    module.Update(settings, state, ps, 0, 8);
    EXPECT_NE(ps.animatedVelocity[0][0], ps.animatedVelocity[0][1]);
    EXPECT_FLOAT_EQ(2.0f * SeededRandom01(ps.randomSeed[1], ParticleRandomOffset::kInheritVelocity),
        ps.animatedVelocity[0][1]);

    // Stored values out of range are clamped after reading.
    InheritVelocityModule stored(kMemParticles), loaded(kMemParticles);
    stored.mode = 7;
    stored.curve.Reset(kMMCTwoConstants, 1.0f);
    stored.curve.minScalar = -200000.0f;
    const dynamic_array<uint8_t> bytes = ParticleTests::WriteStreamed(stored);
    ParticleTests::ReadStreamed(loaded, bytes);
    EXPECT_EQ(kInheritVelocityCurrent, loaded.mode);
    EXPECT_EQ(-100000.0f, loaded.curve.minScalar);
}

TEST(ParticleColorModule, ColourOverLifetimeByMode)
{
    ColorModule module(kMemParticles);
    ParticleSystemParticles ps(kMemParticles);
    FillBuffer(ps, 4, 0.0f, 11);
    ColorRGBA32 colors[4];
    auto run = [&](float age) {
        for (size_t i = 0; i < 4; ++i)
        {
            ps.agePercent.data()[i] = age;
            colors[i] = ColorRGBA32(200, 200, 200, 200);
        }
        module.Update(ps, colors);
    };
    // Default: unchanged.
    run(30.0f);
    EXPECT_EQ(200, colors[0].g);

    module.gradient.Reset(kMMGColor);
    module.gradient.maxColor = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    run(30.0f);
    EXPECT_EQ(200, colors[1].r);
    EXPECT_EQ(100, colors[1].g);
    EXPECT_EQ(0, colors[1].b);

    // Red to blue: exactly red at age 0, about halfway at 50.
    module.gradient.Reset(kMMGGradient);
    GradientColorKey keys[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    module.gradient.GetOrCreateMaxGradient().SetColorKeys(keys, 2);
    run(0.0f);
    EXPECT_EQ(200, colors[2].r);
    EXPECT_EQ(0, colors[2].b);
    run(50.0f);
    EXPECT_NEAR(100, colors[2].r, 1);
    EXPECT_NEAR(100, colors[2].b, 1);

    // Fixed keys at 0.5 and 1: 0.49 takes the first key, 0.5 already the second.
    Gradient& fixed = module.gradient.GetOrCreateMaxGradient();
    GradientColorKey fixedKeys[2] = {{ColorRGBAf(1, 1, 1, 1), 0.5f}, {ColorRGBAf(0, 0, 0, 1), 1.0f}};
    GradientAlphaKey alphaKeys[2] = {{1.0f, 0.5f}, {1.0f, 1.0f}};
    fixed.SetColorKeys(fixedKeys, 2);
    fixed.SetAlphaKeys(alphaKeys, 2);
    fixed.SetMode(Gradient::kModeFixed);
    run(49.0f);
    EXPECT_EQ(200, colors[0].r);
    run(50.0f);
    EXPECT_EQ(0, colors[0].r);

    // Keys a 65535th apart: a lane far past the short first segment still ends on its own segment.
    Gradient& close = module.gradient.GetOrCreateMaxGradient();
    GradientColorKey closeKeys[3] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f / 65535.0f},
        {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    close.SetColorKeys(closeKeys, 3);
    close.SetMode(Gradient::kModeBlend);
    run(90.0f);
    EXPECT_EQ(200, colors[3].r);

    // The single-particle path rounds its own way: 200 * 129 >> 8.
    module.gradient.Reset(kMMGColor);
    module.gradient.maxColor = ColorRGBAf(128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f);
    Particle record = {};
    ColorRGBA32 c(200, 200, 200, 200);
    module.EvaluateSingle(record, c);
    EXPECT_EQ(100, c.r);
}

TEST(ParticleColorModule, RenderColoursAreStartColoursTimesTheModuleThenLinear)
{
    ParticleSystemModuleSet modules(kMemParticles);
    ParticleSystemParticles ps(kMemParticles);
    FillBuffer(ps, 3, 0.0f, 2);
    ps.color.data()[2] = PackParticleColor32(ColorRGBA32(0, 10, 128, 255));
    modules.color.enabled = true;
    modules.color.gradient.Reset(kMMGColor);
    modules.color.gradient.maxColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBA32 colors[4];
    ParticleSystem::UpdateRenderModules(modules, ps, colors, false);
    EXPECT_EQ(128, colors[2].b);
    ParticleSystem::UpdateRenderModules(modules, ps, colors, true);
    EXPECT_EQ(0, colors[2].r);
    EXPECT_EQ(1, colors[2].g);
    EXPECT_NEAR(55, colors[2].b, 1);
    EXPECT_EQ(255, colors[2].a);
    // The fast powers stay within one 8-bit step of the exact curve.
    for (int v = 11; v < 256; v += 15)
        EXPECT_NEAR(std::pow((v / 255.0f + 0.055f) / 1.055f, 2.4f), SrgbByteToLinear(uint8_t(v)), 1.0f / 255.0f) << v;
}

TEST(ParticleSizeModule, SizeOverLifetimeClampedAtZeroPerAxis)
{
    SizeModule module(kMemParticles);
    ParticleSystemParticles ps(kMemParticles);
    ps.EnableSize();
    FillBuffer(ps, 4, 50.0f, 5);
    module.Update(ps, 0, 4);
    EXPECT_FLOAT_EQ(1.0f, ps.size[0][0]);
    ps.agePercent.data()[1] = 0.0f;
    module.Update(ps, 0, 4);
    EXPECT_EQ(0.0f, ps.size[0][1]);

    // A curve below zero gives 0, not a negative size.
    SetTwoKeyCurve(module.curve, -1.0f, -1.0f);
    module.Update(ps, 0, 4);
    EXPECT_EQ(0.0f, ps.size[0][2]);

    // 3D store without separate axes: one multiplier for x, y and z; separate two-constant
    // curves share one blend weight.
    ps.Enable3DSize();
    for (size_t i = 0; i < 4; ++i)
        ps.startSize[1].data()[i] = ps.startSize[2].data()[i] = 4.0f;
    module.curve.Reset(kMMCScalar, 0.5f);
    module.Update(ps, 0, 4);
    EXPECT_EQ(1.0f, ps.size[0][3]);
    EXPECT_EQ(2.0f, ps.size[1][3]);
    EXPECT_EQ(2.0f, ps.size[2][3]);
    module.separateAxes = true;
    for (MinMaxCurve* curve : {&module.curve, &module.y, &module.z})
    {
        curve->Reset(kMMCTwoConstants, 2.0f);
        curve->minScalar = 1.0f;
    }
    module.Update(ps, 0, 4);
    EXPECT_FLOAT_EQ(ps.size[0][3] * 2.0f, ps.size[1][3]);
    EXPECT_FLOAT_EQ(ps.size[1][3], ps.size[2][3]);

    // The four-wide and plain-lane loops agree.
    SetTwoKeyCurve(module.curve, 0.25f, 3.0f);
    module.separateAxes = false;
    module.UpdateWith<ParticleFloat4Scalar>(ps, 0, 4);
    const float plain = ps.size[1][2];
    module.Update(ps, 0, 4);
    EXPECT_EQ(plain, ps.size[1][2]);

    Particle record = {};
    record.startLifetime = 0.0f;
    float size[3] = {2.0f, 2.0f, 2.0f};
    module.EvaluateSingle(record, false, size);
    EXPECT_FLOAT_EQ(0.5f, size[0]);
    EXPECT_EQ(2.0f, size[1]);
}
