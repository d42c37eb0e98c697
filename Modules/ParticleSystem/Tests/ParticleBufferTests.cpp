// The particle buffer: growth in groups of four, optional arrays, adding with the gap closed,
// removal by moving the last particle in, ageing with the ring-buffer modes, trails and clearing.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/ParticleSystem/ParticleSystemParticles.h"

namespace
{
    // Adds n particles whose x position is their tag (initialised from the aligned start, whole groups).
    size_t Emit(const ParticleBufferContext& context, ParticleSystemParticles& ps, size_t n, float firstTag,
        float lifetime = 1.0f)
    {
        size_t first = 0, added = 0;
        // New particles start at a multiple of four, so whole groups can be initialised without
        // touching the old ones. With 5 particles held and 1 added, first is 5 and aligned is 8;
        // the gap from 5 to 7 stays until CommitAddedParticles closes it.
        const size_t aligned = AddParticles(context, ps, n, first, added);
        // The end is rounded up, so the spare entries of the last group are written too. When
        // nothing was added the range is empty, because aligned is already a multiple of four.
        for (size_t i = aligned; i < RoundUpToFour(aligned + added); ++i)
        {
            const float tag = firstTag + static_cast<float>(i - aligned);
            for (int c = 0; c < 3; ++c)
            {
                ps.position[c].data()[i] = c == 0 ? tag : 0.0f;
                ps.velocity[c].data()[i] = 0.0f;
                ps.animatedVelocity[c].data()[i] = 0.0f;
            }
            ps.rotation[2].data()[i] = 0.0f;
            ps.startSize[0].data()[i] = tag;
            ps.color.data()[i] = 0xFFFFFFFFu;
            ps.randomSeed.data()[i] = static_cast<uint32_t>(tag);
            ps.agePercent.data()[i] = 0.0f;
            // Ages are percentages of the lifetime, so a step adds dt * invStartLifetime * 100:
            // 0.5 s of a 10 s life is 5.
            ps.invStartLifetime.data()[i] = 1.0f / lifetime;
        }
        CommitAddedParticles(context, ps, aligned, first, added);
        return added;
    }

    std::vector<float> Tags(const ParticleSystemParticles& ps)
    {
        return std::vector<float>(ps.position[0].begin(), ps.position[0].end());
    }

    // Logs the tags of dying particles. ps has to be set before the first death, and the tag is
    // read by index, so the callback relies on being called before the dead particle is
    // overwritten.
    struct Deaths
    {
        std::vector<float> tags;
        const ParticleSystemParticles* ps = nullptr;
        static void OnDeath(void* user, size_t index)
        {
            Deaths& d = *static_cast<Deaths*>(user);
            d.tags.push_back(d.ps->position[0][index]);
        }
    };
}

TEST(ParticleBuffer, AddingInitialisesFromTheAlignedStartAndClosesTheGap)
{
    ParticleBufferContext context;
    context.maxNumParticles = 100;
    ParticleSystemParticles ps(kMemParticles);
    Emit(context, ps, 5, 0.0f);
    ASSERT_EQ(5u, ps.array_size());

    size_t first = 0, added = 0;
    // Done by hand to look at the state between adding and committing: the count runs to the end
    // of the new group, 12, and falls to 6 once the particle at 8 has moved into place 5.
    const size_t aligned = AddParticles(context, ps, 1, first, added);
    EXPECT_EQ(8u, aligned);
    EXPECT_EQ(5u, first);
    EXPECT_EQ(1u, added);
    EXPECT_EQ(12u, ps.array_size());
    EXPECT_EQ(32u, ps.array_capacity());
    ps.position[0].data()[8] = 42.0f;
    CommitAddedParticles(context, ps, aligned, first, added);
    EXPECT_EQ(6u, ps.array_size());
    EXPECT_EQ(42.0f, ps.position[0][5]);

    // Storage grows in steps of 32, never by doubling; clearing keeps it.
    Emit(context, ps, 30, 100.0f);
    EXPECT_EQ(36u, ps.array_size());
    EXPECT_EQ(64u, ps.array_capacity());
    ClearParticles(context, ps);
    EXPECT_EQ(0u, ps.array_size());
    EXPECT_EQ(64u, ps.array_capacity());
}

TEST(ParticleBuffer, FullBufferAddsNothingWithoutRingMode)
{
    ParticleBufferContext context;
    context.maxNumParticles = 6;
    ParticleSystemParticles ps(kMemParticles);
    EXPECT_EQ(6u, Emit(context, ps, 10, 0.0f));
    EXPECT_EQ(0u, Emit(context, ps, 3, 50.0f));
    EXPECT_EQ(6u, ps.array_size());
}

TEST(ParticleBuffer, PauseUntilReplacedOverwritesOldestAndNeverAges)
{
    uint32_t ring = 0;
    Deaths deaths;
    ParticleBufferContext context;
    context.maxNumParticles = 3;
    context.ringBufferMode = 1;
    context.ringBufferIndex = &ring;
    context.onDeath = &Deaths::OnDeath;
    context.user = &deaths;
    ParticleSystemParticles ps(kMemParticles);
    deaths.ps = &ps;
    Emit(context, ps, 3, 0.0f);
    // The new 10 and 11 are written at 4 and 5. Closing the gap moves 11 to 3, then the ring moves
    // 3 to 0 and 4 to 1, which ends the lives of 0 and 1 and leaves 2 as the next place.
    Emit(context, ps, 2, 10.0f);
    // The gap at index 3 was closed with the last new particle, so the ring takes 11 first.
    EXPECT_EQ((std::vector<float>{11.0f, 10.0f, 2.0f}), Tags(ps));
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f}), deaths.tags);
    EXPECT_EQ(2u, ring);

    const float dt[4] = {5.0f, 5.0f, 5.0f, 5.0f};
    size_t end = ps.array_size();
    // Five seconds of a one second life would be 500 %, but in this mode the age stops at the
    // largest float below 100, so the particle stays alive.
    IntegrateAndKill(context, ps, 0, end, dt);
    EXPECT_EQ(3u, ps.array_size());
    EXPECT_EQ(std::bit_cast<float>(0x42C7FFFFu), ps.agePercent[0]);
}

TEST(ParticleBuffer, LoopUntilReplacedLoopsAgesBelowTheMaximum)
{
    uint32_t ring = 0;
    ParticleBufferContext context;
    context.maxNumParticles = 2;
    context.ringBufferMode = 2;
    context.ringBufferLoopRange = Vector2f(0.2f, 0.8f);
    context.ringBufferIndex = &ring;
    ParticleSystemParticles ps(kMemParticles);
    Emit(context, ps, 2, 0.0f);
    // The new particles take the oldest places; the displaced ones age on at the end.
    Emit(context, ps, 1, 10.0f);
    EXPECT_EQ((std::vector<float>{10.0f, 1.0f, 0.0f}), Tags(ps));
    EXPECT_EQ(1u, ring);

    const float dt[4] = {0.85f, 0.85f, 0.85f, 0.85f};
    size_t end = ps.array_size();
    IntegrateAndKill(context, ps, 0, end, dt);
    // 85 % reaches the loop end and drops back by 60; the particle beyond the maximum dies later.
    EXPECT_NEAR(25.0f, ps.agePercent[0], 1e-4f);
    EXPECT_EQ(3u, ps.array_size());
    // The first particle goes from 25 to 110 and drops by 60 to 50. The displaced one reaches 170
    // and, lying beyond the maximum, is not looped and dies.
    IntegrateAndKill(context, ps, 0, end, dt);
    EXPECT_EQ(2u, ps.array_size());
    EXPECT_LT(ps.agePercent[0], 80.0f);
}

TEST(ParticleBuffer, KillingRetestsMovedInParticlesAndCarriesFlagsAndTrails)
{
    ParticleBufferContext context;
    ParticleSystemParticles ps(kMemParticles);
    ps.EnableLightFlags();
    ps.SetUsesTriggerInside(true);
    ps.EnableTrails(4);
    Emit(context, ps, 9, 0.0f);
    // Particles 1, 2, 7 and 8 are dead; 8 and 7 are moved into the first group and must go too.
    for (size_t i : {1u, 2u, 7u, 8u})
        ps.agePercent.data()[i] = 150.0f;
    ps.lightFlags[6] = true;
    ps.triggerInside[6] = true;
    ps.trails.pointCount[6] = 1;
    ps.trails.headIndex[6] = ps.trails.startIndex[6] = 2;
    // Points lie in one array, at particle * points per particle + slot, so this is slot 2 of
    // particle 6, the only point of its ring.
    ps.trails.points[6 * 4 + 2] = {6, 6, 6, 1};

    const float dt[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    size_t end = ps.array_size();
    // Four particles die but only 3 are pending, so the count has to stop at 0 and not wrap round.
    size_t pending = 3;
    IntegrateAndKill(context, ps, 0, end, dt, &pending);
    EXPECT_EQ(5u, ps.array_size());
    EXPECT_EQ(5u, end);
    EXPECT_EQ(0u, pending);
    for (size_t i = 0; i < ps.array_size(); ++i)
        EXPECT_LE(ps.agePercent[i], 100.0f);
    // Particle 6 moved to index 1 with its flags and trail.
    ASSERT_EQ(6.0f, ps.position[0][2]);
    // The survivors are 0, 3, 4, 5 and 6. A moved trail keeps its slot within the ring: the point
    // at 6 * 4 + 2 is now at 2 * 4 + 2.
    EXPECT_TRUE(ps.lightFlags[2]);
    EXPECT_TRUE(ps.triggerInside[2]);
    EXPECT_EQ(1u, ps.trails.pointCount[2]);
    EXPECT_EQ(6.0f, ps.trails.points[2 * 4 + 2].x);
}

TEST(ParticleBuffer, LingeringTrailsKeepDeadParticlesStill)
{
    ParticleBufferContext context;
    context.lingeringTrails = true;
    ParticleSystemParticles ps(kMemParticles);
    ps.EnableTrails(4);
    Emit(context, ps, 2, 0.0f);
    ps.agePercent.data()[0] = 150.0f;
    ps.agePercent.data()[1] = 150.0f;
    ps.velocity[1].data()[0] = 3.0f;
    ps.trails.pointCount[0] = 2;
    const float dt[4] = {0.1f, 0.1f, 0.1f, 0.1f};
    size_t end = 2;
    IntegrateAndKill(context, ps, 0, end, dt);
    // Only particle 0 has trail points, so it stays for its trail and particle 1 goes. Its
    // velocity is cleared before it can move, which would otherwise have taken it to 0.3.
    ASSERT_EQ(1u, ps.array_size());
    EXPECT_EQ(0.0f, ps.velocity[1][0]);
    EXPECT_EQ(0.0f, ps.position[1][0]);
}

TEST(ParticleBuffer, MovementAndRotationFollowTheTimeStep)
{
    ParticleBufferContext context;
    ParticleSystemParticles ps(kMemParticles);
    Emit(context, ps, 2, 0.0f, 10.0f);
    ps.EnableSpeedModifier();
    ps.EnableRotationalSpeed();
    ps.velocity[1].data()[1] = 2.0f;
    ps.animatedVelocity[1].data()[1] = 1.0f;
    ps.speedModifier.data()[1] = 0.5f;
    ps.rotationalSpeed[2].data()[1] = 4.0f;
    const float dt[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    size_t end = 2;
    IntegrateAndKill(context, ps, 0, end, dt);
    // The two velocities add up and are then scaled: (2 + 1) * 0.5 * 0.5 = 0.75. The speed
    // modifier does not slow the rotation: 4 * 0.5 = 2.
    EXPECT_EQ(0.75f, ps.position[1][1]);
    EXPECT_EQ(2.0f, ps.rotation[2][1]);
    EXPECT_EQ(5.0f, ps.agePercent[1]);
}

TEST(ParticleBuffer, OptionalArraysFillDefaultsAndKeepExistingValues)
{
    ParticleBufferContext context;
    ParticleSystemParticles ps(kMemParticles);
    Emit(context, ps, 3, 1.0f);
    ps.EnableSize();
    ps.Enable3DSize();
    // Enabling 3D size copies the x size to the other axes; the third particle has tag 3.
    EXPECT_EQ(3.0f, ps.startSize[2][2]);
    EXPECT_EQ(3u, ps.size[1].size());

    ps.EnableRotationalSpeed();
    ps.rotationalSpeed[2].data()[1] = 7.0f;
    ps.Enable3DRotation();
    EXPECT_EQ(7.0f, ps.rotationalSpeed[2][1]);
    EXPECT_EQ(0.0f, ps.rotationalSpeed[0][1]);

    ps.EnableAxisOfRotation();
    ps.EnableSpeedModifier();
    ps.EnableMeshIndex();
    ps.EnableCustomData(1);
    ps.SetEmitAccumulatorCount(2);
    for (size_t i = 0; i < 4; ++i)
    {
        // Defaults reach the spare entry of the last group too.
        EXPECT_EQ(1.0f, ps.axisOfRotation[1].data()[i]);
        EXPECT_EQ(1.0f, ps.speedModifier.data()[i]);
        EXPECT_EQ(-1, ps.meshIndex.data()[i]);
    }
    // Every present array follows the count.
    Emit(context, ps, 6, 10.0f);
    EXPECT_EQ(9u, ps.customData[1][3].size());
    // Emit never writes custom data, so the new entry has to be given its default when it is
    // added.
    EXPECT_EQ(0.0f, ps.customData[1][3][8]);
    EXPECT_EQ(9u, ps.emitAccumulator[1].size());
    EXPECT_EQ(9u, ps.size[2].size());

    ps.SetUsesTriggerInside(true);
    EXPECT_EQ(9u, ps.triggerInside.size());
    ps.SetUsesTriggerInside(false);
    EXPECT_EQ(0u, ps.triggerInside.size());
}

TEST(ParticleBuffer, TrailResizeCompactsRings)
{
    ParticleTrails trails(kMemParticles);
    trails.Resize(2, 4);
    // An empty ring has its head on the last slot, so that advancing it wraps round to slot 0.
    EXPECT_EQ(3u, trails.headIndex[1]);
    // A ring of three points starting at slot 2 of particle 1.
    trails.startIndex[1] = 2;
    trails.pointCount[1] = 3;
    trails.headIndex[1] = 0;
    trails.points[4 + 2] = {1, 0, 0, 0};
    trails.points[4 + 3] = {2, 0, 0, 0};
    trails.points[4 + 0] = {3, 0, 0, 0};
    trails.Resize(3, 6);
    // The wrapped points 1, 2, 3 are unrolled to slots 0 to 2, and the base of particle 1 moves
    // from 4 to 6 with the new slot count.
    EXPECT_EQ(0u, trails.startIndex[1]);
    EXPECT_EQ(2u, trails.headIndex[1]);
    EXPECT_EQ(1.0f, trails.points[6 + 0].x);
    EXPECT_EQ(3.0f, trails.points[6 + 2].x);
    EXPECT_EQ(5u, trails.headIndex[0]);
    EXPECT_EQ(5u, trails.headIndex[2]);
    // Fewer slots than points keeps the newest.
    trails.Resize(3, 2);
    EXPECT_EQ(2u, trails.pointCount[1]);
    EXPECT_EQ(2.0f, trails.points[2 + 0].x);
}

TEST(ParticleBuffer, SpaceConversions)
{
    Matrix4x4f localToWorld, worldToLocal;
    localToWorld.SetIdentity();
    worldToLocal.SetIdentity();
    localToWorld.Get(0, 0) = 2.0f;
    worldToLocal.Get(0, 0) = 0.5f;
    math::float3x3 toSim, toModule;
    // Equal flags mean one common space, so there is nothing to convert: the result is false and
    // the matrix is the identity.
    EXPECT_FALSE(GetSpaceConversion3x3(toSim, toModule, true, true, localToWorld, worldToLocal));
    EXPECT_EQ(1.0f, toSim.c0.x);
    EXPECT_TRUE(GetSpaceConversion3x3(toSim, toModule, true, false, localToWorld, worldToLocal));
    EXPECT_EQ(2.0f, toSim.c0.x);
    EXPECT_EQ(0.5f, toModule.c0.x);
    math::float3x3 scaled;
    GetSpaceConversionScaled3x3(scaled, false, true, localToWorld, worldToLocal, Vector3f(3.0f, 4.0f, 5.0f));
    // worldToLocal halves x and the scale triples it: 0.5 * 3 = 1.5. When the spaces agree, as in
    // the last call, only the scale is left.
    EXPECT_EQ(1.5f, scaled.c0.x);
    EXPECT_EQ(4.0f, scaled.c1.y);
    GetSpaceConversionScaled3x3(scaled, true, true, localToWorld, worldToLocal, Vector3f(3.0f, 4.0f, 5.0f));
    EXPECT_EQ(5.0f, scaled.c2.z);
}
