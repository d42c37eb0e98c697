// Queries on the L-shaped fixture: points on polygons, the path search (one-shot and sliced, with
// area costs), corners, sliding, rays, local polygons and walls, checked against hand-worked answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/Tests/NavMeshTestFixture.h"

using namespace nav_fixture;

namespace
{
    struct PathResult
    {
        NavMeshStatus status = 0;
        std::vector<PolyRef> path;
    };

    // budget <= 0: one Continue with 65535 iterations; otherwise slices of that many iterations.
    PathResult SearchPath(NavMeshQuery& query, PolyRef start, PolyRef end, const Vector3f& from, const Vector3f& to,
        const QueryFilter& filter, int budget)
    {
        PathResult result;
        NavMeshStatus status = query.BeginPathSearch(start, end, from, to, &filter);
        while (NavMeshStatusInProgress(status))
            status = query.ContinuePathSearch(budget > 0 ? budget : 65535, nullptr);
        int count = 0;
        query.EndPathSearch(&count);
        result.path.resize(256);
        int taken = 0;
        result.status = query.TakePath(result.path.data(), &taken, 256);
        result.path.resize(size_t(taken));
        return result;
    }

    OffMeshConnectionParams JumpLink()
    {
        OffMeshConnectionParams params{};
        params.startPos = Vector3f(17, 0, 3);
        params.endPos = Vector3f(5, 3, 22);
        params.up = Vector3f::yAxis;
        params.costModifier = -1.0f;
        params.area = 2;
        params.flags = 1u << 2;
        return params;
    }

    void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }
}

TEST(NavMeshQueryPoints, HeightsProjectionAndNearestPolygon)
{
    LFloor floor;
    NavMeshQuery query(&floor.mesh, 0);
    Vector3f point;
    // The ramp rises from y 0 at z 14 to 3 at z 20.
    EXPECT_EQ(kNavMeshSuccess, query.ProjectToPoly(&point, floor.R(), Vector3f(5, 10, 17)));
    ExpectNear(Vector3f(5, 1.5f, 17), point);
    // Outside the outline the nearest detail edge gives the height; x-z are not clamped.
    EXPECT_EQ(kNavMeshSuccess, query.ProjectToPoly(&point, floor.R(), Vector3f(5, 10, 12)));
    ExpectNear(Vector3f(5, 0, 12), point);
    EXPECT_EQ(kNavMeshSuccess, query.ClosestPointOnPoly(floor.R(), Vector3f(12, 10, 17), &point));
    ExpectNear(Vector3f(10, 1.5f, 17), point);
    EXPECT_EQ(kNavMeshSuccess, query.ClosestPointOnPolyXZ(floor.R(), Vector3f(12, 10, 17), &point));
    ExpectNear(Vector3f(10, 1.5f, 17), point);
    float height = 0.0f;
    EXPECT_EQ(kNavMeshSuccess, query.GetPolyHeight(floor.R(), Vector3f(2, 0, 19), &height));
    EXPECT_NEAR(2.5f, height, 1e-4f);
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, query.GetPolyHeight(floor.R() + 9, Vector3f(), &height));
    Vector3f up;
    EXPECT_EQ(kNavMeshSuccess, query.GetPolyUpAxis(floor.F(), &up));
    EXPECT_EQ(Vector3f::yAxis, up);

    // Above the ramp: the polygon whose outline holds the centre, at its height straight below.
    const QueryFilter filter;
    PolyRef ref = 0;
    query.FindNearestPoly(Vector3f(5, 3, 17), Vector3f(2, 4, 2), filter, &ref, &point);
    EXPECT_EQ(floor.R(), ref);
    ExpectNear(Vector3f(5, 1.5f, 17), point);
    // In the hole every candidate's nearest point lies 1 away, outside a box of half size 0.5.
    point = Vector3f(7, 7, 7);
    query.FindNearestPoly(Vector3f(5, 0, 5), Vector3f(0.5f, 1, 0.5f), filter, &ref, &point);
    EXPECT_EQ(0u, ref);
    EXPECT_EQ(Vector3f(7, 7, 7), point);
    // The include mask leaves out T (area 3) above the landing.
    QueryFilter noLanding;
    noLanding.includeFlags = ~(1u << 3);
    query.FindNearestPoly(Vector3f(5, 3.5f, 25), Vector3f(1, 1, 1), noLanding, &ref, nullptr);
    EXPECT_EQ(0u, ref);
    query.FindNearestPoly(Vector3f(5, 3.5f, 25), Vector3f(1, 1, 1), filter, &ref, nullptr);
    EXPECT_EQ(floor.T(), ref);
}

TEST(NavMeshQueryPoints, OffMeshConnectionWhoseEndsMeetGivesTheirPointNotNaN)
{
    LFloor floor;
    OffMeshConnectionParams params = JumpLink();
    params.endPos = params.startPos;
    const PolyRef loop = floor.mesh.AddOffMeshConnection(params, 0.5f, 0.4f);
    ASSERT_NE(0u, loop);
    NavMeshQuery query(&floor.mesh, 0);
    const Vector3f at = params.startPos;
    float height = 1.0f;
    ASSERT_EQ(kNavMeshSuccess, query.GetPolyHeight(loop, at, &height));
    EXPECT_EQ(0.0f, height);
    Vector3f projected;
    ASSERT_EQ(kNavMeshSuccess, query.ProjectToPoly(&projected, loop, at));
    ExpectNear(at, projected);
    // Elsewhere the formula holds: halfway between the jump's ends, half its rise.
    const PolyRef jump = floor.mesh.AddOffMeshConnection(JumpLink(), 0.5f, 0.4f);
    ASSERT_EQ(kNavMeshSuccess, query.GetPolyHeight(jump, (JumpLink().startPos + JumpLink().endPos) * 0.5f, &height));
    EXPECT_NEAR(1.5f, height, 1e-4f);
}

TEST(NavMeshPathSearch, SlicedEqualsOneShotWithAreaCosts)
{
    LFloor floor;
    const PolyRef jump = floor.mesh.AddOffMeshConnection(JumpLink(), 0.5f, 0.4f);
    ASSERT_NE(0u, jump);
    NavMeshQuery oneShot(&floor.mesh, 256), sliced(&floor.mesh, 256);
    QueryFilter cheapJump, dearJump;
    dearJump.areaCosts[2] = 10.0f;
    struct Case
    {
        PolyRef start, end;
        Vector3f from, to;
        const QueryFilter* filter;
        std::vector<PolyRef> expected;
    };
    const Case cases[] = {
        {floor.Q(1), floor.T(), Vector3f(18, 0, 2), Vector3f(5, 3, 25), &cheapJump, {floor.Q(1), jump, floor.T()}},
        {floor.Q(1), floor.T(), Vector3f(18, 0, 2), Vector3f(5, 3, 25), &dearJump,
            {floor.Q(1), floor.Q(0), floor.P(1), floor.F(), floor.R(), floor.T()}},
        {floor.P(0), floor.P(1), Vector3f(2, 0, 4.8f), Vector3f(8, 0, 4.8f), &cheapJump,
            {floor.P(0), floor.P(2), floor.P(1)}},
        {floor.P(0), floor.P(1), Vector3f(2, 0, 5.2f), Vector3f(8, 0, 5.2f), &cheapJump,
            {floor.P(0), floor.P(3), floor.P(1)}},
        {floor.T(), floor.Q(1), Vector3f(5, 3, 25), Vector3f(18, 0, 2), &cheapJump,
            {floor.T(), floor.R(), floor.F(), floor.P(1), floor.Q(0), floor.Q(1)}},
    };
    for (const Case& c : cases)
    {
        const PathResult whole = SearchPath(oneShot, c.start, c.end, c.from, c.to, *c.filter, 0);
        EXPECT_EQ(kNavMeshSuccess, whole.status);
        EXPECT_EQ(c.expected, whole.path);
        for (const int budget : {1, 2, 3, 7})
        {
            const PathResult part = SearchPath(sliced, c.start, c.end, c.from, c.to, *c.filter, budget);
            EXPECT_EQ(whole.status, part.status) << budget;
            EXPECT_EQ(whole.path, part.path) << budget;
        }
    }
    // A slice reports the iterations it spent; the search stays in progress until the end is popped.
    EXPECT_EQ(kNavMeshInProgress,
        sliced.BeginPathSearch(floor.Q(1), floor.T(), Vector3f(18, 0, 2), Vector3f(5, 3, 25), &dearJump));
    int done = 0;
    EXPECT_EQ(kNavMeshInProgress, sliced.ContinuePathSearch(1, &done));
    EXPECT_EQ(1, done);
}

TEST(NavMeshPathSearch, NodesSitOnTheirPortals)
{
    LFloor floor;
    NavMeshQuery query(&floor.mesh, 64);
    const QueryFilter filter;
    SearchPath(query, floor.P(0), floor.P(1), Vector3f(2, 0, 4.8f), Vector3f(8, 0, 4.8f), filter, 0);
    // P0's edge (4, 4)-(4, 0) seen from (2, 4.8): the projection falls before the edge, clamped to t 0.05.
    const SearchNode* p2 = query.GetNodePool()->FindNode(floor.P(2));
    ASSERT_TRUE(p2);
    ExpectNear(Vector3f(4, 0, 3.8f), p2->pos);
}

TEST(NavMeshPathSearch, StartEqualsEndPartialPathsAndFailures)
{
    LFloor floor;
    NavMeshQuery query(&floor.mesh, 64);
    const QueryFilter filter;
    // One polygon: success at once, count 1, the start alone.
    EXPECT_EQ(kNavMeshSuccess,
        query.BeginPathSearch(floor.P(0), floor.P(0), Vector3f(1, 0, 1), Vector3f(2, 0, 2), &filter));
    int count = 0;
    EXPECT_EQ(kNavMeshSuccess, query.EndPathSearch(&count));
    EXPECT_EQ(1, count);
    PolyRef path[8];
    EXPECT_EQ(kNavMeshSuccess, query.TakePath(path, &count, 8));
    EXPECT_EQ(1, count);
    EXPECT_EQ(floor.P(0), path[0]);

    // The island cannot be reached: partial, to Q0, whose nearest point (15, 8.75) lies 2.5 from the
    // end (Q1's is 2.75 away).
    const PathResult island = SearchPath(query, floor.P(0), floor.Island(), Vector3f(2, 0, 2),
        Vector3f(17.5f, 0, 8.75f), filter, 0);
    EXPECT_EQ(kNavMeshSuccess | kNavMeshPartialResult, island.status);
    ASSERT_FALSE(island.path.empty());
    EXPECT_EQ(floor.P(0), island.path.front());
    EXPECT_EQ(floor.Q(0), island.path.back());

    // An end the filter rejects is accepted by Begin but never entered: partial, ending on the ramp.
    QueryFilter noLanding;
    noLanding.includeFlags = ~(1u << 3);
    const PathResult landing = SearchPath(query, floor.P(0), floor.T(), Vector3f(2, 0, 2), Vector3f(5, 3, 25),
        noLanding, 0);
    EXPECT_TRUE(NavMeshStatusDetail(landing.status, kNavMeshPartialResult));
    EXPECT_EQ(floor.R(), landing.path.back());
    // A start the filter rejects fails plainly; bad references fail with invalid parameter.
    EXPECT_EQ(kNavMeshFailure, query.BeginPathSearch(floor.T(), floor.P(0), Vector3f(), Vector3f(), &noLanding));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam,
        query.BeginPathSearch(0, floor.P(0), Vector3f(), Vector3f(), &filter));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam,
        query.BeginPathSearch(floor.P(0), floor.P(9), Vector3f(), Vector3f(), &filter));
    EXPECT_EQ(kNavMeshFailure, query.EndPathSearch(&count));
    EXPECT_EQ(kNavMeshFailure, query.TakePath(path, &count, 8));

    // A short output keeps the first references and says so.
    query.BeginPathSearch(floor.P(0), floor.T(), Vector3f(2, 0, 2), Vector3f(5, 3, 25), &filter);
    query.ContinuePathSearch(65535, nullptr);
    query.EndPathSearch(&count);
    EXPECT_EQ(4, count);  // P0, F, R, T
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall, query.TakePath(path, &count, 1));
    EXPECT_EQ(1, count);
    EXPECT_EQ(floor.P(0), path[0]);

    // Replacing a tile during a search fails the next slice.
    query.BeginPathSearch(floor.P(0), floor.T(), Vector3f(2, 0, 2), Vector3f(5, 3, 25), &filter);
    query.ContinuePathSearch(1, nullptr);
    floor.mesh.RemoveTile(floor.tiles[3], floor.surface, nullptr, nullptr);
    EXPECT_EQ(kNavMeshFailure, query.ContinuePathSearch(100, nullptr));
    EXPECT_EQ(kNavMeshFailure, query.EndPathSearch(&count));

    // Out of nodes: a budget of 4 cannot hold the search; the flag stays through to TakePath.
    NavMeshQuery small(&floor.mesh, 4);
    const PathResult tight = SearchPath(small, floor.Q(1), floor.R(), Vector3f(18, 0, 2), Vector3f(5, 1.5f, 17), filter,
        0);
    EXPECT_TRUE(NavMeshStatusDetail(tight.status, kNavMeshOutOfNodes));
    EXPECT_TRUE(NavMeshStatusDetail(tight.status, kNavMeshPartialResult));
}

TEST(NavMeshPathSearch, EndFromCorridorUsesTheLastReachedPolygon)
{
    LFloor floor;
    NavMeshQuery query(&floor.mesh, 64);
    const QueryFilter filter;
    query.BeginPathSearch(floor.Q(1), floor.T(), Vector3f(18, 0, 2), Vector3f(5, 3, 25), &filter);
    query.ContinuePathSearch(3, nullptr);
    int count = 0;
    const PolyRef unreached[] = {floor.Island()};
    EXPECT_EQ(kNavMeshFailure, query.EndPathSearchFromCorridor(&count, unreached, 1));
    const PolyRef corridor[] = {floor.Q(1), floor.Q(0), floor.P(1), floor.Island()};
    EXPECT_EQ(kNavMeshInProgress & 0, query.EndPathSearchFromCorridor(&count, corridor, 4) & kNavMeshFailure);
    EXPECT_EQ(3, count);
    PolyRef path[8];
    EXPECT_EQ(kNavMeshSuccess, query.TakePath(path, &count, 8));
    EXPECT_EQ((std::vector<PolyRef>{floor.Q(1), floor.Q(0), floor.P(1)}), std::vector<PolyRef>(path, path + count));
}

TEST(NavMeshCorners, FunnelAroundTheHoleAndOverTheJump)
{
    LFloor floor;
    const PolyRef jump = floor.mesh.AddOffMeshConnection(JumpLink(), 0.5f, 0.4f);
    NavMeshQuery query(&floor.mesh, 0);
    Vector3f points[8];
    uint8_t flags[8];
    PolyRef refs[8];
    int count = 0;
    struct Corner
    {
        Vector3f point;
        uint8_t flag;
        PolyRef ref;
    };
    const auto expectCorners = [&](const std::vector<Corner>& expected) {
        ASSERT_EQ(int(expected.size()), count);
        for (int i = 0; i < count; ++i)
        {
            ExpectNear(expected[size_t(i)].point, points[i]);
            EXPECT_EQ(expected[size_t(i)].flag, flags[i]) << i;
            EXPECT_EQ(expected[size_t(i)].ref, refs[i]) << i;
        }
    };
    // Below the hole: the corners are the hole's two lower corners.
    const PolyRef below[] = {floor.P(0), floor.P(2), floor.P(1)};
    EXPECT_EQ(kNavMeshSuccess,
        query.BuildCorners(Vector3f(2, 0, 4.8f), Vector3f(8, 0, 4.8f), below, 3, points, flags, refs, &count, 8));
    expectCorners({{Vector3f(2, 0, 4.8f), kCornerStart, floor.P(0)}, {Vector3f(4, 0, 4), 0, floor.P(2)},
        {Vector3f(6, 0, 4), 0, floor.P(1)}, {Vector3f(8, 0, 4.8f), kCornerEnd, floor.P(1)}});
    // Straight through: start and end only.
    EXPECT_EQ(kNavMeshSuccess,
        query.BuildCorners(Vector3f(1, 0, 2), Vector3f(9, 0, 2), below, 3, points, flags, refs, &count, 8));
    expectCorners({{Vector3f(1, 0, 2), kCornerStart, floor.P(0)}, {Vector3f(9, 0, 2), kCornerEnd, floor.P(1)}});
    // Over the jump: its entry point flagged 4 with the link's reference, then its far end.
    const PolyRef over[] = {floor.Q(1), jump, floor.T()};
    EXPECT_EQ(kNavMeshSuccess,
        query.BuildCorners(Vector3f(18, 0, 2), Vector3f(5, 3, 25), over, 3, points, flags, refs, &count, 8));
    expectCorners({{Vector3f(18, 0, 2), kCornerStart, floor.Q(1)}, {Vector3f(17, 0, 3), kCornerOffMeshConnection, jump},
        {Vector3f(5, 3, 22), 0, floor.T()}, {Vector3f(5, 3, 25), kCornerEnd, floor.T()}});
    // Exactly four slots: still too small, and no end flag.
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall,
        query.BuildCorners(Vector3f(18, 0, 2), Vector3f(5, 3, 25), over, 3, points, flags, refs, &count, 4));
    EXPECT_EQ(4, count);
    EXPECT_EQ(0, flags[3]);
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall,
        query.BuildCorners(Vector3f(18, 0, 2), Vector3f(5, 3, 25), over, 3, points, flags, refs, &count, 2));
    EXPECT_EQ(2, count);
    // One polygon: start and end, or the end alone when they are the same point.
    const PolyRef one[] = {floor.P(0)};
    EXPECT_EQ(kNavMeshSuccess,
        query.BuildCorners(Vector3f(1, 0, 1), Vector3f(2, 0, 3), one, 1, points, flags, refs, &count, 8));
    expectCorners({{Vector3f(1, 0, 1), kCornerStart, floor.P(0)}, {Vector3f(2, 0, 3), kCornerEnd, floor.P(0)}});
    EXPECT_EQ(kNavMeshSuccess,
        query.BuildCorners(Vector3f(1, 0, 1), Vector3f(1, 0, 1), one, 1, points, flags, refs, &count, 8));
    expectCorners({{Vector3f(1, 0, 1), kCornerEnd, floor.P(0)}});
    // A corridor broken by a removed polygon fails without writing the count.
    const PolyRef broken[] = {floor.P(0), floor.Island()};
    count = 99;
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam,
        query.BuildCorners(Vector3f(1, 0, 1), Vector3f(17, 0, 9), broken, 2, points, flags, refs, &count, 8));
    EXPECT_EQ(99, count);
    const PolyRef stale[] = {0};
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam,
        query.BuildCorners(Vector3f(), Vector3f(), stale, 1, points, flags, refs, &count, 8));
    EXPECT_EQ(0, count);
}

TEST(NavMeshLocal, SlideStopsAtTheNearestBoundary)
{
    LFloor floor;
    NavMeshQuery query(&floor.mesh, 0);
    const QueryFilter filter;
    Vector3f result;
    PolyRef visited[8];
    int count = 0;
    // Inside the start polygon: the target, one visited polygon.
    EXPECT_EQ(kNavMeshSuccess,
        query.SlideAlongSurface(floor.P(0), Vector3f(2, 0, 2), Vector3f(3, 0.7f, 3), filter, &result, visited, &count,
            8));
    EXPECT_EQ(Vector3f(3, 0.7f, 3), result);
    EXPECT_EQ(1, count);
    // Into the hole: the nearest boundary point is P0's hole edge at (4, 5) (P3's edge at z 6 is as
    // near but not nearer).
    EXPECT_EQ(kNavMeshSuccess,
        query.SlideAlongSurface(floor.P(0), Vector3f(2, 0, 5), Vector3f(5, 0, 5), filter, &result, visited, &count, 8));
    ExpectNear(Vector3f(4, 0, 5), result);
    ASSERT_EQ(1, count);
    EXPECT_EQ(floor.P(0), visited[0]);
    // Across P2 into P1: the visited chain from the start.
    EXPECT_EQ(kNavMeshSuccess,
        query.SlideAlongSurface(floor.P(0), Vector3f(3, 0, 2), Vector3f(7, 0, 2), filter, &result, visited, &count, 8));
    ExpectNear(Vector3f(7, 0, 2), result);
    EXPECT_EQ((std::vector<PolyRef>{floor.P(0), floor.P(2), floor.P(1)}),
        std::vector<PolyRef>(visited, visited + count));
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall,
        query.SlideAlongSurface(floor.P(0), Vector3f(3, 0, 2), Vector3f(7, 0, 2), filter, &result, visited, &count, 2));
    EXPECT_EQ(2, count);
    // A start polygon the filter rejects fails; a bad one fails with invalid parameter.
    QueryFilter none;
    none.includeFlags = 0;
    EXPECT_EQ(kNavMeshFailure,
        query.SlideAlongSurface(floor.P(0), Vector3f(), Vector3f(), none, &result, visited, &count, 8));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam,
        query.SlideAlongSurface(0, Vector3f(), Vector3f(), filter, &result, visited, &count, 8));
}

TEST(NavMeshLocal, RaysStopAtWallsOrEndInside)
{
    LFloor floor;
    NavMeshQuery query(&floor.mesh, 0);
    QueryFilter filter;
    NavMeshRayHit hit;
    PolyRef visited[8];
    int count = 0;
    // Into the hole's left side at x 4: a third of the way, facing back along the ray.
    EXPECT_EQ(kNavMeshSuccess,
        query.TraceRay(floor.P(0), Vector3f(2, 0, 5), Vector3f(8, 0, 5), filter, &hit, visited, &count, 8));
    EXPECT_NEAR(1.0f / 3.0f, hit.t, 1e-5f);
    ExpectNear(Vector3f(-1, 0, 0), hit.normal);
    EXPECT_EQ(floor.P(0), hit.lastPoly);
    EXPECT_EQ(0u, hit.blockingPoly);
    // Ending inside Q1 after P0, P2, P1, Q0: t 1, no normal, the cost of the whole length.
    EXPECT_EQ(kNavMeshSuccess,
        query.TraceRay(floor.P(0), Vector3f(1, 0, 2), Vector3f(18, 0, 2), filter, &hit, visited, &count, 8));
    EXPECT_EQ(1.0f, hit.t);
    EXPECT_EQ(Vector3f::zero, hit.normal);
    EXPECT_EQ(floor.Q(1), hit.lastPoly);
    EXPECT_EQ(floor.Q(1), hit.blockingPoly);
    EXPECT_NEAR(17.0f, hit.pathCost, 1e-3f);
    EXPECT_EQ((std::vector<PolyRef>{floor.P(0), floor.P(2), floor.P(1), floor.Q(0), floor.Q(1)}),
        std::vector<PolyRef>(visited, visited + count));
    // Area costs weigh each polygon's share of the length.
    filter.areaCosts[0] = 2.0f;
    query.TraceRay(floor.P(0), Vector3f(1, 0, 2), Vector3f(18, 0, 2), filter, &hit, visited, &count, 2);
    EXPECT_NEAR(34.0f, hit.pathCost, 1e-3f);
    EXPECT_EQ(2, count);
    filter.areaCosts[0] = 1.0f;
    // Into the missing tile beyond Q0's top edge (z 10): stops at half way, normal -z.
    EXPECT_EQ(kNavMeshSuccess,
        query.TraceRay(floor.P(1), Vector3f(8, 0, 5), Vector3f(15, 0, 15), filter, &hit, visited, &count, 8));
    EXPECT_NEAR(0.5f, hit.t, 1e-5f);
    ExpectNear(Vector3f(0, 0, -1), hit.normal);
    EXPECT_EQ(floor.Q(0), hit.lastPoly);
    // A neighbour the filter rejects blocks the ray and is named.
    QueryFilter noLanding;
    noLanding.includeFlags = ~(1u << 3);
    query.TraceRay(floor.R(), Vector3f(5, 1.5f, 17), Vector3f(5, 3, 25), noLanding, &hit, visited, &count, 8);
    EXPECT_NEAR(3.0f / 8.0f, hit.t, 1e-5f);
    EXPECT_EQ(floor.T(), hit.blockingPoly);
    // A segment that passes by its start polygon stops at once, naming it as the last polygon.
    EXPECT_EQ(kNavMeshSuccess,
        query.TraceRay(floor.P(0), Vector3f(16, 0, 0), Vector3f(0, 0, 16), filter, &hit, visited, &count, 8));
    EXPECT_EQ(0.0f, hit.t);
    EXPECT_EQ(floor.P(0), hit.lastPoly);
    EXPECT_EQ(floor.P(0), hit.blockingPoly);
    EXPECT_EQ(0, count);
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam,
        query.TraceRay(0, Vector3f(), Vector3f(), filter, &hit, visited, &count, 8));
}

TEST(NavMeshLocal, LocalPolygonsAndWallSegments)
{
    LFloor floor;
    NavMeshQuery query(&floor.mesh, 0);
    const QueryFilter filter;
    PolyRef refs[8], parents[8];
    int count = 0;
    // Within 3 of (2, 5): P0 and the two polygons beside the hole; F's portal lies 5 away, P1's 4.1.
    EXPECT_EQ(kNavMeshSuccess,
        query.CollectLocalPolygons(floor.P(0), Vector3f(2, 0, 5), 3.0f, filter, refs, parents, &count, 8));
    ASSERT_EQ(3, count);
    EXPECT_EQ(floor.P(0), refs[0]);
    EXPECT_EQ(0u, parents[0]);
    std::vector<PolyRef> found(refs + 1, refs + 3);
    std::sort(found.begin(), found.end());
    EXPECT_EQ((std::vector<PolyRef>{floor.P(2), floor.P(3)}), found);
    EXPECT_EQ(floor.P(0), parents[1]);
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall,
        query.CollectLocalPolygons(floor.P(0), Vector3f(2, 0, 5), 30.0f, filter, refs, nullptr, &count, 2));
    EXPECT_EQ(2, count);

    // P0 with references: six edges from the last vertex on (wall z 0, wall x 0, F, P3, the hole, P2).
    float segments[16 * 6];
    PolyRef segmentRefs[16];
    EXPECT_EQ(kNavMeshSuccess, query.CollectWallSegments(floor.P(0), filter, segments, segmentRefs, &count, 16));
    EXPECT_EQ((std::vector<PolyRef>{0, 0, floor.F(), floor.P(3), 0, floor.P(2)}),
        std::vector<PolyRef>(segmentRefs, segmentRefs + count));
    // Without references only the walls: z 0, x 0, the hole.
    EXPECT_EQ(kNavMeshSuccess, query.CollectWallSegments(floor.P(0), filter, segments, nullptr, &count, 16));
    ASSERT_EQ(3, count);
    const float hole[6] = {4, 0, 6, 4, 0, 4};
    EXPECT_EQ(std::vector<float>(hole, hole + 6), std::vector<float>(segments + 12, segments + 18));
    // F's bottom edge is covered by the portals to P1, P3 and P0, in edge order.
    EXPECT_EQ(kNavMeshSuccess, query.CollectWallSegments(floor.F(), filter, segments, segmentRefs, &count, 16));
    std::vector<PolyRef> portals;
    for (int i = 0; i < count; ++i)
        if (segments[6 * i + 2] == 10.0f && segments[6 * i + 5] == 10.0f)
            portals.push_back(segmentRefs[i]);
    EXPECT_EQ((std::vector<PolyRef>{floor.P(1), floor.P(3), floor.P(0)}),
        std::vector<PolyRef>(portals.begin(), std::remove(portals.begin(), portals.end(), PolyRef(0))));
    EXPECT_EQ(kNavMeshSuccess | kNavMeshBufferTooSmall,
        query.CollectWallSegments(floor.P(0), filter, segments, segmentRefs, &count, 2));
    EXPECT_EQ(2, count);
    // The landing rejected by the filter: with references R's top edge still names T; without, it is a wall.
    QueryFilter noLanding;
    noLanding.includeFlags = ~(1u << 3);
    query.CollectWallSegments(floor.R(), noLanding, segments, nullptr, &count, 16);
    EXPECT_EQ(3, count);
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam,
        query.CollectWallSegments(0, filter, segments, nullptr, &count, 16));
}

TEST(NavMeshLocal, SegmentIntervalsStayOrderedAndBounded)
{
    SegmentInterval intervals[16];
    int count = 0;
    count = InsertSegmentInterval(intervals, count, 100, 150, 2);
    count = InsertSegmentInterval(intervals, count, 0, 50, 1);
    count = InsertSegmentInterval(intervals, count, 200, 255, 3);
    ASSERT_EQ(3, count);
    EXPECT_EQ(1u, intervals[0].ref);
    EXPECT_EQ(2u, intervals[1].ref);
    EXPECT_EQ(3u, intervals[2].ref);
    for (int i = 3; i < 16; ++i)
        count = InsertSegmentInterval(intervals, count, 0, 1, 9);
    EXPECT_EQ(16, InsertSegmentInterval(intervals, count, 0, 1, 9));
}

TEST(NavMeshQueryTransformed, TurnedAndMovedSurfaceGivesTheTurnedAnswers)
{
    const float s = std::sqrt(0.5f);
    const Quaternionf turn(0, s, 0, s);
    const Vector3f offset(100, 1, 50);
    const auto world = [&](const Vector3f& p) { return RotateVectorByQuat(turn, p) + offset; };
    LFloor plain, turned(offset, turn);
    NavMeshQuery a(&plain.mesh, 64), b(&turned.mesh, 64);
    const QueryFilter filter;
    const Vector3f from(2, 0, 4.8f), to(18, 0, 2);
    PolyRef start = 0, end = 0;
    b.FindNearestPoly(world(from), Vector3f(0.5f, 0.5f, 0.5f), filter, &start, nullptr);
    b.FindNearestPoly(world(to), Vector3f(0.5f, 0.5f, 0.5f), filter, &end, nullptr);
    EXPECT_EQ(turned.P(0), start);
    EXPECT_EQ(turned.Q(1), end);
    const PathResult expected = SearchPath(a, plain.P(0), plain.Q(1), from, to, filter, 0);
    const PathResult actual = SearchPath(b, start, end, world(from), world(to), filter, 0);
    EXPECT_EQ(expected.path, actual.path);
    Vector3f pa[8], pb[8];
    uint8_t fa[8], fb[8];
    PolyRef ra[8], rb[8];
    int na = 0, nb = 0;
    a.BuildCorners(from, to, expected.path.data(), int(expected.path.size()), pa, fa, ra, &na, 8);
    b.BuildCorners(world(from), world(to), actual.path.data(), int(actual.path.size()), pb, fb, rb, &nb, 8);
    ASSERT_EQ(na, nb);
    // Start, the hole's lower left corner, end.
    ASSERT_EQ(3, na);
    ExpectNear(Vector3f(4, 0, 4), pa[1]);
    for (int i = 0; i < na; ++i)
    {
        ExpectNear(world(pa[i]), pb[i], 1e-3f);
        EXPECT_EQ(fa[i], fb[i]);
    }
    NavMeshRayHit ha, hb;
    a.TraceRay(plain.P(0), Vector3f(2, 0, 5), Vector3f(8, 0, 5), filter, &ha, nullptr, nullptr, 0);
    b.TraceRay(turned.P(0), world(Vector3f(2, 0, 5)), world(Vector3f(8, 0, 5)), filter, &hb, nullptr, nullptr, 0);
    EXPECT_NEAR(ha.t, hb.t, 1e-5f);
    ExpectNear(RotateVectorByQuat(turn, ha.normal), hb.normal);
    Vector3f slid;
    PolyRef visited[8];
    int count = 0;
    b.SlideAlongSurface(turned.P(0), world(Vector3f(2, 0, 5)), world(Vector3f(5, 0, 5)), filter, &slid, visited, &count,
        8);
    ExpectNear(world(Vector3f(4, 0, 5)), slid, 1e-3f);
}
