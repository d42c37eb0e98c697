// The obstacle and off-mesh link components: carve states from moves, turns and scalings, carving
// while stationary and crowd obstacles while moving, driven by the manager's steps; links placed
// between two transforms, placed again when an end moves, kept by agents crossing them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/NavMeshBuildManager.h"
#include "Modules/AI/Tests/CarvingTestFixture.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

// The game registers neither component class; these tests do.
LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(NavMeshObstacle, Behaviour, 955311, "", "AI",
    &ProduceObjectOfType<NavMeshObstacle>, false, false, &NavMeshObstacle::InitializeClass, nullptr,
    &NavMeshObstacle::CleanupClass)
LUDEX_IMPLEMENT_MODULE_CLASS(OffMeshLink, Behaviour, 955312, "", "AI")

namespace
{
    // Works with the engine's manager, because components register there. It keeps what it loaded
    // between tests unless it is removed, so objects and surfaces are tracked here and taken out
    // in TearDown.
    class NavObstacleTest : public ::testing::Test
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
        // The order matters: objects first, while manager and time manager still serve them; then
        // the surface, whose tiles read the bytes of the data member; last the time manager, taken
        // out of the context before it is destroyed.
        void TearDown() override
        {
            for (GameObject* go : objects)
                DestroyObjectHighLevel(go);
            if (surface)
                Manager().RemoveSurface(surface);
            SetManagerInContext(kTimeManager, nullptr);
            Object::DestroyObject(time);
        }
        NavMeshManager& Manager() { return *GetNavMeshManager(); }
        // Kept out of SetUp so that a test can create components first and see what the arrival of
        // data does to them. A failed load leaves 0 here, which the tests check where it matters.
        void Load() { surface = Manager().LoadData(data, Vector3f::zero, Quaternionf::identity); }
        // Makes an inactive object with a transform at the position. TearDown destroys everything
        // in the list, so a test must not destroy such an object itself.
        GameObject& NewObject(const Vector3f& position)
        {
            GameObject* go = Physics2DTests::Produce<GameObject>();
            go->Reset();
            AddComponent(*go, TypeOf<Transform>());
            go->QueryTransform()->SetLocalPosition(position);
            objects.push_back(go);
            return *go;
        }
        template<class T>
        T& Add(GameObject& go)
        {
            return *static_cast<T*>(AddComponent(go, TypeOf<T>()));
        }
        // Carving and the waiting time are set before Activate(), so the obstacle registers with
        // them already in place. Center and extents set by a test come after activation.
        NavMeshObstacle& Obstacle(const Vector3f& position, bool carve)
        {
            GameObject& go = NewObject(position);
            NavMeshObstacle& obstacle = Add<NavMeshObstacle>(go);
            obstacle.SetCarving(carve);
            obstacle.SetTimeToStationary(0.1f);
            go.Activate();
            return obstacle;
        }
        // Uses three objects: one for the link and one for each end. The ends are active and
        // assigned before the link's own object is activated. With activate false the caller can
        // still change the link before it is first placed.
        OffMeshLink& Link(const Vector3f& from, const Vector3f& to, bool activate = true)
        {
            GameObject& go = NewObject(Vector3f::zero);
            OffMeshLink& link = Add<OffMeshLink>(go);
            GameObject& start = NewObject(from);
            GameObject& end = NewObject(to);
            start.Activate();
            end.Activate();
            link.m_Start = start.QueryTransform();
            link.m_End = end.QueryTransform();
            if (activate)
                go.Activate();
            return link;
        }
        // One frame: the pre-update step, then (after the scripts) the post-script step.
        void Frames(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                // The pre-update step applies what the previous post-script step started. A change
                // made before Frames(1) may therefore be recorded but not yet visible in the
                // tiles, and the tests below often run a second frame for that reason.
                GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreUpdateAIUpdate]();
                GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreLateUpdateAIUpdatePostScript]();
            }
        }
        // The obstacle must be registered: a disabled one has the index -1, which names no record.
        const NavMeshManager::ObstacleRecord& RecordOf(const NavMeshObstacle& obstacle)
        {
            return Manager().GetObstacleRecord(obstacle.GetManagerIndex());
        }
        bool Walkable(const Vector3f& p) { return carve_fixture::Walkable(Manager(), p); }
        // Tells by address whether the surface runs the asset's own bytes for this tile. A carved
        // tile has a block of its own and gives false, and so does a missing tile.
        bool Baked(int index)
        {
            const NavMeshTile* tile = carve_fixture::TileAt(Manager(), surface, index);
            return tile && tile->data == data.tiles[size_t(index)].bytes.data();
        }
        // The corners of the path between two points.
        std::vector<Vector3f> Corners(const Vector3f& from, const Vector3f& to)
        {
            NavMeshPath path;
            const int32_t count = Manager().CalculatePolygonPath(path, from, to, QueryFilter());
            // Room for 32 corners, which is also the limit passed to BuildCorners. If no path is
            // found the count stays 0 and the result is an empty list.
            Vector3f points[32];
            uint8_t flags[32];
            PolyRef refs[32];
            int corners = 0;
            if (count > 0)
                Manager().GetNavMeshQuery()->BuildCorners(path.sourcePosition, path.targetPosition,
                    path.polygons.data(), count, points, flags, refs, &corners, 32);
            return std::vector<Vector3f>(points, points + corners);
        }

        NavMeshData data{kMemAI, kCreateObjectDefault};
        TimeManager* time = nullptr;
        // 0 means that no surface is loaded, so TearDown has none to remove.
        int32_t surface = 0;
        std::vector<GameObject*> objects;
    };
}

TEST_F(NavObstacleTest, ExtentsAndCarveShapeFollowTheTransform)
{
    // A capsule takes the larger sideways scale for its radius.
    NavMeshObstacle& capsule = Obstacle(Vector3f(3, 0, 3), false);
    capsule.SetShape(kObstacleShapeCapsule);
    // The radius is the x extent times the larger absolute side scale: 0.5 * max(2, 3) = 1.5, so
    // the sign of -3 does not count. The height is 1 * 1, and the z extent of 9 is ignored for a
    // capsule.
    capsule.SetExtents(Vector3f(0.5f, 1.0f, 9.0f));
    capsule.GetGameObject().QueryTransform()->SetLocalScale(Vector3f(2, 1, -3));
    EXPECT_EQ(Vector3f(1.5f, 1.0f, 1.5f), capsule.GetScaledExtents());

    // A box turned a quarter about y: its world bounds swap x and z.
    NavMeshObstacle& box = Obstacle(Vector3f(5, 0, 5), true);
    box.SetCenter(Vector3f(0, 0.5f, 0));
    // Scaled by (2, 1, 2) the half sizes become (2, 0.5, 0.5). The quarter turn puts the long side
    // along z, so around the center (5, 0.5, 5) the bounds run from (4.5, 0, 3) to (5.5, 1, 7).
    box.SetExtents(Vector3f(1.0f, 0.5f, 0.25f));
    Transform& transform = *box.GetGameObject().QueryTransform();
    transform.SetLocalRotation(AxisAngleToQuaternion(Vector3f::yAxis, float(M_PI) / 2));
    transform.SetLocalScale(Vector3f(2, 1, 2));
    NavMeshCarveShape shape;
    box.GetCarveShape(shape);
    EXPECT_EQ(1, shape.shape);
    // Compared with a small tolerance, because the rotation leaves rounding errors in the last
    // digits.
    EXPECT_NEAR(0.0f, Magnitude(shape.center - Vector3f(5, 0.5f, 5)), 1e-5f);
    EXPECT_NEAR(0.0f, Magnitude(shape.extents - Vector3f(2.0f, 0.5f, 0.5f)), 1e-5f);
    EXPECT_NEAR(0.0f, Magnitude(shape.xAxis - Vector3f(0, 0, -1)), 1e-5f);
    EXPECT_NEAR(0.0f, Magnitude(shape.bounds.GetMin() - Vector3f(4.5f, 0, 3)), 1e-5f);
    EXPECT_NEAR(0.0f, Magnitude(shape.bounds.GetMax() - Vector3f(5.5f, 1, 7)), 1e-5f);
}

TEST_F(NavObstacleTest, CarveStatesFollowMovesBeyondTheThreshold)
{
    NavMeshObstacle& obstacle = Obstacle(Vector3f(3, 0, 3), true);
    Transform& transform = *obstacle.GetGameObject().QueryTransform();
    // The change bit is added by hand because this test calls UpdateCarveState directly, without
    // the manager's steps.
    const auto moveTo = [&](const Vector3f& p) {
        transform.SetLocalPosition(p);
        obstacle.AddChanges(kObstaclePositionChanged);
    };
    // Enabling forces the first update: the transform is taken and the version moves.
    obstacle.UpdateCarveState(0.02f);
    EXPECT_EQ(1, obstacle.GetCarveVersion());
    EXPECT_FALSE(obstacle.IsMoving());
    // The update consumes the change bits; a later update without new ones has no move to look at.
    EXPECT_EQ(0, obstacle.GetChangeMask());

    // Less than the threshold: still stationary.
    moveTo(Vector3f(3.05f, 0, 3));
    // 0.05 away from the place taken at x 3 is too little to count as a move.
    obstacle.UpdateCarveState(0.02f);
    EXPECT_FALSE(obstacle.IsMoving());
    EXPECT_EQ(1, obstacle.GetCarveVersion());
    // Beyond it: moving, and the carving must be taken away.
    moveTo(Vector3f(3.2f, 0, 3));
    // 0.2 away from x 3 counts. The version is raised when moving starts as well as when it ends,
    // so whoever compares versions learns that the old carving is out of date.
    obstacle.UpdateCarveState(0.02f);
    EXPECT_TRUE(obstacle.IsMoving());
    EXPECT_EQ(2, obstacle.GetCarveVersion());

    // Jitter below a tenth of the threshold lets the time to stationary run out: one more version.
    for (int frame = 0; frame < 3; ++frame)
    {
        // Each step is only 0.005. The waited time adds up to 3 * 0.03 = 0.09, just short of the
        // 0.1 to stationary; the fourth update below brings it to 0.12 and ends the moving.
        moveTo(Vector3f(frame % 2 ? 3.2f : 3.205f, 0, 3));
        obstacle.UpdateCarveState(0.03f);
        EXPECT_TRUE(obstacle.IsMoving()) << frame;
    }
    moveTo(Vector3f(3.2f, 0, 3));
    obstacle.UpdateCarveState(0.03f);
    EXPECT_FALSE(obstacle.IsMoving());
    EXPECT_EQ(3, obstacle.GetCarveVersion());
    // A move of more than a tenth restarts the wait while moving.
    moveTo(Vector3f(3.6f, 0, 3));
    obstacle.UpdateCarveState(0.02f);
    // A step of 0.02 is small but still too large for jitter, so the waited time falls back to 0
    // although this update alone brought 0.08.
    moveTo(Vector3f(3.62f, 0, 3));
    obstacle.UpdateCarveState(0.08f);
    EXPECT_FLOAT_EQ(0.0f, obstacle.GetStationaryTime());
    EXPECT_TRUE(obstacle.IsMoving());

    // Carving at once: every move beyond the threshold takes the shape again, nothing waits.
    obstacle.SetCarveOnlyStationary(false);
    obstacle.UpdateCarveState(0.02f);
    // Read after the switch and its update, so the checks below count only what the moves add.
    const int32_t version = obstacle.GetCarveVersion();
    EXPECT_FALSE(obstacle.IsMoving());
    // 3.65 is just 0.03 past 3.62, so the version stays. 4.0 lies 0.38 away from it and raises the
    // version by exactly one.
    moveTo(Vector3f(3.65f, 0, 3));
    obstacle.UpdateCarveState(0.02f);
    EXPECT_EQ(version, obstacle.GetCarveVersion());
    moveTo(Vector3f(4.0f, 0, 3));
    obstacle.UpdateCarveState(0.02f);
    EXPECT_EQ(version + 1, obstacle.GetCarveVersion());
    EXPECT_FALSE(obstacle.IsMoving());
}

TEST_F(NavObstacleTest, TurnsAndScalingsCountByTheirReachAtTheExtents)
{
    NavMeshObstacle& obstacle = Obstacle(Vector3f(3, 0, 3), true);
    obstacle.SetExtents(Vector3f(1, 1, 1));
    // Takes the unturned, unscaled pose as the reference. The loop below does not update again, so
    // each case is measured from this pose and not from the case before.
    obstacle.UpdateCarveState(0.02f);
    Transform& transform = *obstacle.GetGameObject().QueryTransform();
    // Squared extents 3 and squared scale 3: a turn by a moves the corners by about 3a.
    struct Case
    {
        float angle;
        float scale;
        bool beyond;
    } cases[] = {{0.03f, 1.0f, false}, {0.04f, 1.0f, true}, {0.0f, 1.05f, false}, {0.0f, 1.06f, true}};
    // For the turns, 3 * 0.03 = 0.09 stays under the limit of 0.1 and 3 * 0.04 = 0.12 passes it.
    // For the scalings, the extents' length of about 1.73 gives 0.087 for a change of 0.05 and
    // 0.104 for 0.06.
    for (const Case& c : cases)
    {
        transform.SetLocalRotation(AxisAngleToQuaternion(Vector3f::yAxis, c.angle));
        transform.SetLocalScale(Vector3f(c.scale, 1, 1));
        obstacle.AddChanges(kObstacleRotationChanged | kObstacleScaleChanged);
        EXPECT_EQ(c.beyond, obstacle.HasMovedBeyond(0.1f)) << c.angle << " " << c.scale;
    }
    // A forced update counts as moved whatever the distance, so even a huge limit must give true.
    obstacle.AddChanges(kObstacleForceUpdate);
    EXPECT_TRUE(obstacle.HasMovedBeyond(1e9f));
}

TEST_F(NavObstacleTest, AStationaryObstacleCarvesAndAMovingOneIsACrowdObstacle)
{
    Load();
    ASSERT_NE(0, surface);
    NavMeshObstacle& obstacle = Obstacle(Vector3f(2, 0, 7.5f), true);
    obstacle.SetCenter(Vector3f(0, 0.5f, 0));
    obstacle.SetVelocity(Vector3f(1, 0, 0));
    Transform& transform = *obstacle.GetGameObject().QueryTransform();
    ASSERT_NE(-1, obstacle.GetManagerIndex());
    // Carved in the post-script step's jobs, applied by the next update.
    Frames(1);
    // The two handles mark "none" differently: -1 for the carving and 0 for the crowd. A standing
    // obstacle has a carving and no crowd entry, a moving one the reverse.
    EXPECT_NE(-1, RecordOf(obstacle).carvingHandle);
    EXPECT_EQ(0u, RecordOf(obstacle).crowdHandle);
    Frames(1);
    EXPECT_FALSE(Walkable(Vector3f(2, 0, 7.5f)));
    // The tile was replaced by a carved one with its own memory, while the baked block stays
    // untouched in the asset for later.
    EXPECT_FALSE(Baked(0));
    // The path across goes around the box.
    const std::vector<Vector3f> around = Corners(Vector3f(0.5f, 0, 7.5f), Vector3f(3.5f, 0, 7.5f));
    // A straight walk has two corners, start and end. The line at z 7.5 runs through the box, so
    // at least one turn must be added.
    ASSERT_GE(around.size(), 3u);
    bool detour = false;
    for (const Vector3f& corner : around)
        detour |= std::fabs(corner.z - 7.5f) > 0.5f;
    EXPECT_TRUE(detour);

    // Moved: the carving goes and agents avoid it as a box in the crowd.
    transform.SetLocalPosition(Vector3f(2, 0, 2));
    // The box now stands at z 2, so the old place must be walkable again, and with no other
    // carving left the tile returns to its baked block.
    Frames(2);
    EXPECT_TRUE(obstacle.IsMoving());
    EXPECT_EQ(-1, RecordOf(obstacle).carvingHandle);
    EXPECT_TRUE(Walkable(Vector3f(2, 0, 7.5f)));
    EXPECT_TRUE(Baked(0));
    // A copy of the handle, because the record's own is cleared when the obstacle stops. The old
    // handle must then find nothing in the crowd.
    const CrowdHandle crowdHandle = RecordOf(obstacle).crowdHandle;
    const CrowdObstacle* crowd = Manager().GetCrowdManager()->GetObstacle(crowdHandle);
    ASSERT_NE(nullptr, crowd);
    EXPECT_EQ(kCrowdObstacleBox, crowd->kind);
    // The obstacle's position plus its center offset of 0.5 in height, not the bare transform
    // position.
    EXPECT_EQ(Vector3f(2, 0.5f, 2), crowd->position);
    EXPECT_EQ(Vector3f(1, 0, 0), crowd->velocity);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), crowd->extents);

    // Standing still past its time to stationary: carved at the new place, out of the crowd.
    Frames(8);
    // Eight more frames without a move are enough for the waiting time of 0.1 to run out and for
    // the new carving to be applied.
    EXPECT_FALSE(obstacle.IsMoving());
    EXPECT_EQ(0u, RecordOf(obstacle).crowdHandle);
    EXPECT_EQ(nullptr, Manager().GetCrowdManager()->GetObstacle(crowdHandle));
    EXPECT_FALSE(Walkable(Vector3f(2, 0, 2)));

    // Disabled: the baked tiles come back.
    obstacle.SetEnabled(false);
    // Disabling takes the obstacle out of the manager's table at once, but its hole closes only
    // through the steps, so two frames follow.
    EXPECT_EQ(-1, obstacle.GetManagerIndex());
    Frames(2);
    EXPECT_TRUE(Walkable(Vector3f(2, 0, 2)));
    EXPECT_TRUE(Baked(0));
}

TEST_F(NavObstacleTest, AgentsWaitingForDataArePlacedOnTheTilesTheStandingObstaclesCarved)
{
    // The obstacle exists before any data, so the load itself has to carve it in.
    Obstacle(Vector3f(2, 0, 7.5f), true).SetCenter(Vector3f(0, 0.5f, 0));
    GameObject& walker = NewObject(Vector3f(0.5f, 0, 7.5f));
    NavMeshAgent& agent = Add<NavMeshAgent>(walker);
    LogCapture log;
    walker.Activate();
    ASSERT_EQ(0u, agent.GetCrowdHandle()) << "no surface yet";
    Load();
    ASSERT_NE(0, surface);
    // No frame has run since the load, so the tile was carved inside LoadData. The agent has to be
    // placed after that: a polygon picked on the baked tile would have become invalid when the
    // carved tile took its place.
    EXPECT_FALSE(Baked(0));
    ASSERT_NE(0u, agent.GetCrowdHandle());
    const CrowdAgent* crowd = Manager().GetCrowdManager()->GetAgent(agent.GetCrowdHandle());
    ASSERT_NE(nullptr, crowd);
    EXPECT_TRUE(Manager().GetNavMesh()->IsValidPolyRef(crowd->corridor.GetFirstPoly()))
        << "placed on a tile the load's carving replaced";
}

TEST_F(NavObstacleTest, AgentsPlacedByADataUpdateStandOnTheTilesTheStandingObstaclesCarved)
{
    // The data comes without tile 0; a build adds it back under a standing obstacle and a waiting agent.
    const NavMeshTileData first = data.tiles[0];
    // An empty entry keeps the indices of the other tiles and is skipped by the load, which leaves
    // a gap under the obstacle and the agent.
    data.tiles[0] = NavMeshTileData();
    data.offMeshLinks.clear();
    Obstacle(Vector3f(2, 0, 7.5f), true).SetCenter(Vector3f(0, 0.5f, 0));
    Load();
    ASSERT_NE(0, surface);
    GameObject& walker = NewObject(Vector3f(0.5f, 0, 7.5f));
    NavMeshAgent& agent = Add<NavMeshAgent>(walker);
    // The small radius keeps the agent from being placed on a neighbouring tile before its own
    // arrives.
    agent.m_Radius = 0.01f;  // looks for the mesh no farther than 0.2 away
    LogCapture log;
    walker.Activate();
    ASSERT_EQ(0u, agent.GetCrowdHandle()) << "no tile under it yet";
    NavMeshBuildResults results;
    results.buildSettings = data.buildSettings;
    results.newTiles.push_back(first);
    // Called directly instead of through an operation, so the result can be checked at once
    // without running a frame.
    Manager().GetBuildManager().UpdateNavMeshData(data, results, Vector3f::zero, Vector3f::zero);
    // The new tile is taken to be the last of the list; comparing the block sizes below checks
    // that.
    const int32_t added = int32_t(data.tiles.size()) - 1;
    ASSERT_EQ(first.bytes.size(), data.tiles[size_t(added)].bytes.size());
    // As with a load, carving comes before the placing of agents. In the other order the agent's
    // first polygon would belong to the tile that the carving replaced.
    EXPECT_FALSE(Baked(added));
    ASSERT_NE(0u, agent.GetCrowdHandle());
    const CrowdAgent* crowd = Manager().GetCrowdManager()->GetAgent(agent.GetCrowdHandle());
    ASSERT_NE(nullptr, crowd);
    EXPECT_TRUE(Manager().GetNavMesh()->IsValidPolyRef(crowd->corridor.GetFirstPoly()))
        << "placed on a tile the update's carving replaced";
}

TEST_F(NavObstacleTest, AnAgentBesideAnObstacleIsWarnedAbout)
{
    Load();
    GameObject& go = NewObject(Vector3f(2, 0, 2));
    Add<NavMeshObstacle>(go);
    Add<NavMeshAgent>(go);
    // Starts after both components are added, so only the activation is captured. The pair must
    // give one warning in total, not one from each component, and it names the game object and not
    // a component.
    LogCapture log;
    go.Activate();
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous "
              "behavior.",
        log.Entries()[0].message);
    EXPECT_EQ(kLogModeScriptingWarning, log.Entries()[0].mode);
    EXPECT_EQ(go.GetInstanceID(), log.Entries()[0].instanceID);
}

TEST_F(NavObstacleTest, ALinkJoinsItsTransformsAndFollowsThemBeyondItsTolerance)
{
    // Takes the asset's own links away, so that the link count and the route to the island depend
    // on the test's link alone.
    data.offMeshLinks.clear();
    // Placed when data arrives, not before.
    const bool hadSystems = Manager().GetNavMesh() != nullptr;
    OffMeshLink& link = Link(Vector3f(17, 0, 5), Vector3f(17.5f, 0, 9));
    // The engine's manager keeps its systems after a surface is removed, so an earlier test may
    // have left them. The link is only sure to be unplaced when there were none.
    if (!hadSystems)
    {
        EXPECT_EQ(0u, link.GetLinkRef());
    }
    Load();
    ASSERT_NE(0u, link.GetLinkRef());
    EXPECT_EQ(1, Manager().GetOffMeshLinkCount());
    const NavMeshBuildSettings humanoid;
    // The smaller of the agent's radius and climb height is how far an end may drift before the
    // link is placed again.
    EXPECT_FLOAT_EQ(std::min(humanoid.agentRadius, humanoid.agentClimb), link.GetMoveTolerance());
    EXPECT_EQ(Vector3f(17.5f, 0, 9), link.GetEndPoint());
    uint32_t owner = 0;
    Manager().GetNavMesh()->GetOffMeshConnectionUserID(link.GetLinkRef(), &owner);
    // The connection carries the component's instance ID, which leads from a connection in the
    // mesh back to its link.
    EXPECT_EQ(uint32_t(link.GetInstanceID()), owner);
    NavMeshPath path;
    EXPECT_GT(Manager().CalculatePolygonPath(path, Vector3f(17, 0, 3), Vector3f(17.5f, 0, 9), QueryFilter()), 0);
    EXPECT_EQ(kPathComplete, path.status);

    // Moves within the tolerance keep the link; one beyond it places the link again.
    link.m_AutoUpdatePositions = true;
    // Kept to tell apart a link left alone from one placed again. An end moved by 0.3 keeps the
    // reference; one moved by 1.0 gets a new one, and the old one no longer finds a connection.
    const PolyRef first = link.GetLinkRef();
    Transform& end = *link.m_End;
    end.SetLocalPosition(Vector3f(17.5f, 0, 9.3f));
    Frames(1);
    EXPECT_EQ(first, link.GetLinkRef());
    end.SetLocalPosition(Vector3f(18.5f, 0, 9));
    Frames(1);
    EXPECT_NE(first, link.GetLinkRef());
    EXPECT_EQ(nullptr, Manager().GetNavMesh()->GetOffMeshConnection(first));
    EXPECT_EQ(Vector3f(18.5f, 0, 9), link.GetEndPoint());

    // Placed again on request with its cost and deactivated: paths no longer cross it.
    link.m_CostOverride = 7.0f;
    // These fields are written directly and reach the mesh only when the link is placed again,
    // which m_NeedsUpdate requests from the next step. The step clears the flag.
    link.m_Activated = false;
    link.m_NeedsUpdate = true;
    Frames(1);
    EXPECT_FALSE(link.m_NeedsUpdate);
    const OffMeshConnection* connection = Manager().GetNavMesh()->GetOffMeshConnection(link.GetLinkRef());
    ASSERT_NE(nullptr, connection);
    EXPECT_EQ(7.0f, connection->costModifier);
    // A deactivated link stays in the mesh but has no flags, so the filter does not let paths
    // through it. The island is cut off again, and the path ends as partial.
    EXPECT_EQ(0u, connection->flags);
    Manager().CalculatePolygonPath(path, Vector3f(17, 0, 3), Vector3f(18.5f, 0, 9), QueryFilter());
    EXPECT_EQ(kPathPartial, path.status);

    // A registered link keeps the systems after the last surface; taking them down removes it.
    Manager().RemoveSurface(surface);
    // Set to 0 so that TearDown does not remove the same surface a second time.
    surface = 0;
    ASSERT_NE(nullptr, Manager().GetNavMesh());
    Manager().DestroyNavMeshSystems();
    // Taking down the systems ends the placement but not the registration; the count drops to 0
    // only when the link is disabled.
    EXPECT_EQ(0u, link.GetLinkRef());
    link.SetEnabled(false);
    EXPECT_EQ(0, Manager().GetOffMeshLinkCount());
}

TEST_F(NavObstacleTest, ALinkOfTheNotWalkableAreaIsNeverPlaced)
{
    Load();
    // Created inactive, so that the area is already set when the link is first placed.
    OffMeshLink& link = Link(Vector3f(17, 0, 5), Vector3f(17.5f, 0, 9), false);
    link.m_Area = 1;
    link.GetGameObject().Activate();
    // Asks for a new placement, to show that the steps refuse this area just as the activation
    // does. The link stays registered all the same, so the count is 1.
    link.m_NeedsUpdate = true;
    Frames(2);
    EXPECT_EQ(0u, link.GetLinkRef());
    EXPECT_EQ(1, Manager().GetOffMeshLinkCount());
}

TEST_F(NavObstacleTest, AnAgentCrossingALinkPlacedAgainKeepsCrossingIt)
{
    data.offMeshLinks.clear();
    Load();
    OffMeshLink& link = Link(Vector3f(17, 0, 5), Vector3f(17.5f, 0, 9));
    link.m_AutoUpdatePositions = true;
    ASSERT_NE(0u, link.GetLinkRef());
    GameObject& go = NewObject(Vector3f(17, 0, 3));
    NavMeshAgent& agent = Add<NavMeshAgent>(go);
    go.Activate();
    ASSERT_TRUE(agent.SetDestination(Vector3f(17.5f, 0, 9)));
    int frames = 0;
    // Runs until the agent is on the link, for at most 300 frames. If it does not get there, the
    // check below fails because the agent's link is still 0.
    while (agent.GetCurrentOffMeshLink() == 0 && frames++ < 300)
        Frames(1);
    ASSERT_EQ(link.GetLinkRef(), agent.GetCurrentOffMeshLink());

    const PolyRef old = link.GetLinkRef();
    // The end moves by only 0.2 and the start by 0.8, so it is the start that goes beyond the
    // tolerance; one end is enough to place the link again.
    link.m_End->SetLocalPosition(Vector3f(17.5f, 0, 8.8f));
    link.m_Start->SetLocalPosition(Vector3f(16.2f, 0, 5));
    Frames(1);
    ASSERT_NE(old, link.GetLinkRef());
    // The old reference is gone with the old connection, so the crossing agent must be handed the
    // new one; otherwise it would be on a link that no longer exists.
    EXPECT_EQ(link.GetLinkRef(), agent.GetCurrentOffMeshLink());
    // Time to finish the crossing and walk on. The agent must arrive at its own destination, z 9,
    // and not stop at the moved end of the link at z 8.8.
    Frames(300);
    const Vector3f p = go.QueryTransform()->GetPosition();
    EXPECT_NEAR(17.5f, p.x, 0.3f);
    EXPECT_NEAR(9.0f, p.z, 0.3f);
}
