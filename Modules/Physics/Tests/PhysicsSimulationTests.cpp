#include "Modules/Physics/Tests/PhysicsTestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Testing/LogCapture.h"

using namespace PhysicsTests;

namespace
{
    class PhysicsSimulationTest : public PhysicsTest
    {
    protected:
        // A static box 10 x 1 x 10, its top at y = 0, and a probed unit sphere body "ball" at height y.
        Rigidbody& DropBallOnBox(float y)
        {
            GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
            AddBox(ground, Vector3f(10, 1, 10));
            Probe(ground);
            Wake(ground);
            GameObject& ball = NewObject("ball", nullptr, Vector3f(0, y, 0));
            AddSphere(ball, 0.5f);
            Rigidbody& body = Add<Rigidbody>(ball);
            Probe(ball);
            Wake(ball);
            return body;
        }
        float BallY(Rigidbody& body) { return body.GetGameObject().QueryTransform()->GetPosition().y; }
    };
}

TEST_F(PhysicsSimulationTest, TheKitIsMadeWithTheEngineCallbacksAndTheDefaultSceneIsHandleZero)
{
    PhysicsKitObjects& kit = GetPhysicsKitObjects();
    ASSERT_NE(nullptr, kit.foundation);
    EXPECT_EQ(&kit.allocator, &kit.foundation->getAllocatorCallback());
    EXPECT_EQ(&kit.errorStream, &kit.foundation->getErrorCallback());
    EXPECT_EQ(0, Manager().GetDefaultPhysicsSceneHandle());
    PhysicsScene& scene = Scene();
    ASSERT_NE(nullptr, scene.GetKitScene());
    EXPECT_EQ(&kit.dispatcher, scene.GetKitScene()->getTaskManager()->getCpuDispatcher());
    EXPECT_NE(nullptr, scene.GetControllerManager());
    const int32_t first = Manager().CreatePhysicsScene();
    EXPECT_EQ(1, first);
    Manager().DestroyPhysicsScene(first);
    const int32_t second = Manager().CreatePhysicsScene();
    EXPECT_EQ(2, second);
    Manager().DestroyPhysicsScene(second);
    EXPECT_EQ(nullptr, PhysicsManager::GetPhysicsScene(first));
}

TEST_F(PhysicsSimulationTest, ASphereDroppedOnABoxRestsAsleepThenLeavesWhenLifted)
{
    Rigidbody& body = DropBallOnBox(2.0f);
    int steps = 0;
    while (!body.IsSleeping() && steps < 500)
    {
        Step();
        ++steps;
    }
    // At rest on the box top within the kit's sleep rule (0.4 s below the threshold), well before 10 s.
    ASSERT_TRUE(body.IsSleeping()) << steps;
    EXPECT_NEAR(0.5f, BallY(body), 0.05f);
    const std::vector<std::string> ball = Messages("ball");
    ASSERT_GE(ball.size(), 2u);
    EXPECT_EQ("ball OnCollisionEnter ground", ball.front());
    for (size_t i = 1; i < ball.size(); ++i)
        EXPECT_EQ("ball OnCollisionStay ground", ball[i]);
    // Asleep, the pair reports no more stays.
    ClearLog();
    Step();
    EXPECT_TRUE(Log().empty());

    // Lifted away: one exit to each side, then nothing.
    body.GetGameObject().QueryTransform()->SetPosition(Vector3f(0, 5, 0));
    Step();
    std::vector<std::string> exits = Messages();
    std::sort(exits.begin(), exits.end());
    EXPECT_EQ((std::vector<std::string>{"ball OnCollisionExit ground", "ground OnCollisionExit ball"}), exits);
    ClearLog();
    Step();
    EXPECT_TRUE(Log().empty());
}

// Listeners added once the shapes exist, to the static ground and to the ball's body: both hear the
// landing (the shapes' report bits follow the objects' messages, and the kit filters the pair again).
TEST_F(PhysicsSimulationTest, ListenersAddedAfterTheShapesAreMadeHearTheLanding)
{
    GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
    AddBox(ground, Vector3f(10, 1, 10));
    Wake(ground);
    GameObject& ball = NewObject("ball", nullptr, Vector3f(0, 0.6f, 0));
    AddSphere(ball, 0.5f);
    Add<Rigidbody>(ball);
    Wake(ball);
    Step();
    Probe(ground);
    Probe(ball);
    for (int i = 0; i < 50 && Log().empty(); ++i)
        Step();
    std::vector<std::string> enters = Messages();
    std::sort(enters.begin(), enters.end());
    EXPECT_EQ((std::vector<std::string>{"ball OnCollisionEnter ground", "ground OnCollisionEnter ball"}), enters);
}

TEST_F(PhysicsSimulationTest, MessagesArriveAfterTheWriteBackWithImmediateDestructionForbidden)
{
    Rigidbody& body = DropBallOnBox(0.6f);
    for (int i = 0; i < 50 && Log().empty(); ++i)
        Step();
    ASSERT_EQ(2u, Log().size());
    const PhysicsMessage& enter = Log()[0].self == "ball" ? Log()[0] : Log()[1];
    const PhysicsMessage& groundEnter = Log()[0].self == "ball" ? Log()[1] : Log()[0];
    EXPECT_EQ("OnCollisionEnter", enter.message);
    EXPECT_EQ("OnCollisionEnter", groundEnter.message);
    // The body's transform already held the step's pose when its message came.
    EXPECT_EQ(BallY(body), enter.receiverY);
    const physx::PxTransform pose = body.GetActor()->getGlobalPose();
    EXPECT_EQ(pose.p.y, enter.receiverY);
    EXPECT_EQ(1u, enter.restrictions & 1u);
    // Both sides: the pair's first object with side 0, then the second with side 1.
    EXPECT_EQ(0, Log()[0].side);
    EXPECT_EQ(1, Log()[1].side);
    EXPECT_EQ("ground", groundEnter.self);
    EXPECT_EQ("ball", groundEnter.other);
    EXPECT_GT(enter.contacts, 0);
    EXPECT_EQ(0u, GetExecutionRestrictions() & 1u);
}

TEST_F(PhysicsSimulationTest, IgnoredLayersFallThrough)
{
    GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
    ground.SetLayer(3);
    AddBox(ground, Vector3f(10, 1, 10));
    Wake(ground);
    GameObject& ball = NewObject("ball", nullptr, Vector3f(0, 0.6f, 0));
    ball.SetLayer(5);
    AddSphere(ball, 0.5f);
    Rigidbody& body = Add<Rigidbody>(ball);
    Probe(ball);
    // Row 5 says layers 5 and 3 do not collide; the shader asks with the body's shape first or second.
    dynamic_array<uint32_t> matrix(kMemTempAlloc);
    matrix.resize_initialized(32, 0xFFFFFFFFu);
    matrix[3] &= ~(1u << 5);
    matrix[5] &= ~(1u << 3);
    const_cast<dynamic_array<uint32_t>&>(Manager().GetLayerCollisionMatrix()) = matrix;
    Wake(ball);
    for (int i = 0; i < 60; ++i)
        Step();
    EXPECT_LT(BallY(body), -2.0f);
    EXPECT_TRUE(Log().empty());
}

TEST_F(PhysicsSimulationTest, CollidersThatIgnoreEachOtherPassThroughUntilOneIsDestroyed)
{
    GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
    BoxCollider& groundBox = AddBox(ground, Vector3f(10, 1, 10));
    Wake(ground);
    GameObject& ball = NewObject("ball", nullptr, Vector3f(0, 0.6f, 0));
    SphereCollider& sphere = AddSphere(ball, 0.5f);
    Rigidbody& body = Add<Rigidbody>(ball);
    Wake(ball);
    // Resting on the ground, then told to ignore it: the pair is filtered again and the ball falls.
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_GT(BallY(body), 0.4f);
    sphere.IgnoreCollision(groundBox, true);
    EXPECT_TRUE(groundBox.IgnoresCollider(&sphere));
    for (int i = 0; i < 60; ++i)
        Step();
    EXPECT_LT(BallY(body), -2.0f);

    // A destroyed collider leaves no trace in the sets of the others.
    GameObject& other = NewObject("other");
    BoxCollider& otherBox = AddBox(other, Vector3f(1, 1, 1));
    Wake(other);
    otherBox.IgnoreCollision(sphere, true);
    DestroyObjectHighLevel(&otherBox);
    EXPECT_FALSE(sphere.IgnoresCollider(&otherBox));
    sphere.IgnoreCollision(groundBox, false);
    EXPECT_FALSE(groundBox.IgnoresCollider(&sphere));
    EXPECT_TRUE(Log().empty());
}

TEST_F(PhysicsSimulationTest, SimulateRefusesBadHandlesTimesAndReentry)
{
    DropBallOnBox(2.0f);
    const float before = Scene().GetLastStepLength();
    LogCapture log;
    Manager().Simulate(77, 0.02f);
    Manager().Simulate(0, 0.0f);
    Manager().Simulate(0, -0.02f);
    Manager().Simulate(0, std::numeric_limits<float>::quiet_NaN());
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(4u, messages.size());
    EXPECT_EQ("Physics.Simulate(...) was called with an invalid scene handle therefore the simulation was not run.",
        messages[0]);
    EXPECT_EQ(
        "Physics.Simulate(...) was called with a negative time. This is not supported therefore the simulation was not run.",
        messages[1]);
    EXPECT_EQ(messages[1], messages[2]);
    EXPECT_EQ(messages[1], messages[3]);
    EXPECT_EQ(before, Scene().GetLastStepLength());
}

TEST_F(PhysicsSimulationTest, AnEmptySceneIsNotSteppedButOneOfKinematicBodiesAloneIs)
{
    Step(0.03125f);
    EXPECT_NE(0.03125f, Scene().GetLastStepLength());

    GameObject& go = NewObject("mover");
    AddBox(go, Vector3f(1, 1, 1));
    Rigidbody& body = Add<Rigidbody>(go);
    Wake(go);
    body.SetIsKinematic(true);
    body.MovePosition(Vector3f(0, 3, 0));
    Step(0.03125f);
    EXPECT_EQ(0.03125f, Scene().GetLastStepLength());
    EXPECT_NEAR(3.0f, go.QueryTransform()->GetPosition().y, 1e-4f);
}

TEST_F(PhysicsSimulationTest, ASleeperIsWrittenBackOnlyWhileItsParentBodyMoves)
{
    GameObject& parentGo = NewObject("parent", nullptr, Vector3f(0, 5, 0));
    AddSphere(parentGo, 0.5f);
    Rigidbody& parent = Add<Rigidbody>(parentGo);
    GameObject& childGo = NewObject("child", &parentGo, Vector3f(3, 0, 0));
    AddSphere(childGo, 0.5f);
    Rigidbody& child = Add<Rigidbody>(childGo);
    Wake(parentGo);
    ASSERT_EQ(&parent, child.GetParentBody());
    child.GetActor()->putToSleep();
    Step();
    Transform& childTransform = *childGo.QueryTransform();
    // The falling parent drags the child's transform; the write-back puts it back on its sleeping actor.
    EXPECT_LT(parentGo.QueryTransform()->GetPosition().y, 5.0f);
    ASSERT_TRUE(child.GetActor()->isSleeping());
    EXPECT_FLOAT_EQ(5.0f, childTransform.GetPosition().y);
}

TEST_F(PhysicsSimulationTest, AKinematicBodyMovedByAnimationGetsATargetAndByAScriptATeleport)
{
    GameObject& go = NewObject("mover");
    AddBox(go, Vector3f(1, 1, 1));
    Rigidbody& body = Add<Rigidbody>(go);
    Wake(go);
    body.SetIsKinematic(true);
    Transform& transform = *go.QueryTransform();
    const uint64_t animated = GetTransformChangeDispatch().GetChangeMaskForInterests(1u << kInterestAnimationMove);
    ASSERT_NE(0u, animated);
    // Animation writes with the extra mask and queues the hierarchy itself.
    transform.SetLocalPositionWithExtraMask(TransformFloat4(0.0f, 2.0f, 0.0f, 0.0f), animated);
    GetTransformChangeDispatch().QueueHierarchy(*transform.GetTransformAccess().hierarchy);
    PhysicsManager::SyncTransforms();
    physx::PxTransform target;
    ASSERT_TRUE(body.GetActor()->getKinematicTarget(target));
    EXPECT_EQ(2.0f, target.p.y);
    EXPECT_EQ(0.0f, body.GetActor()->getGlobalPose().p.y);

    transform.SetPosition(Vector3f(0, 4, 0));
    PhysicsManager::SyncTransforms();
    EXPECT_EQ(4.0f, body.GetActor()->getGlobalPose().p.y);
}

TEST_F(PhysicsSimulationTest, InterpolationMovesBetweenStepsAndNeverOvershoots)
{
    TimeManager& time = Time();
    time.SetTimeActive(false);
    time.SetFixedTime(1.0);
    Rigidbody& body = DropBallOnBox(5.0f);
    body.SetInterpolate(1);
    // Before the first step the record's reset flag keeps the transform.
    Manager().UpdateInterpolation();
    EXPECT_EQ(5.0f, BallY(body));
    Step();
    Step();
    const float stepped = body.GetActor()->getGlobalPose().p.y;
    const double last = Scene().GetLastStepTime();
    time.SetFrameTime(last);
    Manager().UpdateInterpolation();
    const float atStart = BallY(body);
    EXPECT_GT(atStart, stepped);
    time.SetFrameTime(last + 0.01);
    Manager().UpdateInterpolation();
    const float halfway = BallY(body);
    EXPECT_LT(halfway, atStart);
    EXPECT_GT(halfway, stepped);
    time.SetFrameTime(last + 0.5);
    Manager().UpdateInterpolation();
    EXPECT_FLOAT_EQ(stepped, BallY(body));
    // Extrapolation keeps going with the velocity.
    body.SetInterpolate(2);
    Manager().UpdateInterpolation();
    EXPECT_LT(BallY(body), stepped);
}

TEST_F(PhysicsSimulationTest, TheFixedStepPushesMovedTransformsAndFollowsTheAutoSimulationSwitch)
{
    Rigidbody& body = DropBallOnBox(3.0f);
    Manager().SetAutoSimulation(false);
    const float before = BallY(body);
    PhysicsFixedUpdate();
    EXPECT_EQ(before, BallY(body));
    Manager().SetAutoSimulation(true);
    PhysicsFixedUpdate();
    EXPECT_LT(BallY(body), before);
    // The transform moved by a script reaches the kit at the next step, as a teleport.
    body.GetGameObject().QueryTransform()->SetPosition(Vector3f(4, 3, 0));
    Step();
    EXPECT_NEAR(4.0f, body.GetActor()->getGlobalPose().p.x, 1e-4f);
    EXPECT_NEAR(4.0f, body.GetGameObject().QueryTransform()->GetPosition().x, 1e-4f);

    // A moved static collider takes its actor along before the step.
    GameObject& wall = NewObject("wall", nullptr, Vector3f(0, 10, 0));
    BoxCollider& box = AddBox(wall, Vector3f(1, 1, 1));
    Wake(wall);
    wall.QueryTransform()->SetPosition(Vector3f(-3, 10, 1));
    Step();
    const physx::PxTransform moved = box.GetActor()->getGlobalPose();
    EXPECT_EQ(-3.0f, moved.p.x);
    EXPECT_EQ(1.0f, moved.p.z);
}

namespace
{
    // A limit on the address space and the sanitizers' shadow memory do not mix.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    constexpr bool kSanitized = true;
#else
    constexpr bool kSanitized = false;
#endif
#else
    constexpr bool kSanitized = false;
#endif

    size_t AddressSpaceInUse()
    {
        unsigned long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r"))
        {
            if (std::fscanf(statm, "%lu", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        return size_t(pages) * size_t(sysconf(_SC_PAGESIZE));
    }

    using PhysicsStepDeathTest = PhysicsTest;
}

TEST_F(PhysicsStepDeathTest, APileTheMemoryCannotHoldEndsWithTheOutOfMemoryReport)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers' shadow memory needs the address space";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto pileAndStep = [&] {
        // Boxes on one spot touch pairwise: the first step needs far more than the room left.
        for (int i = 0; i < 500; ++i)
        {
            GameObject& box = NewObject("box", nullptr, Vector3f(0, 0.5f + 0.001f * float(i), 0));
            AddBox(box, Vector3f(1, 1, 1));
            Add<Rigidbody>(box);
            Wake(box);
        }
        const rlimit limit{rlim_t(AddressSpaceInUse() + (size_t(64) << 20)), RLIM_INFINITY};
        ASSERT_EQ(0, setrlimit(RLIMIT_AS, &limit));
        // The report is printed on the console: the death test reads the standard error.
        std::fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        Step();
    };
    EXPECT_EXIT(pileAndStep(), testing::KilledBySignal(SIGTRAP),
        "Could not allocate memory: System out of memory!.*MemoryLabel: Physics");
}
