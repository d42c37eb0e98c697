// Straight corners of a polygon path by a funnel over the portals, with the points where the path
// enters and leaves off-mesh connections.
#include <utility>

#include "Modules/AI/NavMesh/NavMeshGeometry.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"

namespace
{
    // A null result stands for world space: an off-mesh connection gives null here, and the two
    // converters below then hand points back unchanged.
    const NavMeshTile* CornerApexTile(const NavMesh& mesh, PolyRef ref)
    {
        return IsOffMeshRef(ref) ? nullptr : mesh.GetTileByRef(ref);
    }
    Vector3f CornerToTile(const NavMeshTile* tile, const Vector3f& p)
    {
        return tile ? NavMeshWorldToTile(*tile, p) : p;
    }
    Vector3f CornerToWorld(const NavMeshTile* tile, const Vector3f& p)
    {
        return tile ? NavMeshTileToWorld(*tile, p) : p;
    }
}

// Appends target as the corner of path[toIndex], preceded by a point wherever the path between
// fromIndex and toIndex - 1 goes onto or off an off-mesh connection and the portal can be found.
// The step into toIndex gets no extra point, since target already stands for it. The caller must
// pass count below capacity, because a slot is written before fullness is tested.
int NavMeshQuery::AppendLinkCrossings(int fromIndex, int toIndex, const PolyRef* path, int count,
    const Vector3f& target, Vector3f* points, uint8_t* flags, PolyRef* refs, int capacity) const
{
    int n = count;
    // A count of 0 comes from BuildCorners dropping a start that equals the end; the line then has
    // no length and a crossing falls on the portal's middle.
    Vector3f previous = n > 0 ? points[n - 1] : target;
    for (int j = fromIndex; j < toIndex - 1; ++j)
    {
        if (IsOffMeshRef(path[j]) == IsOffMeshRef(path[j + 1]))
            continue;
        Vector3f left, right;
        if (NavMeshStatusFailed(GetPortal(path[j], path[j + 1], &left, &right)))
            continue;
        const Vector3f d = right - left, s = target - previous, w = left - previous;
        const float a = Dot(d, d), b = Dot(d, s), e = Dot(s, s);
        // Zero when the portal and the line from previous to target are parallel or either has no
        // length. Otherwise t is the portal parameter nearest to that line, clamped so the
        // crossing stays on the portal.
        const float denominator = a * e - b * b;
        Vector3f crossing;
        if (denominator == 0.0f)
            crossing = (left + right) * 0.5f;
        else
        {
            float t = (b * Dot(s, w) - e * Dot(d, w)) / denominator;
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            crossing = left * (1.0f - t) + right * t;
        }
        points[n] = crossing;
        refs[n] = path[j + 1];
        flags[n] = IsOffMeshRef(path[j + 1]) ? kCornerOffMeshConnection : 0;
        ++n;
        if (n == capacity)
            return n;
        previous = crossing;
    }
    points[n] = target;
    refs[n] = path[toIndex];
    flags[n] = IsOffMeshRef(path[toIndex]) ? kCornerOffMeshConnection : 0;
    return n + 1;
}

NavMeshStatus NavMeshQuery::BuildCorners(const Vector3f& startPos, const Vector3f& endPos, const PolyRef* path,
    int pathCount, Vector3f* points, uint8_t* flags, PolyRef* refs, int* count, int capacity) const
{
    if (pathCount <= 0 || capacity < 2 || path[0] == 0 || !m_Mesh->IsValidPolyRef(path[0]))
    {
        *count = 0;
        return kNavMeshFailure | kNavMeshInvalidParam;
    }
    points[0] = startPos;
    refs[0] = path[0];
    flags[0] = kCornerStart;
    int n = 1;
    int apexIndex = 0;
    if (pathCount >= 2)
    {
        Vector3f apex = CornerToTile(CornerApexTile(*m_Mesh, path[0]), startPos);
        Vector3f left = Vector3f::zero, right = Vector3f::zero;
        int leftIndex = -1, rightIndex = -1;
        // The extra step at i == pathCount treats endPos as a portal whose two sides coincide, so
        // the end can still force a last bend.
        for (int i = 1; i <= pathCount; ++i)
        {
            const NavMeshTile* tile = CornerApexTile(*m_Mesh, path[apexIndex]);
            Vector3f portalLeft = endPos, portalRight = endPos;
            if (i < pathCount && NavMeshStatusFailed(GetPortal(path[i - 1], path[i], &portalLeft, &portalRight)))
                return kNavMeshFailure | kNavMeshInvalidParam;
            portalLeft = CornerToTile(tile, portalLeft) - apex;
            portalRight = CornerToTile(tile, portalRight) - apex;
            const Vector3f origin = Vector3f::zero;
            // The funnel tests below rely on the signed area from left to right not being
            // negative.
            if (TriArea2D(origin, portalLeft, portalRight) < 0.0f)
                std::swap(portalLeft, portalRight);
            int cornerIndex = -1;
            Vector3f corner;
            // The new right side has passed over the funnel's left side, so the path must bend
            // there. Right after an apex both sides are zero and so are these areas, which is why
            // the first portal is taken as the funnel.
            if (TriArea2D(origin, left, portalRight) < 0.0f)
                corner = left, cornerIndex = leftIndex;
            else if (TriArea2D(origin, right, portalLeft) > 0.0f)
                corner = right, cornerIndex = rightIndex;
            else
            {
                if (TriArea2D(origin, left, portalLeft) >= 0.0f)
                    left = portalLeft, leftIndex = i;
                if (TriArea2D(origin, right, portalRight) <= 0.0f)
                    right = portalRight, rightIndex = i;
                continue;
            }
            if (cornerIndex < 0)
                continue;
            const Vector3f world = CornerToWorld(tile, apex + corner);
            n = AppendLinkCrossings(apexIndex, cornerIndex, path, n, world, points, flags, refs, capacity);
            if (n == capacity)
            {
                *count = n;
                return kNavMeshSuccess | kNavMeshBufferTooSmall;
            }
            apex = CornerToTile(tile, world);
            apexIndex = cornerIndex;
            left = right = Vector3f::zero;
            leftIndex = rightIndex = -1;
            // Scanning resumes with the portal after the corner's polygon, so portals already
            // passed are judged again from the new apex.
            i = cornerIndex;
        }
    }
    // A last corner on endPos is dropped so the end is not listed twice.
    if (points[n - 1] == endPos)
        --n;
    n = AppendLinkCrossings(apexIndex, pathCount - 1, path, n, endPos, points, flags, refs, capacity);
    // An exactly full buffer also counts as too small: with capacity 2 a straight start-to-end
    // path gives n = 2 and returns here, before kCornerEnd is set.
    if (n == capacity)
    {
        *count = n;
        return kNavMeshSuccess | kNavMeshBufferTooSmall;
    }
    flags[n - 1] = kCornerEnd;
    *count = n;
    return kNavMeshSuccess;
}
