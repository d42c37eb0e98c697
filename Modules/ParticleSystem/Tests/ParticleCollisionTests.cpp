// The collision step: hand-worked plane hits and their response (bounce, dampen, lifetime loss, kill
// speeds, simulation space), the events and collision sub-emitters they raise, and world collisions
// against a static box in 3D and in 2D.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace ParticleTests
{
    // Records "OnParticleCollision" as received: the receiving game object, the argument and the
    // call restrictions in force.
    class ParticleCollisionProbe : public Component
    {
        LUDEX_DECLARE_OBJECT(ParticleCollisionProbe, Component)
    public:
        ParticleCollisionProbe(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

        struct Received
        {
            GameObject* receiver;
            GameObject* argument;
            uint32_t restrictions;
        };
        // Shared by all probes and never emptied here, so a test has to clear it before the step
        // it checks.
        static std::vector<Received> s_Log;
        static void OnCollision(void* receiver, int32_t, MessageArgument& argument)
        {
            // The restrictions are read during the call, because they are lifted again once the
            // messages have been sent.
            s_Log.push_back({static_cast<Component*>(receiver)->GetGameObjectPtr(), argument.GetData<GameObject*>(),
                GetExecutionRestrictions()});
        }
        static void InitializeClass()
        {
            // The callback is registered for the type, not for one object, so adding a probe to a
            // game object is all a test has to do.
            GetMessageHandler().RegisterMessageCallback(TypeOf<ParticleCollisionProbe>(), kOnParticleCollision,
                &OnCollision, kOnParticleCollision.parameterType);
        }
    };
    std::vector<ParticleCollisionProbe::Received> ParticleCollisionProbe::s_Log;

    LUDEX_IMPLEMENT_CLASS_FULL(ParticleCollisionProbe, Component, 955102, "",
        &ProduceObjectOfType<ParticleCollisionProbe>, false, false, &ParticleCollisionProbe::InitializeClass, nullptr,
        nullptr)
}

namespace
{
    // The collision step takes a time step for each of the four particles in a group; here they
    // are equal.
    const float kStep[4] = {0.1f, 0.1f, 0.1f, 0.1f};

    // One still particle of size 1 in a stopped system; the test moves it.
    struct ParticleRig
    {
        // The system that Set, Position, Velocity and Step work on: the last one given to
        // WithParticles. It is null until then, so those four must not be called before it.
        ParticleSystem* system = nullptr;
        std::vector<int32_t> roots;

        ParticleSystem& Make(uint32_t seed = 5, Vector3f position = Vector3f(0, 0, 0))
        {
            GameObject& go = CreateGameObject("fx", "Transform", nullptr);
            go.QueryComponent<Transform>()->SetPosition(position);
            roots.push_back(go.GetInstanceID());
            ParticleSystem& s = *static_cast<ParticleSystem*>(AddComponent(go, TypeOf<ParticleSystem>()));
            // Stopped first, then stripped of what would move or vary the particles: a fixed seed,
            // no shape, no rate and no start speed. Particles appear only when a test asks for
            // them, and lie still until Set moves them.
            s.Stop(0);
            s.GetReadOnlyState().autoRandomSeed = false;
            s.GetReadOnlyState().randomSeed = seed;
            s.GetModules().shape.enabled = false;
            s.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
            s.GetModules().initial.startSpeed.Reset(kMMCScalar, 0.0f);
            s.GetModules().initial.startLifetime.Reset(kMMCScalar, 2.0f);
            s.GetModules().initial.startSize.Reset(kMMCScalar, 1.0f);
            return s;
        }

        ParticleSystem& WithParticles(ParticleSystem& s, int count)
        {
            s.Play(false);
            // The system stays in play while its own emission is off, so the count is exactly what
            // Emit adds. A burst set up beforehand is held back too, which the sub-emitter test
            // relies on.
            s.GetState().emissionStopped = true;
            s.Emit(count);
            s.UpdateTransform();
            system = &s;
            return s;
        }

        // A collision plane is just a transform whose y axis is the normal, so the identity
        // rotation makes a floor facing up.
        Transform& Plane(Vector3f position, Quaternionf rotation = Quaternionf::identity)
        {
            GameObject& go = CreateGameObject("plane", "Transform", nullptr);
            roots.push_back(go.GetInstanceID());
            Transform& t = *go.QueryComponent<Transform>();
            t.SetPosition(position);
            t.SetRotation(rotation);
            return t;
        }

        // Sets the state as it is after movement: Step runs no integration, so the position is
        // where the particle has already arrived. Size decides the collision radius, which is half
        // of it at radius scale 1.
        void Set(size_t i, Vector3f position, Vector3f velocity, float size = 1.0f)
        {
            ParticleSystemParticles& ps = system->GetParticles();
            for (int c = 0; c < 3; ++c)
            {
                ps.position[c].data()[i] = (&position.x)[c];
                ps.velocity[c].data()[i] = (&velocity.x)[c];
                ps.animatedVelocity[c].data()[i] = 0.0f;
            }
            ps.startSize[0].data()[i] = size;
        }

        Vector3f Position(size_t i) const
        {
            const ParticleSystemParticles& ps = system->GetParticles();
            return Vector3f(ps.position[0].data()[i], ps.position[1].data()[i], ps.position[2].data()[i]);
        }

        Vector3f Velocity(size_t i) const
        {
            const ParticleSystemParticles& ps = system->GetParticles();
            return Vector3f(ps.velocity[0].data()[i], ps.velocity[1].data()[i], ps.velocity[2].data()[i]);
        }

        // Runs the collision step alone on particles first to end - 1. The module context is
        // prepared before the module is updated.
        void Step(size_t first, size_t end, const float dt[4] = kStep)
        {
            system->PrepareModuleContext();
            system->GetModules().collision.Update(system->GetReadOnlyState(), system->GetState(),
                system->GetParticles(), first, end, dt);
        }

        void Destroy()
        {
            // The module context is released while the system still exists. Clearing both fields
            // lets a test call this itself and TearDown call it again.
            if (system)
                system->ReleaseModuleContext();
            system = nullptr;
            for (int32_t id : roots)
                if (GameObject* root = PPtr<GameObject>::FromInstanceID(id))
                    DestroyObjectHighLevel(root);
            roots.clear();
        }
    };

    void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what, float tolerance = 1e-5f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
        EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
        EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    }

    class ParticleCollisionPlanes : public testing::Test
    {
    protected:
        void SetUp() override { Physics2DTests::EnsureEngineStarted(); }
        void TearDown() override { rig.Destroy(); }

        CollisionModule& Planes(ParticleSystem& s)
        {
            CollisionModule& collision = s.GetModules().collision;
            collision.enabled = true;
            // Type 0 collides with the listed planes, type 1 with the physics world.
            collision.type = 0;
            return collision;
        }

        ParticleRig rig;
    };
}

TEST_F(ParticleCollisionPlanes, HandWorkedHitsOnAPlane)
{
    // Worked for the first row: the centre is at 0.4 with radius 0.5, so it passed 0.5 a tenth of
    // a second ago. From that point it travels 0.1 s with the reflected velocity, 0.5 + 0.1 * 1 =
    // 0.6. With a sideways speed of 2 and dampen 0.5 it met the plane at x = -0.2 and goes on at
    // speed 1, giving -0.1.
    struct Case
    {
        const char* name;
        Vector3f planePosition;
        bool flipped;  // the plane turned upside down, its normal along -y
        Vector3f position, velocity;
        float bounce, dampen;
        Vector3f expectedPosition, expectedVelocity;
    };
    // Radius 0.5 (size 1, radius scale 1); the plane at y = 0 is met at t = -0.1, point (0, 0.5, 0).
    const Case cases[] = {
        {"bounce 1", Vector3f(0, 0, 0), false, Vector3f(0, 0.4f, 0), Vector3f(0, -1, 0), 1, 0, Vector3f(0, 0.6f, 0),
            Vector3f(0, 1, 0)},
        {"bounce 0", Vector3f(0, 0, 0), false, Vector3f(0, 0.4f, 0), Vector3f(0, -1, 0), 0, 0, Vector3f(0, 0.5f, 0),
            Vector3f(0, 0, 0)},
        {"dampen 0.5", Vector3f(0, 0, 0), false, Vector3f(0, 0.4f, 0), Vector3f(0, -1, 0), 1, 0.5f,
            Vector3f(0, 0.55f, 0), Vector3f(0, 0.5f, 0)},
        {"tangent part keeps 1 - dampen", Vector3f(0, 0, 0), false, Vector3f(0, 0.4f, 0), Vector3f(2, -1, 0), 1, 0.5f,
            Vector3f(-0.1f, 0.55f, 0), Vector3f(1, 0.5f, 0)},
        {"parallel: no hit", Vector3f(0, 0, 0), false, Vector3f(0, 0.4f, 0), Vector3f(1, 0, 0), 1, 0,
            Vector3f(0, 0.4f, 0), Vector3f(1, 0, 0)},
        {"moving away is reflected back", Vector3f(0, 0, 0), false, Vector3f(0, 0.4f, 0), Vector3f(0, 1, 0), 1, 0,
            Vector3f(0, 0.6f, 0), Vector3f(0, -1, 0)},
        {"beyond the radius: no hit", Vector3f(0, 0, 0), false, Vector3f(0, 0.6f, 0), Vector3f(0, -1, 0), 1, 0,
            Vector3f(0, 0.6f, 0), Vector3f(0, -1, 0)},
        {"a ceiling at y = 2", Vector3f(0, 2, 0), true, Vector3f(0, 1.6f, 0), Vector3f(0, 1, 0), 1, 0,
            Vector3f(0, 1.4f, 0), Vector3f(0, -1, 0)},
    };
    // A particle that moves away but lies within the radius has its hit 0.1 s ahead. The remaining
    // time is then -0.1 s, and the reflected velocity of -1 takes it from 0.5 to 0.6.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& s = rig.WithParticles(rig.Make(), 1);
        s.GetReadOnlyState().moveWithTransform = 1;
        CollisionModule& collision = Planes(s);
        collision.bounce.Reset(kMMCScalar, c.bounce);
        collision.dampen.Reset(kMMCScalar, c.dampen);
        const Quaternionf rotation = c.flipped
            ? AxisAngleToQuaternion(Vector3f(1, 0, 0), 3.14159265f)
            : Quaternionf::identity;
        // Slot 2 is filled while 0 and 1 stay empty, so empty slots have to be skipped and must
        // not end the search.
        collision.planes[2] = PPtr<Transform>(&rig.Plane(c.planePosition, rotation));
        rig.Set(0, c.position, c.velocity);
        rig.Step(0, 1);
        ExpectNear(c.expectedPosition, rig.Position(0), "position");
        ExpectNear(c.expectedVelocity, rig.Velocity(0), "velocity");
        rig.Destroy();
    }
}

TEST_F(ParticleCollisionPlanes, LifetimeLossAndKillSpeedsKillButTheHitStillReports)
{
    struct Case
    {
        float energyLoss, minKillSpeed, age;
        // A hit adds the energy loss in percent: 10 + 25 = 35. At 80 this makes 105, which is
        // replaced by a value just above 100 that marks the particle as dead. A kill speed of 2
        // does the same to a particle moving at 1, while 0.5 lets it live.
        float expectedAge;
    };
    const Case cases[] = {
        {0.25f, 0.0f, 10.0f, 35.0f},
        {0.25f, 0.0f, 80.0f, 100.00001f},
        {0.0f, 2.0f, 10.0f, 100.00001f},
        {0.0f, 0.5f, 10.0f, 10.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.age + c.energyLoss + c.minKillSpeed);
        ParticleSystem& target = rig.Make(9);
        target.GetModules().emission.data.burstCount = 1;
        target.GetModules().emission.data.bursts[0].countCurve.Reset(kMMCScalar, 3.0f);
        // Prepared with no particles, so any found in it later come from the collision. The source
        // is made after it, because the rig works on the system it was given last.
        rig.WithParticles(target, 0);
        ParticleSystem& s = rig.WithParticles(rig.Make(), 1);
        s.GetReadOnlyState().moveWithTransform = 1;
        SubModule& sub = s.GetModules().sub;
        sub.enabled = true;
        sub.subEmitters.push_back({PPtr<ParticleSystem>(&target), kSubEmitterCollision, 0, 1.0f});
        CollisionModule& collision = Planes(s);
        collision.collisionMessages = true;
        collision.energyLossOnCollision.Reset(kMMCScalar, c.energyLoss);
        collision.minKillSpeed = c.minKillSpeed;
        Transform& plane = rig.Plane(Vector3f(0, 0, 0));
        collision.planes[0] = PPtr<Transform>(&plane);
        rig.Set(0, Vector3f(0, 0.4f, 0), Vector3f(0, -1, 0));
        s.GetParticles().agePercent.data()[0] = c.age;
        rig.Step(0, 1);
        EXPECT_FLOAT_EQ(c.expectedAge, s.GetParticles().agePercent.data()[0]);
        // The burst of 3 is emitted in every row, also where the hit killed the particle.
        EXPECT_EQ(3u, target.GetParticleCount()) << "collision sub-emitter";
        ASSERT_EQ(1u, s.GetParticles().collisionEvents.size());
        const ParticleCollisionEvent& event = s.GetParticles().collisionEvents[0];
        // The intersection is the particle's centre at contact, one radius above the plane.
        ExpectNear(Vector3f(0, 0.5f, 0), event.intersection, "intersection");
        ExpectNear(Vector3f(0, -1, 0), event.velocity, "velocity before the hit");
        EXPECT_EQ(plane.GetInstanceID(), event.colliderInstanceID);
        rig.Destroy();
    }
}

TEST_F(ParticleCollisionPlanes, ADeadParticleBouncesSilentlyAndEventsSortByBody)
{
    ParticleSystem& s = rig.WithParticles(rig.Make(), 3);
    s.GetReadOnlyState().moveWithTransform = 1;
    CollisionModule& collision = Planes(s);
    collision.collisionMessages = true;
    Transform& floor = rig.Plane(Vector3f(0, 0, 0));
    // A quarter turn about z takes the plane's normal from +y to -x.
    Transform& wall = rig.Plane(Vector3f(5, 0, 0), AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f));
    // The plane with the larger instance ID is tested first, so its hit is found first.
    const bool floorFirst = floor.GetInstanceID() > wall.GetInstanceID();
    // Hits are found in descending order of ID here, so the ascending order checked below can only
    // come from sorting.
    collision.planes[0] = PPtr<Transform>(floorFirst ? &floor : &wall);
    collision.planes[1] = PPtr<Transform>(floorFirst ? &wall : &floor);
    rig.Set(0, Vector3f(4.6f, 3, 0), Vector3f(1, 0, 0));
    rig.Set(1, Vector3f(0, 0.4f, 0), Vector3f(0, -1, 0));
    rig.Set(2, Vector3f(0, 0.4f, 0), Vector3f(0, -1, 0));
    // Past 100 counts as dead. The particle still collides but raises no event, so three hits
    // leave two events.
    s.GetParticles().agePercent.data()[2] = 100.00001f;
    rig.Step(0, 3);
    ExpectNear(Vector3f(0, 0.6f, 0), rig.Position(2), "the dead particle still bounces");
    const dynamic_array<ParticleCollisionEvent>& events = s.GetParticles().collisionEvents;
    ASSERT_EQ(2u, events.size());
    EXPECT_LT(events[0].bodyInstanceID, events[1].bodyInstanceID);
    const ParticleCollisionEvent& onWall = events[events[0].bodyInstanceID == wall.GetInstanceID() ? 0 : 1];
    EXPECT_EQ(wall.GetInstanceID(), onWall.colliderInstanceID);
    ExpectNear(Vector3f(-1, 0, 0), onWall.normal, "the wall faces -x");

    // Messages off: the list is emptied and stays empty.
    collision.collisionMessages = false;
    // Particle 1 is put back into contact, so that the empty list is due to the switch and not to
    // a missing hit.
    rig.Set(1, Vector3f(0, 0.4f, 0), Vector3f(0, -1, 0));
    rig.Step(0, 3);
    EXPECT_TRUE(s.GetParticles().collisionEvents.empty());
}

TEST_F(ParticleCollisionPlanes, LocalSpacePlanesAndWorldSpaceEvents)
{
    // The system stands at y = 5 and simulates in its own space: the world floor is at local y = -5.
    ParticleSystem& s = rig.WithParticles(rig.Make(5, Vector3f(0, 5, 0)), 1);
    s.GetReadOnlyState().moveWithTransform = 0;
    // Repeated because the simulation space was set after WithParticles had updated the transform.
    s.UpdateTransform();
    CollisionModule& collision = Planes(s);
    collision.collisionMessages = true;
    collision.planes[0] = PPtr<Transform>(&rig.Plane(Vector3f(0, 0, 0)));
    rig.Set(0, Vector3f(0, -4.6f, 0), Vector3f(0, -1, 0));
    rig.Step(0, 1);
    // Contact is at -5 + 0.5 = -4.5, 0.1 above the particle, which returns to -4.4. Events are in
    // world space: -4.5 + 5 = 0.5.
    ExpectNear(Vector3f(0, -4.4f, 0), rig.Position(0), "local position");
    ASSERT_EQ(1u, s.GetParticles().collisionEvents.size());
    ExpectNear(Vector3f(0, 0.5f, 0), s.GetParticles().collisionEvents[0].intersection, "world intersection");
}

TEST_F(ParticleCollisionPlanes, OneMessageEachWayPerBodyHit)
{
    using ParticleTests::ParticleCollisionProbe;
    ParticleSystem& s = rig.WithParticles(rig.Make(), 3);
    s.GetReadOnlyState().moveWithTransform = 1;
    CollisionModule& collision = Planes(s);
    collision.collisionMessages = true;
    Transform& floor = rig.Plane(Vector3f(0, 0, 0));
    Transform& ceiling = rig.Plane(Vector3f(0, 9, 0), AxisAngleToQuaternion(Vector3f(1, 0, 0), 3.14159265f));
    collision.planes[0] = PPtr<Transform>(&floor);
    collision.planes[1] = PPtr<Transform>(&ceiling);
    GameObject& self = *s.GetGameObjectPtr();
    // The ceiling gets no probe, so the message to it is not logged, though the system still hears
    // of the ceiling.
    AddComponent(self, TypeOf<ParticleCollisionProbe>());
    AddComponent(*floor.GetGameObjectPtr(), TypeOf<ParticleCollisionProbe>());
    // Two particles hit the floor, one the ceiling: two bodies, so two messages each way.
    rig.Set(0, Vector3f(0, 0.4f, 0), Vector3f(0, -1, 0));
    rig.Set(1, Vector3f(1, 0.4f, 0), Vector3f(0, -1, 0));
    rig.Set(2, Vector3f(0, 8.6f, 0), Vector3f(0, 1, 0));
    ParticleCollisionProbe::s_Log.clear();
    // A full update, unlike Step, also sends the messages and empties the event list.
    ParticleSystem::UpdateImmediate(s, kParticleUpdateFixedStep, 0, 0.02f);
    EXPECT_TRUE(s.GetParticles().collisionEvents.empty()) << "sent and emptied";
    int fromFloor = 0, toFloor = 0, fromCeiling = 0;
    for (const ParticleCollisionProbe::Received& r : ParticleCollisionProbe::s_Log)
    {
        // Bit 0 is set while the callbacks run and has to be clear again at the end of the test.
        EXPECT_NE(0u, r.restrictions & 1u);
        fromFloor += r.receiver == &self && r.argument == floor.GetGameObjectPtr();
        fromCeiling += r.receiver == &self && r.argument == ceiling.GetGameObjectPtr();
        toFloor += r.receiver == floor.GetGameObjectPtr() && r.argument == &self;
    }
    EXPECT_EQ(3u, ParticleCollisionProbe::s_Log.size()) << "the ceiling has no probe";
    EXPECT_EQ(1, fromFloor);
    EXPECT_EQ(1, fromCeiling);
    EXPECT_EQ(1, toFloor);
    EXPECT_EQ(0u, GetExecutionRestrictions() & 1u) << "restored";
}

TEST_F(ParticleCollisionPlanes, TheStepRunsInsideTheSimulation)
{
    // A particle dropped onto the floor never falls through it over a second of steps.
    ParticleSystem& s = rig.Make();
    s.GetReadOnlyState().moveWithTransform = 1;
    s.GetModules().initial.gravityModifier.Reset(kMMCScalar, 1.0f);
    CollisionModule& collision = Planes(s);
    collision.planes[0] = PPtr<Transform>(&rig.Plane(Vector3f(0, 0, 0)));
    rig.WithParticles(s, 1);
    // A size of 0.2 gives a radius of 0.1. The 50 steps make one second, within the lifetime of 2,
    // in which free fall at 9.81 covers about 4.9 units, far more than the 2 above the floor.
    rig.Set(0, Vector3f(0, 2, 0), Vector3f(0, 0, 0), 0.2f);
    for (int frame = 0; frame < 50; ++frame)
    {
        ParticleSystem::UpdateImmediate(s, kParticleUpdateFixedStep, 0, 0.02f);
        EXPECT_GE(rig.Position(0).y, 0.0f) << frame;
    }
}

namespace
{
    class ParticleCollisionWorld3D : public PhysicsTests::PhysicsTest
    {
    protected:
        void TearDown() override
        {
            // The rig's objects go before the physics fixture takes down its own.
            rig.Destroy();
            PhysicsTests::PhysicsTest::TearDown();
        }
        ParticleRig rig;
    };

    class ParticleCollisionWorld2D : public Physics2DTests::Physics2DTest
    {
    protected:
        void TearDown() override
        {
            rig.Destroy();
            Physics2DTests::Physics2DTest::TearDown();
        }
        ParticleRig rig;
    };

    // Four particles of size 0.2 falling onto a floor whose top is at y = 0; the last one beside it.
    void DropOnFloor(ParticleRig& rig, int mode, int quality)
    {
        ParticleSystem& s = rig.WithParticles(rig.Make(), 4);
        s.GetReadOnlyState().moveWithTransform = 1;
        CollisionModule& collision = s.GetModules().collision;
        collision.enabled = true;
        collision.type = 1;
        // Mode 0 queries 3D physics and mode 1 queries 2D physics.
        collision.collisionMode = mode;
        collision.quality = quality;
        collision.collisionMessages = true;
        // Three particles at x = -1, 0 and 1, their centres 0.05 above the floor with a radius of
        // 0.1, so they already reach 0.05 into it.
        for (size_t i = 0; i < 3; ++i)
            rig.Set(i, Vector3f(float(i) - 1.0f, 0.05f, 0), Vector3f(0, -1, 0), 0.2f);
        // Beyond the edge of the floor, which in 3D ends at x = 10.
        rig.Set(3, Vector3f(30, 0.05f, 0), Vector3f(0, -1, 0), 0.2f);
    }

    // Each particle comes back above the hit point by as much as it had passed it.
    void ExpectBounced(ParticleRig& rig, int32_t colliderID)
    {
        const dynamic_array<ParticleCollisionEvent>& events = rig.system->GetParticles().collisionEvents;
        ASSERT_EQ(3u, events.size());
        for (size_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            const ParticleCollisionEvent& event = events[i];
            EXPECT_EQ(colliderID, event.colliderInstanceID);
            EXPECT_NEAR(1.0f, event.normal.y, 1e-3f);
            ExpectNear(Vector3f(0, -1, 0), event.velocity, "velocity before", 1e-4f);
            // Events need not follow particle order, so the particle is found from where it hit: x
            // of -1, 0 and 1 becomes 0.5, 1.5 and 2.5, cut to 0, 1 and 2. The half also absorbs
            // small errors in x.
            const size_t p = size_t(event.intersection.x + 1.5f);
            ASSERT_LT(p, 3u);
            // Reflection about the hit height h gives h + (h - 0.05). Using the reported height
            // keeps the check tight even if the sweep stops slightly off 0.1.
            EXPECT_NEAR(2.0f * event.intersection.y - 0.05f, rig.Position(p).y, 1e-4f);
            ExpectNear(Vector3f(0, 1, 0), rig.Velocity(p), "velocity", 1e-4f);
        }
        ExpectNear(Vector3f(30, 0.05f, 0), rig.Position(3), "beside the floor");
    }
}

TEST_F(ParticleCollisionWorld3D, ParticlesBounceOffAStaticBox)
{
    // The box is 1 high and centred at -0.5, which puts its top at y = 0.
    GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
    BoxCollider& box = AddBox(ground, Vector3f(20, 1, 20));
    Wake(ground);
    DropOnFloor(rig, 0, 0);
    rig.Step(0, 4);
    ExpectBounced(rig, box.GetInstanceID());
    // Met at y = 0.1, the radius above the top: the 0.05 below it comes back above.
    EXPECT_NEAR(0.15f, rig.Position(1).y, 2e-3f);

    // No colliders allowed: nothing is found.
    DropOnFloor(rig, 0, 0);
    // A second system replaces the first in the rig, in the same contact, so only the limit of 0
    // differs.
    rig.system->GetModules().collision.maxCollisionShapes = 0;
    rig.Step(0, 4);
    EXPECT_TRUE(rig.system->GetParticles().collisionEvents.empty());
    ExpectNear(Vector3f(0, 0.05f, 0), rig.Position(1), "unmoved");
}

TEST_F(ParticleCollisionWorld3D, AtLowerQualityTheWindowRotatesAndTheCacheAnswersTheRest)
{
    GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
    BoxCollider& box = AddBox(ground, Vector3f(20, 1, 20));
    Wake(ground);
    DropOnFloor(rig, 0, 1);
    ParticleSystemState& state = rig.system->GetState();
    // A budget of 1 sweeps particle 0 only, from a window start left beyond the particles.
    state.collisionQueryStart = 99;
    state.collisionQueryBudget = 1;
    rig.Step(0, 4);
    // A start beyond the four particles has to fall back to 0; after one sweep the window starts
    // at 1.
    EXPECT_EQ(1u, state.collisionQueryStart);
    EXPECT_EQ(0u, state.collisionQueryBudget);
    EXPECT_EQ(1u, rig.system->GetParticles().collisionEvents.size());
    EXPECT_NEAR(0.15f, rig.Position(0).y, 2e-3f);
    ASSERT_NE(nullptr, rig.system->GetModules().collision.GetCache());
    EXPECT_EQ(1u, rig.system->GetModules().collision.GetCache()->size());

    // Particle 1 falls through the same cell in the next step: the cache answers without a sweep.
    rig.Set(1, Vector3f(-0.8f, 0.05f, 0), Vector3f(0, -1, 0), 0.2f);
    // With no sweeps left, a bounce can only come from the entry that particle 0 left in the
    // cache.
    state.collisionQueryBudget = 0;
    rig.Step(0, 4);
    EXPECT_NEAR(0.15f, rig.Position(1).y, 2e-3f);
    EXPECT_EQ(box.GetInstanceID(), rig.system->GetParticles().collisionEvents[0].colliderInstanceID);
}

TEST_F(ParticleCollisionWorld2D, ParticlesBounceOffAStaticBox)
{
    GameObject& ground = MakeGround();
    DropOnFloor(rig, 1, 0);
    rig.Step(0, 4);
    ExpectBounced(rig, ground.QueryComponent<BoxCollider2D>()->GetInstanceID());
}

TEST_F(ParticleCollisionPlanes, TheSweepBudgetIsSharedAmongWorldCollidingSystems)
{
    struct Setup
    {
        int type, quality, particles;
    };
    // Planes take no budget; quality 0 sweeps every particle; quality 1 shares 8 sweeps, the remainder
    // going to who still has particles; quality 2 sweeps every fifth frame.
    const Setup setups[] = {{0, 0, 6}, {1, 0, 10}, {1, 1, 3}, {1, 1, 10}, {1, 2, 20}};
    dynamic_array<ParticleSystem*> systems(kMemTempAlloc);
    for (const Setup& setup : setups)
    {
        // WithParticles moves the rig on to the newest system, but all five stay alive in roots
        // while the array points at them.
        ParticleSystem& s = rig.WithParticles(rig.Make(), setup.particles);
        s.GetModules().collision.enabled = true;
        s.GetModules().collision.type = setup.type;
        s.GetModules().collision.quality = setup.quality;
        systems.push_back(&s);
    }
    // Shares of 8 over two (4 each: 3 and 4, the spare 1 to the second), then on the fifth frame over
    // three (2 each, the spare 2 to the first two in order).
    const int32_t expected[2][5] = {{0, 10, 3, 5, 0}, {0, 10, 3, 3, 2}};
    // Each call counts as one frame, so four frames use the first row and the fifth the second.
    // The 10 sweeps at quality 0 are outside the shared 8. Of 4 each, the third system can use
    // only 3, and the fourth gets 5.
    for (int frame = 0; frame < 5; ++frame)
    {
        SCOPED_TRACE(frame);
        ParticleSystem::AssignCollisionBudgets(systems, 8);
        for (size_t k = 0; k < systems.size(); ++k)
            EXPECT_EQ(expected[frame == 4 ? 1 : 0][k], systems[k]->GetCollisionQueryBudget()) << k;
    }
}

namespace
{
    // The older stored forms: the factors as floats (version 1), the radius scale as written (version 2).
    template<int Version>
    struct StoredCollisionModule
    {
        // Stored under the real module's type name, so that reading matches the two.
        static const char* GetTypeString() { return "CollisionModule"; }
        int32_t type = 1;
        int32_t collisionMode = 0;
        float dampen = 0.3f;
        float bounce = 0.5f;
        float radiusScale = 2.0f;
        // Out of range on purpose; reading has to bring it down to 2.
        int32_t quality = 7;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The layout is the same for each Version and only the stamp differs, so a different
            // result for the same values comes from the version number.
            transfer.SetVersion(Version);
            bool enabled = true;
            particle_serialize::TransferParticleBool(transfer, enabled, "enabled");
            transfer.Align();
            transfer.Transfer(type, "type");
            transfer.Transfer(collisionMode, "collisionMode");
            transfer.Transfer(dampen, "dampen");
            transfer.Transfer(bounce, "bounce");
            transfer.Transfer(radiusScale, "radiusScale");
            transfer.Transfer(quality, "quality");
        }
    };
}

TEST(ParticleCollisionStoredForm, OlderVersionsConvert)
{
    Physics2DTests::EnsureEngineStarted();
    struct Case
    {
        int version;
        int32_t type, collisionMode;
        float dampen, bounce, radiusScale;
    };
    // Each row reads a stored radius scale of 2. Only 3D world collision from before version 3 is
    // changed to 0.01. In the version 2 and 3 rows the stored floats for dampen and bounce are not
    // taken, and the defaults 0 and 1 stay.
    const Case cases[] = {
        {1, 1, 0, 0.3f, 0.5f, 0.01f},  // factors from the floats; 3D world radius scale 0.01
        {2, 1, 0, 0.0f, 1.0f, 0.01f},  // version 2 keeps its curves
        {2, 1, 1, 0.0f, 1.0f, 2.0f},   // 2D keeps its radius scale
        {2, 0, 0, 0.0f, 1.0f, 2.0f},   // so do planes
        {3, 1, 0, 0.0f, 1.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version * 10 + c.type * 2 + c.collisionMode);
        CollisionModule read(kMemParticles);
        // A generic lambda, because the version is a template argument and the three stored forms
        // are different types.
        auto run = [&](auto stored) {
            stored.type = c.type;
            stored.collisionMode = c.collisionMode;
            ParticleTests::ReadConverting(stored, read);
        };
        if (c.version == 1)
            run(StoredCollisionModule<1>());
        else if (c.version == 2)
            run(StoredCollisionModule<2>());
        else
            run(StoredCollisionModule<3>());
        EXPECT_FLOAT_EQ(c.dampen, read.dampen.scalar);
        EXPECT_FLOAT_EQ(c.bounce, read.bounce.scalar);
        EXPECT_FLOAT_EQ(c.radiusScale, read.radiusScale);
        EXPECT_EQ(2, read.quality) << "clamped";
    }
}
