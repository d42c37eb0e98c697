// Velocity over lifetime: the speed factor, linear velocity in each space, orbital and radial motion,
// the displacement since birth and the bounds extent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/Modules/VelocityModule.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Testing/LogCapture.h"

namespace
{
    struct VelocityFixture : ::testing::Test
    {
        VelocityModule module{kMemParticles};
        ParticleSystemParticles ps{kMemParticles};
        ParticleSystemReadOnlyState settings{kMemParticles};
        ParticleSystemState state;
        float dt[4] = {0.1f, 0.1f, 0.1f, 0.1f};

        void SetUp() override
        {
            module.enabled = true;
            settings.moveWithTransform = 0;
            Fill(4);
        }

        void Fill(size_t n)
        {
            ParticleTests::AddTestParticles(ps, n, [this](size_t i) {
                for (int c = 0; c < 3; ++c)
                    ps.position[c].data()[i] = ps.velocity[c].data()[i] = ps.animatedVelocity[c].data()[i] = 0.0f;
                ps.agePercent.data()[i] = 50.0f;
                ps.invStartLifetime.data()[i] = 1.0f;
                ps.randomSeed.data()[i] = 12345u + uint32_t(i) * 7919u;
            });
        }

        Vector3f Animated(size_t i) const
        {
            return Vector3f(ps.animatedVelocity[0][i], ps.animatedVelocity[1][i], ps.animatedVelocity[2][i]);
        }

        void SetPosition(size_t i, const Vector3f& p)
        {
            ps.position[0][i] = p.x;
            ps.position[1][i] = p.y;
            ps.position[2][i] = p.z;
        }

        void Update() { module.Update(settings, state, ps, 0, ps.array_size(), dt); }

        void TurnEmitter(const Vector3f& scale) { ParticleTests::TurnEmitterAboutZ(state, scale); }
    };

    // The straight line from (0, 0) to (1, 1): reducible to the polynomial form.
    void MakeRamp(MinMaxCurve& curve)
    {
        curve.Reset(kMMCCurve, 1.0f);
        Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
        keys[0].outSlope = keys[1].inSlope = 1.0f;
        keys[0].inSlope = keys[1].outSlope = 1.0f;
        curve.GetOrCreateMaxCurve().curve.SetKeys(keys, 2);
        curve.RebuildPolynomial();
    }
}

TEST_F(VelocityFixture, DifferingLinearModesLogEveryCallAndChangeNothing)
{
    ps.EnableSpeedModifier();
    module.speedModifier.Reset(kMMCScalar, 0.5f);
    module.x.Reset(kMMCScalar, 1.0f);
    MakeRamp(module.y);
    module.orbitalZ.Reset(kMMCScalar, 3.0f);
    LogCapture log;
    Update();
    module.ApplySinceBirth(settings, state, ps);
    ASSERT_EQ(2u, log.Messages().size());
    EXPECT_EQ("Particle Velocity curves must all be in the same mode", log.Messages()[0]);
    EXPECT_EQ("./Modules/ParticleSystem/Modules/VelocityModule", log.Entries()[0].file);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(1.0f, ps.speedModifier[i]);
        ParticleTests::ExpectNearVector(Vector3f(0, 0, 0), Animated(i), 0.0f);
        EXPECT_EQ(0.0f, ps.position[0][i]);
    }
}

TEST_F(VelocityFixture, LinearVelocityFollowsTheSpaceTable)
{
    struct Case
    {
        int space;
        bool inWorld;
        Vector3f scale;
        Vector3f expected;
    };
    // x constant 1, emitter turned 90 degrees about z; custom space behaves like local.
    const Case cases[] = {
        {0, false, Vector3f(1, 1, 1), Vector3f(1, 0, 0)},
        {1, false, Vector3f(1, 1, 1), Vector3f(0, 1, 0)},
        {1, true, Vector3f(2, 2, 2), Vector3f(2, 0, 0)},
        {0, true, Vector3f(2, 1, 1), Vector3f(0, -2, 0)},
        {2, true, Vector3f(2, 1, 1), Vector3f(0, -2, 0)},
        {2, false, Vector3f(1, 1, 1), Vector3f(1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "space " << c.space << " inWorld " << c.inWorld);
        settings.moveWithTransform = c.space;
        module.inWorldSpace = c.inWorld;
        module.x.Reset(kMMCScalar, 1.0f);
        TurnEmitter(c.scale);
        for (int a = 0; a < 3; ++a)
            std::fill(ps.animatedVelocity[a].begin(), ps.animatedVelocity[a].end(), 0.0f);
        Update();
        ParticleTests::ExpectNearVector(c.expected, Animated(0), 1e-5f);
    }
}

TEST_F(VelocityFixture, LinearStageGateAndRandomPerParticle)
{
    // All scalars 0: skipped. Two constants 0 and -2: each particle its own value, the same every update.
    Update();
    ParticleTests::ExpectNearVector(Vector3f(0, 0, 0), Animated(1), 0.0f);
    module.x.Reset(kMMCTwoConstants, 0.0f);
    module.x.minScalar = -2.0f;
    module.y.Reset(kMMCTwoConstants, 0.0f);
    module.z.Reset(kMMCTwoConstants, 0.0f);
    Update();
    float first[4];
    for (size_t i = 0; i < 4; ++i)
    {
        first[i] = ps.animatedVelocity[0][i];
        SeededRandomStream stream(ps.randomSeed[i], ParticleRandomOffset::kVelocity);
        EXPECT_FLOAT_EQ(-2.0f + stream.DrawFloat() * 2.0f, first[i]);
        EXPECT_LE(first[i], 0.0f);
        EXPECT_GE(first[i], -2.0f);
    }
    EXPECT_NE(first[0], first[1]);
    Update();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(2.0f * first[i], ps.animatedVelocity[0][i]);
}

TEST_F(VelocityFixture, SpeedModifierOverwritesPerParticle)
{
    module.speedModifier.Reset(kMMCScalar, 1.0f);
    EXPECT_FALSE(module.NeedsSpeedModifier());
    module.speedModifier.Reset(kMMCScalar, 0.5f);
    EXPECT_TRUE(module.NeedsSpeedModifier());
    ps.EnableSpeedModifier();
    Update();
    Update();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(0.5f, ps.speedModifier[i]);

    module.speedModifier.Reset(kMMCTwoConstants, 3.0f);
    module.speedModifier.minScalar = 1.0f;
    Update();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(1.0f + 2.0f * SeededRandom01(ps.randomSeed[i], 3129089844u), ps.speedModifier[i]);
    EXPECT_NE(ps.speedModifier[0], ps.speedModifier[2]);
}

TEST(ParticleOrbitalMotion, SineAndCosineApproximation)
{
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float s[4], c[4];
    OrbitalSinCos4(zero, s, c);
    EXPECT_EQ(0.0f, s[0]);
    EXPECT_EQ(1.0f, c[0]);
    for (float a = -20.0f; a < 20.0f; a += 0.37f)
    {
        const float angles[4] = {a, -a, a * 0.5f, a + 0.1f};
        OrbitalSinCos4(angles, s, c);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(std::sin(double(angles[i])), s[i], 5e-6);
            EXPECT_NEAR(std::cos(double(angles[i])), c[i], 5e-6);
        }
    }
}

TEST_F(VelocityFixture, PureOrbitKeepsItsRadiusOverAThousandSteps)
{
    struct Case
    {
        Vector3f omega;
        Vector3f start;
        Vector3f offset;
    };
    const Case cases[] = {
        {Vector3f(0, 0, 2), Vector3f(1, 0, 0), Vector3f(0, 0, 0)},
        {Vector3f(3, 0, 0), Vector3f(0, 2, 1), Vector3f(0, 0, 0)},
        {Vector3f(0.5f, -1, 1.5f), Vector3f(3, 1, -2), Vector3f(1, 1, 0)},
    };
    const float step = 1.0f / 60.0f;
    std::fill(dt, dt + 4, step);
    for (const Case& c : cases)
    {
        module.orbitalX.Reset(kMMCScalar, c.omega.x);
        module.orbitalY.Reset(kMMCScalar, c.omega.y);
        module.orbitalZ.Reset(kMMCScalar, c.omega.z);
        module.orbitalOffsetX.Reset(kMMCScalar, c.offset.x);
        module.orbitalOffsetY.Reset(kMMCScalar, c.offset.y);
        module.orbitalOffsetZ.Reset(kMMCScalar, c.offset.z);
        SetPosition(0, c.start);
        const float radius = Magnitude(c.start - c.offset);
        float worst = 0.0f;
        for (int n = 0; n < 1000; ++n)
        {
            for (int a = 0; a < 3; ++a)
                ps.animatedVelocity[a][0] = 0.0f;
            Update();
            for (int a = 0; a < 3; ++a)
                ps.position[a][0] += ps.animatedVelocity[a][0] * step;
            const Vector3f p(ps.position[0][0], ps.position[1][0], ps.position[2][0]);
            worst = std::max(worst, std::fabs(Magnitude(p - c.offset) - radius));
        }
        EXPECT_LT(worst, 2e-4f * radius);
    }
    // About z at 2 rad/s for 1000/60 s from (1, 0, 0).
    module.orbitalX.Reset(kMMCScalar, 0.0f);
    module.orbitalY.Reset(kMMCScalar, 0.0f);
    module.orbitalZ.Reset(kMMCScalar, 2.0f);
    module.orbitalOffsetX.Reset(kMMCScalar, 0.0f);
    module.orbitalOffsetY.Reset(kMMCScalar, 0.0f);
    module.orbitalOffsetZ.Reset(kMMCScalar, 0.0f);
    SetPosition(1, Vector3f(1, 0, 0));
    for (int n = 0; n < 1000; ++n)
    {
        for (int a = 0; a < 3; ++a)
            ps.animatedVelocity[a][1] = 0.0f;
        Update();
        for (int a = 0; a < 3; ++a)
            ps.position[a][1] += ps.animatedVelocity[a][1] * step;
    }
    const double angle = 2.0 * 1000.0 / 60.0;
    EXPECT_NEAR(std::cos(angle), ps.position[0][1], 1e-3);
    EXPECT_NEAR(std::sin(angle), ps.position[1][1], 1e-3);
}

TEST_F(VelocityFixture, OrbitalGuardsAndCentre)
{
    // Zero angular speeds with offsets: unchanged to the bit.
    module.orbitalOffsetX.Reset(kMMCScalar, 3.0f);
    module.orbitalX.Reset(kMMCTwoConstants, 0.0f);
    for (size_t i = 0; i < 4; ++i)
    {
        SetPosition(i, Vector3f(float(i), 2.0f, -1.0f));
        ps.animatedVelocity[1][i] = 0.25f;
    }
    Update();
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(0.0f, ps.animatedVelocity[0][i]);
        EXPECT_EQ(0.25f, ps.animatedVelocity[1][i]);
    }

    // Radial push only: away from the centre, nothing at the centre, nothing for a step of 0 or 1e-6.
    module.orbitalX.Reset(kMMCScalar, 0.0f);
    module.orbitalOffsetX.Reset(kMMCScalar, 1.0f);
    module.radial.Reset(kMMCScalar, 2.0f);
    const float steps[4] = {0.1f, 0.0f, 0.000001f, 0.1f};
    std::memcpy(dt, steps, sizeof(dt));
    for (size_t i = 0; i < 4; ++i)
    {
        SetPosition(i, Vector3f(3.0f, 0.0f, 0.0f));
        for (int a = 0; a < 3; ++a)
            ps.animatedVelocity[a][i] = 0.0f;
    }
    SetPosition(3, Vector3f(1.0f, 0.0f, 0.0f));
    Update();
    ParticleTests::ExpectNearVector(Vector3f(2, 0, 0), Animated(0), 1e-5f);
    ParticleTests::ExpectNearVector(Vector3f(0, 0, 0), Animated(1), 0.0f);
    ParticleTests::ExpectNearVector(Vector3f(0, 0, 0), Animated(2), 0.0f);
    ParticleTests::ExpectNearVector(Vector3f(0, 0, 0), Animated(3), 0.0f);

    // Speed modifier 0 adds nothing; 2 doubles the step and divides the result back.
    ps.EnableSpeedModifier();
    module.speedModifier.Reset(kMMCScalar, 0.0f);
    std::fill(dt, dt + 4, 0.1f);
    Update();
    ParticleTests::ExpectNearVector(Vector3f(0, 0, 0), Animated(1), 0.0f);
    module.speedModifier.Reset(kMMCScalar, 2.0f);
    module.radial.Reset(kMMCScalar, 0.0f);
    module.orbitalZ.Reset(kMMCScalar, 1.5707964f / 0.2f);
    SetPosition(1, Vector3f(2.0f, 0.0f, 0.0f));
    Update();
    // A quarter turn about the centre (1, 0, 0) over the scaled step of 0.2 s from (2, 0, 0).
    ParticleTests::ExpectNearVector(Vector3f(-1.0f / 0.2f, 1.0f / 0.2f, 0), Animated(1), 1e-4f);
}

TEST_F(VelocityFixture, WorldOrbitCentreFollowsTheEmitter)
{
    // Emitter at (5, 0, 0) turned 90 degrees about z: local x is world y, so the centre is (5, 1, 0).
    settings.moveWithTransform = 1;
    TurnEmitter(Vector3f(1, 1, 1));
    module.orbitalOffsetX.Reset(kMMCScalar, 1.0f);
    module.radial.Reset(kMMCScalar, 1.0f);
    SetPosition(0, Vector3f(5.0f, 3.0f, 0.0f));
    dt[0] = 0.5f;
    Update();
    ParticleTests::ExpectNearVector(Vector3f(0, 1, 0), Animated(0), 1e-5f);
    // Local space: the centre is the space's origin plus the offset, no emitter transform.
    settings.moveWithTransform = 0;
    ps.animatedVelocity[1][0] = 0.0f;
    SetPosition(0, Vector3f(1.0f, 3.0f, 0.0f));
    Update();
    ParticleTests::ExpectNearVector(Vector3f(0, 1, 0), Animated(0), 1e-5f);
}

TEST_F(VelocityFixture, DisplacementSinceBirth)
{
    // Constant 4, lifetime 2 at 25 %: moved 2, velocity 4.
    module.x.Reset(kMMCScalar, 4.0f);
    ps.invStartLifetime[0] = 0.5f;
    ps.agePercent[0] = 25.0f;
    module.ApplySinceBirth(settings, state, ps);
    EXPECT_FLOAT_EQ(2.0f, ps.position[0][0]);
    EXPECT_FLOAT_EQ(4.0f, ps.animatedVelocity[0][0]);
    // An inverse lifetime of 0 gives no distance rather than an infinite one.
    ps.invStartLifetime[2] = 0.0f;
    ps.position[0][2] = 0.0f;
    module.ApplySinceBirth(settings, state, ps);
    EXPECT_EQ(0.0f, ps.position[0][2]);

    // The ramp at 50 % of a 1 s life: 0.125 travelled at 0.5; the generic form agrees.
    for (bool generic : {false, true})
    {
        MakeRamp(module.x);
        MakeRamp(module.y);
        MakeRamp(module.z);
        if (generic)
        {
            // Four keys on the same line: no longer reducible, so the whole triple reads its keys.
            AnimationCurve& keys = module.z.GetOrCreateMaxCurve().curve;
            for (float t : {0.25f, 0.75f})
            {
                Keyframe key(t, t);
                key.inSlope = key.outSlope = 1.0f;
                keys.AddKey(key);
            }
            module.z.RebuildPolynomial();
        }
        ASSERT_EQ(generic, !module.z.IsPolynomial());
        for (int a = 0; a < 3; ++a)
            ps.position[a][1] = ps.animatedVelocity[a][1] = 0.0f;
        ps.agePercent[1] = 50.0f;
        ps.invStartLifetime[1] = 1.0f;
        module.ApplySinceBirth(settings, state, ps);
        EXPECT_NEAR(0.125f, ps.position[0][1], 1e-5f);
        EXPECT_NEAR(0.5f, ps.animatedVelocity[0][1], 1e-5f);
    }

    // An empty store is left alone but differing modes still report.
    ParticleSystemParticles empty(kMemParticles);
    module.x.Reset(kMMCScalar, 1.0f);
    LogCapture log;
    module.ApplySinceBirth(settings, state, empty);
    EXPECT_EQ(1u, log.Messages().size());
}

TEST_F(VelocityFixture, BoundsExtent)
{
    module.x.Reset(kMMCScalar, 2.0f);
    module.y.Reset(kMMCScalar, -1.0f);
    float box[6];
    module.CalculateBoundsExtent(box, state.worldToLocal, 3.0f);
    const float local[6] = {0, -3, 0, 6, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(local[i], box[i]);
    module.inWorldSpace = true;
    Matrix4x4f w;
    w.SetTR(Vector3f(10, 0, 0), AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f));
    module.CalculateBoundsExtent(box, w, 3.0f);
    const float turned[6] = {0, 0, 0, 3, 6, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(turned[i], box[i], 1e-5f);
}

TEST(ParticleVelocityModule, ResetAndStoredForm)
{
    VelocityModule a(kMemParticles), b(kMemParticles);
    EXPECT_FALSE(a.enabled);
    EXPECT_FALSE(a.inWorldSpace);
    EXPECT_EQ(1.0f, a.speedModifier.scalar);
    EXPECT_EQ(kMMCScalar, a.radial.minMaxState);
    a.enabled = true;
    a.inWorldSpace = true;
    MakeRamp(a.orbitalY);
    a.radial.Reset(kMMCTwoConstants, 4.0f);
    a.radial.minScalar = -1.0f;
    ParticleTests::RoundTrip(a, b);
    EXPECT_TRUE(b.enabled);
    EXPECT_TRUE(b.inWorldSpace);
    EXPECT_EQ(kMMCCurve, b.orbitalY.minMaxState);
    EXPECT_TRUE(b.orbitalY.IsPolynomial());
    EXPECT_EQ(-1.0f, b.radial.minScalar);
    VelocityModule c(kMemParticles);
    ParticleTests::ReadConverting(a, c);
    EXPECT_TRUE(c.inWorldSpace);
    EXPECT_EQ(4.0f, c.radial.scalar);
    b.ResetDefaults();
    EXPECT_FALSE(b.enabled);
    EXPECT_EQ(kMMCScalar, b.orbitalY.minMaxState);
}
