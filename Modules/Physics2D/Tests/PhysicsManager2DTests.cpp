// The manager around the scene step: poses between steps (interpolated, extrapolated, clamped),
// the pose jobs and their ranges, the player-loop hooks, empty worlds made afresh and the small
// queries of its interface.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/SceneManager/SceneManager.h"

using namespace Physics2DTests;

namespace
{
    class PhysicsManager2DTest : public Physics2DTest
    {
    protected:
        void SetUp() override
        {
            Physics2DTest::SetUp();
            Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) {
                s.gravity = Vector2f(0, 0);
            });
            Settings().AwakeFromLoad(0);
        }

        // A dynamic unit box with the interpolation mode, moving at the velocity once awake.
        Rigidbody2D& MovingBody(float x, int32_t mode, b2Vec2 velocity, float spin = 0.0f)
        {
            GameObject& go = NewObject("moving", nullptr, Vector3f(x, 0, 2));
            Rigidbody2D& body = Add<Rigidbody2D>(go);
            AddBox(go, Vector2f(1, 1));
            Configure<StoredRigidbody2D>(body, [mode](StoredRigidbody2D& r) {
                r.interpolate = mode;
                r.angularDrag = 0.0f;
            });
            Wake(go);
            body.GetBody()->SetLinearVelocity(velocity);
            body.GetBody()->SetAngularVelocity(spin);
            return body;
        }

        // Steps at fixed times 0.02, 0.04, ... on the fixed clock, as the fixed update does, then
        // goes back to the frame's clock.
        void StepAt(int steps)
        {
            TimeManager& time = UseTimeManager();
            time.SetTimeActive(true);
            for (int i = 0; i < steps; ++i)
            {
                m_FixedTime += 0.02;
                time.SetFixedTime(m_FixedTime);
                ASSERT_TRUE(Step());
            }
            time.SetTimeActive(false);
        }

        static Vector3f PositionOf(const Rigidbody2D& body)
        {
            return body.GetGameObjectPtr()->QueryTransform()->GetPosition();
        }

        double m_FixedTime = 0.0;
    };
}

TEST_F(PhysicsManager2DTest, PosesBetweenStepsFollowEachBodysInterpolationMode)
{
    Rigidbody2D& interpolated = MovingBody(0, kInterpolate, b2Vec2(1, 0));
    Rigidbody2D& extrapolated = MovingBody(5, kExtrapolate, b2Vec2(0, 2), 1.0f);
    Rigidbody2D& plain = MovingBody(10, kInterpolateNone, b2Vec2(1, 0));
    StepAt(3);
    const Vector3f plainAfterStep = PositionOf(plain);

    struct Case
    {
        double after;
        float interpolatedX;  // from x = 0.04, to x = 0.06
        float extrapolatedY;  // to y = 0.12, 2 units/s
    };
    const Case cases[] = {
        {0.005, 0.045f, 0.13f}, {0.015, 0.055f, 0.15f},
        {0.05, 0.06f, 0.22f},   // interpolation holds the to pose past one step
        {-0.01, 0.04f, 0.10f},  // before the step: the from pose
    };
    for (const Case& c : cases)
    {
        UseTimeManager().SetFrameTime(m_FixedTime + c.after);
        Manager().Update();
        EXPECT_NEAR(c.interpolatedX, PositionOf(interpolated).x, 1e-5f) << c.after;
        EXPECT_EQ(2.0f, PositionOf(interpolated).z) << "z is the from pose's";
        EXPECT_NEAR(c.extrapolatedY, PositionOf(extrapolated).y, 1e-5f) << c.after;
        EXPECT_EQ(plainAfterStep, PositionOf(plain)) << "a body without interpolation is left alone";
    }
    // The extrapolated rotation turns on by the spin over the elapsed time.
    UseTimeManager().SetFrameTime(m_FixedTime + 0.01);
    Manager().Update();
    const float turned = ZAngleOfRotation(extrapolated.GetGameObjectPtr()->QueryTransform()->GetRotation());
    EXPECT_NEAR(extrapolated.GetBody()->GetAngle() + 0.01f, turned, 1e-5f);

    // The next step writes the step poses, interpolation starts from them.
    StepAt(1);
    EXPECT_NEAR(0.08f, PositionOf(interpolated).x, 1e-5f);
    EXPECT_NEAR(0.06f, interpolated.GetMotionState().previousPose.position.x, 1e-5f);
}

// A step a script runs from the frame's update is where the next frames' poses start: they go on from
// the frame's clock at that step, not from the fixed clock behind it. Fixed-update steps are unchanged.
TEST_F(PhysicsManager2DTest, PosesAfterAStepRunFromTheFrameStartAtThatFrame)
{
    Rigidbody2D& interpolated = MovingBody(0, kInterpolate, b2Vec2(1, 0));
    Rigidbody2D& extrapolated = MovingBody(5, kExtrapolate, b2Vec2(0, 2));
    StepAt(2);
    EXPECT_EQ(m_FixedTime, Scene().GetSimulationTime());

    // The frame's clock is 0.015 past the fixed clock when the script steps by 0.01.
    TimeManager& time = UseTimeManager();
    const double frame = m_FixedTime + 0.015;
    time.SetFrameTime(frame);
    ASSERT_TRUE(Step(0.01f));
    ASSERT_NEAR(0.05f, interpolated.GetBody()->GetPosition().x, 1e-5f);
    ASSERT_NEAR(0.10f, extrapolated.GetBody()->GetPosition().y, 1e-5f);
    time.SetFrameTime(frame + 0.005);
    Manager().Update();
    EXPECT_NEAR(0.045f, PositionOf(interpolated).x, 1e-5f) << "half way through the 0.01 step";
    EXPECT_NEAR(0.11f, PositionOf(extrapolated).y, 1e-5f) << "0.005 on from the step";

    // Back in the fixed update the fixed clock is recorded again.
    StepAt(1);
    EXPECT_EQ(m_FixedTime, Scene().GetSimulationTime());
    time.SetFrameTime(m_FixedTime + 0.005);
    Manager().Update();
    EXPECT_NEAR(0.055f, PositionOf(interpolated).x, 1e-5f) << "a quarter of the way from 0.05 to 0.07";
}

TEST_F(PhysicsManager2DTest, SleepingBodiesAndSmallOutsideMovesAreLeftAlone)
{
    Rigidbody2D& body = MovingBody(0, kInterpolate, b2Vec2(1, 0));
    StepAt(2);
    body.SetSleeping(true);
    const Vector3f asleep = PositionOf(body);
    UseTimeManager().SetFrameTime(m_FixedTime + 0.01);
    Manager().Update();
    EXPECT_EQ(asleep, PositionOf(body)) << "a sleeping body is not interpolated";

    body.SetSleeping(false);
    Manager().Update();
    const Vector3f between = PositionOf(body);
    ASSERT_NE(asleep, between);
    // A move within 1e-4 of the written pose is not a teleport; 0.001 is.
    Transform& transform = *body.GetGameObjectPtr()->QueryTransform();
    transform.SetPosition(between + Vector3f(0.00005f, 0, 0));
    Manager().SyncTransforms();
    EXPECT_EQ(1, body.GetMotionState().hasPreviousPose);
    EXPECT_NEAR(0.04f, body.GetBody()->GetPosition().x, 1e-6f);
    transform.SetPosition(between + Vector3f(0.001f, 0, 0));
    Manager().SyncTransforms();
    EXPECT_EQ(0, body.GetMotionState().hasPreviousPose);
    EXPECT_NEAR(between.x + 0.001f, body.GetBody()->GetPosition().x, 1e-6f);
}

TEST_F(PhysicsManager2DTest, TransformsFollowAwakeBodiesThatStopAndMoveAgain)
{
    Rigidbody2D& body = MovingBody(0, kInterpolate, b2Vec2(1, 0));
    Transform& transform = *body.GetGameObjectPtr()->QueryTransform();
    StepAt(2);
    // An interpolated pose between steps, then a step in which the body does not move.
    UseTimeManager().SetFrameTime(m_FixedTime + 0.005);
    Manager().Update();
    ASSERT_NEAR(0.025f, transform.GetPosition().x, 1e-5f);
    body.GetBody()->SetLinearVelocity(b2Vec2(0, 0));
    StepAt(1);
    ASSERT_TRUE(body.GetBody()->IsAwake());
    EXPECT_NEAR(0.04f, transform.GetPosition().x, 1e-6f) << "the step pose replaces the interpolated one";
    StepAt(1);
    EXPECT_NEAR(0.04f, transform.GetPosition().x, 1e-6f);

    // An outside move too small to teleport the body is undone by the next step.
    transform.SetPosition(Vector3f(0.04005f, 0, 2));
    StepAt(1);
    EXPECT_NEAR(0.04f, transform.GetPosition().x, 1e-6f);
    EXPECT_NEAR(0.04f, body.GetBody()->GetPosition().x, 1e-6f);

    // Moves of the body itself reach the transform.
    body.SetPosition(Vector2f(3, 1));
    StepAt(1);
    EXPECT_EQ(Vector3f(3, 1, 2), transform.GetPosition());
    body.GetBody()->SetAngularVelocity(1.0f);
    StepAt(1);
    EXPECT_NEAR(body.GetBody()->GetAngle(), ZAngleOfRotation(transform.GetRotation()), 1e-5f);
    EXPECT_GT(body.GetBody()->GetAngle(), 0.0f);
}

TEST_F(PhysicsManager2DTest, PlayerLoopHooksStepAndInterpolateTheDefaultScene)
{
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    ASSERT_EQ(&Physics2DFixedUpdateHook, loop.slots[PlayerLoopCallbacks::kFixedUpdatePhysics2DFixedUpdate]);
    ASSERT_EQ(&Physics2DUpdateHook, loop.slots[PlayerLoopCallbacks::kPreUpdatePhysics2DUpdate]);
    Rigidbody2D& body = MovingBody(0, kInterpolate, b2Vec2(1, 0));
    TimeManager& time = UseTimeManager();
    time.SetTimeActive(true);
    for (int i = 1; i <= 2; ++i)
    {
        time.SetFixedTime(0.02 * i);
        loop.slots[PlayerLoopCallbacks::kFixedUpdatePhysics2DFixedUpdate]();
    }
    EXPECT_NEAR(0.04f, PositionOf(body).x, 1e-5f);
    time.SetTimeActive(false);
    time.SetFrameTime(0.05);
    loop.slots[PlayerLoopCallbacks::kPreUpdatePhysics2DUpdate]();
    EXPECT_NEAR(0.03f, PositionOf(body).x, 1e-5f);
}

TEST_F(PhysicsManager2DTest, EmptyWorldsAreMadeAfreshAfterASceneUnload)
{
    b2World& before = *Scene().GetWorld();
    before.SetGravity(b2Vec2(1, 2));
    GlobalCallbacks::Get().didUnloadSceneObjects.Invoke();
    ASSERT_NE(nullptr, Scene().GetWorld());
    EXPECT_EQ(b2Vec2(0, 0), Scene().GetWorld()->GetGravity()) << "a new world with the settings' gravity";
    EXPECT_EQ(1, Scene().GetWorld()->GetBodyCount());

    // A world with something in it is kept.
    MakeGround();
    Scene().GetWorld()->SetGravity(b2Vec2(1, 2));
    GlobalCallbacks::Get().didUnloadSceneObjects.Invoke();
    EXPECT_EQ(b2Vec2(1, 2), Scene().GetWorld()->GetGravity());
}

TEST_F(PhysicsManager2DTest, OnlyAWorldStillAsMadeIsKeptOverASceneUnload)
{
    GlobalCallbacks::Get().didUnloadSceneObjects.Invoke();
    ASSERT_TRUE(Scene().HoldsUnusedWorld()) << "a new world";
    GlobalCallbacks::Get().didUnloadSceneObjects.Invoke();
    EXPECT_TRUE(Scene().HoldsUnusedWorld());

    // Whatever may change the world marks it: it is made again at the next unload.
    const std::function<void()> uses[] = {
        [this] { Scene().GetWorld(); },
        [this] { Scene().GetGroundBody(); },
        [this] { Scene().GetContacts(); },
        [this] { Scene().Step(0.02f); },
    };
    for (size_t i = 0; i < std::size(uses); ++i)
    {
        uses[i]();
        EXPECT_FALSE(Scene().HoldsUnusedWorld()) << "use " << i;
        GlobalCallbacks::Get().didUnloadSceneObjects.Invoke();
        EXPECT_TRUE(Scene().HoldsUnusedWorld()) << "use " << i << " then an unload";
    }
}

// The default scene is handle 0, the handle scripts and engine scenes without a world of their own
// hold; later scenes count on from 1.
TEST_F(PhysicsManager2DTest, ScenesAreNumberedFromTheDefaultSceneAtZero)
{
    EXPECT_EQ(0, Manager().GetDefaultPhysicsScene());
    EXPECT_TRUE(Manager().IsDefaultPhysicsScene(0));
    EXPECT_EQ(Manager().GetDefaultScene(), Manager().GetPhysicsScene(0));
    EXPECT_EQ(0, Manager().GetDefaultScene()->GetHandle());

    PhysicsManager2D fresh;
    const int32_t first = fresh.CreatePhysicsScene();
    EXPECT_EQ(1, first);
    EXPECT_EQ(2, fresh.CreatePhysicsScene());
    EXPECT_FALSE(fresh.IsDefaultPhysicsScene(first));
    EXPECT_TRUE(fresh.DestroyPhysicsScene(first));
    EXPECT_EQ(nullptr, fresh.GetPhysicsScene(first));
    // Without settings started there is no default scene: its handle is -1.
    EXPECT_EQ(-1, fresh.GetDefaultPhysicsScene());
    EXPECT_FALSE(fresh.IsDefaultPhysicsScene(0));
}

// A GameObject's handle is the one its engine scene stores, also once that world is gone: its
// look-ups then find no scene rather than the default one.
TEST_F(PhysicsManager2DTest, SceneHandleOfAGameObjectIsTheStoredOneEvenWhenReleased)
{
    GameObject& apart = NewObject("apart");
    RuntimeSceneManager local;
    LudexScene* scene = local.CreateScene(kMemSceneManager, core::string(), core::string(), nullptr, -1,
        kLocalPhysics2D);
    LudexScene::AddRoot(*scene, *apart.QueryTransform());
    const int32_t handle = scene->GetPhysicsScene2DHandle();
    ASSERT_GT(handle, 0);
    EXPECT_EQ(handle, Manager().GetPhysicsSceneHandle(apart));
    ASSERT_TRUE(Manager().DestroyPhysicsScene(handle));
    EXPECT_EQ(handle, Manager().GetPhysicsSceneHandle(apart));
    EXPECT_EQ(nullptr, Manager().GetPhysicsScene(apart));
    Destroy(apart);
}

TEST_F(PhysicsManager2DTest, HitGameObjectIsTheRigidbodysElseTheCollidersOwn)
{
    GameObject& holder = NewObject("holder");
    Rigidbody2D& body = Add<Rigidbody2D>(holder);
    GameObject& child = NewObject("child", &holder, Vector3f(1, 0, 0));
    BoxCollider2D& childBox = AddBox(child, Vector2f(1, 1));
    GameObject& loose = NewObject("loose", nullptr, Vector3f(5, 0, 0));
    BoxCollider2D& looseBox = AddBox(loose, Vector2f(1, 1));
    Wake(holder);
    Wake(loose);
    EXPECT_EQ(&holder, Manager().GetHitGameObject(childBox.GetInstanceID()));
    EXPECT_EQ(&loose, Manager().GetHitGameObject(looseBox.GetInstanceID()));
    EXPECT_EQ(nullptr, Manager().GetHitGameObject(body.GetInstanceID())) << "not a collider";
    EXPECT_EQ(nullptr, Manager().GetHitGameObject(0));
    EXPECT_EQ(Manager().GetDefaultPhysicsScene(), Manager().GetPhysicsSceneHandle(loose));

    // The velocity getter: the body's, zero for a static body.
    body.GetBody()->SetLinearVelocity(b2Vec2(3, 4));
    EXPECT_EQ(Vector2f(3, 4), Manager().GetRigidbodyVelocity(body));
    EXPECT_FALSE(Manager().IsRigidbodyKinematic(body));
    body.SetBodyType(kRigidbodyType2DStatic);
    EXPECT_EQ(Vector2f(0, 0), Manager().GetRigidbodyVelocity(body));
}

namespace
{
    // Pose jobs on a real job system: the F1 shapes (more jobs than items, small minimums).
    class PhysicsPoseJobsConcurrent : public PhysicsManager2DTest
    {
    protected:
        void StartJobs(int workers)
        {
            CreateJobQueue("Job", "Worker", workers);
            CreateBackgroundJobQueue();
            CreateBatchedJobs();
            m_Jobs = true;
        }
        void TearDown() override
        {
            if (m_Jobs)
            {
                StopJobSystem();
                DestroyJobSystem();
            }
            PhysicsManager2DTest::TearDown();
        }
        bool m_Jobs = false;
    };

    std::atomic<int> g_Visits[64];

    void CountVisits(void* data, unsigned rangeIndex)
    {
        const Physics2DPoseJobs& jobs = *static_cast<const Physics2DPoseJobs*>(data);
        const JobRange& range = jobs.ranges[rangeIndex];
        for (int64_t i = range.start; i < range.start + range.count; ++i)
            g_Visits[i].fetch_add(1);
    }
}

TEST_F(PhysicsPoseJobsConcurrent, EveryRangeLiesInsideTheListAndEachEntryIsVisitedOnce)
{
    StartJobs(7);
    for (int count = 1; count <= 40; ++count)
        for (int minimum : {1, 2, 3, 100})
        {
            for (std::atomic<int>& v : g_Visits)
                v = 0;
            Physics2DPoseJobs jobs;
            jobs.Run(&CountVisits, nullptr, count, minimum);
            jobs.Wait();
            for (int r = 0; r < jobs.rangeCount; ++r)
            {
                EXPECT_GE(jobs.ranges[r].count, 1) << count << " " << minimum;
                EXPECT_LE(jobs.ranges[r].start + jobs.ranges[r].count, count) << count << " " << minimum;
            }
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(i < count ? 1 : 0, g_Visits[i].load()) << count << " " << minimum << " entry " << i;
        }
}

TEST_F(PhysicsPoseJobsConcurrent, InterpolationOnWorkersMatchesTheSerialResult)
{
    StartJobs(2);
    Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) {
        s.gravity = Vector2f(0, -9.81f);
        s.jobOptions.m_InterpolationPosesPerJob = 1;
    });
    Settings().AwakeFromLoad(0);
    ASSERT_EQ(1, GetPhysics2DSolverTuning().jobOptions.m_InterpolationPosesPerJob);
    std::vector<Rigidbody2D*> bodies;
    for (int i = 0; i < 17; ++i)
        bodies.push_back(&MovingBody(2.0f * i, i % 3 == 2 ? kExtrapolate : kInterpolate, b2Vec2(0.1f * i, 1), 0.5f));
    // The first step puts the bodies in the list; the second gives them their from poses.
    StepAt(1);
    for (int frame = 0; frame < 10; ++frame)
    {
        StepAt(1);
        UseTimeManager().SetFrameTime(m_FixedTime + 0.007);
        Manager().Update();
        for (Rigidbody2D* body : bodies)
        {
            const Rigidbody2DMotionState& s = body->GetMotionState();
            ASSERT_EQ(1, s.hasPreviousPose);
            Vector3f expected;
            if (body->GetInterpolation() == kInterpolate)
                expected = s.currentPose.position * 0.35f + s.previousPose.position * 0.65f;
            else
            {
                const b2Vec2& v = body->GetBody()->GetLinearVelocity();
                expected = s.currentPose.position + Vector3f(v.x, v.y, 0) * 0.007f;
            }
            EXPECT_NEAR(expected.x, PositionOf(*body).x, 1e-5f);
            EXPECT_NEAR(expected.y, PositionOf(*body).y, 1e-5f);
        }
    }
}

// The two steps carry one word: passed over once a step found the module idle, run again in the
// same frame as a body or a static collider wakes, and idle again once it is gone.
TEST_F(PhysicsManager2DTest, TheStepsWordFollowsWokenBodiesAndColliders)
{
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    const int slots[] = {PlayerLoopCallbacks::kFixedUpdatePhysics2DFixedUpdate,
        PlayerLoopCallbacks::kPreUpdatePhysics2DUpdate};
    for (int slot : slots)
        ASSERT_EQ(PhysicsManager2D::GetStepsWorkWord(), loop.hasWork[slot]) << slot;
    const bool& work = *PhysicsManager2D::GetStepsWorkWord();
    auto runSteps = [&] {
        for (int slot : slots)
            if (*loop.hasWork[slot])
                loop.slots[slot]();
    };
    runSteps();
    EXPECT_FALSE(work) << "an empty default scene";

    struct Case
    {
        const char* what;
        bool withBody;
    };
    const Case cases[] = {{"a dynamic body", true}, {"a static collider", false}};
    for (const Case& c : cases)
    {
        runSteps();
        ASSERT_FALSE(work) << c.what;
        GameObject& go = NewObject(c.what, nullptr, Vector3f(0, 0, 0));
        Rigidbody2D* body = c.withBody ? &Add<Rigidbody2D>(go) : nullptr;
        AddBox(go, Vector2f(1, 1));
        Wake(go);
        EXPECT_TRUE(work) << c.what;
        if (body)
            body->GetBody()->SetLinearVelocity(b2Vec2(1, 0));
        UseTimeManager().SetFixedTime(0.02);
        runSteps();
        if (body)
        {
            EXPECT_NEAR(0.02f, PositionOf(*body).x, 1e-5f) << "stepped in the frame it woke";
        }
        EXPECT_FALSE(Scene().IsEmpty()) << c.what;
        EXPECT_TRUE(work) << c.what;
        Destroy(go);
        runSteps();
        EXPECT_FALSE(work) << c.what << " gone";
    }
}
