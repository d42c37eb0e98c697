// The particle system component: playback, stop and clear with children and sub-emitters, the
// manager list and the frame steps, stop actions, module registration and the stored object.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Public/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

namespace ParticleTests
{
    // Counts "OnParticleSystemStopped" on its game object.
    class ParticleStopProbe : public Component
    {
        LUDEX_DECLARE_OBJECT(ParticleStopProbe, Component)
    public:
        ParticleStopProbe(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

        // The count is static because the message callback is a plain function that ignores its
        // receiver. It is shared by all probes, so a test sets it to 0 before it starts counting.
        static int s_Stopped;
        static void OnStopped(void*, int32_t, MessageArgument&) { ++s_Stopped; }
        // Handed to the class registration below, so the callback is tied to the type and a probe
        // needs no script to receive the message.
        static void InitializeClass()
        {
            GetMessageHandler().RegisterMessageCallback(TypeOf<ParticleStopProbe>(), kOnParticleSystemStopped,
                &OnStopped, nullptr);
        }
    };
    int ParticleStopProbe::s_Stopped = 0;

    LUDEX_IMPLEMENT_CLASS_FULL(ParticleStopProbe, Component, 955101, "", &ProduceObjectOfType<ParticleStopProbe>, false,
        false, &ParticleStopProbe::InitializeClass, nullptr, nullptr)
}

namespace
{
    // The engine is started before a test and the systems live on real game objects. Tests drive
    // time themselves through Frame or the two calls inside it, and reach past the component into
    // its state, settings and particle buffer.
    class ParticleSystemTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            Physics2DTests::EnsureEngineStarted();
            ASSERT_NE(nullptr, GetParticleSystemManager());
        }

        void TearDown() override
        {
            for (int32_t id : m_Roots)
                if (GameObject* root = PPtr<GameObject>::FromInstanceID(id))
                    DestroyObjectHighLevel(root);
            // With the roots gone, no system may still be listed. Checking it here blames the test
            // that left one behind instead of letting it disturb the next test.
            EXPECT_TRUE(GetParticleSystemManager()->systems.empty());
        }

        // The system is returned as awake leaves it: playing, listed by the manager and with a
        // renderer beside it. A test that needs a stopped one must call Stop itself.
        ParticleSystem& NewSystem(const char* name, GameObject* parent = nullptr)
        {
            GameObject& go = CreateGameObject(name, "Transform", nullptr);
            if (parent)
                go.QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
            else
                m_Roots.push_back(go.GetInstanceID());
            ParticleSystem* system = static_cast<ParticleSystem*>(AddComponent(go, TypeOf<ParticleSystem>()));
            return *system;
        }
        // A system whose renderer (added with it) is taken away: no renderer visibility culls it.
        ParticleSystem& NewSystemWithoutRenderer(const char* name)
        {
            ParticleSystem& system = NewSystem(name);
            DestroyObjectHighLevel(system.GetGameObject().QueryComponent<ParticleSystemRenderer>());
            return system;
        }

        // Adds n particles of the given lifetime straight into the buffer.
        static void AddLiving(ParticleSystem& system, size_t n, float lifetime)
        {
            // AddParticles makes room for the particles and returns the index at which to write
            // them. The caller fills the slots, and CommitAddedParticles must come last, because
            // it takes over what was written.
            ParticleBufferContext context = system.MakeBufferContext();
            ParticleSystemParticles& ps = system.GetParticles();
            size_t first = 0, added = 0;
            const size_t aligned = AddParticles(context, ps, n, first, added);
            // Slots are written in whole groups of four, so the padding after the last particle
            // gets defined values too. Three particles added at index 0 fill slots 0 to 3. The raw
            // data pointers are used because the loop can run past the last particle added.
            for (size_t i = aligned; i < RoundUpToFour(aligned + added); ++i)
            {
                for (int c = 0; c < 3; ++c)
                    ps.position[c].data()[i] = ps.velocity[c].data()[i] = ps.animatedVelocity[c].data()[i] = 0.0f;
                ps.agePercent.data()[i] = 0.0f;
                // Age is kept as a percentage of the lifetime and the lifetime as its inverse, so
                // a step of 0.1 s ages a particle with a 1 s lifetime by 10 percent.
                ps.invStartLifetime.data()[i] = 1.0f / lifetime;
            }
            CommitAddedParticles(context, ps, aligned, first, added);
        }

        // Schedules the steps and finishes them before returning, so no job is running when a test
        // reads the buffer. A time step of 0 is used at the end of tests to let stopped systems
        // leave the list without advancing anything.
        static void Frame(float dt)
        {
            ParticleSystem::ScheduleAllUpdates(dt, dt);
            ParticleSystem::EndUpdateAll();
        }

        std::vector<int32_t> m_Roots;
    };
}

TEST_F(ParticleSystemTest, NewComponentIsRegisteredAndPlaysOnAwake)
{
    ParticleSystem& system = NewSystem("fx");
    EXPECT_EQ(198, TypeOf<ParticleSystem>()->persistentTypeID);
    EXPECT_STREQ("ParticleSystem", TypeOf<ParticleSystem>()->className);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_TRUE(system.GetState().needRestart);
    EXPECT_GE(system.GetManagerIndex(), 0);
    // The one reference is the component's own.
    // DestroyingTheComponentWhileTheBufferIsHeldKeepsTheBuffer depends on this starting count.
    EXPECT_EQ(1, system.GetParticles().refCount.load());
    system.Stop(0);
    EXPECT_TRUE(system.IsStopped());
    // Stop(0) makes the system report stopped at once, but it leaves the manager's list in the
    // next frame's step.
    Frame(0.1f);
    EXPECT_EQ(-1, system.GetManagerIndex());
}

TEST_F(ParticleSystemTest, AnAddedSystemBringsItsRendererUnlessTheObjectHasOne)
{
    ParticleSystem& system = NewSystem("fx");
    GameObject& go = system.GetGameObject();
    // The three are the Transform, the system and the renderer that came with it, in that order,
    // so the renderer is at index 2.
    ASSERT_EQ(3, go.GetComponentCount());
    EXPECT_NE(nullptr, go.QueryComponent<ParticleSystemRenderer>());
    EXPECT_EQ(go.QueryComponent<ParticleSystemRenderer>(), go.GetComponentAtIndex(2)) << "after the system";

    // A renderer already there is kept, and no second one is tried.
    GameObject& drawn = CreateGameObject("drawn", "Transform", "ParticleSystemRenderer", nullptr);
    m_Roots.push_back(drawn.GetInstanceID());
    Component* renderer = drawn.QueryComponent<ParticleSystemRenderer>();
    // The component count alone would not tell an attempt that was refused from no attempt, so the
    // log is captured as well.
    LogCapture log;
    ASSERT_NE(nullptr, AddComponent(drawn, TypeOf<ParticleSystem>()));
    EXPECT_EQ(3, drawn.GetComponentCount());
    EXPECT_EQ(renderer, drawn.QueryComponent<ParticleSystemRenderer>());
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(ParticleSystemTest, PlayStopClearStateMachine)
{
    ParticleSystem& system = NewSystem("fx");
    // With an automatic seed, Play draws a new one on each restart, which is what the comparison
    // with firstSeed looks at.
    system.GetReadOnlyState().autoRandomSeed = true;
    // Without its own emission, the particle counts below come from AddLiving alone.
    system.GetModules().emission.enabled = false;
    system.Play(true);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_GE(system.GetManagerIndex(), 0);
    const uint32_t firstSeed = system.GetReadOnlyState().randomSeed;
    // Play again restarts: a new automatic seed, time back to 0; existing particles stay.
    AddLiving(system, 3, 10.0f);
    Frame(0.5f);
    EXPECT_EQ(0.5f, system.GetState().playbackTime);
    system.Play(true);
    EXPECT_EQ(0.0f, system.GetState().playbackTime);
    EXPECT_NE(firstSeed, system.GetReadOnlyState().randomSeed);
    EXPECT_EQ(3u, system.GetParticleCount());

    // Stop and let live on, then stop and clear.
    system.Stop(1);
    // The system still counts as playing after the stop because three particles are alive: they
    // have aged 0.5 s of their 10 s.
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_EQ(3u, system.GetParticleCount());
    system.Stop(0);
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(0u, system.GetParticleCount());
    Frame(0.1f);
    EXPECT_EQ(-1, system.GetManagerIndex());

    // Clear while emitting keeps playing.
    system.Play(true);
    AddLiving(system, 2, 10.0f);
    system.Clear();
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_TRUE(system.IsPlaying());
    system.Stop(0);
}

TEST_F(ParticleSystemTest, StoppedSystemLeavesOnceTheLastParticleDiesAndRunsItsStopAction)
{
    ParticleSystem& system = NewSystem("fx");
    // The action belongs to the end of the system, not to the Stop call, so the object is still
    // active after the first frame below.
    system.GetReadOnlyState().stopAction = kParticleSystemStopActionDisable;
    system.Play(true);
    // A lifetime of 0.3 s falls between the two frames: after 0.2 s the particles live, after 0.4
    // s they are dead. The system must then stop, leave the list and disable its object within
    // that same frame.
    AddLiving(system, 4, 0.3f);
    system.Stop(1);
    Frame(0.2f);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_TRUE(system.GetGameObject().IsActive());
    Frame(0.2f);
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(-1, system.GetManagerIndex());
    EXPECT_FALSE(system.GetGameObject().IsActive());
}

TEST_F(ParticleSystemTest, StopCallbackReachesTheGameObjectButNotForSubEmitters)
{
    using ParticleTests::ParticleStopProbe;
    ParticleSystem& system = NewSystem("fx");
    AddComponent(system.GetGameObject(), TypeOf<ParticleStopProbe>());
    system.GetReadOnlyState().stopAction = kParticleSystemStopActionCallback;
    ParticleStopProbe::s_Stopped = 0;
    // There are no particles to wait for, so the first frame ends the system and sends the
    // message. The second frame finds it off the list and must not send another.
    system.Stop(1);
    Frame(0.1f);
    EXPECT_EQ(1, ParticleStopProbe::s_Stopped);
    EXPECT_EQ(-1, system.GetManagerIndex());
    Frame(0.1f);
    EXPECT_EQ(1, ParticleStopProbe::s_Stopped);

    // Driven by a parent this frame: no stop action.
    ParticleSystem& parent = NewSystem("parent");
    // The system now becomes a sub-emitter with its callback action still set. The frame takes it
    // off the list again, since its parent drives it, and the count must stay at 1.
    parent.GetModules().sub.enabled = true;
    parent.GetModules().sub.subEmitters.push_back({PPtr<ParticleSystem>(&system), 0, 0, 1.0f});
    system.Play(true);
    ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
    ParticleSystem::EndUpdateAll();
    EXPECT_EQ(-1, system.GetManagerIndex());
    EXPECT_EQ(1, ParticleStopProbe::s_Stopped);
    parent.Stop(0);
    Frame(0.0f);
}

TEST_F(ParticleSystemTest, CulledNonLoopingSystemEndsWithoutBeingStepped)
{
    // A time manager of the test's own is put in the context so that the clock moves only when the
    // test sets it. It must be taken out again before it is destroyed, or the context would keep a
    // dangling pointer.
    TimeManager* time = static_cast<TimeManager*>(
        Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    SetManagerInContext(kTimeManager, time);
    time->SetTimeActive(false);
    time->SetFrameTime(10.0);

    ParticleSystem& system = NewSystem("fx");
    system.GetReadOnlyState().looping = false;
    system.GetReadOnlyState().lengthInSec = 2.0f;
    system.GetModules().initial.startLifetime.Reset(kMMCScalar, 1.0f);
    system.Play(true);
    // Culling takes the system off the list, so no step will ever end it. IsPlaying has to work
    // out the end from the clock.
    system.Cull();
    EXPECT_EQ(-1, system.GetManagerIndex());
    // Duration plus the longest lifetime: alive until 3 s after culling.
    time->SetFrameTime(12.9);
    EXPECT_TRUE(system.IsPlaying());
    time->SetFrameTime(13.1);
    EXPECT_FALSE(system.IsPlaying());
    EXPECT_TRUE(system.IsStopped());
    // This non-looping system gets effective mode 3, the one that renderer visibility doesn't
    // pause. The cull above happened because the test called Cull directly.
    EXPECT_EQ(3, system.GetEffectiveCullingMode());

    SetManagerInContext(kTimeManager, nullptr);
    Object::DestroyObject(time);
}

TEST_F(ParticleSystemTest, UnculledSystemsCatchUpByCullingModeOrEnd)
{
    TimeManager* time = static_cast<TimeManager*>(
        Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    SetManagerInContext(kTimeManager, time);
    time->SetTimeActive(false);
    // Gives the cases the same start: a 2 s loop, 10 particles a second that live 5 s, played and
    // culled at 10 s. It resets the clock to 10 each time, so a case moves the clock on after this
    // call.
    auto culledAt10 = [&](ParticleSystem& system, int cullingMode) {
        system.GetReadOnlyState().cullingMode = cullingMode;
        system.GetReadOnlyState().lengthInSec = 2.0f;
        system.GetModules().initial.startLifetime.Reset(kMMCScalar, 5.0f);
        system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 10.0f);
        time->SetFrameTime(10.0);
        system.Play(true);
        system.Cull();
        EXPECT_EQ(-1, system.GetManagerIndex());
    };

    // Pause and catch up: the culled second is simulated, then the system plays on.
    ParticleSystem& catchUp = NewSystemWithoutRenderer("catch-up");
    culledAt10(catchUp, 1);
    time->SetFrameTime(11.0);
    // One culled second at 10 particles a second gives about 10, and with a 5 s lifetime none has
    // died yet. The tolerance of 1 leaves room for where emission falls within the steps.
    catchUp.Uncull();
    EXPECT_FALSE(catchUp.GetState().culled);
    EXPECT_NEAR(10.0, double(catchUp.GetParticleCount()), 1.0);
    EXPECT_TRUE(catchUp.IsPlaying());
    EXPECT_GE(catchUp.GetManagerIndex(), 0);

    // Pause: resumes where it was, without simulating the culled span.
    ParticleSystem& pause = NewSystemWithoutRenderer("pause");
    culledAt10(pause, 2);
    time->SetFrameTime(11.0);
    pause.Uncull();
    EXPECT_EQ(0u, pause.GetParticleCount());
    EXPECT_TRUE(pause.IsPlaying());
    EXPECT_GE(pause.GetManagerIndex(), 0);

    // Stopped while culled: emission runs up to the stop, then the particles only age; the stop stays.
    ParticleSystem& stopped = NewSystemWithoutRenderer("stopped");
    culledAt10(stopped, 1);
    // Three particles are emitted by hand while culled. Half a second of emission up to the stop
    // at 10.5 adds about 5, which makes 8 in all. Without regard to the stop, the full second
    // would give 13.
    stopped.Emit(3);
    time->SetFrameTime(10.5);
    stopped.Stop(1);
    time->SetFrameTime(11.0);
    stopped.Uncull();
    EXPECT_NEAR(8.0, double(stopped.GetParticleCount()), 1.0);
    EXPECT_TRUE(stopped.GetState().emissionStopped);
    // Catching up must not replace the recorded stop time with the time of the uncull.
    EXPECT_EQ(10.5, stopped.GetState().stopTime);

    // Dead while culled (not looping, past its duration and lifetime): cleared and stopped.
    ParticleSystem& ended = NewSystemWithoutRenderer("ended");
    // Looping is turned off before the system plays. It ends after 2 s of duration plus 5 s of
    // lifetime, at 17 s, so at 17.5 s there is nothing left to catch up with.
    ended.GetReadOnlyState().looping = false;
    culledAt10(ended, 1);
    time->SetFrameTime(17.5);
    ended.Uncull();
    EXPECT_EQ(0u, ended.GetParticleCount());
    EXPECT_TRUE(ended.IsStopped());
    EXPECT_TRUE(ended.GetState().needRestart);
    EXPECT_EQ(-1, ended.GetManagerIndex());

    // Not culled: nothing happens.
    const size_t count = catchUp.GetParticleCount();
    // Calling this on a listed, playing system must not simulate anything, so the particle count
    // stays the same.
    catchUp.Uncull();
    EXPECT_EQ(count, catchUp.GetParticleCount());

    SetManagerInContext(kTimeManager, nullptr);
    Object::DestroyObject(time);
}

namespace
{
    // One frame of the renderer scene: the renderer is seen or not, then the frame bits roll.
    void ParticleRendererSeen(ParticleSystemRenderer& renderer, bool seen)
    {
        RendererScene& scene = GetRendererScene();
        if (seen)
        {
            // NotifyVisible takes positions among the dynamic renderers, which follow the static
            // ones in the scene, so the static count is subtracted from the handle. This holds for
            // renderers that aren't static.
            const int32_t dynamic = renderer.GetSceneHandle() - scene.GetStaticCount();
            scene.NotifyVisible(nullptr, 0, &dynamic, 1);
        }
        // Runs in both cases: a renderer that wasn't reported visible just before this call counts
        // as unseen for the frame.
        scene.NotifyInvisibleAndApply();
    }
}

TEST_F(ParticleSystemTest, RendererVisibilityPausesAndResumesTheSystemUnlessItAlwaysSimulates)
{
    struct Case
    {
        int cullingMode;
        bool pauses;
    };
    // Automatic culling of a looping system without script emission pauses (mode 2).
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, false}})
    {
        SCOPED_TRACE(c.cullingMode);
        ParticleSystem& system = NewSystem("visible fx");
        system.GetReadOnlyState().cullingMode = c.cullingMode;
        // A rate of 100 a second makes a step of 0.1 s worth about 10 particles, so a step that
        // ran clearly changes the count.
        system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 100.0f);
        ParticleSystemRenderer& renderer = *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
        ASSERT_TRUE(renderer.IsInScene());
        system.Play(true);

        // Never seen: the step's cull check pauses the system.
        Frame(0.1f);
        // The expectations compare against c.pauses, so mode 3 checks the opposite: not culled,
        // still listed and still gaining particles.
        EXPECT_EQ(c.pauses, system.GetState().culled);
        EXPECT_EQ(c.pauses, system.GetManagerIndex() == -1);
        const size_t before = system.GetParticleCount();
        Frame(0.1f);
        EXPECT_EQ(c.pauses, system.GetParticleCount() == before);

        // Seen: it resumes and stays listed while visible.
        ParticleRendererSeen(renderer, true);
        // The resume comes from the visibility notice itself. No frame has been stepped since the
        // system was paused.
        EXPECT_FALSE(system.GetState().culled);
        EXPECT_GE(system.GetManagerIndex(), 0);
        EXPECT_TRUE(system.IsPlaying());
        Frame(0.1f);
        EXPECT_FALSE(system.GetState().culled);
        EXPECT_GT(system.GetParticleCount(), before);

        // Out of sight again: the became-invisible notice culls it at once.
        ParticleRendererSeen(renderer, false);
        EXPECT_EQ(c.pauses, system.GetState().culled);
        DestroyObjectHighLevel(&system.GetGameObject());
        // Drops the ID that this round's NewSystem pushed last. Destroying the object here also
        // means the next mode starts without this system in the list.
        m_Roots.pop_back();
    }
}

namespace
{
    // The stored settings of a system, without the component's own fields.
    struct ParticleStoredModules
    {
        // Held by reference, so the system must outlive this wrapper. A pair of wrappers lets
        // RoundTrip write the settings of one system and read them into another.
        ParticleSystem& system;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            system.TransferModules(transfer);
        }
    };
}

TEST_F(ParticleSystemTest, PlayOnACulledSystemKeepsItCulledWithOrWithoutPrewarm)
{
    for (const bool prewarm : {false, true})
    {
        SCOPED_TRACE(prewarm);
        ParticleSystem& system = NewSystem("culled fx");
        system.GetReadOnlyState().cullingMode = 2;
        system.GetReadOnlyState().prewarm = prewarm;
        system.Play(true);
        system.Cull();
        // The stop makes the following Play a real restart. That restart must neither clear the
        // culled state nor list the system: it reports playing while it waits to be unculled, and
        // prewarm must not change this.
        system.Stop(1);
        system.Play(true);
        EXPECT_TRUE(system.GetState().culled);
        EXPECT_EQ(-1, system.GetManagerIndex());
        EXPECT_TRUE(system.IsPlaying());
    }
}

TEST_F(ParticleSystemTest, ReadingCullingModeThreeResumesACulledSystem)
{
    ParticleSystem& system = NewSystem("culled fx");
    system.GetReadOnlyState().cullingMode = 2;
    system.Play(true);
    system.Cull();
    ASSERT_EQ(-1, system.GetManagerIndex());
    ParticleSystem& source = NewSystem("always fx");
    // Mode 3 doesn't pause for visibility, so a culled system that takes on this mode must be
    // resumed by the read itself. Otherwise it would stay off the list while being set to simulate
    // always.
    source.GetReadOnlyState().cullingMode = 3;
    ParticleStoredModules from{source}, to{system};
    ParticleTests::RoundTrip(from, to);
    EXPECT_FALSE(system.GetState().culled);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_GE(system.GetManagerIndex(), 0);
}

TEST_F(ParticleSystemTest, ConsistencyKeepsEveryBurstSlotWithinOneLoop)
{
    ParticleSystem& source = NewSystem("stored bursts");
    ParticleSystemEmissionData& stored = source.GetModules().emission.data;
    stored.burstCount = 2;
    stored.bursts[0].time = 7.0f;
    // An interval of 0 is raised to 0.0001 by the read. CheckConsistency then applies a larger
    // minimum of 0.01, which is why the expected values below differ from the one checked after
    // the read.
    stored.bursts[1].repeatInterval = 0.0f;
    ParticleSystem& system = NewSystem("loaded bursts");
    ParticleStoredModules from{source}, to{system};
    ParticleTests::RoundTrip(from, to);
    ParticleSystemEmissionData& data = system.GetModules().emission.data;
    ASSERT_EQ(2, data.burstCount);
    EXPECT_EQ(0.0001f, data.bursts[1].repeatInterval);

    // Unused slots are kept in range too.
    data.bursts[6].time = -3.0f;
    // NaN fails every ordering comparison, so a plain range check can let it through. The expected
    // result is 0 for the time and the minimum for the interval.
    data.bursts[7].time = std::numeric_limits<float>::quiet_NaN();
    data.bursts[7].repeatInterval = std::numeric_limits<float>::quiet_NaN();
    system.GetReadOnlyState().lengthInSec = 5.0f;
    system.CheckConsistency();
    // Slot 0 was read as 7 and is cut to the 5 s duration, slot 6 is raised from -3 to 0 and slot
    // 7 loses its NaN. Slots past burstCount are checked too, since only two are in use.
    const float times[8] = {5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const float intervals[8] = {0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f};
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ(times[k], data.bursts[k].time) << k;
        EXPECT_EQ(intervals[k], data.bursts[k].repeatInterval) << k;
    }
    // A longer interval and a time within the loop are left as they are.
    data.bursts[2].time = 1.5f;
    data.bursts[2].repeatInterval = 0.5f;
    system.CheckConsistency();
    EXPECT_EQ(1.5f, data.bursts[2].time);
    EXPECT_EQ(0.5f, data.bursts[2].repeatInterval);
}

TEST_F(ParticleSystemTest, SystemsCulledByTheirStepsLeaveNoListedSystemUnfinished)
{
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < 3; ++i)
    {
        ParticleSystem& system = NewSystem("unseen fx");
        system.Play(true);
        systems.push_back(&system);
    }
    // Each cull moves the last listed system into the culled one's slot: that one is folded in too.
    Frame(0.1f);
    for (ParticleSystem* system : systems)
    {
        EXPECT_TRUE(system->GetState().culled);
        EXPECT_FALSE(system->IsJobPending());
    }
    EXPECT_TRUE(GetParticleSystemManager()->systems.empty());

    // The same when the steps are folded in by the next frame's scheduling or by a sync of all.
    void (*const folds[])() = {[] { ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f); },
        [] { ParticleSystem::SyncAllSystems(); }};
    for (void (*fold)() : folds)
    {
        for (ParticleSystem* system : systems)
        {
            // Mode 3 keeps the systems from being culled while they are unculled, listed again and
            // scheduled. The mode is changed to 2 once the jobs are under way, so the cull happens
            // when the steps are folded in.
            system->GetReadOnlyState().cullingMode = 3;
            system->Uncull();
        }
        ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
        for (ParticleSystem* system : systems)
            system->GetReadOnlyState().cullingMode = 2;
        fold();
        for (ParticleSystem* system : systems)
        {
            EXPECT_TRUE(system->GetState().culled);
            EXPECT_FALSE(system->IsJobPending());
        }
        // An empty list together with no pending job shows that no system was skipped when another
        // was removed in front of it.
        EXPECT_TRUE(GetParticleSystemManager()->systems.empty());
    }
}

TEST_F(ParticleSystemTest, TheRendererIsInTheSceneOnlyWhileItsSystemHasSomethingToDraw)
{
    ParticleSystem& system = NewSystem("drawn fx");
    system.GetReadOnlyState().cullingMode = 3;
    system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
    // Particles live 0.25 s. The first two frames bring them to 0.2 s and the third to 0.4 s, so
    // they die in the third, after the stop.
    system.GetModules().initial.startLifetime.Reset(kMMCScalar, 0.25f);
    ParticleSystemRenderer& renderer = *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    system.Emit(5);
    Frame(0.1f);
    EXPECT_TRUE(renderer.IsInScene());

    // The last particle dies after the stop: the renderer leaves the scene with the stop.
    system.Stop(1);
    Frame(0.1f);
    EXPECT_TRUE(renderer.IsInScene());
    Frame(0.2f);
    EXPECT_TRUE(system.IsStopped());
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_FALSE(renderer.IsAllowedByOwner());

    // Playing again brings it back after the first step.
    system.Play(true);
    system.Emit(1);
    Frame(0.1f);
    EXPECT_TRUE(renderer.IsInScene());

    // A play while culled tells the renderer at once, so that it can be seen again.
    system.Stop(0);
    Frame(0.1f);
    ASSERT_FALSE(renderer.IsInScene());
    // A culled system isn't stepped, so no step can tell its renderer that there is something to
    // draw. If Play didn't do it, the renderer would stay out of the scene, would not be seen and
    // could not bring the system back.
    system.Cull();
    system.Play(true);
    EXPECT_TRUE(system.GetState().culled);
    EXPECT_TRUE(renderer.IsInScene());
}

// A playing system's moves reach its renderer's update before the next step: the system's transforms are
// refreshed first, so its bounds are where it is.
TEST_F(ParticleSystemTest, APlayingSystemsMoveRefreshesItsTransformsInItsRenderersUpdate)
{
    ParticleSystem& system = NewSystem("moved fx");
    system.GetReadOnlyState().cullingMode = 3;
    system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
    system.GetModules().initial.startLifetime.Reset(kMMCScalar, 5.0f);
    ParticleSystemRenderer& renderer = *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    system.Emit(5);
    Frame(0.1f);
    ASSERT_TRUE(renderer.IsInScene());
    Transform& transform = *system.GetGameObject().QueryComponent<Transform>();
    const float before = renderer.GetWorldAABB().GetCenter().x;
    transform.SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    // Only the renderer update runs between the move and the checks, with no particle step, so the
    // new matrix must have been refreshed by the update itself.
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    EXPECT_FLOAT_EQ(10.0f, system.GetState().localToWorld.GetPosition().x);
    // The particles have not been stepped, so the bounds keep their shape and their centre moves
    // by exactly the 10 units of the transform.
    EXPECT_NEAR(before + 10.0f, renderer.GetWorldAABB().GetCenter().x, 1e-4f);
}

TEST_F(ParticleSystemTest, TransformCacheFollowsTheScalingMode)
{
    ParticleSystem& parentSystem = NewSystem("parent");
    ParticleSystem& system = NewSystem("fx", &parentSystem.GetGameObject());
    Transform& parent = *parentSystem.GetGameObject().QueryComponent<Transform>();
    Transform& own = *system.GetGameObject().QueryComponent<Transform>();
    // The parent scales by 2 and the system by 3. Mode 0 takes the whole hierarchy, 2 * 3 = 6;
    // mode 1 takes the system's own 3; mode 2 leaves the simulation at 1 and gives the 6 to the
    // emitter.
    parent.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    own.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    own.SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    struct Case
    {
        int scalingMode;
        float simulationScale, emitterScale, axisX;
    } cases[] = {{0, 6.0f, 1.0f, 6.0f}, {1, 3.0f, 1.0f, 3.0f}, {2, 1.0f, 6.0f, 1.0f}};
    for (const Case& c : cases)
    {
        system.GetReadOnlyState().scalingMode = c.scalingMode;
        system.UpdateTransform();
        const ParticleSystemState& state = system.GetState();
        EXPECT_NEAR(c.simulationScale, state.simulationScale.x, 1e-5f) << c.scalingMode;
        EXPECT_NEAR(c.emitterScale, state.emitterScale.y, 1e-5f) << c.scalingMode;
        EXPECT_NEAR(c.axisX, state.localToWorld.Get(0, 0), 1e-5f) << c.scalingMode;
        // The position doesn't depend on the mode: local x of 1 under a parent scaled by 2 is at
        // world x 2 in all three cases.
        EXPECT_NEAR(2.0f, state.localToWorld.Get(0, 3), 1e-5f) << c.scalingMode;
        EXPECT_NEAR(1.0f / c.axisX, state.worldToLocal.Get(0, 0), 1e-5f) << c.scalingMode;
    }
    // A custom simulation space: the custom transform's matrix, and the emitter relative to it.
    system.GetReadOnlyState().moveWithTransform = 2;
    system.GetReadOnlyState().moveWithCustomTransform = &parent;
    system.UpdateTransform();
    EXPECT_NEAR(2.0f, system.GetState().localToWorld.Get(0, 0), 1e-5f);
    // The emitter is at world x 2, and the custom space is scaled by 2, so relative to that space
    // it is at 2 / 2 = 1.
    EXPECT_NEAR(1.0f, system.GetState().emitterToWorld.Get(0, 3), 1e-5f);
}

TEST_F(ParticleSystemTest, NonLoopingSystemStopsEmittingAtItsDuration)
{
    ParticleSystem& system = NewSystem("fx");
    system.GetReadOnlyState().looping = false;
    system.GetReadOnlyState().lengthInSec = 1.0f;
    // With no emission there are no particles to outlive the duration, so the system stops as soon
    // as 1 s has passed: 0.6 s is still inside it and 1.2 s is beyond.
    system.GetModules().emission.enabled = false;
    system.Play(true);
    Frame(0.6f);
    EXPECT_TRUE(system.IsPlaying());
    Frame(0.6f);
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(-1, system.GetManagerIndex());
}

TEST_F(ParticleSystemTest, RecursiveOperationsReachChildrenAndSubEmitters)
{
    ParticleSystem& parent = NewSystem("parent");
    ParticleSystem& child = NewSystem("child", &parent.GetGameObject());
    ParticleSystem& sub = NewSystem("sub");
    parent.GetModules().sub.enabled = true;
    parent.GetModules().sub.subEmitters.push_back({PPtr<ParticleSystem>(&sub), 0, 0, 1.0f});
    // The child is also a sub-emitter: it is driven by its parent, not played itself.
    parent.GetModules().sub.subEmitters.push_back({PPtr<ParticleSystem>(&child), 1, 0, 1.0f});
    // All three played on awake.
    for (ParticleSystem* system : {&parent, &child, &sub})
        system->Stop(0);
    // Moved without any step afterwards, so the matrix checked below can only have been refreshed
    // by PlayRecursive, even though it doesn't start this child.
    child.GetGameObject().QueryComponent<Transform>()->SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));

    ParticleSystem::PlayRecursive(*parent.GetGameObject().QueryComponent<Transform>(), true);
    EXPECT_TRUE(parent.IsPlaying());
    EXPECT_FALSE(child.IsPlaying());
    // The sub-emitter child's transform cache follows its moved transform.
    EXPECT_EQ(3.0f, child.GetState().localToWorld.GetPosition().x);
    EXPECT_FALSE(sub.IsPlaying());
    ParticleSystem::PlayRecursive(*parent.GetGameObject().QueryComponent<Transform>(), false);

    child.GetModules().sub.enabled = false;
    // Both are played directly, because playing the parent leaves its sub-emitters alone.
    child.Play(true);
    sub.Play(true);
    AddLiving(sub, 2, 10.0f);
    // Behaviour 1 leaves the sub-emitters running; behaviour 0 stops and clears them too.
    ParticleSystem::StopRecursive(*parent.GetGameObject().QueryComponent<Transform>(), true, 1);
    EXPECT_FALSE(sub.GetState().emissionStopped);
    ParticleSystem::StopRecursive(*parent.GetGameObject().QueryComponent<Transform>(), true, 0);
    EXPECT_TRUE(sub.IsStopped());
    EXPECT_EQ(0u, sub.GetParticleCount());

    // AddLiving writes into the buffers whether or not a system plays, so the stopped systems have
    // something to clear.
    AddLiving(child, 2, 10.0f);
    AddLiving(parent, 2, 10.0f);
    // Passing false doesn't limit the clear to the parent: the child loses its particles too.
    ParticleSystem::ClearRecursive(*parent.GetGameObject().QueryComponent<Transform>(), false);
    EXPECT_EQ(0u, parent.GetParticleCount());
    EXPECT_EQ(0u, child.GetParticleCount());
    Frame(0.0f);
}

TEST_F(ParticleSystemTest, SubEmittersAreSteppedAfterTheirParents)
{
    ParticleSystem& parent = NewSystem("parent");
    ParticleSystem& sub = NewSystem("sub");
    parent.GetModules().sub.enabled = true;
    parent.GetModules().sub.subEmitters.push_back({PPtr<ParticleSystem>(&sub), 0, 0, 1.0f});
    parent.Play(true);
    // The sub-emitter is played and listed in its own right, yet it must be stepped through its
    // parent and not a second time from the list.
    sub.Play(true);
    AddLiving(sub, 1, 1.0f);
    AddLiving(parent, 1, 1.0f);
    for (int frame = 0; frame < 3; ++frame)
    {
        ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
        EXPECT_TRUE(sub.GetState().isSubEmitter);
        // Between scheduling and the end step the job is still marked pending, which shows that
        // the parent's update also scheduled the sub-emitter.
        EXPECT_TRUE(sub.IsJobPending());
        ParticleSystem::EndUpdateAll();
    }
    // Three steps of 0.1 s on a lifetime of 1 s make 30 percent. A sub-emitter stepped twice a
    // frame would be at 60, and one left out would be at 0.
    EXPECT_NEAR(30.0f, sub.GetParticles().agePercent[0], 1e-3f);
    EXPECT_NEAR(30.0f, parent.GetParticles().agePercent[0], 1e-3f);
    parent.Stop(0);
    sub.Stop(0);
    Frame(0.0f);
}

TEST_F(ParticleSystemTest, ASubEmitterOfTwoRootsIsReportedByTheSecondAndSteppedOnce)
{
    ParticleSystem& first = NewSystem("first");
    ParticleSystem& second = NewSystem("second");
    ParticleSystem& sub = NewSystem("sub");
    for (ParticleSystem* parent : {&first, &second})
    {
        parent->GetModules().sub.enabled = true;
        // The same system is entered under both parents, although it is a child of neither.
        parent->GetModules().sub.subEmitters.push_back({PPtr<ParticleSystem>(&sub), 0, 0, 1.0f});
        parent->Play(true);
        AddLiving(*parent, 1, 1.0f);
    }
    sub.Play(true);
    AddLiving(sub, 1, 1.0f);
    LogCapture log;
    ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
    // The first root steps it; the second would emit into it while it steps: its job is done first.
    EXPECT_TRUE(sub.IsJobPending());
    ParticleSystem::EndUpdateAll();
    // Exactly one message is expected, and it names the second root as its object: the first root
    // found the sub-emitter free and had nothing to report.
    ASSERT_EQ(1u, log.Count());
    const CapturedLogEntry entry = log.Entries()[0];
    EXPECT_EQ("Sub-emitters must be children of the system that spawns them", entry.message);
    EXPECT_EQ(LogType_Error, entry.type);
    EXPECT_EQ(second.GetInstanceID(), entry.instanceID);
    EXPECT_NEAR(10.0f, sub.GetParticles().agePercent[0], 1e-3f) << "stepped once";
    for (ParticleSystem* system : {&first, &second, &sub})
        system->Stop(0);
    Frame(0.0f);
}

TEST_F(ParticleSystemTest, ARendererRefreshAskedForIsMadeByTheTransformPassThatNotifies)
{
    ParticleSystem& system = NewSystem("fx");
    ParticleSystemRenderer& renderer = *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    ASSERT_TRUE(renderer.IsInScene());
    ParticleSystemState& state = system.GetState();
    // The bounds are written by hand, since no step runs in this test. An extent is half the size,
    // so corners at -2 and 2 give the extent of 2 checked at the end.
    state.boundsMin = Vector3f(-2.0f, -2.0f, -2.0f);
    state.boundsMax = Vector3f(2.0f, 2.0f, 2.0f);
    state.needsRendererRefresh = true;
    ParticleSystem::UpdateAllTransforms(false);
    EXPECT_TRUE(state.needsRendererRefresh) << "the pass before rendering leaves it";
    ParticleSystem::UpdateAllTransforms(true);
    EXPECT_FALSE(state.needsRendererRefresh);
    EXPECT_FLOAT_EQ(2.0f, renderer.GetTransformInfo().localAABB.GetExtent().x) << "the renderer took the bounds";
}

TEST_F(ParticleSystemTest, ScriptEmissionStartsOnlyActiveSystemsListsThemAndLeavesTheRestartToPlay)
{
    ParticleSystem& system = NewSystem("emitted");
    system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
    system.Stop(0);
    // The frame lets the stopped system leave the list, so that being listed later is the work of
    // StartForEmit.
    Frame(0.1f);
    ASSERT_EQ(-1, system.GetManagerIndex());
    system.GetGameObject().Deactivate(0);
    system.StartForEmit();
    EXPECT_TRUE(system.IsStopped()) << "an inactive object stays as it is";
    system.GetGameObject().Activate();
    // Activating the object makes the system play on awake, so it has to be stopped again before
    // the call under test.
    system.Stop(0);
    // Cleared by hand, so that finding it true afterwards shows that StartForEmit set it.
    system.GetState().resetEmitterPosition = false;
    system.StartForEmit();
    EXPECT_TRUE(system.IsPlaying());
    // The system plays so that particles emitted by script are stepped, but its own emission stays
    // off.
    EXPECT_TRUE(system.GetState().emissionStopped);
    EXPECT_TRUE(system.GetState().resetEmitterPosition);
    EXPECT_TRUE(system.GetState().needRestart) << "the next Play starts it over";
    EXPECT_GE(system.GetManagerIndex(), 0);
    // Already playing but out of the list: listed again.
    system.RemoveFromManager();
    system.StartForEmit();
    EXPECT_GE(system.GetManagerIndex(), 0);
    system.Stop(0);
    Frame(0.1f);
}

TEST_F(ParticleSystemTest, DestroyingTheComponentWhileTheBufferIsHeldKeepsTheBuffer)
{
    ParticleSystem& system = NewSystem("fx");
    ParticleSystemParticles& particles = system.GetParticles();
    ParticleSystemModuleSet& modules = system.GetModules();
    // Now there are two references, the component's and the test's. The buffer and the modules
    // must outlive the component, which is why both were fetched before it is destroyed.
    particles.Retain();
    DestroyObjectHighLevel(&system);
    // The holder still owns a live buffer; it is the last one out and frees the modules with it.
    EXPECT_EQ(1, particles.refCount.load());
    // Release reports true for the last reference but frees nothing itself. Whoever gets true must
    // run the destructors and return the memory, for the buffer and for the modules.
    EXPECT_TRUE(particles.Release());
    particles.~ParticleSystemParticles();
    FreeWithLabel(&particles, kMemBaseObject);
    modules.~ParticleSystemModuleSet();
    FreeWithLabel(&modules, kMemBaseObject);
}

TEST(ParticleSystemModule, TheModuleAnnouncesItsClassListAndItsCallbacks)
{
    const StaticModuleRegistration* registration = FindStaticModuleRegistration("ParticleSystem");
    ASSERT_NE(nullptr, registration);
    // A local registry receives the class list and the callbacks, so running the registration
    // again doesn't enter them a second time in the engine's own registry.
    ModuleRegistry registry;
    dynamic_array<const void*>& requirements = GetModuleRegistry().componentRequirementLists;
    const size_t requirementLists = requirements.size();
    registration->function(registry);
    // The registration also adds to the engine's requirement lists, whatever registry it is given.
    // Cutting the array back to its earlier size undoes that; it only shrinks, so no uninitialized
    // element appears.
    requirements.resize_uninitialized(requirementLists);
    ASSERT_EQ(1u, registry.classLists.size());
    const ClassDescriptor* const* classes = static_cast<const ClassDescriptor* const*>(registry.classLists[0]);
    // The order is part of the check: Transform follows each of the two particle classes.
    const ClassDescriptor* const expected[4] = {TypeOf<ParticleSystem>(), TypeOf<Transform>(),
        TypeOf<ParticleSystemRenderer>(), TypeOf<Transform>()};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], classes[i]) << i;
    EXPECT_EQ(1u, registry.staticCallbacks.GetCount());
    EXPECT_EQ(1u, registry.initializeCallbacks.GetCount());
    EXPECT_EQ(1u, registry.cleanupCallbacks.GetCount());
}

TEST_F(ParticleSystemTest, ModuleInstallsItsStepsOnce)
{
    EXPECT_TRUE(IsParticleSystemModuleStarted());
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    EXPECT_EQ(&ParticleSystem::BeginUpdateAll,
        loop.slots[PlayerLoopCallbacks::kPreLateUpdateParticleSystemBeginUpdateAll]);
    EXPECT_EQ(&ParticleSystem::EndUpdateAll,
        loop.slots[PlayerLoopCallbacks::kPostLateUpdateParticleSystemEndUpdateAll]);
    // Kept to show that a second start doesn't replace the running module.
    IParticleSystem* started = &GetParticleSystemModule();
    // The geometry's graphics clean-up is listed while the module is started, once.
    CallbackArray& gfxCleanup = GlobalCallbacks::Get().willDestroyGfxDevice;
    const uint32_t cleanups = gfxCleanup.GetCount();
    StartParticleSystemModule();
    EXPECT_EQ(started, &GetParticleSystemModule());
    EXPECT_EQ(cleanups, gfxCleanup.GetCount());
    // Stopping must undo what starting put in place: the loop slot becomes null and the graphics
    // clean-up list is one shorter. The second stop below finds nothing to do.
    StopParticleSystemModule();
    EXPECT_FALSE(IsParticleSystemModuleStarted());
    EXPECT_EQ(nullptr, loop.slots[PlayerLoopCallbacks::kPreLateUpdateParticleSystemBeginUpdateAll]);
    EXPECT_EQ(cleanups - 1, gfxCleanup.GetCount());
    StopParticleSystemModule();
    // The module is shared by the whole process, so it has to be running again when this test
    // ends, with its clean-up listed once.
    StartParticleSystemModule();
    EXPECT_TRUE(IsParticleSystemModuleStarted());
    EXPECT_EQ(cleanups, gfxCleanup.GetCount());
    GetParticleSystemModule().SyncAllSystems();

    // A scene load steps the playing systems once: their transform caches follow their transforms.
    ParticleSystem& system = NewSystem("loaded");
    system.Play(true);
    system.GetGameObject().QueryComponent<Transform>()->SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    // Moving the transform alone doesn't touch the cached matrix, so the old position is still
    // there until the load callback steps the system.
    EXPECT_EQ(0.0f, system.GetState().localToWorld.GetPosition().x);
    GlobalCallbacks::Get().levelLoaded.Invoke();
    EXPECT_EQ(3.0f, system.GetState().localToWorld.GetPosition().x);
}

namespace
{
    // The main settings as older data stored them, by node version.
    struct StoredOldSettings
    {
        static const char* GetTypeString() { return "ParticleSystem"; }
        // The version decides which nodes are written and with what type, so one struct can stand
        // for the data of several versions. The flags add differences that the version alone
        // doesn't give.
        int32_t version = 6;
        bool renamedSpeed = false;
        float speed = 2.0f;
        int32_t cullingMode = 2;
        int32_t randomSeed = 0;
        bool autoRandomSeed = true;
        bool localSpace = true;
        int32_t moveWithTransform = 1;
        bool hasScalingMode = true;
        int32_t scalingMode = 0;
        float startDelay = 1.5f;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            float length = 3.0f;
            transfer.Transfer(length, "lengthInSec");
            transfer.Transfer(speed, renamedSpeed ? "speed" : "simulationSpeed");
            transfer.Transfer(cullingMode, "cullingMode");
            // Data before version 4 has no such node, so the reader must derive the value from the
            // seed.
            if (version >= 4)
                transfer.Transfer(autoRandomSeed, "autoRandomSeed");
            if (version <= 1)
                transfer.Transfer(startDelay, "startDelay");
            // The same node name holds a bool up to version 4 and an integer from version 5 on.
            if (version <= 4)
                transfer.Transfer(localSpace, "moveWithTransform");
            else
                transfer.Transfer(moveWithTransform, "moveWithTransform");
            if (hasScalingMode)
                transfer.Transfer(scalingMode, "scalingMode");
            transfer.Transfer(randomSeed, "randomSeed");
        }
    };

    struct SettingsOf
    {
        // The same type string as the stored struct, so that both sides describe the same type
        // although they are different C++ types.
        static const char* GetTypeString() { return "ParticleSystem"; }
        ParticleSystem* system;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            system->TransferModules(transfer);
        }
    };
}

TEST_F(ParticleSystemTest, OlderStoredSettingsAreConverted)
{
    struct Case
    {
        const char* name;
        StoredOldSettings stored;
        void (*check)(ParticleSystem&);
    };
    // In version 3 the seed decides: 0 turns the automatic seed on, while 1234 turns it off and is
    // kept as the seed.
    StoredOldSettings v3Zero;
    v3Zero.version = 3;
    StoredOldSettings v3Seed = v3Zero;
    v3Seed.randomSeed = 1234;
    StoredOldSettings v4World;
    v4World.version = 4;
    // The old bool is turned round: false, world space, becomes 1, and the true left in the
    // version 1 data becomes 0.
    v4World.localSpace = false;
    StoredOldSettings v1;
    v1.version = 1;
    // Without a stored scaling mode the result depends on the version: 2 for version 1 and 1 for
    // version 2. The second case copies the first, so it lacks the node as well.
    v1.hasScalingMode = false;
    StoredOldSettings v2NoScaling = v1;
    v2NoScaling.version = 2;
    StoredOldSettings renamed;
    renamed.renamedSpeed = true;
    renamed.speed = 7.0f;
    StoredOldSettings v5;
    v5.version = 5;
    // The stored culling mode is still 2 here, so a result of 1 shows that the conversion replaced
    // it and didn't read it through.
    v5.moveWithTransform = 0;

    const Case cases[] = {
        {"v3 seed 0", v3Zero, [](ParticleSystem& s) { EXPECT_TRUE(s.GetReadOnlyState().autoRandomSeed); }},
        {"v3 seed 1234", v3Seed,
            [](ParticleSystem& s) {
                EXPECT_FALSE(s.GetReadOnlyState().autoRandomSeed);
                EXPECT_EQ(1234u, s.GetReadOnlyState().randomSeed);
            }},
        {"v4 world", v4World, [](ParticleSystem& s) { EXPECT_EQ(1, s.GetReadOnlyState().moveWithTransform); }},
        {"v1", v1,
            [](ParticleSystem& s) {
                EXPECT_EQ(2, s.GetReadOnlyState().scalingMode);
                EXPECT_EQ(1.5f, s.GetReadOnlyState().startDelay.scalar);
                EXPECT_EQ(0, s.GetReadOnlyState().moveWithTransform);
            }},
        {"v2 without scaling mode", v2NoScaling,
            [](ParticleSystem& s) { EXPECT_EQ(1, s.GetReadOnlyState().scalingMode); }},
        {"renamed speed", renamed, [](ParticleSystem& s) { EXPECT_EQ(7.0f, s.GetReadOnlyState().simulationSpeed); }},
        // Version 5 takes the culling mode from the procedural test (local space, no stop action: 1).
        {"v5", v5, [](ParticleSystem& s) { EXPECT_EQ(1, s.GetReadOnlyState().cullingMode); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = NewSystem("old");
        system.Stop(0);
        // Transfer isn't const, so the stored data is copied out of the const case table before it
        // is passed on.
        StoredOldSettings stored = c.stored;
        SettingsOf target{&system};
        ParticleTests::ReadConverting(stored, target);
        c.check(system);
    }
    Frame(0.0f);
}

// The end-of-update step is passed over while no system is listed; a system that starts playing
// after idle frames is ended by the step of its own frame, and the word falls once it leaves.
TEST_F(ParticleSystemTest, TheEndStepWordFollowsTheListedSystems)
{
    const PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    const int slot = PlayerLoopCallbacks::kPostLateUpdateParticleSystemEndUpdateAll;
    // The loop holds the address of the flag itself, so it can see whether there is work without
    // calling into the module.
    ASSERT_EQ(ParticleSystem::GetAnySystemListedWord(), loop.hasWork[slot]);
    // Bound by reference, so every later read gives the current value and not the one from the
    // start of the test.
    const bool& listed = *ParticleSystem::GetAnySystemListedWord();
    auto loopFrame = [&] {
        ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
        // Does what the player loop does with the word: the end step is called only while the flag
        // is set.
        if (listed)
            loop.slots[slot]();
    };
    loopFrame();
    EXPECT_FALSE(listed);
    ParticleSystem& system = NewSystem("fx");
    EXPECT_TRUE(listed);
    // The system has no particles, so stopping emission is enough for the end step of this same
    // frame to take it off the list and clear the flag.
    system.Stop(1);
    loopFrame();
    EXPECT_EQ(-1, system.GetManagerIndex()) << "stopped by the step of the frame it played in";
    EXPECT_FALSE(listed);
}

TEST_F(ParticleSystemTest, SystemsAddedBelowAPlayingSystemTakeItsPlayOnAwakeAndPlayWithIt)
{
    ParticleSystem& parent = NewSystem("parent");
    ASSERT_TRUE(parent.IsPlaying());
    // Made apart and asleep: a system below it, and a system below a plain object below that.
    ParticleSystem& child = NewSystem("child");
    ParticleSystem& grandchild = NewSystem("grandchild", &child.GetGameObject());
    GameObject& plain = CreateGameObject("plain", "Transform", nullptr);
    plain.QueryComponent<Transform>()->SetParent(grandchild.GetGameObject().QueryComponent<Transform>(), false);
    ParticleSystem& hidden = NewSystem("hidden", &plain);
    for (ParticleSystem* system : {&child, &grandchild, &hidden})
    {
        // Stopped and with play on awake off, so a true found later must have been handed down by
        // the new parent.
        system->Stop(0);
        system->GetReadOnlyState().playOnAwake = false;
    }
    GameObject& childObject = child.GetGameObject();
    childObject.Deactivate(0);
    // The object is about to belong to the parent, which will destroy it, so it is no longer a
    // root of its own.
    m_Roots.erase(std::find(m_Roots.begin(), m_Roots.end(), childObject.GetInstanceID()));
    // Attaching sets off the hand-down. It passes from the child to the grandchild and ends at the
    // plain object, so the hidden system below that keeps false.
    childObject.QueryComponent<Transform>()->SetParent(parent.GetGameObject().QueryComponent<Transform>(), false);
    EXPECT_TRUE(child.GetReadOnlyState().playOnAwake);
    EXPECT_TRUE(grandchild.GetReadOnlyState().playOnAwake);
    // The hand-down stops at an object without a system.
    EXPECT_FALSE(hidden.GetReadOnlyState().playOnAwake);

    // Woken under the parent, the new systems play as it does.
    childObject.Activate();
    EXPECT_TRUE(child.IsPlaying());
    EXPECT_TRUE(grandchild.IsPlaying());

    // Below a stopped system's object nothing is handed down.
    ParticleSystem& other = NewSystem("other");
    // The settings are the other way round here: the system above has play on awake off and the
    // new one has it on. If anything were handed down, the new one would turn to false.
    other.GetReadOnlyState().playOnAwake = false;
    other.GetGameObject().Deactivate(0);
    ParticleSystem& late = NewSystem("late");
    late.GetReadOnlyState().playOnAwake = true;
    GameObject& lateObject = late.GetGameObject();
    m_Roots.erase(std::find(m_Roots.begin(), m_Roots.end(), lateObject.GetInstanceID()));
    lateObject.QueryComponent<Transform>()->SetParent(other.GetGameObject().QueryComponent<Transform>(), false);
    EXPECT_TRUE(late.GetReadOnlyState().playOnAwake);
    Frame(0.0f);
}
