// Bodies of the crowd step's job phases: path validity, neighbours and walls, corners and
// steering, avoidance and integration, the move along the surface and the achieved velocity.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "Modules/AI/Crowd/CrowdUpdate.h"
#include "Modules/AI/HeightMeshQuery.h"
#include "Modules/AI/NavMesh/NavMeshGeometry.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Checks the agents' corridors, then gathers the neighbours and walls that later phases steer
    // around. CrowdUpdateJobA runs CheckPathValidity, which replans around blocked polygons; when
    // that fails the agent drops to idle and is flagged for a new path. CrowdUpdateJobB then fills
    // the neighbour list, sorted by time to contact, and the local boundary, sorted by distance.
    // It reads the corners and corridor that job A may just have cleared, so job A has to come
    // first. Results are stored in the agent itself, and the row index selects the navmesh query a
    // job works with.
    const char* const kCrowdUpdateSource = "Modules/AI/Crowd/CrowdUpdate";
    constexpr int kCrowdReplanWindow = 20;
    constexpr int kCrowdMaxReplanPolys = 128;

    // Averages the vertices in the tile's own space and converts only the result to world space. A
    // polygon without vertices gives the zero vector, which also avoids dividing by zero.
    Vector3f CrowdPolygonCentroid(const NavMesh& mesh, PolyRef ref)
    {
        Vector3f verts[kNavMeshVertsPerPoly];
        const int n = mesh.GetPolyGeometry(ref, verts, nullptr, 0);
        Vector3f centre = Vector3f::zero;
        for (int i = 0; i < n; ++i)
            centre += verts[i];
        if (n == 0)
            return centre;
        centre = centre / float(n);
        const NavMeshTile* tile = mesh.GetTileByRef(ref);
        return tile ? NavMeshTileToWorld(*tile, centre) : centre;
    }

    // The end of a failed check: a corridor broken beyond its first polygons is kept as it is.
    bool CrowdKeepCorridorOnFailure(const CrowdAgent& agent, int firstFailing)
    {
        return firstFailing >= 2 && !(agent.corridor.flags & kCorridorCheckAll);
    }

    // Routes from start to the first usable polygon beyond the blockage and joins the old tail
    // onto the result. True means the corridor can be used, either repaired or deliberately kept;
    // false makes CheckPathValidity fail.
    bool CrowdReplanCorridor(NavMeshQuery& query, CrowdAgent& agent, const QueryFilter& filter, PolyRef start,
        int firstFailing, bool replaceTarget)
    {
        PathCorridor& corridor = agent.corridor;
        const int n = corridor.GetPathCount();
        const float r = agent.params.radius;
        const Vector3f extents(20.0f * r, 15.0f * r, 20.0f * r);
        int goalIndex = -1;
        // Searches at most 20 polygons past the blocked one. With firstFailing 3 in a path of 40,
        // j runs from 4 to 23, and the first polygon that passes the filter becomes the rejoin
        // point.
        for (int j = firstFailing + 1; j < n && j <= firstFailing + kCrowdReplanWindow; ++j)
            if (filter.PassFilter(corridor.mesh->GetPolyFlags(corridor.path[size_t(j)])))
            {
                goalIndex = j;
                break;
            }
        PolyRef goal = 0;
        Vector3f goalPoint = corridor.target, target = corridor.target;
        if (goalIndex < 0)
        {
            // Usable polygons may still lie beyond the window, so the target is not replaced here.
            if (!replaceTarget)
                return CrowdKeepCorridorOnFailure(agent, firstFailing);
            query.FindNearestPoly(corridor.target, extents, filter, &goal, &goalPoint);
            if (goal == 0)
                return CrowdKeepCorridorOnFailure(agent, firstFailing);
            // The old end of the path is unusable, so the corridor's target moves to the nearest
            // point the filter accepts.
            target = goalPoint;
        }
        else
        {
            goal = corridor.path[size_t(goalIndex)];
            // The last polygon keeps the real target as its goal point; a polygon in the middle of
            // the path has no such point, so its centroid stands in.
            if (goalIndex != n - 1)
                goalPoint = CrowdPolygonCentroid(*corridor.mesh, goal);
        }
        query.BeginPathSearch(start, goal, agent.position, goalPoint, &filter);
        query.ContinuePathSearch(kCrowdMaxReplanPolys, nullptr);
        int found = 0;
        NavMeshStatus status = query.EndPathSearch(&found);
        // A partial route does not reach the rejoin polygon, so the old tail could not be attached
        // to it. Unlike the exits above, this one gives up even when the blockage is far ahead.
        if (NavMeshStatusFailed(status) || NavMeshStatusDetail(status, kNavMeshPartialResult))
            return false;
        PolyRef path[kCrowdMaxReplanPolys];
        if (!NavMeshStatusSucceed(query.TakePath(path, &found, kCrowdMaxReplanPolys)))
            return false;
        NavMeshVector<PolyRef> merged(path, path + found);
        // The found route already ends on the rejoin polygon, so the tail starts one later. With
        // goalIndex 5 in a path of 10, polygons 6 to 9 are appended.
        if (goalIndex >= 0)
            merged.insert(merged.end(), corridor.path.begin() + goalIndex + 1, corridor.path.end());
        // Compares against the old last polygon, so it has to run before SetCorridor replaces the
        // path. A short corridor that now ends elsewhere asks for a full replan.
        if (merged.size() <= 7 && (agent.params.updateFlags & kCrowdUpdateAutoRepath) && !merged.empty() &&
            merged.back() != corridor.GetLastPoly())
            agent.flags |= kCrowdAgentReplan;
        corridor.SetCorridor(target, query, merged.data(), int(merged.size()), corridor.IsPartial());
        return true;
    }
}

// Identity stands for every case without a rotated tile: no mesh, a zero reference, an unknown
// tile or an untransformed one.
Quaternionf CrowdTileRotation(const NavMesh* mesh, PolyRef ref)
{
    const NavMeshTile* tile = mesh && ref ? mesh->GetTileByRef(ref) : nullptr;
    return tile && tile->transformed ? tile->rotation : Quaternionf::identity;
}

// Returns true when the corridor can be followed, possibly after repair. On false, a nonzero
// polygon tells the caller where the corridor can be restarted, while zero means no usable polygon
// was found. Both outputs are written on every path, so callers may pass them uninitialised. The
// agent and its corridor can be moved even when the result is false.
bool CheckPathValidity(NavMeshQuery& query, CrowdAgent& agent, const QueryFilter& filter, PolyRef* polygon,
    Vector3f* position)
{
    PathCorridor& corridor = agent.corridor;
    const float r = agent.params.radius;
    const Vector3f extents(20.0f * r, 15.0f * r, 20.0f * r);
    PolyRef start = corridor.GetFirstPoly();
    *polygon = 0;
    *position = agent.position;
    if (!corridor.mesh)
        return false;
    if (!filter.PassFilter(corridor.mesh->GetPolyFlags(start)))
    {
        PolyRef nearest = 0;
        Vector3f point = agent.position;
        query.FindNearestPoly(agent.position, extents, filter, &nearest, &point);
        if (nearest == 0)
            return false;
        // The corridor moves with the agent: left behind, it would start outside its new first polygon,
        // and the corners and the next move would be taken from a point off the path.
        agent.position = point;
        corridor.position = point;
        start = nearest;
    }
    *polygon = start;
    *position = agent.position;
    if (agent.state == kCrowdAgentIdle)
    {
        // An idle agent follows no path, so its corridor is cut down to the polygon it stands on
        // and nothing further ahead is checked.
        corridor.Reset(start, agent.position);
        return true;
    }
    const int n = corridor.GetPathCount();
    // Normally only the first 8 polygons are tested, which bounds the cost for long paths. A path
    // of 5 is tested whole, one of 50 up to index 7, unless kCorridorCheckAll asks for all 50.
    const int checked = (corridor.flags & kCorridorCheckAll) || n < 8 ? n : 8;
    int failing = -1;
    for (int i = 0; i < checked && failing < 0; ++i)
        if (!filter.PassFilter(corridor.mesh->GetPolyFlags(corridor.path[size_t(i)])))
            failing = i;
    if (failing < 0)
        return true;
    // True when the search window covers the rest of the path, so finding nothing there proves the
    // old end unusable. With n 30, a failure at index 9 reaches index 29 and qualifies; one at
    // index 5 stops at 25 and does not.
    const bool windowReachesEnd = failing + kCrowdReplanWindow >= n - 1;
    return CrowdReplanCorridor(query, agent, filter, start, failing, windowReachesEnd);
}

// The first pass validates and the second decides who needs a new path, so the second already sees
// corridors that the first reset or invalidated.
void CrowdUpdateJobA(void* jobData, unsigned row)
{
    CrowdUpdateJobData& data = *static_cast<CrowdUpdateJobData*>(jobData);
    NavMeshQuery& query = *data.rowQueries[row];
    ForEachCrowdChunk(data, [&](int begin, int end) {
        ForEachCrowdAgentIn(data, begin, end, [&](CrowdAgent& agent, int slot) {
            if (agent.state == kCrowdAgentOffMesh)
                return;
            PolyRef polygon = 0;
            Vector3f position;
            if (CheckPathValidity(query, agent, data.filters[slot], &polygon, &position))
                return;
            // A known polygon keeps the agent on the mesh with a fresh corridor; without one the
            // corridor is marked invalid.
            if (polygon)
                agent.corridor.Reset(polygon, position);
            else
                agent.corridor.Invalidate();
            // Walls, corners and neighbours all belonged to the lost path. They are cleared
            // together so that no later phase steers by them.
            agent.boundary.Reset();
            agent.cornerCount = 0;
            agent.neighbourCount = 0;
            // Drops the queued state and requests a replan in one assignment, so a request made
            // for the old corridor no longer counts as pending.
            agent.flags = uint8_t((agent.flags & ~(kCrowdAgentQueued | kCrowdAgentReplan)) | kCrowdAgentReplan);
            agent.destinationPoly = 0;
            agent.state = kCrowdAgentIdle;
            agent.remainingDistance = -1.0f;
            agent.desiredVelocity = Vector3f::zero;
        });
        ForEachCrowdAgentIn(data, begin, end, [&](CrowdAgent& agent, int) {
            if (agent.state == kCrowdAgentOffMesh || !(agent.flags & kCrowdAgentHasDestination) ||
                !(agent.params.updateFlags & kCrowdUpdateAutoRepath))
                return;
            const PathCorridor& corridor = agent.corridor;
            if (!corridor.IsValid())
            {
                agent.flags |= kCrowdAgentReplan;
                return;
            }
            const float r = agent.params.radius;
            // A partial path is retried only once the agent is within its own radius of the path's
            // end, and only if the mesh stamp differs from the corridor's or the corridor has
            // none. On an unchanged mesh the same search would not get further.
            if (corridor.IsPartial() && (corridor.stamp == 0 || corridor.stamp != corridor.MeshStamp()) &&
                agent.cornerCount > 0 && (agent.cornerFlags[0] & kCornerEnd) &&
                SqrMagnitude(agent.position - agent.cornerPositions[0]) < r * r)
                agent.flags |= kCrowdAgentReplan;
        });
    });
}

// Keeps the segments ordered by ascending distance. When the array is full, a segment farther than
// all others is dropped, and a nearer one pushes out the last.
void InsertBoundarySegment(CrowdLocalBoundary& boundary, const Vector3f& start, const Vector3f& end, float distance)
{
    int at;
    // The empty case is tested first because the second test reads the last element.
    if (boundary.segmentCount == 0 || distance >= boundary.segments[boundary.segmentCount - 1].distance)
    {
        if (boundary.segmentCount >= kCrowdMaxBoundarySegments)
            return;
        at = boundary.segmentCount;
    }
    else
    {
        at = 0;
        while (at < boundary.segmentCount && boundary.segments[at].distance < distance)
            ++at;
        // Limits the shift to the array's end. Inserting 2 into 1, 4, 9 gives index 1, and 4 and 9
        // each move up one place; in a full array the last entry is overwritten.
        const int last = std::min(boundary.segmentCount, kCrowdMaxBoundarySegments - 1);
        for (int k = last; k > at; --k)
            boundary.segments[k] = boundary.segments[k - 1];
    }
    boundary.segments[at] = CrowdBoundarySegment{start, end, distance};
    boundary.segmentCount = std::min(boundary.segmentCount + 1, kCrowdMaxBoundarySegments);
}

// Rebuilds the boundary from scratch. Centre, polygon and range are stored with it because job B
// compares the centre and polygon to decide when a rebuild is due.
void UpdateLocalBoundary(CrowdLocalBoundary& boundary, PolyRef polygon, const Vector3f& position, NavMeshQuery& query,
    const QueryFilter& filter, float range)
{
    if (polygon == 0)
    {
        boundary.Reset();
        return;
    }
    boundary.centre = position;
    boundary.polygon = polygon;
    boundary.range = range;
    boundary.segmentCount = 0;
    constexpr int kMaxLocal = 16, kMaxWalls = 18;
    PolyRef refs[kMaxLocal];
    int count = 0;
    query.CollectLocalPolygons(polygon, position, range, filter, refs, nullptr, &count, kMaxLocal);
    const NavMeshTile* tile = query.GetNavMesh()->GetTileByRef(polygon);
    const float rangeSqr = range * range;
    for (int i = 0; i < count; ++i)
    {
        float segments[kMaxWalls * 6];
        int walls = 0;
        query.CollectWallSegments(refs[i], filter, segments, nullptr, &walls, kMaxWalls);
        for (int k = 0; k < walls; ++k)
        {
            Vector3f a(segments[k * 6], segments[k * 6 + 1], segments[k * 6 + 2]);
            Vector3f b(segments[k * 6 + 3], segments[k * 6 + 4], segments[k * 6 + 5]);
            if (tile && tile->transformed)
            {
                a = NavMeshTileToWorld(*tile, a);
                b = NavMeshTileToWorld(*tile, b);
            }
            float t;
            const float distanceSqr = DistancePtSegSqr2D(position, a, b, t);
            if (distanceSqr > rangeSqr)
                continue;
            // The stored distance is the squared one. That leaves the order unchanged and saves a
            // root, but it must not be read as a length: a wall 1.5 away is stored as 2.25.
            InsertBoundarySegment(boundary, a, b, distanceSqr);
        }
    }
}

// Fills the agent's neighbour list with whatever it could touch within the prediction time,
// soonest first. Only this agent is written; other agents are just read.
void CollectNeighbourObstacles(CrowdAgent& agent, const CrowdUpdateJobData& data)
{
    const float T = data.predictionTime;
    // The farthest the agent's edge can get within the prediction time. Radius 0.5, speed 3 and a
    // time of 2 give 6.5.
    const float range = agent.params.radius + agent.params.maxSpeed * T;
    constexpr int kMaxCandidates = 64;
    CrowdHandle candidates[kMaxCandidates];
    const int n = data.grid->QueryItems(agent.position.x - range, agent.position.z - range, agent.position.x + range,
        agent.position.z + range, candidates, kMaxCandidates);
    const bool hasHeading = SqrMagnitude(agent.desiredVelocity) > 0.01f;
    const Vector3f heading = hasHeading ? Normalize(agent.desiredVelocity) : Vector3f::zero;
    const CrowdAgent* self = &agent;
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        const uint32_t kind = CrowdHandleKind(candidates[i]);
        const uint32_t slot = CrowdHandleSlot(candidates[i]);
        Vector3f position, velocity;
        float radius;
        if (kind == kCrowdKindObstacle)
        {
            const CrowdObstacle& obstacle = data.obstacles[slot];
            position = obstacle.position;
            velocity = obstacle.velocity;
            // Radius of the circle around the horizontal bounding box, so corners are covered:
            // half extents 3 and 4 give 5.
            radius = std::sqrt(obstacle.boundingHalfExtents.x * obstacle.boundingHalfExtents.x +
                obstacle.boundingHalfExtents.z * obstacle.boundingHalfExtents.z);
        }
        else if (kind == kCrowdKindAgent)
        {
            const CrowdAgent& other = data.agents[slot];
            // Agents with a lower priority number are ignored, so this agent gives way only to
            // equal or higher numbers. Its own grid entry is skipped too.
            if (&other == self || other.params.priority < agent.params.priority)
                continue;
            position = other.position;
            velocity = other.velocity;
            radius = other.params.radius;
        }
        else
        {
            LUDEX_LOG_AT(kLogModeError, kCrowdUpdateSource, __LINE__,
                "CollectNeighbourObstacles. Unknown neighbour type %i", int(kind));
            continue;
        }
        const Vector3f offset = position - agent.position;
        // Skips what lies wholly behind the agent. Without a clear heading, at a desired speed of
        // 0.1 or less, nothing counts as behind.
        if (hasHeading && Dot(offset, heading) < -(agent.params.radius + radius))
            continue;
        // Two agents that cannot move meet never, unless they already touch.
        const float closing = agent.params.maxSpeed + Magnitude(velocity);
        // Negative when the two overlap, which makes the time negative as well and sorts the
        // neighbour to the front. At distance 5 with radii of 0.5 and a closing speed of 4, the
        // gap is 4 and the time 1.
        const float gap = Magnitude(offset) - radius - agent.params.radius;
        const float time = closing > 0.0f ? gap / closing : (gap > 0.0f ? FLT_MAX : 0.0f);
        if (time > T)
            continue;
        // Kept sorted by time; ties keep the grid's order.
        int at = count;
        while (at > 0 && agent.neighbours[at - 1].key > time)
            --at;
        // The list is full of sooner contacts, so this one is dropped.
        if (at >= kCrowdMaxNeighbours)
            continue;
        for (int k = std::min(count, kCrowdMaxNeighbours - 1); k > at; --k)
            agent.neighbours[k] = agent.neighbours[k - 1];
        agent.neighbours[at] = CrowdNeighbour{candidates[i], time};
        count = std::min(count + 1, kCrowdMaxNeighbours);
    }
    agent.neighbourCount = count;
}

void CrowdUpdateJobB(void* jobData, unsigned row)
{
    CrowdUpdateJobData& data = *static_cast<CrowdUpdateJobData*>(jobData);
    NavMeshQuery& query = *data.rowQueries[row];
    ForEachCrowdChunk(data, [&](int begin, int end) {
        ForEachCrowdAgentIn(data, begin, end, [&](CrowdAgent& agent, int) {
            if (agent.state != kCrowdAgentOffMesh && (agent.params.updateFlags & kCrowdUpdateAvoidance))
                CollectNeighbourObstacles(agent, data);
            else
                agent.neighbourCount = 0;
        });
        ForEachCrowdAgentIn(data, begin, end, [&](CrowdAgent& agent, int slot) {
            if (agent.state == kCrowdAgentOffMesh || !(agent.params.updateFlags & kCrowdUpdateAvoidance))
                return;
            // Walls are gathered over half the predicted travel only. Radius 0.5, speed 3 and a
            // time of 2 give 3.5.
            const float range = agent.params.radius + data.predictionTime * agent.params.maxSpeed * 0.5f;
            bool hasGoal = false;
            Vector3f goal = Vector3f::zero;
            if (agent.cornerCount == 0)
            {
                hasGoal = true;
                goal = agent.corridor.target;
            }
            else if (agent.cornerFlags[0] & (kCornerEnd | kCornerOffMeshConnection))
            {
                hasGoal = true;
                goal = agent.cornerPositions[0];
            }
            // With the goal this close the walls are dropped, so they cannot push the agent away
            // from an end point that lies near an edge.
            if (hasGoal && Magnitude(goal - agent.position) < range)
            {
                agent.boundary.Reset();
                return;
            }
            const PolyRef first = agent.corridor.GetFirstPoly();
            const CrowdLocalBoundary& boundary = agent.boundary;
            // The boundary is reused until the agent has moved more than a quarter of the range,
            // 0.875 for a range of 3.5. A centre at FLT_MAX always counts as moved.
            const bool moved = boundary.centre.x == FLT_MAX ||
                SqrMagnitude(agent.position - boundary.centre) > (range * 0.25f) * (range * 0.25f);
            if (boundary.polygon != first || moved)
                UpdateLocalBoundary(agent.boundary, first, agent.position, query, data.filters[slot], range);
        });
    });
}

// Shortens the start of the corridor when a straight ray reaches the target. The polygons the ray
// crossed then replace the detour.
void OptimizePathVisibility(CrowdAgent& agent, const Vector3f& target, NavMeshQuery& query, const QueryFilter& filter)
{
    constexpr int kMaxVisited = 32;
    PolyRef visited[kMaxVisited];
    int count = 0;
    NavMeshRayHit hit;
    query.TraceRay(agent.corridor.GetFirstPoly(), agent.corridor.position, target, filter, &hit, visited, &count,
        kMaxVisited);
    // A ray that stays in one polygon leaves nothing to shorten, and one stopped before 99 percent
    // of the way does not prove the line is open.
    if (count > 1 && hit.t > 0.99f)
        agent.corridor.MergeStartShortcut(visited, count);
}

// Distance to the end of the path, capped at bound. Callers compare the result with bound: a
// smaller value means that the end is known to be nearer.
float DistanceToPathEnd(const CrowdAgent& agent, float bound)
{
    const int n = agent.cornerCount;
    // The corners stop short of the path's end, so the end is treated as at least bound away.
    if (n > 0 && !(agent.cornerFlags[n - 1] & kCornerEnd))
        return bound;
    const Vector3f end = n > 0 ? agent.cornerPositions[n - 1] : agent.corridor.target;
    return std::min(bound, Magnitude(end - agent.position));
}
