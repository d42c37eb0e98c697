// Particles against 2D colliders, driven as a particle system's collision and trigger modules
// drive them: blocks of four particles swept through a step.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <box2d/b2_body.h>

using namespace Physics2DTests;

namespace
{
    // Builds blocks of four particles that move straight down, hands them to the physics manager
    // and checks the collisions and forces it appends to two arrays kept by the fixture. The
    // forces found by a query are then applied in a separate call, which wakes the body and moves
    // it on the next step. Trigger tests take another kind of block, whose inside flags are set in
    // place. This time step is shared by the queries that go through the fixture's helper.
    const float kParticleDt[4] = {0.02f, 0.02f, 0.02f, 0.02f};

    class ParticleCollisions2DTest : public Physics2DTest
    {
    protected:
        // Four particles falling from y0 to y1 at the given x positions.
        static ParticleBlock2D Falling(const float (&x)[4], float y0, float y1, float radius, int32_t firstIndex = 0)
        {
            ParticleBlock2D block{};
            for (int i = 0; i < 4; ++i)
            {
                block.index[i] = firstIndex + i;
                block.startX[i] = block.endX[i] = x[i];
                block.startY[i] = y0;
                block.endY[i] = y1;
                block.startZ[i] = block.endZ[i] = 2.0f;
                block.radius[i] = radius;
            }
            return block;
        }

        void Query(const ParticleBlock2D* blocks, int count, int particles, const ParticleCollisionParameters2D& p)
        {
            // Both arrays are emptied first, so the sizes checked after a call belong to that
            // query alone.
            m_Collisions.clear();
            m_Forces.clear();
            Manager().QueryParticleCollisions(PhysicsManager2D::kDefaultHandle, kParticleDt, blocks, count, particles,
                p, m_Collisions, m_Forces);
        }

        dynamic_array<ParticleCollision2D> m_Collisions{kMemTempAlloc};
        dynamic_array<ParticleForce2D> m_Forces{kMemTempAlloc};
    };
}

TEST_F(ParticleCollisions2DTest, ABlockOfParticlesHitsAStaticBox)
{
    GameObject& ground = MakeGround();
    Wake(ground);
    const int32_t groundID = ground.QueryComponent<BoxCollider2D>()->GetInstanceID();
    // The particles start at y = 1 and end at y = -1, crossing the top of the ground at y = 0,
    // where the hit point is expected.
    const ParticleBlock2D block = Falling({-3, -1, 1, 3}, 1.0f, -1.0f, 0.1f);
    Query(&block, 1, 4, ParticleCollisionParameters2D());
    ASSERT_EQ(4u, m_Collisions.size());
    for (int i = 0; i < 4; ++i)
    {
        const ParticleCollision2D& hit = m_Collisions[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(i, hit.particleIndex);
        EXPECT_EQ(Vector3f(block.startX[i], 1.0f, 2.0f), hit.start);
        EXPECT_EQ(Vector3f(0, -1, 0), hit.direction);
        EXPECT_NEAR(1.0f, hit.normal.y, 1e-5f) << "from the box towards the particle";
        EXPECT_NEAR(block.startX[i], hit.point.x, 1e-4f);
        EXPECT_NEAR(0.0f, hit.point.y, 0.05f);
        EXPECT_EQ(2.0f, hit.point.z);
        EXPECT_EQ(groundID, hit.colliderInstanceID);
        // Without a Rigidbody2D this field falls back to the collider's ID, so it still names an
        // object.
        EXPECT_EQ(groundID, hit.rigidbodyInstanceID) << "no body: the collider itself";
    }
    EXPECT_TRUE(m_Forces.empty()) << "a static box takes no push";

    // Particles that pass above the box, are too small, have no time or lie past the count.
    struct Case
    {
        const char* name;
        ParticleBlock2D block;
        int particles;
        float dt;
    } misses[] = {
        {"above", Falling({-3, -1, 1, 3}, 3.0f, 2.0f, 0.1f), 4, 0.02f},
        {"radius at most 1e-4", Falling({-3, -1, 1, 3}, 1.0f, -1.0f, 0.0001f), 4, 0.02f},
        {"index past the count", Falling({-3, -1, 1, 3}, 1.0f, -1.0f, 0.1f, 4), 4, 0.02f},
        {"no time", Falling({-3, -1, 1, 3}, 1.0f, -1.0f, 0.1f), 4, 0.0f},
        {"not finite", Falling({NAN, INFINITY, 1e30f, -1e30f}, 1.0f, -1.0f, 0.1f), 4, 0.02f},
    };
    for (const Case& c : misses)
    {
        SCOPED_TRACE(c.name);
        const float dt[4] = {c.dt, c.dt, c.dt, c.dt};
        m_Collisions.clear();
        // Called directly because the helper always passes the shared time step, and one row needs
        // a step of zero.
        Manager().QueryParticleCollisions(PhysicsManager2D::kDefaultHandle, dt, &c.block, 1, c.particles,
            ParticleCollisionParameters2D(), m_Collisions, m_Forces);
        EXPECT_TRUE(m_Collisions.empty());
    }
}

TEST_F(ParticleCollisions2DTest, CandidatesAreLimitedAndFilteredByLayerAndBodyType)
{
    for (float x : {-5.0f, 5.0f})
    {
        GameObject& go = NewObject("box", nullptr, Vector3f(x, 0, 0));
        AddBox(go, Vector2f(2, 1));
        Wake(go);
    }
    // Two particles fall over each box, so the number of hits tells how many boxes were tried: 4
    // for both, 2 for one.
    const ParticleBlock2D block = Falling({-5, -5, 5, 5}, 2.0f, -2.0f, 0.1f);
    ParticleCollisionParameters2D p;
    Query(&block, 1, 4, p);
    EXPECT_EQ(4u, m_Collisions.size());
    p.maxCandidateShapes = 1;
    Query(&block, 1, 4, p);
    // The limit holds for the block as a whole: with one shape allowed, the two particles above
    // the other box find nothing.
    EXPECT_EQ(2u, m_Collisions.size()) << "only the first shape found is tried";
    p.maxCandidateShapes = 0;
    Query(&block, 1, 4, p);
    EXPECT_TRUE(m_Collisions.empty());
    p.maxCandidateShapes = 16;
    // ~1 clears bit 0 and leaves the other bits set, so the boxes on layer 0 are filtered out.
    p.layerMask = ~1;  // not the default layer
    Query(&block, 1, 4, p);
    EXPECT_TRUE(m_Collisions.empty());

    // A dynamic body is hit only when asked for, and then pushed.
    Manager().SetGravity(Vector2f(0, 0));
    GameObject& crate = NewObject("crate", nullptr, Vector3f(0, 10, 0));
    Rigidbody2D& body = Add<Rigidbody2D>(crate);
    AddBox(crate, Vector2f(1, 1));
    Wake(crate);
    // The crate's top is at 10 + 0.5 = 10.5, between the start at 11.5 and the end at 9.5, and x
    // stays within its half width of 0.5.
    const ParticleBlock2D onCrate = Falling({0, 0, 0.2f, -0.2f}, 11.5f, 9.5f, 0.05f);
    ParticleCollisionParameters2D q;
    q.collideWithDynamic = false;
    q.colliderForce = 2.0f;
    Query(&onCrate, 1, 4, q);
    EXPECT_TRUE(m_Collisions.empty());
    q.collideWithDynamic = true;
    q.multiplyByAngle = true;
    Query(&onCrate, 1, 4, q);
    ASSERT_EQ(4u, m_Collisions.size());
    ASSERT_EQ(4u, m_Forces.size());
    EXPECT_EQ(body.GetInstanceID(), m_Collisions[0].rigidbodyInstanceID);
    // The particle moves straight down onto a level face, so the angle factor leaves the force of
    // 2 whole, pointing down.
    EXPECT_NEAR(-2.0f, m_Forces[0].force.y, 1e-4f) << "head-on: the full force along the motion";
    EXPECT_EQ(&body, m_Forces[0].rigidbody);
    // The body is put to sleep by hand so that the next check can show that applying the forces
    // wakes it; the velocity itself changes in the step that follows.
    body.GetBody()->SetAwake(false);
    Manager().ApplyParticleForces(m_Forces.data(), int(m_Forces.size()));
    EXPECT_TRUE(body.GetBody()->IsAwake());
    ASSERT_TRUE(Step());
    EXPECT_LT(body.GetBody()->GetLinearVelocity().y, 0.0f);
}

TEST_F(ParticleCollisions2DTest, AParticleAtRestReportsNoDirectionAndPushesWithNoSpeed)
{
    Manager().SetGravity(Vector2f(0, 0));
    GameObject& crate = NewObject("crate");
    Add<Rigidbody2D>(crate);
    AddBox(crate, Vector2f(2, 2));
    Wake(crate);
    // Start and end are the same point. The crate's top is at y = 1 and the particles sit at 1.05
    // with a radius of 0.1, so they overlap it by 0.05 and are hit without moving.
    const ParticleBlock2D resting = Falling({0, 0.5f, -0.5f, 0}, 1.05f, 1.05f, 0.1f);
    ParticleCollisionParameters2D p;
    p.colliderForce = 5.0f;
    p.multiplyBySpeed = true;
    Query(&resting, 1, 4, p);
    ASSERT_EQ(4u, m_Collisions.size());
    // The zero-length motion has to give a zero vector; dividing by its length would give NaN.
    EXPECT_EQ(Vector3f(0, 0, 0), m_Collisions[0].direction);
    // The entries are still listed, one per hit, but multiplying by a speed of zero leaves a force
    // of zero.
    ASSERT_EQ(4u, m_Forces.size());
    EXPECT_EQ(Vector3f(0, 0, 0), m_Forces[0].force);
}

TEST_F(ParticleCollisions2DTest, TriggerTestFlagsParticlesInsideOrPassingThrough)
{
    GameObject& go = NewObject("zone");
    BoxCollider2D& zone = AddBox(go, Vector2f(2, 2));
    GameObject& triggerObject = NewObject("trigger", nullptr, Vector3f(10, 0, 0));
    BoxCollider2D& trigger = AddBox(triggerObject, Vector2f(2, 2));
    Configure<StoredCollider2D>(trigger, [](StoredCollider2D& s) { s.isTrigger = true; });
    Wake(go);
    Wake(triggerObject);

    ParticleTriggerBlock2D block{};
    // The zone covers -1 to 1 on both axes. The second particle has both ends outside it and is
    // flagged only because the path between them is tested. The last one stays at the centre of
    // the trigger collider, so its flag would be set if that collider were not skipped.
    const float starts[4][4] = {
        {0.5f, 0.5f, 0.5f, 0.5f},  // inside
        {-5, 0, 5, 0},             // passes through
        {-5, 5, 5, 5},             // passes above
        {10, 0, 10, 0},            // inside the trigger collider, which is skipped
    };
    for (int i = 0; i < 4; ++i)
    {
        block.startX[i] = starts[i][0];
        block.startY[i] = starts[i][1];
        block.endX[i] = starts[i][2];
        block.endY[i] = starts[i][3];
    }
    // This particle misses the zone, so its flag can still be 1 afterwards only if the test leaves
    // earlier flags alone.
    block.inside[2] = 1;  // never cleared
    // The trigger comes first in the list, so skipping it must not end the search before the zone
    // is reached.
    Collider2D* colliders[] = {&trigger, &zone};
    Manager().TestParticleTriggers(&block, 1, colliders, 2);
    EXPECT_EQ(1, block.inside[0]);
    EXPECT_EQ(1, block.inside[1]);
    EXPECT_EQ(1, block.inside[2]);
    EXPECT_EQ(0, block.inside[3]);
}
