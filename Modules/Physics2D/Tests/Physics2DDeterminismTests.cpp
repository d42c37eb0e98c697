// A pile of boxes stepped through the engine's components and, side by side, through plain Box2D
// calls on a copy of the same bodies and shapes: the engine's mass rule gives every body the mass
// data Box2D would, so both worlds stay the same bit for bit.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <cstring>
#include <memory>
#include <vector>

#include <box2d/box2d.h>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

using namespace Physics2DTests;

namespace
{
    class Physics2DDeterminismTest : public Physics2DTest
    {
    protected:
        // The world's bodies in the order they were made (Box2D keeps the newest first).
        static std::vector<b2Body*> BodiesInCreationOrder(b2World& world)
        {
            std::vector<b2Body*> bodies;
            for (b2Body* body = world.GetBodyList(); body; body = body->GetNext())
                bodies.insert(bodies.begin(), body);
            return bodies;
        }

        // The same bodies and shapes made with Box2D's own calls: fixtures carry the colliders'
        // density, so Box2D's mass update weighs them.
        static std::unique_ptr<b2World> Mirror(b2World& source)
        {
            auto world = std::make_unique<b2World>(source.GetGravity());
            world->SetAllowSleeping(source.GetAllowSleeping());
            world->SetWarmStarting(source.GetWarmStarting());
            world->SetContinuousPhysics(source.GetContinuousPhysics());
            world->SetSubStepping(source.GetSubStepping());
            for (b2Body* body : BodiesInCreationOrder(source))
            {
                b2BodyDef def;
                def.type = body->GetType();
                def.position = body->GetPosition();
                def.angle = body->GetAngle();
                def.linearVelocity = body->GetLinearVelocity();
                def.angularVelocity = body->GetAngularVelocity();
                def.linearDamping = body->GetLinearDamping();
                def.angularDamping = body->GetAngularDamping();
                def.allowSleep = body->IsSleepingAllowed();
                def.awake = body->IsAwake();
                def.fixedRotation = body->IsFixedRotation();
                def.bullet = body->IsBullet();
                def.enabled = body->IsEnabled();
                def.gravityScale = body->GetGravityScale();
                b2Body* copy = world->CreateBody(&def);
                std::vector<b2Fixture*> fixtures;
                for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
                    fixtures.insert(fixtures.begin(), fixture);
                for (b2Fixture* fixture : fixtures)
                {
                    b2FixtureDef fixtureDef;
                    fixtureDef.shape = fixture->GetShape();
                    fixtureDef.friction = fixture->GetFriction();
                    fixtureDef.restitution = fixture->GetRestitution();
                    fixtureDef.restitutionThreshold = fixture->GetRestitutionThreshold();
                    fixtureDef.density = body->GetType() == b2_dynamicBody ? 1.0f : 0.0f;
                    copy->CreateFixture(&fixtureDef);
                }
            }
            return world;
        }

        static int TouchingContacts(b2World& world)
        {
            int touching = 0;
            for (b2Contact* contact = world.GetContactList(); contact; contact = contact->GetNext())
                touching += contact->IsTouching() ? 1 : 0;
            return touching;
        }

        struct BodyBits
        {
            float values[7];
        };
        static std::vector<BodyBits> State(b2World& world)
        {
            std::vector<BodyBits> state;
            for (b2Body* body : BodiesInCreationOrder(world))
                state.push_back(BodyBits{{body->GetPosition().x, body->GetPosition().y, body->GetAngle(),
                    body->GetLinearVelocity().x, body->GetLinearVelocity().y, body->GetAngularVelocity(),
                    body->GetInertia()}});
            return state;
        }
        static bool SameBits(const std::vector<BodyBits>& a, const std::vector<BodyBits>& b)
        {
            return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(BodyBits)) == 0;
        }
    };
}

TEST_F(Physics2DDeterminismTest, EngineBuiltPileStepsBitForBitAsThePlainBox2DPile)
{
    // A new world: the broad-phase tree of one that held earlier bodies pairs shapes in another order.
    GlobalCallbacks::Get().didUnloadSceneObjects.Invoke();
    ASSERT_EQ(1, Scene().GetWorld()->GetBodyCount());
    MakeGround();
    constexpr int kBoxes = 100;
    for (int i = 0; i < kBoxes; ++i)
    {
        // Columns of boxes of varied sizes, off-centre on their bodies and slightly turned, weighed
        // from their area as Box2D weighs them.
        const float x = -4.5f + float(i % 10) * 1.0f + 0.05f * float(i % 3);
        const float y = 0.8f + float(i / 10) * 1.3f;  // NOLINT(bugprone-integer-division): rows of ten
        GameObject& box = NewObject("box", nullptr, Vector3f(x, y, 0), float((i * 7) % 11) - 5.0f);
        Rigidbody2D& body = Add<Rigidbody2D>(box);
        Configure<StoredRigidbody2D>(body, [](StoredRigidbody2D& r) { r.useAutoMass = true; });
        AddBox(box, Vector2f(0.6f + 0.07f * float(i % 5), 0.5f + 0.09f * float(i % 4)),
            Vector2f(0.03f * float(i % 3), -0.02f * float(i % 2)));
        Wake(box);
    }
    b2World& engine = *Scene().GetWorld();
    std::unique_ptr<b2World> plain = Mirror(engine);
    ASSERT_TRUE(SameBits(State(engine), State(*plain))) << "the same mass data before the first step";

    const int velocityIterations = Settings().GetVelocityIterations();
    const int positionIterations = Settings().GetPositionIterations();
    int touchingSeen = 0;
    for (int step = 1; step <= 300; ++step)
    {
        Step(0.02f);
        plain->Step(0.02f, velocityIterations, positionIterations);
        ASSERT_TRUE(SameBits(State(engine), State(*plain))) << "the worlds part at step " << step;
        ASSERT_EQ(TouchingContacts(engine), TouchingContacts(*plain)) << "step " << step;
        touchingSeen = std::max(touchingSeen, TouchingContacts(engine));
    }
    EXPECT_GT(touchingSeen, kBoxes) << "the boxes pile up";
}
