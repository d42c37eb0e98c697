// The navigation agent component: placed on the mesh when it is enabled or when data arrives,
// walked to its destination by the manager's step with the transform following, its guards, its
// crowd parameters from scale and settings, script moves, and the write-back batches.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Fuzz/NavMeshDataFuzzDriver.h"
#include "Modules/AI/NavMeshManager.h"
#include "Modules/AI/Public/AIModule.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

namespace
{
    // Parses the fixture mesh and installs a time manager for each test, but leaves loading to the
    // test, because some need an agent that is enabled before there is a mesh. Objects made
    // through Walker and the surface made through Load are released in TearDown.
    class NavAgentTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void SetUp() override
        {
            const std::vector<uint8_t> asset = nav_data_fuzz::FixtureAsset();
            ASSERT_TRUE(nav_data_fuzz::Parse(asset.data(), asset.size(), data));
            time = Physics2DTests::Produce<TimeManager>();
            time->Reset();
            time->ResetTime(true);
            time->SetTimeActive(false);
            SetManagerInContext(kTimeManager, time);
        }
        void TearDown() override
        {
            // Agents go first, then the surface they stand on, then the time manager. A surface of
            // 0 means nothing is loaded, and removal is skipped.
            for (GameObject* go : objects)
                DestroyObjectHighLevel(go);
            if (surface)
                Manager().RemoveSurface(surface);
            SetManagerInContext(kTimeManager, nullptr);
            Object::DestroyObject(time);
        }
        NavMeshManager& Manager() { return *GetNavMeshManager(); }
        // Keeps a single handle for TearDown. A test that loads again has to deal with the earlier
        // surface first, as AgentsOutliveTheManagerWithoutCrashing does by resetting the handle.
        void Load() { surface = Manager().LoadData(data, Vector3f::zero, Quaternionf::identity); }
        // The position is set before the agent is added and the object activated, because
        // placement on the mesh starts from the transform. Pass false to change scale or
        // components before the agent is enabled.
        NavMeshAgent& Walker(const Vector3f& position, bool activate = true)
        {
            GameObject* go = Physics2DTests::Produce<GameObject>();
            go->Reset();
            go->SetName("walker");
            AddComponent(*go, TypeOf<Transform>());
            go->QueryTransform()->SetLocalPosition(position);
            NavMeshAgent& agent = *static_cast<NavMeshAgent*>(AddComponent(*go, TypeOf<NavMeshAgent>()));
            objects.push_back(go);
            if (activate)
                go->Activate();
            return agent;
        }
        // Dereferences the lookup unchecked, so the agent has to be in the crowd, that is, its
        // handle must not be 0. The reference shows live state: read it again after a frame to see
        // the new values.
        const CrowdAgent& CrowdOf(const NavMeshAgent& agent)
        {
            return *Manager().GetCrowdManager()->GetAgent(agent.GetCrowdHandle());
        }
        // Steps through the player loop's callback slot instead of calling the manager, so the
        // tests also depend on the module having registered its update there.
        void Frames(int count)
        {
            for (int i = 0; i < count; ++i)
                GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreUpdateAIUpdate]();
        }

        NavMeshData data{kMemAI, kCreateObjectDefault};
        TimeManager* time = nullptr;
        int32_t surface = 0;
        std::vector<GameObject*> objects;
    };
}

TEST_F(NavAgentTest, SetDestinationWalksTheObjectInTheAIUpdateStep)
{
    Load();
    ASSERT_NE(0, surface);
    // The frame counts below rely on this step: 800 frames of 0.02 are 16 seconds of walking.
    ASSERT_EQ(0.02f, time->GetDeltaTime());
    NavMeshAgent& agent = Walker(Vector3f(2, 0, 2));
    ASSERT_NE(0u, agent.GetCrowdHandle());
    EXPECT_EQ(0, agent.GetManagerIndex());
    Transform& transform = *agent.GetGameObject().QueryTransform();
    ASSERT_TRUE(agent.SetDestination(Vector3f(5, 3, 25)));
    // The first step finds the path and accelerates; the position follows from the second.
    Frames(2);
    const Vector3f first = transform.GetPosition();
    EXPECT_NE(Vector3f(2, 0, 2), first);
    // The object turns towards where it walks.
    const Vector3f forward = RotateVectorByQuat(transform.GetRotation(), Vector3f(0, 0, 1));
    // Compares the new heading with the starting one, +z. The object need not face its velocity
    // yet, since the turn is limited per step; it only has to be closer to it than before.
    EXPECT_GT(Dot(forward, Normalize(CrowdOf(agent).velocity)),
        Dot(Vector3f(0, 0, 1), Normalize(CrowdOf(agent).velocity)));
    Frames(800);
    const Vector3f end = transform.GetPosition();
    EXPECT_NEAR(5.0f, end.x, 0.3f);
    EXPECT_NEAR(3.0f, end.y, 0.3f);
    EXPECT_NEAR(25.0f, end.z, 0.3f);
    EXPECT_LT(agent.GetRemainingDistance(), 0.3f);
    // An exact comparison: with no base offset set, the write-back copies the crowd position
    // unchanged.
    EXPECT_EQ(CrowdOf(agent).position, end);
}

TEST_F(NavAgentTest, OnATiltedSurfaceTheObjectTakesTheSurfaceUpAxis)
{
    // 0.35 radians is about 20 degrees. The surface's up axis becomes roughly (0, 0.94, 0.34), far
    // enough from the world's y axis to tell the two apart.
    const Quaternionf tilt = AxisAngleToQuaternion(Vector3f(1, 0, 0), 0.35f);
    surface = Manager().LoadData(data, Vector3f::zero, tilt);
    ASSERT_NE(0, surface);
    // Points on the tilted mesh are the flat mesh's points turned by the same rotation, here and
    // for the destination below.
    NavMeshAgent& agent = Walker(RotateVectorByQuat(tilt, Vector3f(2, 0, 2)));
    ASSERT_NE(0u, agent.GetCrowdHandle());
    const Vector3f surfaceUp = RotateVectorByQuat(tilt, Vector3f(0, 1, 0));
    EXPECT_GT(Dot(agent.GetUpAxis(), surfaceUp), 0.9999f);
    ASSERT_TRUE(agent.SetDestination(RotateVectorByQuat(tilt, Vector3f(8, 0, 8))));
    Frames(10);
    const Transform& transform = *agent.GetGameObject().QueryTransform();
    // A dot product of 0.9999 allows for less than one degree between the two axes.
    EXPECT_GT(Dot(RotateVectorByQuat(transform.GetRotation(), Vector3f(0, 1, 0)), surfaceUp), 0.9999f);
    // The base offset raises the object along the surface's up axis.
    agent.SetBaseOffset(1.0f);
    Frames(1);
    // Both positions come from the same frame, so the walking cancels out and what is left is the
    // offset.
    const Vector3f lift = transform.GetPosition() - CrowdOf(agent).position;
    EXPECT_NEAR(1.0f, Dot(lift, surfaceUp), 1e-4f);
}

TEST_F(NavAgentTest, GuardsLogAndAnswerTheirDefaultsOutsideTheCrowd)
{
    // Capturing starts before the walker is made, because the failed placement is logged while it
    // is being activated.
    LogCapture log;
    NavMeshAgent& agent = Walker(Vector3f(2, 0, 2));
    EXPECT_TRUE(log.Contains("Failed to create agent because there is no valid NavMesh"));
    // Drops the creation message, so that the count of four below covers the guarded calls alone.
    log.Clear();
    NavMeshPath path;
    EXPECT_FALSE(agent.SetDestination(Vector3f(5, 0, 5)));
    EXPECT_EQ(std::numeric_limits<float>::infinity(), agent.GetRemainingDistance());
    EXPECT_EQ(0, agent.CalculatePolygonPath(Vector3f(5, 0, 5), path));
    agent.Stop();
    const std::vector<std::string> messages = log.Messages();
    const char* methods[] = {"SetDestination", "GetRemainingDistance", "CalculatePolygonPath", "Stop"};
    // One message per call, in the order of the calls. The size is asserted first because the loop
    // indexes the list.
    ASSERT_EQ(4u, messages.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::string("\"") + methods[i] +
                "\" can only be called on an active agent that has been placed on a NavMesh.",
            messages[size_t(i)]);
    EXPECT_EQ(1, log.Entries()[0].mode);

    // The agent enabled before any data is placed as soon as data loads.
    Load();
    ASSERT_NE(0u, agent.GetCrowdHandle());
    EXPECT_TRUE(agent.SetDestination(Vector3f(5, 0, 5)));
    // Disabled, it leaves the crowd and the manager.
    agent.SetEnabled(false);
    EXPECT_EQ(0u, agent.GetCrowdHandle());
    EXPECT_EQ(-1, agent.GetManagerIndex());
    log.Clear();
    // Shows that the guard closes again: an agent which was in the crowd and left it logs like one
    // that was never placed.
    agent.Stop();
    EXPECT_EQ(1u, log.Count());
    // Too far from the mesh: a warning naming the component.
    NavMeshAgent& far = Walker(Vector3f(80, 0, 80));
    EXPECT_EQ(0u, far.GetCrowdHandle());
    EXPECT_TRUE(log.Contains("Failed to create agent because it is not close enough to the NavMesh"));
    // The log entry carries the component's instance ID, which ties the warning to this agent and
    // not to the first walker.
    EXPECT_EQ(far.GetInstanceID(), log.Entries().back().instanceID);
}

// Scripts may still hold an agent while the navigation manager is gone (class shutdown before the
// objects): every operation logs and answers its default, and the agent comes back with a new manager.
TEST_F(NavAgentTest, AgentsOutliveTheManagerWithoutCrashing)
{
    EXPECT_TRUE(GetAIModule().IsRegistered());
    Load();
    NavMeshAgent& agent = Walker(Vector3f(2, 0, 2));
    ASSERT_NE(0u, agent.GetCrowdHandle());
    ASSERT_TRUE(agent.SetDestination(Vector3f(5, 3, 25)));
    // Leaves a move which has not been passed to the crowd when the manager goes away.
    // SynchronizeSimulationIfMoved below then meets a moved transform with no crowd to send it to.
    agent.GetGameObject().QueryTransform()->SetPosition(Vector3f(3, 0, 3));
    CleanupNavMeshManager();
    // The handle belonged to the manager just destroyed. Left as it was, TearDown would pass it to
    // the next manager.
    surface = 0;
    ASSERT_EQ(nullptr, GetNavMeshManager());
    // Free to join the next manager.
    EXPECT_EQ(-1, agent.GetManagerIndex());

    LogCapture log;
    NavMeshPath path;
    EXPECT_FALSE(agent.SetDestination(Vector3f(5, 0, 5)));
    EXPECT_EQ(std::numeric_limits<float>::infinity(), agent.GetRemainingDistance());
    EXPECT_EQ(0, agent.CalculatePolygonPath(Vector3f(5, 0, 5), path));
    agent.Stop();
    agent.SynchronizeSimulationIfMoved();
    agent.SetBaseOffset(0.5f);
    // Enabling without a manager must fail with a log message and leave the handle at 0, not reach
    // for a crowd.
    agent.SetEnabled(false);
    agent.SetEnabled(true);
    EXPECT_EQ(0u, agent.GetCrowdHandle());
    EXPECT_TRUE(log.Contains(
        "\"CalculatePolygonPath\" can only be called on an active agent that has been placed on "
        "a NavMesh."));
    EXPECT_TRUE(log.Contains("Failed to create agent because there is no valid NavMesh"));

    // Needed beyond this test's own checks too: TearDown and later tests dereference the manager.
    InitializeNavMeshManager();
    ASSERT_NE(nullptr, GetNavMeshManager());
    // Switching the component off and on registers it with the new manager. That gives it an
    // index, but there is no mesh yet, so it joins the crowd only with the load below.
    agent.SetEnabled(false);
    agent.SetEnabled(true);
    EXPECT_EQ(0, agent.GetManagerIndex());
    // The loaded data places the registered agent.
    Load();
    EXPECT_NE(0u, agent.GetCrowdHandle());
    EXPECT_TRUE(agent.SetDestination(Vector3f(5, 3, 25)));
}

TEST_F(NavAgentTest, CrowdParametersComeFromScaleAndSettings)
{
    Load();
    NavMeshAgent& agent = Walker(Vector3f(2, 0, 2), false);
    // Set while the object is still inactive, so the parameters handed over at placement already
    // include the scale.
    agent.GetGameObject().QueryTransform()->SetLocalScale(Vector3f(2, 3, 0.5f));
    agent.GetGameObject().Activate();
    ASSERT_NE(0u, agent.GetCrowdHandle());
    // The default radius 0.5 times the larger horizontal scale, 2, gives 1; the z scale of 0.5
    // would have given 0.25. The default height 2 times the y scale 3 gives 6.
    EXPECT_FLOAT_EQ(1.0f, CrowdOf(agent).params.radius);
    EXPECT_FLOAT_EQ(6.0f, CrowdOf(agent).params.height);
    struct Case
    {
        int priority;
        int avoidance;
        uint8_t crowdPriority;
        bool avoids;
    };
    // Priorities run the opposite way in the crowd, as 99 minus the component's value: 50 becomes
    // 49, 0 becomes 99 and 99 becomes 0. Avoidance type 0 also clears the avoidance flag.
    for (const Case& c : {Case{50, 4, 49, true}, Case{0, 1, 99, true}, Case{99, 0, 0, false}})
    {
        agent.avoidancePriority = c.priority;
        agent.m_ObstacleAvoidanceType = c.avoidance;
        agent.ApplyParameters();
        EXPECT_EQ(c.crowdPriority, CrowdOf(agent).params.priority);
        EXPECT_EQ(c.avoids, (CrowdOf(agent).params.updateFlags & kCrowdUpdateAvoidance) != 0);
        EXPECT_EQ(c.avoidance, CrowdOf(agent).params.obstacleAvoidanceType);
    }
    // Without a renderer a new agent gets the default size and the first agent type.
    agent.m_Radius = 3.0f;
    // The radius was changed just before, so 0.5 below shows a reset and not a value left alone.
    agent.FitToRenderer();
    EXPECT_EQ(0.5f, agent.m_Radius);
    EXPECT_EQ(2.0f, agent.m_Height);
    EXPECT_EQ(0.0f, agent.m_BaseOffset);
    EXPECT_EQ(0, agent.m_AgentTypeID);
    // Clamps.
    agent.m_Speed = -3.0f;
    // NaN compares false with everything, so a clamp has to be written so that NaN ends at the
    // lower bound. The radius goes to 1e-5, not to 0, and stays positive.
    agent.m_Radius = std::numeric_limits<float>::quiet_NaN();
    agent.avoidancePriority = 140;
    agent.ApplyParameters();
    // The clamped values are read from the component's own fields: ApplyParameters corrects those,
    // not just the copy in the crowd.
    EXPECT_EQ(0.0f, agent.m_Speed);
    EXPECT_EQ(1e-5f, agent.m_Radius);
    EXPECT_EQ(99, agent.avoidancePriority);
    agent.m_Speed = std::numeric_limits<float>::quiet_NaN();
    agent.ApplyParameters();
    EXPECT_EQ(0.0f, agent.m_Speed);
}

TEST_F(NavAgentTest, ScriptMovesReachTheCrowdAndUpdatePositionOffKeepsTheTransform)
{
    Load();
    NavMeshAgent& agent = Walker(Vector3f(2, 0, 2));
    Transform& transform = *agent.GetGameObject().QueryTransform();
    // One step at the old place first, so the crowd has simulated the agent at (2, 0, 2) before
    // the transform is moved.
    Frames(1);
    transform.SetPosition(Vector3f(12, 0, 3));
    // The move is pushed into the crowd before the request.
    ASSERT_TRUE(agent.SetDestination(Vector3f(12, 0, 8)));
    // No frame has run since the move, so the crowd can have the new position only through
    // SetDestination itself.
    EXPECT_NEAR(12.0f, CrowdOf(agent).position.x, 1e-4f);
    EXPECT_NEAR(3.0f, CrowdOf(agent).position.z, 1e-4f);
    NavMeshPath path;
    // Measured from where the script put the agent: the path's source has x = 12, although the
    // crowd began at x = 2.
    EXPECT_GT(agent.CalculatePolygonPath(Vector3f(2, 0, 2), path), 0);
    EXPECT_EQ(kPathComplete, path.status);
    EXPECT_NEAR(12.0f, path.sourcePosition.x, 1e-4f);
    // A target that is not finite gives 0 polygons instead of a search.
    EXPECT_EQ(0, agent.CalculatePolygonPath(Vector3f(std::numeric_limits<float>::infinity(), 0, 2), path));
    // From here the crowd agent walks on alone. After 20 frames, 0.4 seconds, it is past z = 3.2
    // while the transform still stands at z = 3, and the gap must not be taken for a script move
    // that pulls the agent back.
    agent.SetUpdateFlag(kAgentUpdatePosition, false);
    Frames(20);
    EXPECT_EQ(Vector3f(12, 0, 3), transform.GetPosition());
    EXPECT_GT(CrowdOf(agent).position.z, 3.2f);
    // One step with the flag on brings the transform to the crowd position, not the crowd back to
    // the transform.
    agent.SetUpdateFlag(kAgentUpdatePosition, true);
    Frames(1);
    EXPECT_EQ(CrowdOf(agent).position, transform.GetPosition());
}

TEST_F(NavAgentTest, RegistryAndWriteBackBatches)
{
    Load();
    NavMeshAgent& a = Walker(Vector3f(1, 0, 1));
    NavMeshAgent& b = Walker(Vector3f(2, 0, 8));
    NavMeshAgent& c = Walker(Vector3f(8, 0, 2));
    ASSERT_EQ(3, Manager().GetAgentCount());
    // Removal fills the gap with the last agent. The order a, b, c becomes c, b: c moves from
    // index 2 to 0 and has to be told so, while b keeps 1. Code that holds an index across a
    // removal may therefore point at another agent.
    a.SetEnabled(false);
    EXPECT_EQ(0, c.GetManagerIndex());
    EXPECT_EQ(&c, Manager().GetAgent(0));
    EXPECT_EQ(1, b.GetManagerIndex());

    // Room for 16 batches and one closing entry: batch i covers starts[i] up to, but not
    // including, starts[i + 1].
    int starts[17];
    std::vector<const void*> distinct(200);
    // Each element holds its own address, which gives 200 different keys, like agents that share
    // no hierarchy.
    for (size_t i = 0; i < distinct.size(); ++i)
        distinct[i] = &distinct[i];
    EXPECT_EQ(3, NavMeshManager::CalculateWriteBackBatches(distinct.data(), 25, starts));
    // The number of batches is capped at 16, and the closing entry still has to reach 200 so that
    // no agent is left out.
    EXPECT_EQ(16, NavMeshManager::CalculateWriteBackBatches(distinct.data(), 200, starts));
    EXPECT_EQ(200, starts[16]);
    // A hierarchy of agents stays in one batch.
    std::vector<const void*> grouped(distinct.begin(), distinct.begin() + 25);
    // Entries 8 to 24 now share one key. A boundary among those 17 would let two jobs write into
    // one hierarchy, so the second batch takes them all and 25 agents give 2 batches instead of 3.
    for (size_t i = 9; i < grouped.size(); ++i)
        grouped[i] = grouped[8];
    const int batches = NavMeshManager::CalculateWriteBackBatches(grouped.data(), 25, starts);
    EXPECT_EQ(2, batches);
    EXPECT_EQ(8, starts[1]);
    EXPECT_EQ(25, starts[2]);
}

TEST_F(NavAgentTest, WriteBackTurnsTowardsTheVelocityAtMostByTheAngularSpeed)
{
    Load();
    NavMeshAgent& agent = Walker(Vector3f(2, 0, 2));
    ASSERT_NE(0u, agent.GetCrowdHandle());
    // With the up axis left alone, the rotation after a write-back is the turn about y and nothing
    // else.
    agent.SetUpdateFlag(kAgentUpdateUpAxis, false);
    Transform& transform = *agent.GetGameObject().QueryTransform();
    // The velocity is written straight into the crowd agent, so that one write-back can be tested
    // without a simulation step changing the velocity first.
    CrowdAgent& crowd = const_cast<CrowdAgent&>(CrowdOf(agent));
    // 120 degrees per second is about 2.094 radians, so a step of 0.1 turns at most 0.209. Below
    // that limit the turn is angle * (speed + 1) * dt: for (-0.2, 0, 1) the angle is 0.197 and the
    // speed 1.02, which gives 0.04 to the left. For (1, 0, 0) it would be 1.571 * 2 * 0.1 = 0.314,
    // so the limit applies.
    const float pi = float(M_PI), maxTurn = 120.0f / 360.0f * 2.0f * pi, dt = 0.1f;
    struct Case
    {
        Vector3f velocity;
        float turn;  // signed heading change about the up axis after one write-back
    };
    // To the right, straight behind (angle pi), slow to the left (limited by the angle), too slow to turn.
    for (const Case& c : {Case{Vector3f(1, 0, 0), maxTurn * dt}, Case{Vector3f(0, 0, -2), maxTurn * dt},
             Case{Vector3f(-0.2f, 0, 1), -std::atan2(0.2f, 1.0f) * (std::sqrt(1.04f) + 1.0f) * dt},
             Case{Vector3f(0.02f, 0, 0.02f), 0.0f}})
    {
        // Every case starts from the heading +z again; otherwise the turns would add up.
        transform.SetRotation(Quaternionf::identity);
        crowd.velocity = c.velocity;
        agent.UpdateTransformFromCrowd(dt);
        const Vector3f forward = RotateVectorByQuat(transform.GetRotation(), Vector3f(0, 0, 1));
        // With x as the first argument the angle is measured from +z and is positive towards +x,
        // the same sign as in the table.
        EXPECT_NEAR(c.turn, std::atan2(forward.x, forward.z), 1e-4f) << c.velocity.x << " " << c.velocity.z;
        EXPECT_NEAR(0.0f, forward.y, 1e-5f);
    }
}

TEST_F(NavAgentTest, FitToRendererTakesTheBoundsInTheObjectsOwnSpace)
{
    NavMeshAgent& agent = Walker(Vector3f(4, 3, 2), false);
    GameObject& go = agent.GetGameObject();
    // Uneven scale and a position away from the origin, so a size taken in world space would show
    // in the numbers below.
    go.QueryTransform()->SetLocalScale(Vector3f(2, 3, 2));
    // A renderer without bounds gives the default size wherever the object stands.
    AddComponent(go, TypeOf<SpriteRenderer>());
    agent.m_Radius = 3.0f;
    agent.FitToRenderer();
    EXPECT_EQ(0.5f, agent.m_Radius);
    EXPECT_EQ(2.0f, agent.m_Height);
    EXPECT_EQ(0.0f, agent.m_BaseOffset);

    // A 2 x 1 sprite with its pivot at the lower left corner: centre (1, 0.5), extents (1, 0.5).
    Sprite* sprite = static_cast<Sprite*>(
        Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->Initialize(Rectf(0, 0, 200, 100), Vector2f(0, 0), 100);
    go.QueryComponent<SpriteRenderer>()->SetSprite(sprite);
    agent.FitToRenderer();
    // Measured from the pivot, the sprite reaches 1 + 1 = 2 across and 0.5 + 0.5 = 1 upwards. The
    // radius equals the first, the base offset the second and the height twice the second. With
    // the scale included the reaches would be 4 and 3.
    EXPECT_NEAR(2.0f, agent.m_Radius, 1e-5f);
    EXPECT_NEAR(1.0f, agent.m_BaseOffset, 1e-5f);
    EXPECT_NEAR(2.0f, agent.m_Height, 1e-5f);
    // The renderer lives until TearDown, so it has to let go of the sprite before the sprite is
    // destroyed.
    go.QueryComponent<SpriteRenderer>()->SetSprite(nullptr);
    Object::DestroyObject(sprite);
}
