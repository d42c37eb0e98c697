// The trigger module: particles tested against 2D and 3D colliders, the inside, outside, enter and
// exit lists and kills, the trigger sub-emitter event and "OnParticleTrigger"; its stored form.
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
    // Counts "OnParticleTrigger" and keeps the enter list its system holds when it arrives.
    class ParticleTriggerProbe : public Component
    {
        // Put on the same game object as a particle system to receive its message. The records are
        // static because the callback is a static function, so a test has to clear them before it
        // counts.
        LUDEX_DECLARE_OBJECT(ParticleTriggerProbe, Component)
    public:
        ParticleTriggerProbe(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

        static int s_Count;
        static std::vector<int32_t> s_Entered;
        static void OnTrigger(void* receiver, int32_t, MessageArgument&)
        {
            ++s_Count;
            GameObject* go = static_cast<Component*>(receiver)->GetGameObjectPtr();
            // The system is looked up through the receiver's own object. Without one, the message
            // is still counted and the earlier list stays.
            if (ParticleSystem* system = go->QueryComponent<ParticleSystem>())
            {
                const dynamic_array<int32_t>& enter = system->GetParticles().triggerLists[kTriggerListEnter];
                // Copied during the callback, because the lists are empty again once the frame's
                // update has ended.
                s_Entered.assign(enter.begin(), enter.end());
            }
        }
        static void InitializeClass()
        {
            // Runs through the class registration below, which is handed this function, so the
            // callback belongs to the type and not to a single probe.
            GetMessageHandler().RegisterMessageCallback(TypeOf<ParticleTriggerProbe>(), kOnParticleTrigger, &OnTrigger,
                nullptr);
        }
    };
    int ParticleTriggerProbe::s_Count = 0;
    std::vector<int32_t> ParticleTriggerProbe::s_Entered;

    LUDEX_IMPLEMENT_CLASS_FULL(ParticleTriggerProbe, Component, 955103, "", &ProduceObjectOfType<ParticleTriggerProbe>,
        false, false, &ParticleTriggerProbe::InitializeClass, nullptr, nullptr)
}

namespace
{
    // The step is passed as four equal values, one for each particle of a group of four.
    const float kTriggerStep[4] = {0.1f, 0.1f, 0.1f, 0.1f};

    typedef std::vector<int32_t> Indices;

    // Still particles of size 1 in a stopped system, placed by the test.
    struct TriggerRig
    {
        // Builds a system, sets its trigger module, places particles and runs that module alone.
        // The other methods act on the system from the latest Make, while roots gathers every
        // object to destroy, including those a test adds itself.
        ParticleSystem* system = nullptr;
        // Instance ids rather than pointers, so Destroy can tell which objects no longer exist.
        std::vector<int32_t> roots;

        ParticleSystem& Make(int count, Vector3f position = Vector3f(0, 0, 0), bool size3D = false)
        {
            GameObject& go = CreateGameObject("fx", "Transform", nullptr);
            go.QueryComponent<Transform>()->SetPosition(position);
            roots.push_back(go.GetInstanceID());
            ParticleSystem& s = *static_cast<ParticleSystem*>(AddComponent(go, TypeOf<ParticleSystem>()));
            // Stopped first so that nothing is emitted while the modules are being set; a fixed
            // seed makes each run the same.
            s.Stop(0);
            s.GetReadOnlyState().autoRandomSeed = false;
            s.GetReadOnlyState().randomSeed = 3;
            // With 1, placed positions count as world positions. The 3D kill test switches to 0
            // for a system that simulates in local space.
            s.GetReadOnlyState().moveWithTransform = 1;
            s.GetModules().shape.enabled = false;
            s.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
            s.GetModules().initial.startSpeed.Reset(kMMCScalar, 0.0f);
            s.GetModules().initial.startLifetime.Reset(kMMCScalar, 2.0f);
            s.GetModules().initial.startSize.Reset(kMMCScalar, 1.0f);
            s.GetModules().initial.size3D = size3D;
            s.Play(false);
            // Rate 0 and stopped emission leave Emit as the one source of particles, so indices 0
            // to count - 1 are known to the test.
            s.GetState().emissionStopped = true;
            s.Emit(count);
            s.UpdateTransform();
            system = &s;
            return s;
        }

        TriggerModule& Trigger(int inside, int outside, int enter, int exit, Component* collider)
        {
            TriggerModule& t = system->GetModules().trigger;
            t.enabled = true;
            t.inside = inside;
            t.outside = outside;
            t.enter = enter;
            t.exit = exit;
            // Fills slot 0 only. A null collider leaves that slot empty, and the returned
            // reference lets a test fill further slots or change actions between steps.
            t.collisionShapes[0] = PPtr<Component>(collider);
            return t;
        }

        void Place(size_t i, Vector3f position)
        {
            ParticleSystemParticles& ps = system->GetParticles();
            for (int c = 0; c < 3; ++c)
            {
                ps.position[c].data()[i] = (&position.x)[c];
                // Both velocity parts are cleared, so a particle changes place between steps only
                // when the test moves it.
                ps.velocity[c].data()[i] = ps.animatedVelocity[c].data()[i] = 0.0f;
            }
        }

        void Step()
        {
            // Has to come before the update: it gathers the colliders from the module's slots into
            // the context that Update reads.
            system->PrepareModuleContext();
            // Runs the trigger module without the rest of a frame. No message goes out and no list
            // is emptied by one, and particles neither move nor age, so an age of 100 can only
            // come from a kill.
            system->GetModules().trigger.Update(system->GetReadOnlyState(), system->GetState(),
                system->GetState().moduleContext, system->GetParticles(), 0, system->GetParticleCount(), kTriggerStep);
        }

        Indices List(int kind) const
        {
            const dynamic_array<int32_t>& list = system->GetParticles().triggerLists[kind];
            return Indices(list.begin(), list.end());
        }
        float Age(size_t i) const { return system->GetParticles().agePercent.data()[i]; }

        void Destroy()
        {
            // The context is released while the system still exists. Afterwards system is null and
            // roots is empty, so a second call does nothing.
            if (system)
                system->ReleaseModuleContext();
            system = nullptr;
            for (int32_t id : roots)
                if (GameObject* root = PPtr<GameObject>::FromInstanceID(id))
                    DestroyObjectHighLevel(root);
            roots.clear();
        }
    };

    class ParticleTrigger2D : public Physics2DTests::Physics2DTest
    {
    protected:
        void TearDown() override
        {
            // The rig goes first because its module context holds pointers to colliders that
            // belong to the physics fixture.
            rig.Destroy();
            Physics2DTests::Physics2DTest::TearDown();
        }
        // count particles with a probe on their object, entering a 2 by 2 box zone calls back, particle 0
        // inside it; the probe's records cleared.
        ParticleSystem& MakeEnterCallbackRig(int count)
        {
            GameObject& zone = NewObject("zone");
            BoxCollider2D& box = AddBox(zone, Vector2f(2, 2));
            Wake(zone);
            // Only particle 0 is placed here. A test asking for more has to move the others itself
            // if they are to stay out of the zone.
            ParticleSystem& s = rig.Make(count);
            AddComponent(*s.GetGameObjectPtr(), TypeOf<ParticleTests::ParticleTriggerProbe>());
            rig.Trigger(kTriggerIgnore, kTriggerIgnore, kTriggerCallback, kTriggerIgnore, &box);
            rig.Place(0, Vector3f(0, 0, 0));
            // Cleared last, after the probe and trigger are in place, so a test counts its own
            // frames and nothing left by an earlier one.
            ParticleTests::ParticleTriggerProbe::s_Count = 0;
            ParticleTests::ParticleTriggerProbe::s_Entered.clear();
            return s;
        }
        TriggerRig rig;
    };

    class ParticleTrigger3D : public PhysicsTests::PhysicsTest
    {
    protected:
        void TearDown() override
        {
            rig.Destroy();
            PhysicsTests::PhysicsTest::TearDown();
        }
        TriggerRig rig;
    };
}

TEST_F(ParticleTrigger2D, ListsFollowParticlesInOutEnteringAndLeaving)
{
    GameObject& zone = NewObject("zone");
    BoxCollider2D& box = AddBox(zone, Vector2f(2, 2));
    Wake(zone);
    rig.Make(3);
    // All four actions are callbacks, so one step fills each list and kills nothing. The box
    // reaches 1 unit to each side of the origin: x = 0.2 is inside, 5 and -5 are outside.
    rig.Trigger(kTriggerCallback, kTriggerCallback, kTriggerCallback, kTriggerCallback, &box);
    rig.Place(0, Vector3f(0.2f, 0, 0));
    rig.Place(1, Vector3f(5, 0, 0));
    rig.Place(2, Vector3f(-5, 0, 0));
    rig.Step();
    EXPECT_EQ(Indices({0}), rig.List(kTriggerListInside));
    EXPECT_EQ(Indices({1, 2}), rig.List(kTriggerListOutside));
    // No particle was inside before the first step, so particle 0 counts as entering, and
    // particles 1 and 2 are outside without having left.
    EXPECT_EQ(Indices({0}), rig.List(kTriggerListEnter));
    EXPECT_EQ(Indices(), rig.List(kTriggerListExit));

    // 0 leaves, 2 enters; enter and exit lists collect until the message empties them.
    rig.Place(0, Vector3f(5, 5, 0));
    rig.Place(2, Vector3f(0, 0.5f, 0));
    rig.Step();
    // The inside and outside lists are rebuilt in each step and show the current state. The enter
    // list still holds 0 from the first step and gains 2.
    EXPECT_EQ(Indices({2}), rig.List(kTriggerListInside));
    EXPECT_EQ(Indices({0, 1}), rig.List(kTriggerListOutside));
    EXPECT_EQ(Indices({0, 2}), rig.List(kTriggerListEnter));
    EXPECT_EQ(Indices({0}), rig.List(kTriggerListExit));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_LT(rig.Age(i), 100.0f) << i;
}

TEST_F(ParticleTrigger2D, FramesSendTheMessageAndEmptyTheLists)
{
    ParticleSystem& s = MakeEnterCallbackRig(2);
    // At x = 9 it is well clear of the box, so the enter list can hold particle 0 alone.
    rig.Place(1, Vector3f(9, 0, 0));
    s.Play(false);
    // Goes through the frame path instead of Step: the update is scheduled, and EndUpdateAll
    // finishes it, after which the message has arrived and the list is empty.
    ParticleSystem::ScheduleAllUpdates(0.02f, 0.02f);
    ParticleSystem::EndUpdateAll();
    EXPECT_EQ(1, ParticleTests::ParticleTriggerProbe::s_Count);
    EXPECT_EQ(Indices({0}), ParticleTests::ParticleTriggerProbe::s_Entered);
    EXPECT_EQ(Indices(), rig.List(kTriggerListEnter));

    // Sent while enabled even with nothing listed.
    ParticleSystem::ScheduleAllUpdates(0.02f, 0.02f);
    ParticleSystem::EndUpdateAll();
    EXPECT_EQ(2, ParticleTests::ParticleTriggerProbe::s_Count);
    EXPECT_EQ(Indices(), ParticleTests::ParticleTriggerProbe::s_Entered);
}

TEST_F(ParticleTrigger2D, AnObjectBeingDeactivatedGetsNoMessageFromTheUpdateItEnds)
{
    // The step scheduled before the object is switched off is folded in by the deactivation itself.
    ParticleSystem& s = MakeEnterCallbackRig(1);
    s.Play(false);
    ParticleSystem::ScheduleAllUpdates(0.02f, 0.02f);
    // Falls between scheduling and the end of the update. Particle 0 does enter the box in that
    // step, yet the count has to stay 0 and the enter list must not be left filled for later.
    s.GetGameObjectPtr()->SetActive(false);
    ParticleSystem::EndUpdateAll();
    EXPECT_EQ(0, ParticleTests::ParticleTriggerProbe::s_Count);
    EXPECT_EQ(Indices(), rig.List(kTriggerListEnter));
}

TEST_F(ParticleTrigger2D, WithoutCollidersOnlyPendingExitsResolve)
{
    rig.Make(3);
    TriggerModule& t = rig.Trigger(kTriggerIgnore, kTriggerCallback, kTriggerIgnore, kTriggerCallback, nullptr);
    ParticleSystemParticles& ps = rig.system->GetParticles();
    // The flags are switched on before they are written. Setting 0 and 2 by hand stands for an
    // earlier step in which both were inside a collider that is now gone.
    ps.SetUsesTriggerInside(true);
    ps.triggerInside.set(0);
    ps.triggerInside.set(2);
    rig.Step();
    EXPECT_EQ(Indices({0, 2}), rig.List(kTriggerListExit));
    // Outside is set to callback, but with no collider there is nothing to be outside of, so even
    // particle 1 is not listed.
    EXPECT_EQ(Indices(), rig.List(kTriggerListOutside));
    // The exits use up the flags; a further step would not report the same particles as leaving
    // again.
    EXPECT_TRUE(ps.triggerInside.none());

    // Exit kill ends the particles that were inside; all actions ignored leaves everything alone.
    ps.triggerInside.set(1);
    t.exit = kTriggerKill;
    rig.Step();
    EXPECT_EQ(100.0f, rig.Age(1));
    EXPECT_LT(rig.Age(0), 100.0f);
    // The rig has three particles, so 7 can only be a stale entry. A step with each action ignored
    // must still empty the list.
    ps.triggerLists[kTriggerListInside].push_back(7);
    t.outside = t.exit = kTriggerIgnore;
    rig.Step();
    EXPECT_EQ(Indices(), rig.List(kTriggerListInside));
}

// 3D colliders; a system simulating in local space is tested at its particles' world positions,
// and the radius is half the largest size component times the radius scale.
TEST_F(ParticleTrigger3D, KillsAndWorldPositionsWithThreeDimensionalSizes)
{
    GameObject& zone = NewObject("zone", nullptr, Vector3f(10, 0, 0));
    BoxCollider& box = AddBox(zone, Vector3f(1, 1, 1));
    Wake(zone);
    ParticleSystem& s = rig.Make(3, Vector3f(10, 0, 0), true);
    // Particle positions are now relative to the system at x = 10, so local 0 is the centre of the
    // zone. Read as a world position it would be ten units away and nothing would be killed.
    // UpdateTransform follows to bring the system in line with the new setting.
    s.GetReadOnlyState().moveWithTransform = 0;
    s.UpdateTransform();
    rig.Trigger(kTriggerIgnore, kTriggerIgnore, kTriggerKill, kTriggerIgnore, &box);
    ParticleSystemParticles& ps = s.GetParticles();
    // The test sets the three size components apart, which means something only if the system
    // keeps all three.
    ASSERT_TRUE(ps.uses3DSize);
    rig.Place(0, Vector3f(0, 0, 0));
    // 2.4 from the centre, 1.9 from the face: touched only by a radius of 2.
    rig.Place(1, Vector3f(0, 2.4f, 0));
    rig.Place(2, Vector3f(0, -2.4f, 0));
    for (int c = 0; c < 3; ++c)
    {
        // Particle 1 is 4 along y and gets a radius of 2, more than the 1.9 to the face. Particle
        // 2 is equally far away with size 1 and radius 0.5, so it survives. Using the x size for
        // both would spare particle 1 as well.
        ps.startSize[c].data()[1] = (c == 1) ? 4.0f : 1.0f;
        ps.startSize[c].data()[2] = 1.0f;
    }
    ps.startSize[0].data()[0] = ps.startSize[1].data()[0] = ps.startSize[2].data()[0] = 0.1f;
    rig.Step();
    EXPECT_EQ(100.0f, rig.Age(0));
    EXPECT_EQ(100.0f, rig.Age(1));
    EXPECT_LT(rig.Age(2), 100.0f);
}

// Each slot gives the first collider of its component's game object; unloaded objects and objects
// without a collider are skipped.
TEST_F(ParticleTrigger3D, SlotsGatherTheCollidersOfTheirObjectsInOrder)
{
    GameObject& zone = NewObject("zone");
    BoxCollider& box = AddBox(zone, Vector3f(1, 1, 1));
    GameObject& flatZone = NewObject("flat");
    Component* flat = AddComponent(flatZone, TypeOf<BoxCollider2D>());
    ASSERT_NE(nullptr, flat);
    GameObject& plain = NewObject("plain");
    Wake(zone);
    rig.Make(1);
    TriggerModule& t = rig.Trigger(kTriggerCallback, kTriggerIgnore, kTriggerIgnore, kTriggerIgnore, nullptr);
    // Slot 0 names an object with nothing but a transform and slot 1 an id that is not loaded;
    // both are passed over. Slot 3 names the zone's transform, and its box is found through the
    // shared game object.
    t.collisionShapes[0] = PPtr<Component>(plain.QueryComponent<Transform>());
    t.collisionShapes[1] = PPtr<Component>::FromInstanceID(987654321);
    t.collisionShapes[2] = PPtr<Component>(flat);
    t.collisionShapes[3] = PPtr<Component>(zone.QueryComponent<Transform>());
    // Called without an update, so the gathered colliders can be checked by themselves. The 2D and
    // 3D ones land in separate arrays, each packed from index 0 whatever slot they came from.
    rig.system->PrepareModuleContext();
    const ModuleUpdateContext& context = rig.system->GetState().moduleContext;
    ASSERT_EQ(1, context.triggerColliderCount);
    EXPECT_EQ(&box, context.triggerColliders[0]);
    ASSERT_EQ(1, context.triggerCollider2DCount);
    EXPECT_EQ(flat, context.triggerColliders2D[0]);
    // The particle at the origin is inside the box.
    rig.Place(0, Vector3f(0, 0, 0));
    rig.Step();
    EXPECT_EQ(Indices({0}), rig.List(kTriggerListInside));
}

TEST(ParticleTriggerStoredForm, RoundTripsAndClampsWhatItReads)
{
    Physics2DTests::EnsureEngineStarted();
    TriggerModule source(kMemParticles), target(kMemParticles);
    EXPECT_EQ(kTriggerKill, source.inside);
    source.enabled = true;
    source.collisionShapes[4] = PPtr<Component>::FromInstanceID(0);
    // Values on both sides of the valid range of 0 to 2: 3 is read back as 2 and -1 as 0, while
    // enter and exit lie within it and come through unchanged. The radius scale of 0 is raised to
    // 0.0001.
    source.inside = 3;
    source.outside = -1;
    source.enter = 2;
    source.exit = 1;
    source.radiusScale = 0.0f;
    ParticleTests::RoundTrip(source, target);
    EXPECT_TRUE(target.enabled);
    EXPECT_EQ(2, target.inside);
    EXPECT_EQ(0, target.outside);
    EXPECT_EQ(2, target.enter);
    EXPECT_EQ(1, target.exit);
    EXPECT_EQ(0.0001f, target.radiusScale);
    // The writing pass clamps what it wrote as well.
    EXPECT_EQ(2, source.inside);
}

// Every recorded or killed particle raises the trigger sub-emitter event.
TEST_F(ParticleTrigger2D, RecordedAndKilledParticlesRaiseTriggerSubEmitters)
{
    GameObject& zone = NewObject("zone");
    BoxCollider2D& box = AddBox(zone, Vector2f(2, 2));
    Wake(zone);
    GameObject& targetObject = CreateGameObject("target", "Transform", nullptr);
    // Registered with the rig so Destroy removes it too; it is not made by Make, which would turn
    // it into the rig's current system.
    rig.roots.push_back(targetObject.GetInstanceID());
    ParticleSystem& target = *static_cast<ParticleSystem*>(AddComponent(targetObject, TypeOf<ParticleSystem>()));
    target.Stop(0);
    target.GetModules().shape.enabled = false;
    ParticleSystemEmissionData& data = target.GetModules().emission.data;
    data.rateOverTime.Reset(kMMCScalar, 0.0f);
    // One burst of two particles and no rate, with emission stopped below, so the target grows by
    // two for each event and its particle count tells how many events were raised.
    data.burstCount = 1;
    data.bursts[0].countCurve.Reset(kMMCScalar, 2.0f);
    target.Play(false);
    target.GetState().emissionStopped = true;

    ParticleSystem& parent = rig.Make(3);
    TriggerModule& t = rig.Trigger(kTriggerKill, kTriggerIgnore, kTriggerIgnore, kTriggerIgnore, &box);
    SubModule& sub = parent.GetModules().sub;
    sub.enabled = true;
    // The entry refers to the target by object and asks for the trigger event; the parent's
    // trigger module raises it during Step.
    sub.subEmitters.push_back({PPtr<ParticleSystem>(&target), kSubEmitterTrigger, 0, 1.0f});
    rig.Place(0, Vector3f(0, 0, 0));
    rig.Place(1, Vector3f(0.5f, 0.5f, 0));
    rig.Place(2, Vector3f(8, 0, 0));
    rig.Step();
    EXPECT_EQ(100.0f, rig.Age(0));
    EXPECT_EQ(100.0f, rig.Age(1));
    EXPECT_LT(rig.Age(2), 100.0f);
    // Two particles killed inside the box, two target particles for each: 2 x 2 = 4.
    EXPECT_EQ(4u, target.GetParticleCount());

    // Outside callbacks raise the event too, once per listed particle.
    t.inside = kTriggerIgnore;
    t.outside = kTriggerCallback;
    rig.Step();
    EXPECT_EQ(Indices({2}), rig.List(kTriggerListOutside));
    EXPECT_EQ(6u, target.GetParticleCount());
}
