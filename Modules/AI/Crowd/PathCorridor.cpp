// The path corridor of a crowd agent: its polygon path from the agent's position to its target,
// moved along the surface, merged with shortcuts and turned into corners.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Modules/AI/Crowd/CrowdTypes.h"

// A valid corridor starts as a single polygon with position and target at the same point; a zero
// ref gives an invalid corridor instead.
void PathCorridor::Reset(PolyRef ref, const Vector3f& point)
{
    if (ref == 0)
    {
        Invalidate();
        return;
    }
    path.assign(1, ref);
    position = point;
    target = point;
    flags = kCorridorValid;
    stamp = MeshStamp();
}

void PathCorridor::Invalidate()
{
    // One zero ref is kept so that the path is not empty. position and target stay as they were.
    path.assign(1, PolyRef(0));
    flags = 0;
    stamp = MeshStamp();
}

void PathCorridor::CollapseToTarget()
{
    position = target;
    if (path.size() > 1)
    {
        // Copied by value, because assign overwrites the element that back() refers to.
        const PolyRef last = path.back();
        path.assign(1, last);
    }
}

// Replaces the path and target but leaves position and stamp alone, so refs should start at the
// polygon the agent is on.
void PathCorridor::SetCorridor(const Vector3f& newTarget, const NavMeshQuery& query, const PolyRef* refs, int count,
    bool partial)
{
    // Rounds up to a multiple of 16 and adds 16 spare, so 20 refs reserve 48. MovePosition puts at
    // most 15 polygons in front, which fit in that spare room.
    path.reserve(size_t((count + 31) / 16) * 16);
    path.assign(refs, refs + std::max(count, 0));
    flags = partial ? kCorridorValid | kCorridorPartial : kCorridorValid;
    target = newTarget;
    // The target is tied to the last polygon of the path, whichever one that is, and so can differ
    // from newTarget.
    if (!path.empty())
        query.ProjectToPoly(&target, path.back(), newTarget);
}

// visited runs from the old polygon to the new one. The path is cut at its furthest polygon that
// was also visited, and the steps after it go in front in reverse order. Path A B C D with visited
// A B E becomes E B C D. Without a shared polygon the path is unchanged.
void PathCorridor::MergeStartMoved(const PolyRef* visited, int visitedCount)
{
    int furthestPath = -1, furthestVisited = -1;
    for (int i = int(path.size()) - 1; i >= 0 && furthestPath < 0; --i)
        for (int j = visitedCount - 1; j >= 0; --j)
            if (path[size_t(i)] == visited[j])
            {
                furthestPath = i;
                furthestVisited = j;
                break;
            }
    if (furthestPath < 0)
        return;
    // In place: drop the polygons left behind, put the newly visited ones in front.
    path.erase(path.begin(), path.begin() + furthestPath);
    const int added = visitedCount - 1 - furthestVisited;
    if (added <= 0)
        return;
    path.insert(path.begin(), size_t(added), PolyRef(0));
    for (int k = 0; k < added; ++k)
        path[size_t(k)] = visited[visitedCount - 1 - k];
}

// Here refs runs ahead from the current polygon, so the part before the meeting point goes in
// front in its own order. Path A B C D with refs A E C becomes A E C D.
void PathCorridor::MergeStartShortcut(const PolyRef* refs, int count)
{
    int furthestPath = -1, furthestVisited = -1;
    for (int i = int(path.size()) - 1; i >= 0 && furthestPath < 0; --i)
        for (int j = count - 1; j >= 0; --j)
            if (path[size_t(i)] == refs[j])
            {
                furthestPath = i;
                furthestVisited = j;
                break;
            }
    if (furthestPath < 0)
        return;
    path.erase(path.begin(), path.begin() + furthestPath);
    path.insert(path.begin(), refs, refs + furthestVisited);
}

void PathCorridor::MovePosition(const Vector3f& newPosition, NavMeshQuery& query, const QueryFilter& filter)
{
    // Only x and z are compared, so a change in height alone does not move the agent.
    if (newPosition.x == position.x && newPosition.z == position.z)
        return;
    constexpr int kMaxVisited = 16;
    PolyRef visited[kMaxVisited];
    int visitedCount = 0;
    Vector3f reached;
    const NavMeshStatus status = query.SlideAlongSurface(GetFirstPoly(), position, newPosition, filter, &reached,
        visited, &visitedCount, kMaxVisited);
    // On failure both the path and the position stay as they were.
    if (!NavMeshStatusSucceed(status))
        return;
    // The merge has to come before the projection, which needs the polygon the agent has just
    // reached as the first of the path.
    MergeStartMoved(visited, visitedCount);
    position = reached;
    if (GetFirstPoly())
        query.ProjectToPoly(&position, GetFirstPoly(), reached);
}

// Filters the corners in place: those already reached are dropped from the front, and the list
// ends with the first off-mesh connection. It can succeed with a count of 0 when every corner was
// within reach.
NavMeshStatus PathCorridor::FindCorners(Vector3f* positions, uint8_t* cornerFlags, PolyRef* refs, int* count,
    int maxCorners, const NavMeshQuery& query) const
{
    *count = 0;
    int n = 0;
    const NavMeshStatus status = query.BuildCorners(position, target, path.data(), int(path.size()), positions,
        cornerFlags, refs, &n, maxCorners);
    if (n == 0)
        return status;
    int first = 0;
    while (first < n && !(cornerFlags[first] & kCornerOffMeshConnection))
    {
        const float dx = positions[first].x - position.x, dz = positions[first].z - position.z;
        // Corners within 0.01 in the plane count as reached. An off-mesh connection is not skipped
        // however near it is, because the loop stops at it.
        if (dx * dx + dz * dz > 1e-4f)
            break;
        ++first;
    }
    int kept = 0;
    for (int i = first; i < n; ++i)
    {
        // kept never exceeds i, so no corner is overwritten before it is read.
        positions[kept] = positions[i];
        cornerFlags[kept] = cornerFlags[i];
        refs[kept] = refs[i];
        ++kept;
        if (cornerFlags[i] & kCornerOffMeshConnection)
            break;
    }
    *count = kept;
    return kNavMeshSuccess | (status & kNavMeshPartialResult);
}

float CalculateCornerPathLength(const Vector3f& position, int count, const uint8_t* cornerFlags,
    const Vector3f* corners, const PathCorridor& corridor)
{
    // No corner left means the straight line to the target is all that remains.
    if (count == 0)
        return Magnitude(corridor.target - position);
    // Without the end flag the corners cover only the first part of the way, so infinity stands
    // for an unknown length and compares as farther than any finite distance.
    if (!(cornerFlags[count - 1] & kCornerEnd))
        return std::numeric_limits<float>::infinity();
    float length = Magnitude(corners[0] - position);
    for (int i = 1; i < count; ++i)
        length += Magnitude(corners[i] - corners[i - 1]);
    return length;
}

Vector3f GetObstacleBoundingHalfExtents(const CrowdObstacle& obstacle)
{
    const Vector3f& e = obstacle.extents;
    const Vector3f* axes = obstacle.axes;
    if (obstacle.kind == kCrowdObstacleCapsule)
    {
        const float r = std::max(e.x, e.z);
        const float h = std::max(e.y - r, 0.0f);
        // The half segment's reach along each world axis plus the radius. With r = 0.5, h = 1 and
        // axis (0.6, 0.8, 0) this is (1.1, 1.3, 0.5).
        return Vector3f(r + std::fabs(axes[1].x) * h, r + std::fabs(axes[1].y) * h, r + std::fabs(axes[1].z) * h);
    }
    const auto absolute = [](const Vector3f& v) { return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); };
    // Sums how far each box axis reaches along each world axis. Unit extents turned 45 degrees
    // about y give about 1.41 in x and z.
    return absolute(axes[0]) * e.x + absolute(axes[1]) * e.y + absolute(axes[2]) * e.z;
}
