// The module steps of the pass before integration and of the size pass that follow the particle's
// age or speed: force, rotation, rotation by speed, limit velocity, custom data and size by speed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // Four particles at rest, start size 2 on every axis, half way through a life of 1 s. A test
    // changes what it needs, calls a module's update directly on the range it names and reads the
    // particle arrays back. Seeds differ per particle, so random results can be told apart, and
    // are fixed, so a test can repeat the draws itself.
    struct ModulePassFixture : ::testing::Test
    {
        ParticleSystemParticles ps{kMemParticles};
        ParticleSystemReadOnlyState settings{kMemParticles};
        ParticleSystemState state;
        // The modules take one time step per particle, so this array needs an entry for every
        // index in the updated range.
        float dt[4] = {0.02f, 0.02f, 0.02f, 0.02f};

        void SetUp() override
        {
            // 0 simulates in the emitter's local space, 1 in world space; tests that need the
            // world case overwrite it.
            settings.moveWithTransform = 0;
            // The tests read and write all three components of size and rotation, so the per-axis
            // arrays are switched on before any particle is added.
            ps.Enable3DSize();
            ps.Enable3DRotation();
            ParticleTests::AddTestParticles(ps, 4, [this](size_t i) {
                for (int c = 0; c < 3; ++c)
                {
                    ps.position[c].data()[i] = ps.velocity[c].data()[i] = ps.animatedVelocity[c].data()[i] = 0.0f;
                    ps.startSize[c].data()[i] = 2.0f;
                }
                ps.agePercent.data()[i] = 50.0f;
                // The inverse of the start lifetime in seconds: 1 means a life of 1 s, and the
                // tests that write 0.25 get 4 s. Elapsed time is agePercent / 100 divided by this
                // value.
                ps.invStartLifetime.data()[i] = 1.0f;
                ps.randomSeed.data()[i] = 4321u + uint32_t(i) * 7919u;
            });
        }

        // Sets both parts of a particle's motion. The modules measure speed on the sum of the two,
        // so leaving out the second argument also clears any animated velocity an earlier case
        // left behind.
        void SetVelocity(size_t i, const Vector3f& v, const Vector3f& animated = Vector3f(0, 0, 0))
        {
            for (int c = 0; c < 3; ++c)
            {
                // Indexes the vector from the address of x, which relies on x, y and z lying next
                // to each other as floats.
                ps.velocity[c][i] = (&v.x)[c];
                ps.animatedVelocity[c][i] = (&animated.x)[c];
            }
        }
        // Returns the stored velocity without the animated part, which is the part that force and
        // limit velocity change.
        Vector3f Velocity(size_t i) const { return Vector3f(ps.velocity[0][i], ps.velocity[1][i], ps.velocity[2][i]); }

        // Fills the matrices of the shared state with a quarter turn about z: local x then points
        // along world y, and world x along local -y.
        void TurnEmitter(const Vector3f& scale) { ParticleTests::TurnEmitterAboutZ(state, scale); }
    };

    // The straight line from (0, 0) to (1, 1), times `scale`.
    void MakePassRamp(MinMaxCurve& curve, float scale)
    {
        curve.Reset(kMMCCurve, scale);
        Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
        // All slopes are 1, the slope of the line itself, so the curve between the keys is
        // straight and its value at t is t times the scale.
        keys[0].outSlope = keys[1].inSlope = keys[0].inSlope = keys[1].outSlope = 1.0f;
        curve.GetOrCreateMaxCurve().curve.SetKeys(keys, 2);
        // The polynomial form is built from the keys, so this has to follow SetKeys; otherwise the
        // form would not match the new keys.
        curve.RebuildPolynomial();
    }

    // Makes a curve that blends from lo to hi by a random weight r, giving lo + r * (hi - lo). The
    // upper value goes in through Reset and the lower one is stored afterwards.
    void SetPassConstants(MinMaxCurve& curve, float lo, float hi)
    {
        curve.Reset(kMMCTwoConstants, hi);
        curve.minScalar = lo;
    }
}

TEST_F(ModulePassFixture, ForceFollowsTheSpaceTable)
{
    // One row of the table: the space of the simulation (0 local, 1 world), the space of the
    // force, whether the emitter is turned, and the change of velocity expected after one step of
    // 0.02 s.
    struct Case
    {
        int simulation;
        bool moduleWorld;
        bool turned;
        // In the third row a force of 1 at scale 2 gives 1 * 2 * 0.02 = 0.04. In the last two rows
        // a world force in a local simulation gives -0.02 along y at scale 1 and at scale 3 alike,
        // so there the scale must drop out.
        Vector3f scale, force, expected;
    };
    // dv = M * F * dt; a world-space force is scaled, a local one in a world simulation turned.
    const Case cases[] = {
        {0, false, false, {1, 1, 1}, {0, -10, 0}, {0, -0.2f, 0}},
        {0, false, true, {2, 2, 2}, {1, 0, 0}, {0.02f, 0, 0}},
        {1, true, false, {2, 2, 2}, {1, 0, 0}, {0.04f, 0, 0}},
        {1, false, true, {1, 1, 1}, {1, 0, 0}, {0, 0.02f, 0}},
        {0, true, true, {1, 1, 1}, {1, 0, 0}, {0, -0.02f, 0}},
        {0, true, true, {3, 3, 3}, {1, 0, 0}, {0, -0.02f, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.simulation << c.moduleWorld << c.turned << c.scale.x);
        ForceModule module(kMemParticles);
        module.inWorldSpace = c.moduleWorld;
        module.x.Reset(kMMCScalar, c.force.x);
        module.y.Reset(kMMCScalar, c.force.y);
        module.z.Reset(kMMCScalar, c.force.z);
        settings.moveWithTransform = c.simulation;
        // The state is shared by all rows, so the matrices a turned row left behind are cleared
        // before the next row sets its own.
        state.localToWorld.SetIdentity();
        state.worldToLocal.SetIdentity();
        if (c.turned)
            TurnEmitter(c.scale);
        else
            state.simulationScale = c.scale;
        // Starting from (1, 1, 1) instead of zero shows that the force is added to the velocity
        // and does not replace it.
        for (size_t i = 0; i < 4; ++i)
            SetVelocity(i, Vector3f(1, 1, 1));
        module.Update(settings, state, ps, 0, 4, dt);
        for (size_t i = 0; i < 4; ++i)
            ParticleTests::ExpectNearVector(Vector3f(1, 1, 1) + c.expected, Velocity(i), 1e-5f);
    }
}

TEST_F(ModulePassFixture, ForceCurvesUseTheirPolynomialFormsOnlyWhenAllThreeHaveOne)
{
    // An eased curve on x has a polynomial form; with constants on y and z the keys are evaluated.
    ForceModule module(kMemParticles);
    module.x.Reset(kMMCCurve, 3.0f);
    Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
    module.x.GetOrCreateMaxCurve().curve.SetKeys(keys, 2);
    module.x.RebuildPolynomial();
    ASSERT_TRUE(module.x.IsPolynomial());
    // A constant has no polynomial form here, so these two axes keep the module from taking the
    // polynomial path for x.
    module.y.Reset(kMMCScalar, 0.0f);
    module.z.Reset(kMMCScalar, 0.0f);
    const float ages[4] = {13.0f, 37.0f, 61.0f, 89.0f};
    bool formsDiffer = false;
    for (size_t i = 0; i < 4; ++i)
    {
        ps.agePercent[i] = ages[i];
        // From a velocity of 0 the result is exactly the force times the step, with no rounding
        // from an addition, which the exact comparison below depends on.
        SetVelocity(i, Vector3f(0, 0, 0));
    }
    module.Update(settings, state, ps, 0, 4, dt);
    for (size_t i = 0; i < 4; ++i)
    {
        const float t = ages[i] * 0.01f;
        AnimationCurve::Cache cache;
        // Evaluates the keys directly and applies the curve's scale of 3 by hand, because the
        // inner curve knows nothing of that scale.
        const float keyed = module.x.maxCurve->curve.Evaluate(t, &cache) * 3.0f;
        const float polynomial = module.x.Evaluate(t, 0.0f);
        // The two forms describe the same curve and differ at most by rounding. One differing age
        // is enough to prove that the exact check can tell them apart.
        formsDiffer = formsDiffer || keyed != polynomial;
        // Compared bit for bit on purpose: a tolerance would accept the polynomial result as well.
        EXPECT_EQ(keyed * dt[i], ps.velocity[0][i]) << t;
    }
    EXPECT_TRUE(formsDiffer) << "the two forms must differ somewhere for the check to mean anything";
}

TEST_F(ModulePassFixture, ForceRandomFactorsPerParticleOrPerFrame)
{
    // Two constants 0 and 10: each component is 10 times its own draw.
    ForceModule module(kMemParticles);
    for (MinMaxCurve* c : {&module.x, &module.y, &module.z})
        SetPassConstants(*c, 0.0f, 10.0f);
    const float h = dt[0];
    for (int frame = 0; frame < 2; ++frame)
    {
        // The force adds to the velocity, so it is cleared before each frame and the result is
        // that frame's contribution alone.
        for (size_t i = 0; i < 4; ++i)
            SetVelocity(i, Vector3f(0, 0, 0));
        module.Update(settings, state, ps, 0, 4, dt);
        for (size_t i = 0; i < 4; ++i)
        {
            // Created anew in each frame from the particle's seed, so both frames expect the same
            // three draws, taken in the order x, y, z. A particle therefore keeps its own constant
            // force over time.
            SeededRandomStream stream(ps.randomSeed[i], 0x12460F3Bu);
            for (int c = 0; c < 3; ++c)
                EXPECT_FLOAT_EQ(10.0f * stream.DrawFloat() * h, ps.velocity[c][i]) << frame << " " << i << " " << c;
        }
        // Different seeds must give different forces; equal values would mean that one draw was
        // shared by the particles.
        EXPECT_NE(ps.velocity[0][0], ps.velocity[1][0]);
    }

    // Per frame: lane i of the module's generators, seeded from seed + 367 i, three draws per update.
    module.randomizePerFrame = true;
    // Restarts the module's generators at a known seed so that the test can run the same sequences
    // beside them.
    module.ReseedRandom(99u);
    // These live outside the frame loop, unlike the streams above: the second frame goes on with
    // draws four to six, so the force on a particle changes from frame to frame.
    Rand lanes[4] = {Rand(99u), Rand(99u + 367u), Rand(99u + 734u), Rand(99u + 1101u)};
    for (int frame = 0; frame < 2; ++frame)
    {
        for (size_t i = 0; i < 4; ++i)
            SetVelocity(i, Vector3f(0, 0, 0));
        module.Update(settings, state, ps, 0, 4, dt);
        for (size_t i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_FLOAT_EQ(10.0f * lanes[i].GetFloat() * h, ps.velocity[c][i]) << frame << " " << i << " " << c;
    }
}

TEST_F(ModulePassFixture, ClosedFormsOfConstantForceAndRotation)
{
    // A start lifetime of 4 s at half its life: a constant force of 2 along y adds 2 * 2 = 4 to the
    // velocity and 2 * 2^2 / 2 = 4 to the position; two constants blend by the particle's own factors.
    for (size_t i = 0; i < 4; ++i)
        ps.invStartLifetime[i] = 0.25f;
    ForceModule force(kMemParticles);
    force.y.Reset(kMMCScalar, 2.0f);
    SetPassConstants(force.z, 1.0f, 3.0f);
    EXPECT_TRUE(force.HasClosedForm());
    force.UpdateProcedural(settings, state, ps, 0, 4);
    for (size_t i = 0; i < 4; ++i)
    {
        SeededRandomStream stream(ps.randomSeed[i], 0x12460F3Bu);
        // The draws belong to x, y and z in that order. Those for x and y are used up even though
        // neither axis is random, so the factor for z is the third one.
        stream.Draw();
        stream.Draw();
        const float z = 1.0f + 2.0f * stream.DrawFloat();
        // After 2 s a force z gives a speed of 2z and a distance of z * 2^2 / 2 = 2z, so both
        // checks on z expect the same number.
        ParticleTests::ExpectNearVector(Vector3f(0, 4, 2 * z), Velocity(i), 1e-5f);
        EXPECT_NEAR(4.0f, ps.position[1][i], 1e-5f);
        EXPECT_NEAR(2.0f * z, ps.position[2][i], 1e-5f);
    }
    // Bounds over 3 s of a constant (2, 0, -4) in local space.
    ForceModule bounded(kMemParticles);
    bounded.x.Reset(kMMCScalar, 2.0f);
    bounded.z.Reset(kMMCScalar, -4.0f);
    float box[6];
    bounded.CalculateBounds(box, state.worldToLocal, 3.0f);
    // The first three values are the minimum corner, the last three the maximum. The distance
    // after 3 s is f * 9 / 2: 9 for a force of 2 on x and -18 for -4 on z. The starting point 0
    // belongs to the box, so the other side of each axis stays at 0.
    const float expected[6] = {0, 0, -18, 9, 0, 0};
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(expected[k], box[k], 1e-4f) << k;
    // Per-frame factors have no closed form.
    bounded.randomizePerFrame = true;
    // A force drawn anew in each frame depends on the frames that were run, so it cannot be found
    // from the age alone.
    EXPECT_FALSE(bounded.HasClosedForm());

    // Rotation of 2 radians a second over those 2 s: 4 radians, turned by the particle's sign.
    RotationModule rotation(kMemParticles);
    rotation.curve.Reset(kMMCScalar, 2.0f);
    EXPECT_TRUE(rotation.HasClosedForm());
    // A start angle other than 0 shows that the closed form adds its turn to the rotation already
    // there.
    for (size_t i = 0; i < 4; ++i)
        ps.rotation[2][i] = 0.5f;
    rotation.UpdateProcedural(ps, 0.5f, 0, 4);
    for (size_t i = 0; i < 4; ++i)
    {
        // The particle turns forwards when its own draw is above the flip chance, here 0.5, and
        // backwards otherwise. The draw depends on the seed, so the direction stays the same for
        // life.
        const float sign = ParticleRandom(ps.randomSeed[i], 0xFF2BB1A4u) > 0.5f ? 1.0f : -1.0f;
        EXPECT_NEAR(0.5f + 4.0f * sign, ps.rotation[2][i], 1e-5f) << i;
    }
}

TEST_F(ModulePassFixture, ClosedFormsOfCurveForceAndRotation)
{
    // A ramp of 3 t over normalised age t, a start lifetime of 4 s, at half its life (t = 0.5): the
    // integral 3 t^2 / 2 times 4 and the double integral 3 t^3 / 6 times 16. Two keys fit the
    // two-segment form, four keys on the same line take the multi-segment one.
    struct Case
    {
        int keyCount;
        // Whether the curve is expected to fit the polynomial form. Both rows must have a closed
        // form and give the same numbers.
        bool polynomial;
    };
    const Case cases[] = {{2, true}, {4, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keyCount);
        for (size_t i = 0; i < 4; ++i)
        {
            // The closed forms add to what they find, so everything the first row wrote is cleared
            // before the second row runs.
            ps.invStartLifetime[i] = 0.25f;
            SetVelocity(i, Vector3f(0, 0, 0));
            for (int a = 0; a < 3; ++a)
                ps.position[a][i] = ps.rotation[a][i] = 0.0f;
        }
        ForceModule force(kMemParticles);
        RotationModule rotation(kMemParticles);
        for (MinMaxCurve* curve : {&force.y, &rotation.curve})
        {
            curve->Reset(kMMCCurve, 3.0f);
            Keyframe keys[4];
            for (int k = 0; k < c.keyCount; ++k)
            {
                // Spreads the keys evenly over 0 to 1: two keys at 0 and 1, four at 0, 1/3, 2/3
                // and 1. With value t and slope 1 they all lie on the same line.
                const float t = float(k) / float(c.keyCount - 1);
                keys[k] = Keyframe(t, t);
                keys[k].inSlope = keys[k].outSlope = 1.0f;
            }
            curve->GetOrCreateMaxCurve().curve.SetKeys(keys, c.keyCount);
            curve->RebuildPolynomial();
            // Makes sure that the two rows really take different paths; otherwise the second would
            // only repeat the first.
            ASSERT_EQ(c.polynomial, curve->IsPolynomial());
        }
        // A constant on z beside the curve on y: over 2 s it gives a speed of 2 and a distance of
        // 1 * 2^2 / 2 = 2.
        force.z.Reset(kMMCScalar, 1.0f);
        ASSERT_TRUE(force.HasClosedForm());
        ASSERT_TRUE(rotation.HasClosedForm());
        force.UpdateProcedural(settings, state, ps, 0, 3);
        rotation.UpdateProcedural(ps, 0.5f, 0, 3);
        for (size_t i = 0; i < 4; ++i)
        {
            // The fourth particle is outside the range.
            const float in = i < 3 ? 1.0f : 0.0f;
            // The curve gives y a speed of 3 * 0.25 / 2 * 4 = 1.5, and below a distance of 3 *
            // 0.125 / 6 * 16 = 1. The factor `in` turns both into 0 for the particle left out.
            ParticleTests::ExpectNearVector(Vector3f(0, 1.5f, 2) * in, Velocity(i), 1e-4f);
            ParticleTests::ExpectNearVector(Vector3f(0, 1.0f, 2) * in,
                Vector3f(ps.position[0][i], ps.position[1][i], ps.position[2][i]), 1e-4f);
            const float sign = ParticleRandom(ps.randomSeed[i], 0xFF2BB1A4u) > 0.5f ? 1.0f : -1.0f;
            EXPECT_NEAR(1.5f * sign * in, ps.rotation[2][i], 1e-4f) << i;
        }
    }
    // A curve that repeats before its first key cannot be integrated in closed form.
    ForceModule force(kMemParticles);
    MakePassRamp(force.x, 1.0f);
    // The first key is at 0.2, so ages below it fall in the stretch governed by the wrap mode
    // before the first key.
    Keyframe keys[2] = {Keyframe(0.2f, 0.0f), Keyframe(1.0f, 1.0f)};
    force.x.GetOrCreateMaxCurve().curve.SetKeys(keys, 2);
    force.x.GetOrCreateMaxCurve().curve.SetPreInfinityInternal(kInternalWrapModeRepeat);
    force.x.RebuildPolynomial();
    EXPECT_FALSE(force.HasClosedForm());
    RotationModule rotation(kMemParticles);
    // With separate axes, one curve on x that cannot be integrated is enough to rule out the
    // closed form, although z still has its default.
    rotation.separateAxes = true;
    rotation.x = force.x;
    EXPECT_FALSE(rotation.HasClosedForm());
}

TEST_F(ModulePassFixture, RotationTermsAddTheirSpeedWithTheParticlesSign)
{
    // The rotation modules add to these arrays and skip particles that lack them, so they must be
    // switched on before any speed is expected.
    ps.EnableRotationalSpeed();
    SetVelocity(0, Vector3f(3, 0, 0), Vector3f(0, 4, 0));  // speed 5
    SetVelocity(1, Vector3f(20, 0, 0));
    SetVelocity(2, Vector3f(0, 0, 0));
    SetVelocity(3, Vector3f(0, 0, 10));
    // Both modules add to the rotational speed, so it goes back to 0 between updates whose results
    // are checked on their own.
    auto clear = [this] {
        for (int c = 0; c < 3; ++c)
            for (size_t i = 0; i < 4; ++i)
                ps.rotationalSpeed[c][i] = 0.0f;
    };
    // The expected direction of a particle for a given flip chance. A chance of 1 turns every
    // particle backwards, since no draw is above 1, and 0 leaves any draw above 0 forwards.
    auto sign = [this](size_t i, float flip) {
        return ParticleRandom(ps.randomSeed[i], 0xFF2BB1A4u) > flip ? 1.0f : -1.0f;
    };

    // Over lifetime: the default pi/4 around z, turned by the flip chance; x and y stay as they were.
    RotationModule rotation(kMemParticles);
    for (float flip : {0.0f, 1.0f, 0.5f})
    {
        clear();
        rotation.Update(ps, flip, 0, 4);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(0.7853982f * sign(i, flip), ps.rotationalSpeed[2][i]) << flip << " " << i;
            EXPECT_EQ(0.0f, ps.rotationalSpeed[0][i]);
        }
    }
    // Two constants 1 and 3 on z, constants on x and y: one blend weight per particle.
    rotation.separateAxes = true;
    rotation.x.Reset(kMMCScalar, 2.0f);
    rotation.y.Reset(kMMCScalar, -3.0f);
    // The z axis uses the member `curve`, with or without separate axes; x and y have curves of
    // their own.
    SetPassConstants(rotation.curve, 1.0f, 3.0f);
    clear();
    rotation.Update(ps, 0.0f, 0, 4);
    for (size_t i = 0; i < 4; ++i)
    {
        // The blend weight comes from a different draw than the sign, so how fast a particle turns
        // says nothing about its direction. A weight of 0.25 gives 1 + 0.25 * 2 = 1.5.
        const float r = ParticleRandom(ps.randomSeed[i], 0x6AED452Eu);
        EXPECT_FLOAT_EQ(2.0f * sign(i, 0.0f), ps.rotationalSpeed[0][i]);
        EXPECT_FLOAT_EQ(-3.0f * sign(i, 0.0f), ps.rotationalSpeed[1][i]);
        EXPECT_FLOAT_EQ((1.0f + r * 2.0f) * sign(i, 0.0f), ps.rotationalSpeed[2][i]);
    }

    // By speed: the ramp times 2 over the range 0 to 10, added to what is there; the same sign.
    RotationBySpeedModule bySpeed(kMemParticles);
    MakePassRamp(bySpeed.curve, 2.0f);
    bySpeed.range = Vector2f(0.0f, 10.0f);
    clear();
    // A speed already present on one particle shows that the module adds its term and does not
    // overwrite it.
    ps.rotationalSpeed[2][0] = 0.5f;
    bySpeed.Update(ps, 1.0f, 0, 4);
    // The speeds 5, 20, 0 and 10 map to 0.5, 1, 0 and 1 of the range, 20 being held at the upper
    // end. The ramp times 2 gives 1, 2, 0 and 2, and the flip chance of 1 makes them negative.
    const float expected[4] = {0.5f - 1.0f, -2.0f, 0.0f, -2.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i], ps.rotationalSpeed[2][i], 1e-5f) << i;
        EXPECT_EQ(0.0f, ps.rotationalSpeed[0][i]);
    }
    // Without the arrays nothing is written and nothing fails.
    ParticleSystemParticles bare(kMemParticles);
    ParticleTests::AddTestParticles(bare, 4, [&bare](size_t i) { bare.agePercent.data()[i] = 0.0f; });
    bySpeed.Update(bare, 0.0f, 0, 4);
    // This module still has separate axes switched on, so the check for absent arrays covers x and
    // y as well as z.
    rotation.Update(bare, 0.0f, 0, 4);
}

TEST_F(ModulePassFixture, SizeBySpeedScalesTheStartSizeOrTheSizeSoFar)
{
    ps.EnableSize();
    SizeBySpeedModule module(kMemParticles);
    const float speeds[4] = {0.0f, 0.5f, 2.0f, 3.0f};
    // The parts 0.6 and 0.8 form a vector of length 1, so the speed is exactly the listed value
    // while no single component equals it.
    for (size_t i = 0; i < 4; ++i)
        SetVelocity(i, Vector3f(0, speeds[i] * 0.6f, speeds[i] * 0.8f));
    struct Case
    {
        Vector2f range;
        // False starts from the start size; true multiplies the size an earlier module has already
        // written.
        bool sized;
        float expected[4];
    };
    // Start size 2; a size so far of 4 when the size module ran first.
    const Case cases[] = {
        {{0, 1}, false, {0, 1, 2, 2}},
        {{0, 1}, true, {0, 2, 4, 4}},
        {{2, 4}, false, {0, 0, 0, 1}},
        {{0, 0}, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        module.range = c.range;
        // Written again for each row because the step overwrites it. Rows that are not yet sized
        // must ignore this 4 and use the start size of 2.
        for (size_t i = 0; i < 4; ++i)
            ps.size[0][i] = 4.0f;
        SizeStep step{ps, 0, 4, c.sized};
        module.RunSizeStep(step);
        // The step marks the sizes as written, so that a later size module multiplies them and
        // does not begin again from the start size.
        EXPECT_TRUE(step.sized);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(c.expected[i], ps.size[0][i], 1e-5f) << c.range.x << " " << c.sized << " " << i;
    }

    // Separate axes: one blend weight for every axis; a curve below zero gives 0.
    module.separateAxes = true;
    SetPassConstants(module.curve, 1.0f, 2.0f);
    SetPassConstants(module.y, 2.0f, 4.0f);
    module.z.Reset(kMMCScalar, -1.0f);
    // The constants do not depend on speed, so the empty range left by the last row has no effect.
    // With r = 0.25 and start size 2, x becomes 2 * 1.25 = 2.5 and y 2 * 2.5 = 5.
    module.Update(ps, 0, 4, false);
    for (size_t i = 0; i < 4; ++i)
    {
        const float r = ParticleRandom(ps.randomSeed[i], 0xF3857F6Fu);
        EXPECT_FLOAT_EQ(2.0f * (1.0f + r), ps.size[0][i]);
        EXPECT_FLOAT_EQ(2.0f * (2.0f + 2.0f * r), ps.size[1][i]);
        EXPECT_EQ(0.0f, ps.size[2][i]);
    }

    // One particle record, as a sub-emitter inherits its size: speed 0.5 on the default ramp.
    SizeBySpeedModule single(kMemParticles);
    Particle record{};
    record.velocity[0] = 0.3f;
    // The speed comes from the sum of both velocities: 0.3 on x and 0.4 on y give a length of 0.5,
    // where either one alone would give a smaller factor.
    record.animatedVelocity[1] = 0.4f;
    float size[3] = {2.0f, 3.0f, 4.0f};
    // Scales the given sizes in place. Without separate axes one factor, 0.5 here, applies to all
    // three.
    single.EvaluateSingle(record, true, size);
    EXPECT_NEAR(1.0f, size[0], 1e-5f);
    EXPECT_NEAR(1.5f, size[1], 1e-5f);
    EXPECT_NEAR(2.0f, size[2], 1e-5f);
}

TEST_F(ModulePassFixture, LimitVelocityDampensTowardsTheLimitAndDrags)
{
    // One behaviour of the module, run on four equal particles. The setup changes a fresh module
    // whose dampen is 1, and the step is the time of the single update in seconds.
    struct Case
    {
        const char* name;
        std::function<void(ClampVelocityModule&)> setup;
        Vector3f velocity, animated, expected;
        float step;
    };
    const float third = 1.0f / 30.0f;
    const Case cases[] = {
        {"length, dampen 1", [](ClampVelocityModule& m) { m.magnitude.Reset(kMMCScalar, 5.0f); }, {6, 8, 0}, {},
            {3, 4, 0}, third},
        {"length with animated velocity", [](ClampVelocityModule& m) { m.magnitude.Reset(kMMCScalar, 5.0f); },
            {0, 8, 0}, {0, 2, 0}, {0, 3, 0}, third},
        {"half the excess per 1/30 s",
            [](ClampVelocityModule& m) {
                m.magnitude.Reset(kMMCScalar, 5.0f);
                m.dampen = 0.5f;
            },
            {10, 0, 0}, {}, {7.5f, 0, 0}, third},
        {"dampen 0 leaves the speed",
            [](ClampVelocityModule& m) {
                m.magnitude.Reset(kMMCScalar, 5.0f);
                m.dampen = 0.0f;
            },
            {10, 0, 0}, {}, {10, 0, 0}, third},
        {"per axis keeps the sign",
            [](ClampVelocityModule& m) {
                m.separateAxis = true;
                for (MinMaxCurve* c : {&m.x, &m.y, &m.z})
                    c->Reset(kMMCScalar, 1.0f);
            },
            {-3, 0.5f, 0}, {}, {-1, 0.5f, 0}, third},
        {"drag stops, never reverses",
            [](ClampVelocityModule& m) {
                // A dampen of 0 switches the limit off, so the drag cases measure drag alone.
                m.dampen = 0.0f;
                // Drag would take 2 * 0.1 = 0.2 from a speed of 0.1; the speed is held at 0 and
                // does not turn negative.
                m.drag.Reset(kMMCScalar, 2.0f);
                m.multiplyDragByParticleSize = m.multiplyDragByParticleVelocity = false;
            },
            {0.1f, 0, 0}, {}, {0, 0, 0}, 0.1f},
        {"drag by the cross-section",
            [](ClampVelocityModule& m) {
                m.dampen = 0.0f;
                // A size of 2 is a circle of radius 1 and area pi, so the speed loses 1 * pi * 0.1
                // = 0.314 in 0.1 s.
                m.drag.Reset(kMMCScalar, 1.0f);
                m.multiplyDragByParticleVelocity = false;
            },
            {10, 0, 0}, {}, {10.0f - 0.31415927f, 0, 0}, 0.1f},
        {"drag by size and speed squared",
            [](ClampVelocityModule& m) {
                m.dampen = 0.0f;
                // Both multipliers are on by default: 0.01 * pi * 10^2 * 0.1 is 0.314 again, the
                // drag being a hundredth and the squared speed 100.
                m.drag.Reset(kMMCScalar, 0.01f);
            },
            {0, 0, 10}, {0, 0, 0}, {0, 0, 10.0f - 0.31415927f}, 0.1f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClampVelocityModule module(kMemParticles);
        module.dampen = 1.0f;
        // Runs after dampen is set to 1, so that a case can replace that value with its own.
        c.setup(module);
        for (size_t i = 0; i < 4; ++i)
            SetVelocity(i, c.velocity, c.animated);
        const float step[4] = {c.step, c.step, c.step, c.step};
        module.Update(settings, state, ps, 0, 4, step);
        for (size_t i = 0; i < 4; ++i)
            ParticleTests::ExpectNearVector(c.expected, Velocity(i), 1e-4f);
    }

    // Two steps of 1/60 s remove half the excess too.
    ClampVelocityModule module(kMemParticles);
    module.magnitude.Reset(kMMCScalar, 5.0f);
    module.dampen = 0.5f;
    SetVelocity(0, Vector3f(10, 0, 0));
    const float sixtieth[4] = {1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f};
    module.Update(settings, state, ps, 0, 4, sixtieth);
    // A step of 1/60 s keeps a share of sqrt(0.5) of the excess, so the speed is about 8.54. Two
    // such steps multiply to 0.5, which makes the result independent of the frame rate.
    EXPECT_NEAR(5.0f + 5.0f * std::sqrt(0.5f), ps.velocity[0][0], 1e-4f);
    module.Update(settings, state, ps, 0, 4, sixtieth);
    EXPECT_NEAR(7.5f, ps.velocity[0][0], 1e-4f);
}

TEST_F(ModulePassFixture, LimitVelocityPerAxisInTheOtherSpace)
{
    // Local limits 1, 2 and 3 in a world simulation turned 90 degrees: world x is local -y.
    settings.moveWithTransform = 1;
    TurnEmitter(Vector3f(1, 1, 1));
    ClampVelocityModule module(kMemParticles);
    module.dampen = 1.0f;
    module.separateAxis = true;
    module.x.Reset(kMMCScalar, 1.0f);
    module.y.Reset(kMMCScalar, 2.0f);
    module.z.Reset(kMMCScalar, 3.0f);
    SetVelocity(0, Vector3f(5, 0, 0));
    SetVelocity(1, Vector3f(0, 5, 0));
    // The sum is (-0.25, 0.75, 2), in local axes 0.75, 0.25 and 2, all below the limits 1, 2 and
    // 3. The velocity must come back unchanged although it passed through both turns.
    SetVelocity(2, Vector3f(-0.5f, 0.5f, 1), Vector3f(0.25f, 0.25f, 1));
    SetVelocity(3, Vector3f(0, 0, 9), Vector3f(0, 0, 1));
    module.Update(settings, state, ps, 0, 4, dt);
    // World x is held by the local y limit of 2, and world y on the next particle by the local x
    // limit of 1. Limits applied without turning would swap the two results.
    ParticleTests::ExpectNearVector(Vector3f(2, 0, 0), Velocity(0), 1e-5f);
    ParticleTests::ExpectNearVector(Vector3f(0, 1, 0), Velocity(1), 1e-5f);
    ParticleTests::ExpectNearVector(Vector3f(-0.5f, 0.5f, 1), Velocity(2), 1e-5f);
    // The sum 9 + 1 = 10 is limited to 3, and taking off the animated 1 leaves 2.
    ParticleTests::ExpectNearVector(Vector3f(0, 0, 2), Velocity(3), 1e-5f);
}

TEST_F(ModulePassFixture, LimitVelocityPerAxisLeavesAComponentAtRestUnderALimitBelowZero)
{
    // A limit curve at -1 over the whole life: the moving y component is pulled past zero as the length
    // limit pulls a speed (sign times the pulled magnitude), the x and z components at rest (also -0)
    // stay at rest.
    ClampVelocityModule module(kMemParticles);
    module.dampen = 1.0f;
    module.separateAxis = true;
    // Two equal keys give -1 at every age. A curve is used because the case is about a limit that
    // falls below zero.
    Keyframe keys[2] = {Keyframe(0.0f, -1.0f), Keyframe(1.0f, -1.0f)};
    for (MinMaxCurve* axis : {&module.x, &module.y, &module.z})
    {
        axis->Reset(kMMCCurve, 1.0f);
        axis->GetOrCreateMaxCurve().curve.SetKeys(keys, 2);
        axis->RebuildPolynomial();
    }
    SetVelocity(0, Vector3f(0, 2, -0.0f));
    module.Update(settings, state, ps, 0, 1, dt);
    // The moving y has sign +1 and a magnitude pulled from 2 to -1, hence -1. If a component at
    // rest were given a sign of +1 as well, x and z would start to move to -1 too.
    ParticleTests::ExpectNearVector(Vector3f(0, -1, 0), Velocity(0), 1e-5f);
}

TEST_F(ModulePassFixture, CustomDataWritesVectorsOverTheRangeAndColoursOverTheBuffer)
{
    ps.EnableCustomData(0);
    ps.EnableCustomData(1);
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 4; ++c)
            for (size_t i = 0; i < 4; ++i)
                ps.customData[s][c][i] = 7.0f;
    // The arrays are filled with 7, a value no curve or colour below produces, so an element that
    // still holds 7 was not written.
    CustomDataModule module(kMemParticles);
    // Both streams disabled: nothing is written.
    module.Update(ps, 0, 4);
    EXPECT_EQ(7.0f, ps.customData[0][0][0]);

    module.mode[0] = CustomDataModule::kVector;
    // Two components are in use, so the last two of this stream must keep their 7 in the checks
    // below.
    module.vectorComponentCount[0] = 2;
    module.vector[0][0].Reset(kMMCScalar, 3.0f);
    SetPassConstants(module.vector[0][1], 1.0f, 5.0f);
    module.mode[1] = CustomDataModule::kColor;
    module.color[1].Reset(kMMGColor);
    module.color[1].maxColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
    // A vector stream follows the range asked for; a colour stream covers every particle.
    module.Update(ps, 0, 0);
    EXPECT_EQ(7.0f, ps.customData[0][0][0]);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(0.5f, ps.customData[1][0][i]);
        EXPECT_FLOAT_EQ(0.25f, ps.customData[1][1][i]);
        EXPECT_FLOAT_EQ(1.0f, ps.customData[1][2][i]);
    }
    module.Update(ps, 0, 4);
    for (size_t i = 0; i < 4; ++i)
    {
        const float r = ParticleRandom(ps.randomSeed[i], 0x73A7F7BBu + 1u);
        EXPECT_FLOAT_EQ(3.0f, ps.customData[0][0][i]);
        EXPECT_FLOAT_EQ(1.0f + r * 4.0f, ps.customData[0][1][i]);
        EXPECT_EQ(7.0f, ps.customData[0][2][i]);
        EXPECT_EQ(7.0f, ps.customData[0][3][i]);
    }

    // Random between two colours: the stream's own random value, not stream 0's.
    module.color[1].Reset(kMMGRandomBetweenTwoColors);
    module.color[1].minColor = ColorRGBAf(0, 0, 0, 0);
    // Each channel has a different maximum, so mixed-up channels would show. Values above 1 are
    // expected unclamped: the last channel is 4 times the weight.
    module.color[1].maxColor = ColorRGBAf(1, 2, 3, 4);
    module.Update(ps, 0, 4);
    for (size_t i = 0; i < 4; ++i)
    {
        // One weight per particle blends all channels, so the first equals r itself and the last
        // 4r.
        const float r = ParticleRandom(ps.randomSeed[i], 0x73A7F7BAu - 1u);
        EXPECT_FLOAT_EQ(r, ps.customData[1][0][i]);
        EXPECT_FLOAT_EQ(4.0f * r, ps.customData[1][3][i]);
    }
}

namespace
{
    // Runs whole particle systems in a scene, where the fixture above calls single modules on bare
    // arrays. It checks that the system calls the modules, and with the right conditions.
    class ModulePassSystemTest : public ParticleTests::SceneTest
    {
    };
}

TEST_F(ModulePassSystemTest, EachModuleActsInTheSteppedSystemOnlyWhenEnabled)
{
    struct Case
    {
        const char* name;
        std::function<void(ParticleSystemModuleSet&)> setup;
        // Tells whether one particle shows the module's effect. It must be false for a system
        // without the module, since the same predicate is used for the disabled run.
        std::function<bool(const ParticleSystemParticles&, size_t)> acted;
    };
    const Case cases[] = {
        {"force",
            [](ParticleSystemModuleSet& m) {
                m.force.enabled = true;
                m.force.y.Reset(kMMCScalar, -10.0f);
            },
            [](const ParticleSystemParticles& ps, size_t i) { return ps.velocity[1][i] < -0.5f; }},
        {"rotation",
            [](ParticleSystemModuleSet& m) {
                m.rotation.enabled = true;
                m.rotation.curve.Reset(kMMCScalar, 4.0f);
            },
            [](const ParticleSystemParticles& ps, size_t i) { return std::fabs(ps.rotation[2][i]) > 0.1f; }},
        {"rotation by speed",
            [](ParticleSystemModuleSet& m) {
                m.rotationBySpeed.enabled = true;
                m.rotationBySpeed.curve.Reset(kMMCScalar, 4.0f);
            },
            [](const ParticleSystemParticles& ps, size_t i) { return std::fabs(ps.rotation[2][i]) > 0.1f; }},
        {"limit velocity",
            [](ParticleSystemModuleSet& m) {
                m.clampVelocity.enabled = true;
                m.clampVelocity.dampen = 1.0f;
                m.clampVelocity.magnitude.Reset(kMMCScalar, 1.0f);
            },
            [](const ParticleSystemParticles& ps, size_t i) {
                return Magnitude(Vector3f(ps.velocity[0][i], ps.velocity[1][i], ps.velocity[2][i])) < 1.01f;
            }},
        {"size by speed",
            [](ParticleSystemModuleSet& m) {
                m.sizeBySpeed.enabled = true;
                m.sizeBySpeed.curve.Reset(kMMCScalar, 0.25f);
            },
            [](const ParticleSystemParticles& ps, size_t i) { return ps.usesSize && ps.size[0][i] == 0.25f; }},
        {"custom data",
            [](ParticleSystemModuleSet& m) {
                m.customData.enabled = true;
                m.customData.mode[0] = CustomDataModule::kVector;
                m.customData.vector[0][0].Reset(kMMCScalar, 3.0f);
            },
            [](const ParticleSystemParticles& ps, size_t i) {
                return ps.usesCustomData[0] && ps.customData[0][0][i] == 3.0f;
            }},
    };
    for (const Case& c : cases)
        for (bool enabled : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << " " << enabled);
            ParticleSystem& system = NewSeededSystem("fx", 77);
            // Stepped in world space: the closed form of a local system leaves custom data out.
            system.GetReadOnlyState().moveWithTransform = 1;
            ParticleSystemModuleSet& modules = system.GetModules();
            modules.shape.enabled = false;
            modules.initial.startSpeed.Reset(kMMCScalar, 5.0f);
            modules.initial.startSize.Reset(kMMCScalar, 1.0f);
            modules.initial.startLifetime.Reset(kMMCScalar, 5.0f);
            // Gravity would also pull the velocity down and make the force predicate true in the
            // disabled run.
            modules.initial.gravityModifier.Reset(kMMCScalar, 0.0f);
            modules.emission.data.rateOverTime.Reset(kMMCScalar, 20.0f);
            c.setup(modules);
            // Switched off after the setup, so the curves stay as they were and the enabled flags
            // are the only difference between the two runs.
            if (!enabled)
            {
                modules.force.enabled = modules.rotation.enabled = modules.rotationBySpeed.enabled = false;
                modules.clampVelocity.enabled = modules.sizeBySpeed.enabled = modules.customData.enabled = false;
            }
            system.Simulate(kParticleSimulateFixedStep | kParticleSimulateRestart, 1.0f);
            const ParticleSystemParticles& ps = system.GetParticles();
            // At 20 particles a second and a life of 5 s, about 20 are alive after 1 s. The check
            // keeps the counts below from passing on an empty system.
            ASSERT_GT(ps.array_size(), 8u);
            size_t acted = 0;
            // With a life of 5 s, 2 percent is 0.1 s; younger particles have not had time to show
            // an effect.
            for (size_t i = 0; i < ps.array_size(); ++i)
                acted += c.acted(ps, i) && ps.agePercent[i] > 2.0f ? 1 : 0;
            // Particles born in the last 0.1 s, about 2 of 20, are not counted, so more than half
            // is asked for and not all.
            if (enabled)
                EXPECT_GT(acted, ps.array_size() / 2);
            else
                EXPECT_EQ(0u, acted);
            DestroyRoots();
        }
}

TEST_F(ModulePassSystemTest, NoiseStreamsFollowTheRenderersRequest)
{
    struct Case
    {
        // Whether the noise module is on, and which of its two outputs the renderer asks for: the
        // accumulated noise or the latest sample.
        bool noise, sum, latest;
    };
    const Case cases[] = {{true, true, false}, {true, false, true}, {true, true, true}, {false, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.noise << c.sum << c.latest);
        ParticleSystem& system = NewSeededSystem("fx", 3);
        ParticleSystemRenderer& renderer = *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
        renderer.GetSettings().usesNoiseSum = c.sum;
        renderer.GetSettings().usesNoiseImpulse = c.latest;
        ParticleSystemModuleSet& modules = system.GetModules();
        modules.noise.enabled = c.noise;
        // A strength other than 0 is needed for the check that the accumulated noise has moved
        // away from 0.
        modules.noise.strength.Reset(kMMCScalar, 1.0f);
        modules.emission.data.rateOverTime.Reset(kMMCScalar, 40.0f);
        system.GetReadOnlyState().moveWithTransform = 1;
        system.Play(false);
        ParticleSystem::UpdateImmediate(system, 0, 0, 0.1f);
        // At 40 a second about 4 particles are born per update; the second update moves those that
        // already exist and lets their noise accumulate.
        ParticleSystem::UpdateImmediate(system, 0, 0, 0.1f);
        const ParticleSystemParticles& ps = system.GetParticles();
        ASSERT_GT(ps.array_size(), 0u);
        // An output is kept when the module runs and the renderer asks for it. The last row shows
        // that a request alone is not enough.
        EXPECT_EQ(c.noise && c.sum, ps.usesNoiseSum);
        EXPECT_EQ(c.noise && c.latest, ps.usesNoiseValue);
        // The accumulated noise grows by the sample times the step.
        if (c.noise && c.sum && c.latest)
        {
            EXPECT_NE(0.0f, ps.noiseSum[0][0]);
        }
        DestroyRoots();
    }
}

TEST_F(ModulePassSystemTest, ConstantForceAndRotationMoveSteppedAndClosedFormParticlesAlike)
{
    // No start speed or gravity: y is 2 * age^2 / 2 under a force of 2, the angle 3 * age under a
    // rotation of 3 a second, whether stepped (world space) or regenerated in closed form (local).
    for (int space : {0, 1})
    {
        SCOPED_TRACE(space);
        ParticleSystem& system = NewSeededSystem("fx", 8);
        system.GetReadOnlyState().moveWithTransform = space;
        ParticleSystemModuleSet& modules = system.GetModules();
        modules.shape.enabled = false;
        modules.emission.data.rateOverTime.Reset(kMMCScalar, 25.0f);
        // With a life of 1 s, the age in percent divided by 100 is also the age in seconds, as the
        // checks below use it.
        modules.initial.startLifetime.Reset(kMMCScalar, 1.0f);
        modules.initial.startSpeed.Reset(kMMCScalar, 0.0f);
        modules.initial.gravityModifier.Reset(kMMCScalar, 0.0f);
        modules.force.enabled = true;
        modules.force.y.Reset(kMMCScalar, 2.0f);
        modules.rotation.enabled = true;
        modules.rotation.curve.Reset(kMMCScalar, 3.0f);
        // Three times the life, so the first particles have died and been replaced and about 25 of
        // mixed ages are alive.
        system.Simulate(kParticleSimulateFixedStep | kParticleSimulateRestart, 3.0f);
        EXPECT_EQ(space == 0, system.GetState().proceduralCapable);
        const ParticleSystemParticles& ps = system.GetParticles();
        ASSERT_GT(ps.array_size(), 15u);
        for (size_t i = 0; i < ps.array_size(); ++i)
        {
            const float age = ps.agePercent[i] * 0.01f;
            // Stepping adds up the velocity in small pieces and misses age^2 slightly, so this
            // tolerance is wider than the one for the angle, which grows at a constant rate.
            EXPECT_NEAR(age * age, ps.position[1][i], 2e-2f) << i;
            EXPECT_NEAR(3.0f * age, std::fabs(ps.rotation[2][i]), 2e-3f) << i;
        }
        if (space == 0)
        {
            // A particle at the end of its life of 1 s has risen 2 * 1^2 / 2 = 1, so the bounds
            // must reach at least that height.
            EXPECT_GE(system.GetState().boundsMax.y, 1.0f);
        }
        DestroyRoots();
    }
}

TEST_F(ModulePassSystemTest, DragBySizeRefreshesSizesInEverySubStep)
{
    // The three conditions for refreshing sizes: the module is on, its drag depends on size, and
    // the drag is not 0. The first row meets all of them and each other row breaks one.
    struct Case
    {
        bool enabled, bySize;
        float drag;
        bool expected;
    };
    const Case cases[] = {{true, true, 1.0f, true}, {true, false, 1.0f, false}, {true, true, 0.0f, false},
        {false, true, 1.0f, false}};
    for (const Case& c : cases)
    {
        ParticleSystem& system = NewSeededSystem("fx", 2);
        ClampVelocityModule& limit = system.GetModules().clampVelocity;
        limit.enabled = c.enabled;
        limit.multiplyDragByParticleSize = c.bySize;
        limit.drag.Reset(kMMCScalar, c.drag);
        // Asks the system directly without stepping it. Drag by size reads the particle's
        // cross-section, so the sizes have to be current in every sub-step and not just at the
        // end.
        EXPECT_EQ(c.expected, system.SizesInSubSteps()) << c.enabled << c.bySize << c.drag;
        DestroyRoots();
    }
}

TEST_F(ModulePassSystemTest, LightsSizedByTheParticlesRefreshSizesInEverySubStep)
{
    for (bool sizeAffectsRange : {true, false})
    {
        ParticleSystem& system = NewSeededSystem("fx", 2);
        LightsModule& lights = system.GetModules().lights;
        lights.enabled = true;
        lights.sizeAffectsRange = sizeAffectsRange;
        // With the flag off the answer must be false, so enabled lights do not by themselves cause
        // the extra size passes.
        EXPECT_EQ(sizeAffectsRange, system.SizesInSubSteps());
        DestroyRoots();
    }
}
