// The crowd: handle tables, destinations and the path request queue with its budget, avoidance
// sampling, separation, and agents crossing a floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "Modules/AI/Crowd/CrowdUpdate.h"
#include "Modules/AI/Crowd/ProximityGrid.h"
#include "Modules/AI/Tests/CrowdTestFixture.h"
#include "Testing/LogCapture.h"

namespace
{
    // Tests the crowd from its small parts up to whole crossings. The tests of the manager add
    // agents, give them targets, and then either call UpdatePathRequests, which serves the path
    // queue while the agents stay where they are, or Update, which runs a whole step. The
    // avoidance, proximity grid and neighbour tests drive those parts directly with hand-placed
    // shapes, so that the expected numbers can be worked out on paper. Agents are reached through
    // handles, and a handle whose agent is gone resolves to null.
    CrowdAgentParams CrowdTestParams(float radius = 0.4f)
    {
        CrowdAgentParams params;
        params.radius = radius;
        params.height = 2.0f;
        params.maxSpeed = 3.5f;
        params.maxAcceleration = 8.0f;
        return params;
    }

    // Every handle must belong to a live agent, because the result of GetAgent is used without a
    // null check.
    int CountTargetState(const CrowdManager& crowd, const std::vector<CrowdHandle>& handles, uint8_t state)
    {
        int n = 0;
        for (CrowdHandle h : handles)
            n += crowd.GetAgent(h)->targetState == state ? 1 : 0;
        return n;
    }
}

TEST(Crowd, HandlesGrowTheTableAndGoStaleWhenTheirSlotIsFreed)
{
    crowd_fixture::CrowdWorld world;
    CrowdManager& crowd = world.crowd;
    EXPECT_EQ(4, crowd.GetAgentCapacity());
    std::vector<CrowdHandle> handles;
    // The table starts with 4 slots, so the fifth agent makes it double to 8 while the first four
    // handles must stay usable.
    for (int i = 0; i < 5; ++i)
        handles.push_back(crowd.AddAgent(Vector3f(2.0f + i, 0, 2), CrowdTestParams(), 0xFFFFFFFFu, 0));
    EXPECT_EQ(8, crowd.GetAgentCapacity());
    for (CrowdHandle h : handles)
    {
        ASSERT_NE(0u, h);
        EXPECT_EQ(kCrowdKindAgent, CrowdHandleKind(h));
    }
    const CrowdHandle removed = handles[2];
    crowd.RemoveAgent(removed);
    EXPECT_EQ(nullptr, crowd.GetAgent(removed));
    // Queries through a stale handle give fixed defaults, distance 0 and up axis +y, not what the
    // slot last held.
    EXPECT_EQ(0.0f, crowd.GetRemainingDistance(removed));
    EXPECT_EQ(Vector3f(0, 1, 0), crowd.GetAgentUpAxis(removed));
    const CrowdHandle reused = crowd.AddAgent(Vector3f(3, 0, 3), CrowdTestParams(), 0xFFFFFFFFu, 0);
    // Slots 5 to 7 have not been used yet, but the freed slot is handed out first. The version,
    // one higher, is what tells the new handle from the removed one.
    EXPECT_EQ(CrowdHandleSlot(removed), CrowdHandleSlot(reused));
    EXPECT_NE(removed, reused);
    EXPECT_EQ(CrowdHandleVersion(removed) + 1, CrowdHandleVersion(reused));
    // Off the mesh, or with no mesh, there is no agent.
    EXPECT_EQ(0u, crowd.AddAgent(Vector3f(200, 0, 200), CrowdTestParams(), 0xFFFFFFFFu, 0));
    CrowdManager bare;
    bare.Init(4);
    EXPECT_EQ(0u, bare.AddAgent(Vector3f(2, 0, 2), CrowdTestParams(), 0xFFFFFFFFu, 0));
    // A handle of the wrong kind or beyond the table resolves to nothing.
    EXPECT_EQ(nullptr, crowd.GetAgent(MakeCrowdHandle(1, 0, kCrowdKindObstacle)));
    // The table has 8 slots here, so slot 100 must be turned down by its index before any version
    // is compared.
    EXPECT_EQ(nullptr, crowd.GetAgent(MakeCrowdHandle(1, 100, kCrowdKindAgent)));

    // Versions wrap from 65535 to 1 and skip 0, so that no live handle can equal the null handle.
    EXPECT_EQ(1, NextCrowdVersion(65535));
    EXPECT_EQ(2, NextCrowdVersion(1));
    CrowdHandle h = crowd.AddAgent(Vector3f(5, 0, 5), CrowdTestParams(), 0xFFFFFFFFu, 0);
    // 70,000 rounds are more than the 65,535 versions one slot can go through, so a slot that is
    // reused each time passes the wrap. Handles are not compared across the wrap, since an old
    // version may come up again there.
    for (int i = 0; i < 70000; ++i)
    {
        crowd.RemoveAgent(h);
        h = crowd.AddAgent(Vector3f(5, 0, 5), CrowdTestParams(), 0xFFFFFFFFu, 0);
        ASSERT_NE(0u, CrowdHandleVersion(h));
    }
}

TEST(Crowd, ObstaclesHaveHandlesAndBoundingExtents)
{
    crowd_fixture::CrowdWorld world;
    CrowdManager& crowd = world.crowd;
    const CrowdHandle box = crowd.AddObstacle();
    ASSERT_EQ(kCrowdKindObstacle, CrowdHandleKind(box));
    // A new obstacle counts as a capsule until a box shape is set.
    EXPECT_EQ(kCrowdObstacleCapsule, crowd.GetObstacle(box)->kind);
    crowd.SetBoxObstacleShape(box, Vector3f(1, 2, 3), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0));
    // Each world extent sums the half sizes times the absolute axis components. The local z axis
    // lies along -x, so x gets 3; the local x axis lies along +z, so z gets 1; y keeps 2.
    EXPECT_EQ(Vector3f(3, 2, 1), crowd.GetObstacle(box)->boundingHalfExtents);
    const CrowdHandle capsule = crowd.AddObstacle();
    crowd.SetCapsuleObstacleShape(capsule, Vector3f(0.5f, 2, 0.25f), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
        Vector3f(0, 0, 1));
    // A capsule is round: the extents along x and z both come out as 0.5, although 0.25 was given
    // for z. The height stays 2, with nothing added for the caps.
    EXPECT_EQ(Vector3f(0.5f, 2.0f, 0.5f), crowd.GetObstacle(capsule)->boundingHalfExtents);
    crowd.RemoveObstacle(box);
    EXPECT_EQ(nullptr, crowd.GetObstacle(box));
    const CrowdHandle again = crowd.AddObstacle();
    EXPECT_EQ(CrowdHandleSlot(box), CrowdHandleSlot(again));
    EXPECT_NE(box, again);
}

// Each tile of the open floor is a single 10 x 10 polygon, so points in the same tile share a
// polygon and a target in another tile needs a search.
TEST(Crowd, DestinationsQueueSearchesOnlyWhenThePathMustChange)
{
    crowd_fixture::CrowdWorld world;
    CrowdManager& crowd = world.crowd;
    const CrowdHandle a = crowd.AddAgent(Vector3f(2, 0, 2), CrowdTestParams(), 0xFFFFFFFFu, 0);
    // Off the mesh: false, the path is kept, the request remembered.
    EXPECT_FALSE(crowd.RequestMoveTarget(a, Vector3f(100, 0, 100)));
    EXPECT_EQ(0u, crowd.GetAgent(a)->destinationPoly);
    EXPECT_TRUE(crowd.GetAgent(a)->flags & kCrowdAgentHasDestination);
    EXPECT_EQ(0, crowd.GetQueuedRequestCount());
    // Inside the polygon where the up-to-date path ends: the target moves, no search.
    EXPECT_TRUE(crowd.RequestMoveTarget(a, Vector3f(6, 0, 7)));
    EXPECT_EQ(0, crowd.GetQueuedRequestCount());
    EXPECT_EQ(Vector3f(6, 0, 7), crowd.GetAgent(a)->corridor.target);
    // The distance is known at once, with no step run: from (2, 2) to (6, 7) it is the square root
    // of 41, about 6.4.
    EXPECT_FLOAT_EQ(Magnitude(Vector3f(4, 0, 5)), crowd.GetRemainingDistance(a));
    // Another tile: queued, then served.
    EXPECT_TRUE(crowd.RequestMoveTarget(a, Vector3f(15, 0, 15)));
    EXPECT_EQ(1, crowd.GetQueuedRequestCount());
    EXPECT_EQ(kCrowdTargetRequesting, crowd.GetAgent(a)->targetState);
    // Called without Update, so the agent still stands at (2, 0, 2) and the distance below can be
    // worked out from there.
    crowd.UpdatePathRequests();
    EXPECT_EQ(0, crowd.GetQueuedRequestCount());
    const CrowdAgent& agent = *crowd.GetAgent(a);
    EXPECT_EQ(kCrowdTargetNone, agent.targetState);
    EXPECT_FALSE(agent.flags & kCrowdAgentQueued);
    // Start and goal lie in diagonal tiles. Polygons connect across edges, not corners, so the
    // path goes through one of the two side tiles: three polygons.
    EXPECT_EQ(3, agent.corridor.GetPathCount());
    EXPECT_TRUE(agent.corridor.IsValid());
    EXPECT_EQ(Vector3f(15, 0, 15), agent.corridor.target);
    // The whole path is in view: the distance is the straight line.
    EXPECT_NEAR(Magnitude(Vector3f(13, 0, 13)), crowd.GetRemainingDistance(a), 1e-4f);
}

TEST(Crowd, AFilterChangeMarksThePathStaleOrReplacesTheAgent)
{
    crowd_fixture::CrowdWorld world;
    CrowdManager& crowd = world.crowd;
    const CrowdHandle a = crowd.AddAgent(Vector3f(2, 0, 2), CrowdTestParams(), 0xFFFFFFFFu, 0);
    ASSERT_TRUE(crowd.RequestMoveTarget(a, Vector3f(15, 0, 15)));
    crowd.UpdatePathRequests();
    const CrowdAgent& agent = *crowd.GetAgent(a);
    ASSERT_EQ(3, agent.corridor.GetPathCount());
    ASSERT_NE(0, agent.corridor.stamp);
    // Setting the same filter again must not make the path stale, or the agent would be planned
    // for no reason.
    crowd.SetAgentFilter(a, 0xFFFFFFFFu, 0);
    EXPECT_NE(0, agent.corridor.stamp);
    // Only the area mask: the corridor stays, marked stale.
    crowd.SetAgentFilter(a, 0x7u, 0);
    EXPECT_EQ(0x7u, crowd.GetAgentFilter(a)->includeFlags);
    EXPECT_EQ(3, agent.corridor.GetPathCount());
    // Stamp 0 is the mark of a path that has to be checked or planned again; the three polygons
    // remain for the agent to follow until then.
    EXPECT_EQ(0, agent.corridor.stamp);
    // Another agent type: placed again on one polygon, idle, without a valid path.
    crowd.SetAgentFilter(a, 0x7u, -1);
    EXPECT_EQ(-1, crowd.GetAgentFilter(a)->agentTypeID);
    EXPECT_EQ(1, agent.corridor.GetPathCount());
    EXPECT_NE(0u, agent.corridor.GetFirstPoly());
    EXPECT_FALSE(agent.corridor.IsValid());
    EXPECT_EQ(kCrowdAgentIdle, agent.state);
    // -1 means that the distance is unknown. It differs from 0, which would read as having
    // arrived.
    EXPECT_EQ(-1.0f, agent.remainingDistance);
}

TEST(Crowd, PathRequestsKeepToTheIterationBudget)
{
    crowd_fixture::CrowdWorld world(8);
    CrowdManager& crowd = world.crowd;
    std::vector<CrowdHandle> handles;
    // All six start in the first tile and head for the far corner of an 8 x 8 grid, so each search
    // is long enough to outlast a small budget.
    for (int i = 0; i < 6; ++i)
        handles.push_back(crowd.AddAgent(Vector3f(1.0f + i * 0.5f, 0, 1), CrowdTestParams(0.2f), 0xFFFFFFFFu, 0));
    for (CrowdHandle h : handles)
        ASSERT_TRUE(crowd.RequestMoveTarget(h, Vector3f(78, 0, 78)));
    EXPECT_EQ(6, crowd.GetQueuedRequestCount());

    // Budget 0: only the head is visited, and its search does not advance.
    crowd.SetPathfindingIterationsPerFrame(0);
    for (int step = 0; step < 5; ++step)
        crowd.UpdatePathRequests();
    // Five steps without budget leave all six requests queued: a request counts as queued until
    // its search has finished, also while it is in flight.
    EXPECT_EQ(6, crowd.GetQueuedRequestCount());
    EXPECT_EQ(1, CountTargetState(crowd, handles, kCrowdTargetWaitingForPath));
    EXPECT_EQ(kCrowdTargetWaitingForPath, crowd.GetAgent(handles[0])->targetState);
    EXPECT_TRUE(NavMeshStatusInProgress(crowd.GetPathRequest().GetStatus()));

    // A small budget: the head keeps its place across steps, and no step finishes more searches
    // than the budget pays for.
    crowd.SetPathfindingIterationsPerFrame(10);
    int steps = 0, maxServed = 0;
    // The limit of 1,000 steps ends the loop if a search never finishes; the check for an empty
    // queue after it then fails.
    while (crowd.GetQueuedRequestCount() > 0 && steps < 1000)
    {
        const int before = crowd.GetQueuedRequestCount();
        crowd.UpdatePathRequests();
        maxServed = std::max(maxServed, before - crowd.GetQueuedRequestCount());
        // One path request is shared by the whole crowd, so at most one agent can be waiting for
        // its result.
        EXPECT_LE(CountTargetState(crowd, handles, kCrowdTargetWaitingForPath), 1);
        ++steps;
    }
    EXPECT_EQ(0, crowd.GetQueuedRequestCount());
    EXPECT_EQ(1, maxServed);
    // Six searches of at least four steps each give 24. Fewer steps would mean that a search ran
    // past its 10 iterations.
    EXPECT_GE(steps, 6 * 4);
    for (CrowdHandle h : handles)
    {
        const CrowdAgent& agent = *crowd.GetAgent(h);
        EXPECT_TRUE(agent.corridor.IsValid());
        EXPECT_GT(agent.corridor.GetPathCount(), 10);
        // Stopping and resuming a search over several steps must still give the full path, not one
        // cut off where a budget ran out.
        EXPECT_FALSE(agent.corridor.IsPartial());
    }

    // A large budget serves the whole queue in one step.
    crowd.SetPathfindingIterationsPerFrame(100000);
    for (CrowdHandle h : handles)
        crowd.RequestMoveTarget(h, Vector3f(1, 0, 78));
    crowd.UpdatePathRequests();
    EXPECT_EQ(0, crowd.GetQueuedRequestCount());
}

// Budget 5 is too small to finish a search across the grid, so the first agent's request is still
// in flight after one update.
TEST(Crowd, ANewDestinationCancelsTheSearchInFlightAndRequeues)
{
    crowd_fixture::CrowdWorld world(8);
    CrowdManager& crowd = world.crowd;
    const CrowdHandle a = crowd.AddAgent(Vector3f(1, 0, 1), CrowdTestParams(0.2f), 0xFFFFFFFFu, 0);
    const CrowdHandle b = crowd.AddAgent(Vector3f(2, 0, 1), CrowdTestParams(0.2f), 0xFFFFFFFFu, 0);
    crowd.SetPathfindingIterationsPerFrame(5);
    crowd.RequestMoveTarget(a, Vector3f(78, 0, 78));
    crowd.RequestMoveTarget(b, Vector3f(78, 0, 70));
    crowd.UpdatePathRequests();
    ASSERT_EQ(kCrowdTargetWaitingForPath, crowd.GetAgent(a)->targetState);
    const uint32_t inFlight = crowd.GetCurrentRequestID();
    EXPECT_NE(0u, inFlight);
    // The same destination polygon keeps the search.
    EXPECT_TRUE(crowd.RequestMoveTarget(a, Vector3f(78.2f, 0, 78)));
    EXPECT_EQ(inFlight, crowd.GetCurrentRequestID());
    // Another one cancels it and puts the agent at the end of the queue.
    EXPECT_TRUE(crowd.RequestMoveTarget(a, Vector3f(40, 0, 78)));
    // Both sides must forget the search: the manager its current id, and the path request its own.
    // Otherwise a late result could reach an agent that now wants to go elsewhere.
    EXPECT_EQ(0u, crowd.GetCurrentRequestID());
    EXPECT_EQ(0u, crowd.GetPathRequest().GetRequestID());
    EXPECT_EQ(kCrowdTargetRequesting, crowd.GetAgent(a)->targetState);
    crowd.UpdatePathRequests();
    // The first agent went behind the second, so the second one's search starts now. An agent that
    // keeps changing its goal cannot hold up the queue.
    EXPECT_EQ(kCrowdTargetWaitingForPath, crowd.GetAgent(b)->targetState);
    EXPECT_EQ(kCrowdTargetRequesting, crowd.GetAgent(a)->targetState);
    // Removing the agent whose search is in flight clears the request.
    crowd.RemoveAgent(b);
    EXPECT_EQ(0u, crowd.GetCurrentRequestID());
    // Only the first agent's request is left; the second one's entry went with the agent.
    EXPECT_EQ(1, crowd.GetQueuedRequestCount());
}

// Few agents or no workers give a single row. Otherwise both numbers matter: with one worker, 25
// agents make 3 rows and 1,000 make 8, and with seven workers 1,000 make 16.
TEST(Crowd, RowsSplitTheActiveAgents)
{
    EXPECT_EQ(1, CrowdManager::CalculateRowCount(9, 4));
    EXPECT_EQ(1, CrowdManager::CalculateRowCount(500, 0));
    EXPECT_EQ(3, CrowdManager::CalculateRowCount(25, 1));
    EXPECT_EQ(8, CrowdManager::CalculateRowCount(1000, 1));
    EXPECT_EQ(16, CrowdManager::CalculateRowCount(1000, 7));
}

TEST(ObstacleAvoidance, SamplingCases)
{
    ObstacleAvoidanceParams params;
    ObstacleAvoidanceQuery query;
    const Vector3f desired(2, 0, 0);
    Vector3f result;
    // Nothing to avoid: the desired velocity exactly.
    query.Reset(Vector3f(5, 0, 5), Quaternionf::identity, 0.5f, 2.0f);
    // The return value is the number of velocities tried. With nothing around, none is tried, so
    // the result can be compared exactly and not within a tolerance.
    EXPECT_EQ(0, query.SampleVelocityAdaptive(&result, Vector3f::zero, desired, params, 2.0f, 2.0f));
    EXPECT_EQ(desired, result);
    // Desired speed 0 with something near: standing still.
    query.AddCircle(Vector3f(7, 0, 5), Vector3f::zero, 0.5f, 1.0f);
    EXPECT_EQ(0, query.SampleVelocityAdaptive(&result, Vector3f::zero, desired, params, 0.0f, 2.0f));
    EXPECT_EQ(Vector3f::zero, result);
    // Depth 0: the biased centre, in world.
    ObstacleAvoidanceParams flat = params;
    flat.adaptiveDepth = 0;
    query.SampleVelocityAdaptive(&result, Vector3f::zero, desired, flat, 2.0f, 2.0f);
    // Without refinement the start point is returned: 0.7 of the speed limit 2 along the desired
    // direction, so x = 1.4, and a small sideways offset, so z = -0.08.
    EXPECT_NEAR(0.7f * 2.0f, result.x, 1e-6f);
    EXPECT_NEAR(-0.04f * 2.0f, result.z, 1e-6f);
    // A circle straight ahead is steered around, within the speed limit.
    const int samples = query.SampleVelocityAdaptive(&result, desired, desired, params, 2.0f, 2.0f);
    EXPECT_GT(samples, 40);
    EXPECT_LE(samples, 66);
    // The desired velocity has z = 0, so a clear z shows that the sampler really left the straight
    // line.
    EXPECT_GT(std::fabs(result.z), 0.1f);
    EXPECT_LE(Magnitude(result), 2.0f + 0.002f);
    // Each table stops at 104 entries without a word.
    query.Reset(Vector3f::zero, Quaternionf::identity, 0.5f, 2.0f);
    // 120 of each is more than the 104 a table holds. The walls run from -x to +x and so show
    // their front to the agent; turned round, they would be dropped and would not fill the table.
    for (int i = 0; i < 120; ++i)
    {
        query.AddCircle(Vector3f(float(i), 0, 3), Vector3f::zero, 0.1f, 1.0f);
        query.AddWallSegment(Vector3f(-1, 0, float(i) + 1), Vector3f(1, 0, float(i) + 1));
    }
    EXPECT_EQ(ObstacleAvoidanceQuery::kMaxEntries, query.GetCircleCount());
    EXPECT_EQ(ObstacleAvoidanceQuery::kMaxEntries, query.GetWallSegmentCount());
}

TEST(ObstacleAvoidance, WallsAndObstacleShapes)
{
    ObstacleAvoidanceQuery query;
    query.Reset(Vector3f::zero, Quaternionf::identity, 0.5f, 2.0f);
    // A far wall seen from behind is ignored; from its front it is kept; a very near one is used.
    query.AddWallSegment(Vector3f(1, 0, -1), Vector3f(1, 0, 1));
    query.AddWallSegment(Vector3f(1, 0, 1), Vector3f(1, 0, -1));
    // At 0.01 from the agent the wall lies well within its radius of 0.5. With the one kept above
    // that makes two.
    query.AddWallSegment(Vector3f(-1, 0, 0.01f), Vector3f(1, 0, 0.01f));
    EXPECT_EQ(2, query.GetWallSegmentCount());

    // A box taller than the band cuts to its footprint; a capsule to its disc.
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    AvoidancePoint2D outline[64];
    EXPECT_EQ(4, BoxObstacleOutline(Vector3f(3, 0, 0), Vector3f(1, 5, 1), axes, 0.0f, 2.0f, outline));
    // The box spans heights 9 to 11 and the band 0 to 2, so there is no outline and nothing to
    // avoid.
    EXPECT_EQ(0, BoxObstacleOutline(Vector3f(3, 10, 0), Vector3f(1, 1, 1), axes, 0.0f, 2.0f, outline));
    AvoidancePoint2D points[2];
    float radius = 0.0f;
    // The slice comes back as two points and a radius, so a capsule that leans gives a stretched
    // disc; this upright one has radius 0.5.
    EXPECT_EQ(2,
        SliceCapsuleObstacle(Vector3f(2, 1, 0), Vector3f(0.5f, 1, 0.5f), axes[1], 0.0f, 2.0f, points, &radius));
    EXPECT_FLOAT_EQ(0.5f, radius);
    EXPECT_EQ(0,
        SliceCapsuleObstacle(Vector3f(2, 10, 0), Vector3f(0.5f, 1, 0.5f), axes[1], 0.0f, 2.0f, points, &radius));
    query.AddBoxObstacle(Vector3f(3, 0, 0), Vector3f(1, 5, 1), axes[0], axes[1], axes[2], Vector3f::zero);
    EXPECT_GT(query.GetSweptSegmentCount(), 0);

    // Penetration into the agent's cylinder at the origin.
    EXPECT_FLOAT_EQ(0.25f,
        CapsulePenetrationDepth(Vector3f(0.75f, 1, 0), Vector3f(0.5f, 1, 0.5f), axes[1], 0.5f, 2.0f));
    EXPECT_EQ(0.0f, CapsulePenetrationDepth(Vector3f(3, 1, 0), Vector3f(0.5f, 1, 0.5f), axes[1], 0.5f, 2.0f));
    // The near face is at x = 1.25 - 1 = 0.25, and the cylinder reaches 0.5, so they overlap by
    // 0.25.
    EXPECT_NEAR(0.25f, BoxPenetrationDepth(Vector3f(1.25f, 0, 0), Vector3f(1, 5, 1), axes, 0.5f, 2.0f), 1e-5f);
    // The agent's axis is now inside the box, 0.5 from the face at x = -0.5. The way out is that
    // 0.5 plus the radius, so 1.0.
    EXPECT_NEAR(1.0f, BoxPenetrationDepth(Vector3f(0.5f, 0, 0), Vector3f(1, 5, 1), axes, 0.5f, 2.0f), 1e-5f);
    EXPECT_EQ(0.0f, BoxPenetrationDepth(Vector3f(4, 0, 0), Vector3f(1, 5, 1), axes, 0.5f, 2.0f));
}

// Two agents on the same point have no direction between them to push along, so each must be given
// one, and the two must differ or the pair would move as one.
TEST(Crowd, AgentsOnTopOfEachOtherArePushedApartInOppositeSenses)
{
    crowd_fixture::CrowdWorld world;
    CrowdManager& crowd = world.crowd;
    const CrowdHandle a = crowd.AddAgent(Vector3f(5, 0, 5), CrowdTestParams(), 0xFFFFFFFFu, 0);
    const CrowdHandle b = crowd.AddAgent(Vector3f(5, 0, 5), CrowdTestParams(), 0xFFFFFFFFu, 0);
    crowd.RequestMoveTarget(a, Vector3f(5, 0, 15));
    crowd.RequestMoveTarget(b, Vector3f(5, 0, 15));
    crowd.Update(1.0f / 30.0f);
    const Vector3f pa = crowd.GetAgent(a)->position, pb = crowd.GetAgent(b)->position;
    // Both goals lie straight along +z, so a difference in x can only come from the push.
    EXPECT_GT(std::fabs(pa.x - pb.x), 0.005f);
    // The product is negative only if one agent went to each side of x = 5; one standing still
    // would give 0.
    EXPECT_LT((pa.x - 5.0f) * (pb.x - 5.0f), 0.0f);
}

// Twenty agents crossing: ten pairs meeting head-on in their lanes, and two streams of ten
// crossing at right angles. Agents may touch (1% of the radii) but never overlap, and each stops
// exactly at its goal.
TEST(Crowd, TwentyCrossingAgentsNeverOverlapAndAllArrive)
{
    for (const bool headOn : {true, false})
    {
        crowd_fixture::CrowdWorld world;
        CrowdManager& crowd = world.crowd;
        constexpr int kAgents = 20;
        const float radius = 0.4f;
        std::vector<CrowdHandle> handles;
        std::vector<Vector3f> goals;
        for (int i = 0; i < kAgents; ++i)
        {
            const int lane = i / 2;
            const bool first = i % 2 == 0;
            Vector3f start, goal;
            if (headOn)
            {
                // Both agents of a pair share z and swap ends, so each stands in the other's way.
                // Lanes are 1.8 apart and run from z = 1.5 to 17.7, inside the floor.
                start = Vector3f(first ? 2.0f : 18.0f, 0, 1.5f + lane * 1.8f);
                goal = Vector3f(first ? 18.0f : 2.0f, 0, start.z);
            }
            else
            {
                // Even agents walk along +x and odd ones along +z. Lanes 1.4 apart, with agents
                // 0.8 wide, leave a gap of 0.6, too narrow for another agent to slip through
                // untouched.
                start = first ? Vector3f(1, 0, 4.0f + lane * 1.4f) : Vector3f(4.0f + lane * 1.4f, 0, 1);
                goal = first ? Vector3f(19, 0, start.z) : Vector3f(start.x, 0, 19);
            }
            goals.push_back(goal);
            handles.push_back(crowd.AddAgent(start, CrowdTestParams(radius), 0xFFFFFFFFu, 0));
            ASSERT_NE(0u, handles.back());
            ASSERT_TRUE(crowd.RequestMoveTarget(handles.back(), goal));
        }
        float closest = std::numeric_limits<float>::max();
        int arrivedAt = -1;
        // 900 steps are 30 seconds. The lanes are 16 to 18 long, about 5 seconds at speed 3.5,
        // which leaves ample time for giving way.
        for (int step = 0; step < 900 && arrivedAt < 0; ++step)
        {
            crowd.Update(1.0f / 30.0f);
            // All 190 pairs are measured after every step, since an overlap in passing would no
            // longer show at the end.
            for (int i = 0; i < kAgents; ++i)
                for (int j = i + 1; j < kAgents; ++j)
                    closest = std::min(closest,
                        Magnitude(crowd.GetAgent(handles[i])->position - crowd.GetAgent(handles[j])->position));
            bool all = true;
            for (int i = 0; i < kAgents; ++i)
            {
                const CrowdAgent& agent = *crowd.GetAgent(handles[i]);
                // All agents must be at their goals with zero velocity in the same step, so one
                // that is pushed off its goal again delays the arrival.
                all = all && Magnitude(agent.position - goals[i]) < 1e-3f && agent.velocity == Vector3f::zero;
            }
            if (all)
                arrivedAt = step;
        }
        EXPECT_GE(arrivedAt, 0) << (headOn ? "head-on" : "crossing") << ": not every agent arrived";
        // Two radii of 0.4 less 1% allow centres no closer than 0.792.
        EXPECT_GE(closest, 2.0f * radius * 0.99f) << (headOn ? "head-on" : "crossing");
        for (CrowdHandle h : handles)
            EXPECT_LT(crowd.GetRemainingDistance(h), 1e-3f);
    }
}

TEST(Crowd, AgentsCrossAnOffMeshLinkOneAtATime)
{
    nav_fixture::LFloor floor;
    OffMeshConnectionParams jump{};
    jump.startPos = Vector3f(17, 0, 3);
    jump.endPos = Vector3f(5, 3, 22);
    jump.up = Vector3f::yAxis;
    jump.costModifier = -1.0f;
    jump.flags = 1;
    const PolyRef link = floor.mesh.AddOffMeshConnection(jump, 0.5f, 0.4f);
    ASSERT_NE(0u, link);
    CrowdManager crowd;
    crowd.Init(4);
    crowd.InitQueries(&floor.mesh, nullptr, 4096);
    const CrowdHandle a = crowd.AddAgent(Vector3f(18, 0, 2), CrowdTestParams(0.3f), 0xFFFFFFFFu, 0);
    // Placed about 2.5 from the start of the link, while the other agent is about 1.4 away. They
    // reach it one after the other, so the second finds it taken.
    const CrowdHandle b = crowd.AddAgent(Vector3f(18.8f, 0, 1.2f), CrowdTestParams(0.3f), 0xFFFFFFFFu, 0);
    const Vector3f goals[2] = {Vector3f(4, 3, 25), Vector3f(6, 3, 25)};
    ASSERT_TRUE(crowd.RequestMoveTarget(a, goals[0]));
    ASSERT_TRUE(crowd.RequestMoveTarget(b, goals[1]));
    bool waited = false, crossed = false;
    for (int step = 0; step < 600; ++step)
    {
        crowd.Update(1.0f / 30.0f);
        const CrowdAgent& first = *crowd.GetAgent(a);
        const CrowdAgent& second = *crowd.GetAgent(b);
        // The rule under test, checked after every step: the link carries one agent at a time.
        EXPECT_FALSE(first.state == kCrowdAgentOffMesh && second.state == kCrowdAgentOffMesh) << step;
        for (const CrowdHandle h : {a, b})
            if (crowd.GetAgent(h)->state == kCrowdAgentOffMesh)
            {
                crossed = true;
                EXPECT_EQ(link, crowd.GetAgentOffMeshLinkTraversal(h)->link);
                // During a crossing the distance is infinite, so a check for a small remaining
                // distance cannot take it for an arrival.
                EXPECT_EQ(std::numeric_limits<float>::infinity(), crowd.GetRemainingDistance(h));
            }
        // True once one agent is crossing while the other waits at the link. Without this the test
        // would also pass if the two never met there.
        waited = waited ||
            ((first.state == kCrowdAgentOffMesh) != (second.state == kCrowdAgentOffMesh) &&
                (first.state == kCrowdAgentWaitingOffMesh || second.state == kCrowdAgentWaitingOffMesh));
    }
    EXPECT_TRUE(crossed);
    EXPECT_TRUE(waited);
    for (int i = 0; i < 2; ++i)
    {
        const CrowdHandle h = i == 0 ? a : b;
        EXPECT_LT(Magnitude(crowd.GetAgent(h)->position - goals[i]), 1e-3f);
        // Link 0 shows that the traversal was cleared on landing. The test never ends a crossing
        // itself; Update alone carries the agents over.
        EXPECT_EQ(0u, crowd.GetAgentOffMeshLinkTraversal(h)->link);
    }
}

TEST(Crowd, NoTimeMovesNothingAndSearchesCanBeRecorded)
{
    crowd_fixture::CrowdWorld world(8);
    CrowdManager& crowd = world.crowd;
    // Switched on before the request, so that the search is recorded when it runs.
    crowd.SetRecordPathQueryInfo(true);
    const CrowdHandle a = crowd.AddAgent(Vector3f(1, 0, 1), CrowdTestParams(0.2f), 0xFFFFFFFFu, 0);
    crowd.RequestMoveTarget(a, Vector3f(38, 0, 38));
    // A step of zero length does not even serve the path queue; the next one, with real time,
    // does.
    crowd.Update(0.0f);
    EXPECT_EQ(1, crowd.GetQueuedRequestCount());
    crowd.Update(1.0f / 30.0f);
    EXPECT_EQ(0, crowd.GetQueuedRequestCount());
    const PathQueryInfo* info = crowd.GetPathQueryInfo(a);
    ASSERT_NE(nullptr, info);
    EXPECT_GT(info->nodeCount, 10);
    EXPECT_EQ(size_t(info->nodeCount), info->parents.size());
    // Parents are indices into the recorded nodes, so one at or above the count would point past
    // the end.
    for (int32_t parent : info->parents)
        EXPECT_LT(parent, info->nodeCount);
    crowd.RemoveAgent(a);
    EXPECT_EQ(nullptr, crowd.GetPathQueryInfo(a));
}

TEST(Crowd, ProximityGridFindsNearestCellsFirstAndBearsHugeRanges)
{
    ProximityGrid grid;
    grid.Init(64);
    grid.SetCellSize(1.0f, 1.0f);
    // With cells of size 1 each item fills one cell, at x = 0, 3, 6, 9 and 12.
    for (int i = 0; i < 5; ++i)
        grid.AddItem(MakeCrowdHandle(1, uint32_t(i), kCrowdKindAgent), float(i * 3), 0.2f, float(i * 3) + 0.5f, 0.7f);
    CrowdHandle found[8];
    // Around x = 6: the item there first, then its neighbours.
    ASSERT_EQ(3, grid.QueryItems(2.5f, 0.0f, 9.5f, 1.0f, found, 8));
    EXPECT_EQ(2u, CrowdHandleSlot(found[0]));
    EXPECT_EQ(1, grid.QueryItems(6.1f, 0.3f, 6.2f, 0.4f, found, 8));
    // Five items match but there is room for two; the search stops at the limit and never writes
    // past the array.
    EXPECT_EQ(2, grid.QueryItems(-100.0f, -100.0f, 100.0f, 100.0f, found, 2));
    // Items a world apart, and a box that spans it all, answer at once.
    grid.AddItem(MakeCrowdHandle(1, 9, kCrowdKindAgent), 30000.0f, 30000.0f, 30000.5f, 30000.5f);
    // At 1e30 the cell numbers no longer fit an integer, so the range has to be limited to the
    // cells in use before it is walked.
    EXPECT_EQ(6, grid.QueryItems(-1e30f, -1e30f, 1e30f, 1e30f, found, 8));
    grid.Clear();
    EXPECT_EQ(0, grid.QueryItems(-1e30f, -1e30f, 1e30f, 1e30f, found, 8));
}

TEST(Crowd, NeighbourSearchKeepsTheEightSoonestInFrontAndMoreImportant)
{
    // Agent 0 at the origin; the others stand still, so the time to contact is the gap over its speed.
    std::vector<CrowdAgent> agents(16);
    for (CrowdAgent& a : agents)
    {
        a.params.radius = 0.1f;
        a.params.maxSpeed = 1.0f;
    }
    agents[0].params.radius = 0.5f;
    const Vector3f directions[4] = {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(-1, 0, 0), Vector3f(0, 0, -1)};
    for (int k = 1; k <= 12; ++k)
        agents[size_t(k)].position = directions[k % 4] * (2.3f - 0.15f * float(k));
    // The nearest of all is less important, and so is not a neighbour.
    agents[13].position = Vector3f(0.65f, 0, 0);
    // Its gap is 0.65 - 0.6 = 0.05, which would put it second in the list if priority did not
    // count.
    agents[13].params.priority = 10;
    ProximityGrid grid;
    grid.Init(256);
    grid.SetCellSize(1.0f, 1.0f);
    for (int k = 1; k <= 13; ++k)
    {
        const Vector3f& p = agents[size_t(k)].position;
        grid.AddItem(MakeCrowdHandle(1, uint32_t(k), kCrowdKindAgent), p.x - 0.1f, p.z - 0.1f, p.x + 0.1f, p.z + 0.1f);
    }
    // The agent is in the grid itself, as in a real step, and must not become its own neighbour.
    grid.AddItem(MakeCrowdHandle(1, 0, kCrowdKindAgent), -0.5f, -0.5f, 0.5f, 0.5f);
    // Kind 3 is neither agent nor obstacle: it must be logged and passed over, not looked up in a
    // table.
    grid.AddItem(MakeCrowdHandle(1, 14, 3), 0.2f, 0.2f, 0.3f, 0.3f);
    CrowdUpdateJobData data;
    data.agents = agents.data();
    data.grid = &grid;
    data.predictionTime = 2.0f;

    LogCapture log;
    CollectNeighbourObstacles(agents[0], data);
    EXPECT_TRUE(log.Contains("CollectNeighbourObstacles. Unknown neighbour type 3"));
    // Standing still: neighbours all around, the eight nearest (agents 12 down to 5) by ascending time.
    ASSERT_EQ(8, agents[0].neighbourCount);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(uint32_t(12 - i), CrowdHandleSlot(agents[0].neighbours[i].handle)) << i;
        // The gap is the distance less both radii, 0.5 + 0.1, and with a top speed of 1 it is also
        // the time. Agent 12 gets -0.1: it already overlaps and sorts first. Agent 5 gets 0.95.
        EXPECT_NEAR(2.3f - 0.15f * float(12 - i) - 0.6f, agents[0].neighbours[i].key, 1e-5f);
    }
    // Heading to +z: agents 11, 7 and 3 (at -z) are behind and drop out; slower than 0.1 they count again.
    for (const auto& [speed, behindKept] : {std::pair{1.0f, false}, std::pair{0.09f, true}})
    {
        agents[0].desiredVelocity = Vector3f(0, 0, speed);
        CollectNeighbourObstacles(agents[0], data);
        bool sawBehind = false;
        for (int i = 0; i < agents[0].neighbourCount; ++i)
            sawBehind = sawBehind || CrowdHandleSlot(agents[0].neighbours[i].handle) % 4 == 3;
        EXPECT_EQ(behindKept, sawBehind) << speed;
        // Without the three behind, nine agents remain, so the list still fills: 4 and 2 take the
        // places of 11 and 7.
        EXPECT_EQ(8, agents[0].neighbourCount) << speed;
    }
}

// A walking agent whose first polygon turns impassable goes, with its corridor, onto the nearest passable
// polygon, and its path is planned again from there.
TEST(Crowd, AnAgentOnAnImpassablePolygonMovesWithItsCorridorOntoTheNearestPassableOne)
{
    NavMesh mesh;
    const int32_t surface = mesh.AddSurface(4, nav_fixture::FixtureSettings(), Vector3f::zero, Quaternionf::identity);
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 2; ++tx)
        {
            const float x0 = tx * nav_fixture::kTileSize, z0 = ty * nav_fixture::kTileSize;
            const float x1 = x0 + nav_fixture::kTileSize, z1 = z0 + nav_fixture::kTileSize;
            // Only the polygon of the first tile gets area 3, and the agent starts there.
            const std::vector<uint8_t> areas = tx == 0 && ty == 0 ? std::vector<uint8_t>{3} : std::vector<uint8_t>{};
            const nav_fixture::TileSketch sketch{tx, ty, {{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}},
                {{0, 1, 2, 3}}, areas};
            int32_t size = 0;
            uint8_t* data = WriteNavMeshTile(nav_fixture::ToBuildInput(sketch), &size);
            mesh.AddTile(data, size, kTileFreeData, surface, nullptr);
        }
    CrowdManager crowd;
    crowd.Init(4);
    crowd.InitQueries(&mesh, nullptr, 4096);
    const CrowdHandle a = crowd.AddAgent(Vector3f(6, 0, 6), CrowdTestParams(), 0xFFFFFFFFu, 0);
    ASSERT_TRUE(crowd.RequestMoveTarget(a, Vector3f(15, 0, 15)));
    crowd.UpdatePathRequests();
    // A copy: the check below changes this agent and its corridor, and the manager's own agent
    // stays as it was.
    CrowdAgent agent = *crowd.GetAgent(a);
    ASSERT_EQ(kCrowdAgentWalking, agent.state);
    const PolyRef blocked = agent.corridor.GetFirstPoly();
    QueryFilter filter;
    // The mask has bit 0 only, so area 3 is shut out. The agent was added with all bits set, or it
    // could not have been placed there.
    filter.includeFlags = 1u;
    NavMeshQuery query(&mesh, 512);
    PolyRef polygon = 0;
    Vector3f position;
    ASSERT_TRUE(CheckPathValidity(query, agent, filter, &polygon, &position));
    EXPECT_NE(blocked, polygon);
    EXPECT_EQ(polygon, agent.corridor.GetFirstPoly());
    // From (6, 6) the neighbours at x = 10 and z = 10 are both 4 away. Either may be chosen, so
    // the test takes the larger coordinate.
    EXPECT_NEAR(10.0f, std::max(agent.position.x, agent.position.z), 1e-3f);
    // The agent and the start of its corridor must move together, or the next path would begin
    // where the agent no longer stands.
    EXPECT_EQ(agent.position.x, agent.corridor.position.x);
    EXPECT_EQ(agent.position.z, agent.corridor.position.z);
}
