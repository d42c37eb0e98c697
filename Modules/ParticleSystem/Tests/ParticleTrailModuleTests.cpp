// The trail module: recording and expiry of trail points, ring growth, the trail lifetime, the
// stored form, and dead particles that wait for their trail.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"

namespace
{
    // Drives a trail module directly on four particles, without a particle system around it. Tests
    // move the particles by hand and then call Step, so the distance and the time between two
    // points are exactly what the test chose.
    struct ParticleTrailRecording : ::testing::Test
    {
        TrailModule module{kMemParticles};
        ParticleSystemParticles ps{kMemParticles};
        ParticleSystemReadOnlyState settings{kMemParticles};
        ParticleSystemState state;

        void SetUp() override
        {
            module.enabled = true;
            settings.moveWithTransform = 1;
            // Four particles fill one group exactly, so the callback runs for slots 0 to 3 with no
            // spare lanes.
            ParticleTests::AddTestParticles(ps, 4, [this](size_t i) {
                for (int c = 0; c < 3; ++c)
                    ps.position[c].data()[i] = ps.velocity[c].data()[i] = ps.animatedVelocity[c].data()[i] = 0.0f;
                // Ages are percentages: 10 is a living particle, and the test of dead particles
                // sets 100.
                ps.agePercent.data()[i] = 10.0f;
                ps.invStartLifetime.data()[i] = 0.25f;  // 4 s
                // Gives the particles different seeds: 4242, 12161, 20080 and 27999.
                ps.randomSeed.data()[i] = 4242u + uint32_t(i) * 7919u;
                ps.startSize[0].data()[i] = 1.0f;
            });
            ps.EnableTrails(-1);
        }

        // Movement is along x alone, so the distance between two points is the difference of their
        // x.
        void MoveX(float dx)
        {
            for (size_t i = 0; i < 4; ++i)
                ps.position[0][i] += dx;
        }
        // Updates the whole group, slots 0 up to but not including 4. The module keeps its own
        // clock, which dt advances and which recorded points carry as their time.
        void Step(float dt) { module.Update(settings, state, ps, 0, 4, dt); }
        uint64_t Count(size_t i = 0) const { return ps.trails.pointCount[i]; }
        // The point k places from the oldest.
        const ParticleTrailPoint& Point(size_t i, uint64_t k) const
        {
            // Each particle owns a run of maxPoints slots used as a ring from startIndex. With
            // maxPoints 4, particle 1, startIndex 3 and k = 2, the slot is 4 + (3 + 2) % 4 = 5.
            const ParticleTrails& t = ps.trails;
            return t.points[i * t.maxPoints + (t.startIndex[i] + k) % t.maxPoints];
        }
    };
}

TEST_F(ParticleTrailRecording, PointsAreRecordedFartherThanTheMinimumDistance)
{
    // The first point is recorded without any movement; after that even a minimum of 0 needs some,
    // since the distance must be exceeded.
    module.minVertexDistance = 0.0f;
    Step(0.0f);
    EXPECT_EQ(1u, Count());
    Step(0.1f);
    EXPECT_EQ(1u, Count()) << "no movement, distance 0";
    module.minVertexDistance = 0.25f;
    // Distance is measured from the last recorded point, not the last position. From the point at
    // 0, x = 0.1875 is too near, 0.375 is recorded, 0.5625 is too near again and 0.75 is recorded,
    // which makes three.
    for (int s = 0; s < 4; ++s)
    {
        MoveX(0.1875f);
        Step(0.1f);
    }
    EXPECT_EQ(3u, Count()) << "0.1875 a step against 0.25: every second step";
    // Goes from 0.75 to 1.0. These fractions are exact in binary, so the comparison meets true
    // equality and not a rounded neighbour.
    MoveX(0.25f);
    Step(0.1f);
    EXPECT_EQ(3u, Count()) << "exactly the distance is not farther";

    // A fifth point doubles every ring and keeps the order.
    MoveX(0.5f);
    Step(0.1f);
    MoveX(0.5f);
    Step(0.1f);
    ASSERT_EQ(5u, Count());
    // The fourth point still fitted into rings of 4; the fifth makes them 8.
    EXPECT_EQ(8u, ps.trails.maxPoints);
    for (uint64_t k = 1; k < 5; ++k)
        EXPECT_LT(Point(0, k - 1).x, Point(0, k).x) << k;
    // Growth moves the start of every later run, for the last particle to slot 24, so its count is
    // checked as well as that of the first.
    EXPECT_EQ(5u, Count(3));
}

TEST_F(ParticleTrailRecording, RatioSelectsTheSameParticlesAndOldPointsStillExpire)
{
    // Which particles a ratio of 0.5 picks is not assumed. The first step records the choice and
    // later steps must repeat it.
    module.ratio = 0.5f;
    Step(0.0f);
    std::vector<uint64_t> first;
    for (size_t i = 0; i < 4; ++i)
        first.push_back(Count(i));
    for (int s = 0; s < 3; ++s)
    {
        MoveX(1.0f);
        Step(0.01f);
        // Compares only empty against not empty, because the trails of chosen particles may grow
        // with each move.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(first[i] == 0, Count(i) == 0) << i;
    }
    // A ratio of 0 stops recording for all particles but not expiry. The 10 s step is longer than
    // the 4 s the particles live, so every trail runs empty.
    module.ratio = 0.0f;
    MoveX(1.0f);
    Step(10.0f);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(0u, Count(i)) << i;
}

TEST_F(ParticleTrailRecording, LifetimeIsAShareOfTheStartLifetimeAndTheOldestExpiredPointStays)
{
    // Half of the 4 s start lifetime gives 2 s.
    module.lifetime.Reset(kMMCScalar, 0.5f);
    EXPECT_FLOAT_EQ(2.0f, module.ComputeTrailLifetime(ps, 0));
    module.sizeAffectsLifetime = true;
    // The y and z sizes are filled only after this call. The largest axis counts: 2 s times 3
    // gives 6 s.
    ps.Enable3DSize();
    ps.startSize[0][1] = 1.0f;
    ps.startSize[1][1] = 3.0f;
    ps.startSize[2][1] = 2.0f;
    EXPECT_FLOAT_EQ(6.0f, module.ComputeTrailLifetime(ps, 1));
    // Back to a plain 2 s lifetime for the expiry steps below.
    module.sizeAffectsLifetime = false;

    // Points at times 0, 1, 2; lifetime 2 s.
    Step(0.0f);
    for (int s = 0; s < 2; ++s)
    {
        MoveX(1.0f);
        Step(1.0f);
    }
    ASSERT_EQ(3u, Count());
    // No new points from here on, so the counts below change through expiry alone.
    module.ratio = 0.0f;
    // The points are now 3.5, 2.5 and 1.5 s old against a lifetime of 2 s.
    Step(1.5f);  // 3.5: the first two have expired, the second stays before the living third
    ASSERT_EQ(2u, Count());
    EXPECT_EQ(1.0f, Point(0, 0).time);
    Step(1.0f);  // 4.5: all have expired and go together
    EXPECT_EQ(0u, Count());
}

TEST_F(ParticleTrailRecording, DeadParticlesRecordNothingAndChangedSettingsEmptyTrails)
{
    // A particle at 100 percent does not even get the first point, while its living neighbour
    // does.
    ps.agePercent[0] = 100.0f;
    Step(0.0f);
    EXPECT_EQ(0u, Count(0));
    EXPECT_EQ(1u, Count(1));

    TrailModule copy(kMemParticles);
    // Matches the source beforehand, so that the first load changes nothing and must not ask for a
    // reset.
    copy.enabled = true;
    ParticleTests::RoundTrip(module, copy);
    EXPECT_FALSE(copy.resetRequest) << "loading the same values";
    module.worldSpace = true;
    ParticleTests::RoundTrip(module, copy);
    EXPECT_TRUE(copy.resetRequest);
    // The particle range is empty, yet the pending request still clears the trails of the whole
    // buffer and is used up. The copy has its own clock, so its time is just this one step of
    // 0.25.
    copy.Update(settings, state, ps, 0, 0, 0.25f);
    EXPECT_FALSE(copy.resetRequest);
    EXPECT_EQ(0u, Count(1));
    EXPECT_EQ(0.25f, copy.time);
}

TEST(ParticleTrailModule, StoredValuesAreClamped)
{
    // Stored values out of range must load at the nearest limit: a ribbon count of 0 as 1, texture
    // mode 5 as 3, ratio 1.5 and lifetime 2 as 1, and the negative width and distance as 0.
    TrailModule module(kMemParticles);
    module.ribbonCount = 0;
    module.textureMode = 5;
    module.ratio = 1.5f;
    module.lifetime.Reset(kMMCScalar, 2.0f);
    // Two constants bring the lower value into use, so the clamp has to reach minScalar too.
    module.widthOverTrail.Reset(kMMCTwoConstants, 1.0f);
    module.widthOverTrail.minScalar = -1.0f;
    module.minVertexDistance = -3.0f;
    module.mode = 4;
    TrailModule read(kMemParticles);
    ParticleTests::RoundTrip(module, read);
    EXPECT_EQ(1, read.ribbonCount);
    EXPECT_EQ(3, read.textureMode);
    EXPECT_EQ(1.0f, read.ratio);
    EXPECT_EQ(1.0f, read.lifetime.scalar);
    EXPECT_EQ(0.0f, read.widthOverTrail.minScalar);
    EXPECT_EQ(0.0f, read.minVertexDistance);
    EXPECT_EQ(kTrailModeRibbons, read.mode);
    // The loaded settings differ from those of a new module, which is enough to request a reset.
    EXPECT_TRUE(read.resetRequest);
}

TEST(ParticleTrailModule, ADeadParticleWaitsStillForItsTrail)
{
    Physics2DTests::EnsureEngineStarted();
    GameObject& go = CreateGameObject("trails", "Transform", nullptr);
    ParticleSystem& system = *static_cast<ParticleSystem*>(AddComponent(go, TypeOf<ParticleSystem>()));
    // Without emission the particle added by hand is the only one, so the particle counts below
    // speak for it alone.
    system.GetModules().emission.enabled = false;
    TrailModule& trail = system.GetModules().trail;
    trail.enabled = true;
    // This makes the dead particle stay until its trail has gone.
    trail.dieWithParticles = false;
    trail.minVertexDistance = 0.0f;
    system.Play(false);
    system.UpdateParticleArrays();
    ParticleBufferContext context = system.MakeBufferContext();
    ParticleSystemParticles& ps = system.GetParticles();
    size_t first = 0, added = 0;
    const size_t a = AddParticles(context, ps, 1, first, added);
    // One particle still takes up a group of four, so the spare lanes get values too, before the
    // commit.
    for (size_t i = a; i < RoundUpToFour(a + added); ++i)
    {
        for (int c = 0; c < 3; ++c)
            ps.position[c].data()[i] = ps.velocity[c].data()[i] = ps.animatedVelocity[c].data()[i] = 0.0f;
        ps.velocity[0].data()[i] = 1.0f;
        ps.agePercent.data()[i] = 0.0f;
        ps.invStartLifetime.data()[i] = 2.0f;  // 0.5 s
        ps.randomSeed.data()[i] = 1u;
    }
    CommitAddedParticles(context, ps, a, first, added);
    // Eight steps make 0.8 s, past the 0.5 s lifetime.
    for (int f = 0; f < 8; ++f)
        ParticleSystem::UpdateImmediate(system, 0, 0, 0.1f);
    // Dead at 0.5 s, still there at 0.8 s with the points of its last 0.5 s, not moving.
    ASSERT_EQ(1u, system.GetParticleCount());
    // The particle started with a velocity of 1 along x; death has set it to zero, and the next
    // update must leave x unchanged.
    EXPECT_EQ(0.0f, ps.velocity[0][0]);
    const float x = ps.position[0][0];
    ParticleSystem::UpdateImmediate(system, 0, 0, 0.1f);
    EXPECT_EQ(x, ps.position[0][0]);
    // Brings the total to 15 steps, 1.5 s, by which time the last point has expired and the
    // particle is removed.
    for (int f = 0; f < 6; ++f)
        ParticleSystem::UpdateImmediate(system, 0, 0, 0.1f);
    EXPECT_EQ(0u, system.GetParticleCount()) << "gone with its last point";
    DestroyObjectHighLevel(&go);
}
