// Local surface queries around one place: sliding along the surface, ray tracing, the local
// polygons within a radius and the wall segments of a polygon.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Modules/AI/NavMesh/NavMeshGeometry.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"

namespace
{
    constexpr int kLocalQueueSize = 48;
    constexpr int kLocalNeighboursPerEdge = 4;
    constexpr int kMaxSegmentIntervals = 16;
    // A ray crosses at most this many polygons (bounds a walk over malformed neighbour data).
    constexpr int kMaxRayPolygons = 1 << 16;

    // First-in, first-out, so the walks below spread outward polygon by polygon. Push does not
    // check for room and PopFront needs an entry; the callers test count before both.
    struct LocalWalkQueue
    {
        SearchNode* nodes[kLocalQueueSize];
        int count = 0;

        void Push(SearchNode* node) { nodes[count++] = node; }
        SearchNode* PopFront()
        {
            SearchNode* front = nodes[0];
            std::copy(nodes + 1, nodes + count, nodes);
            --count;
            return front;
        }
    };

    void StoreWallSegment(float* segments, PolyRef* segmentRefs, int& n, int maxSegments, NavMeshStatus& status,
        const Vector3f& a, const Vector3f& b, PolyRef ref)
    {
        // A full buffer drops the segment but lets the caller's walk go on, and the status records
        // the loss.
        if (n >= maxSegments)
        {
            status |= kNavMeshBufferTooSmall;
            return;
        }
        float* s = segments + size_t(n) * 6;
        s[0] = a.x, s[1] = a.y, s[2] = a.z, s[3] = b.x, s[4] = b.y, s[5] = b.z;
        if (segmentRefs)
            segmentRefs[n] = ref;
        ++n;
    }

    // Collinear edges of one polygon give the same exit parameter and the first of them is named;
    // the edge that holds the exit point is the one the ray leaves by.
    int RayLeavingEdge(const Vector3f* verts, int count, const Vector3f& start, const Vector3f& end, float tmax,
        int leaving)
    {
        const Vector3f exit = start + (end - start) * tmax;
        float t;
        float best = DistancePtSegSqr2D(exit, verts[leaving], verts[(leaving + 1) % count], t);
        // The search runs only while the best edge is more than 1e-5 units from the exit point, so
        // a correctly named edge is kept at once.
        for (int k = 0; k < count && best > 1e-10f; ++k)
        {
            const float d = DistancePtSegSqr2D(exit, verts[k], verts[(k + 1) % count], t);
            if (d < best)
            {
                best = d;
                leaving = k;
            }
        }
        return leaving;
    }

    // Separating axis test for two convex polygons in x-z: they are apart as soon as one edge
    // normal splits their projections. The 1e-4 slack makes polygons that merely touch count as
    // apart. The axes are not normalised, so the slack shrinks with edge length: across an edge 2
    // units long it is 0.00005 units.
    bool LocalPolygonsOverlap(const Vector3f* a, int na, const Vector3f* b, int nb)
    {
        const Vector3f* polys[2] = {a, b};
        const int counts[2] = {na, nb};
        for (int which = 0; which < 2; ++which)
        {
            const Vector3f* v = polys[which];
            const int n = counts[which];
            for (int i = 0, j = n - 1; i < n; j = i++)
            {
                const Vector3f axis(v[i].z - v[j].z, 0.0f, v[j].x - v[i].x);
                float amin, amax, bmin, bmax;
                ProjectPolygonOnAxis(axis, a, na, amin, amax);
                ProjectPolygonOnAxis(axis, b, nb, bmin, bmax);
                if (amax - 1e-4f < bmin || amin + 1e-4f > bmax)
                    return false;
            }
        }
        return true;
    }
}

// Keeps intervals that do not overlap in rising order by placing the new one before the first
// whose tmin is not below its tmax: 100..200 goes between 0..100 and 200..255. At the limit the
// new interval is dropped and the count stays the same. The array needs room for
// kMaxSegmentIntervals entries.
int InsertSegmentInterval(SegmentInterval* intervals, int count, int16_t tmin, int16_t tmax, PolyRef ref)
{
    if (count >= kMaxSegmentIntervals)
        return kMaxSegmentIntervals;
    int at = 0;
    while (at < count && intervals[at].tmin < tmax)
        ++at;
    std::copy_backward(intervals + at, intervals + count, intervals + count + 1);
    intervals[at] = SegmentInterval{ref, tmin, tmax};
    return count + 1;
}

// Needs at least one vertex, as the first one seeds the range; y takes no part.
void ProjectPolygonOnAxis(const Vector3f& axis, const Vector3f* verts, int count, float& rmin, float& rmax)
{
    rmin = rmax = axis.x * verts[0].x + axis.z * verts[0].z;
    for (int i = 1; i < count; ++i)
    {
        const float d = axis.x * verts[i].x + axis.z * verts[i].z;
        rmin = std::min(rmin, d);
        rmax = std::max(rmax, d);
    }
}

// Runs the const form on the query's own node pool, which it clears, so two calls on one query
// must not overlap in time.
NavMeshStatus NavMeshQuery::SlideAlongSurface(PolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
    const QueryFilter& filter, Vector3f* resultPos, PolyRef* visited, int* visitedCount, int maxVisited)
{
    return static_cast<const NavMeshQuery*>(this)->SlideAlongSurface(startRef, startPos, endPos, filter, resultPos,
        visited, visitedCount, maxVisited, *m_TinyNodePool);
}

// Walks breadth-first from startRef until a polygon holds the target in x-z, and otherwise settles
// for the nearest point on the edges where the walk could not go on. The only search state is in
// the given pool, which is cleared first. The early failure returns leave resultPos unwritten.
NavMeshStatus NavMeshQuery::SlideAlongSurface(PolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
    const QueryFilter& filter, Vector3f* resultPos, PolyRef* visited, int* visitedCount, int maxVisited,
    SearchNodePool& pool) const
{
    *visitedCount = 0;
    const NavMeshTile* tile;
    const NavMeshPoly* startPoly;
    if (startRef == 0 || NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(startRef, &tile, &startPoly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (!filter.PassFilter(startPoly->flags))
        return kNavMeshFailure;
    const Vector3f start = NavMeshWorldToTile(*tile, startPos);
    const Vector3f target = NavMeshWorldToTile(*tile, endPos);
    pool.Clear();
    SearchNode* startNode = pool.GetNode(startRef);
    startNode->cost = 0.0f;
    startNode->total = 0.0f;
    startNode->parentAndState = SearchNode::kClosed;
    // The walk stays inside a circle that has the move as its diameter. A move from (0, 0, 0) to
    // (4, 0, 0) gives centre (2, 0, 0) and radius 2.001; the small margin keeps edges that touch
    // the end points within reach.
    const Vector3f center = (start + target) * 0.5f;
    const float radius = Magnitude(target - start) * 0.5f + 0.001f;
    const float radiusSqr = radius * radius;
    SearchNode* bestNode = nullptr;
    Vector3f bestPos = start;
    float bestDistance = FLT_MAX;
    LocalWalkQueue queue;
    queue.Push(startNode);
    while (queue.count > 0)
    {
        SearchNode* current = queue.PopFront();
        Vector3f verts[kNavMeshVertsPerPoly];
        PolyRef neighbours[kNavMeshVertsPerPoly * kLocalNeighboursPerEdge];
        const int n = m_Mesh->GetPolyGeometry(current->id, verts, neighbours, kLocalNeighboursPerEdge);
        if (n == 0)
            continue;
        // The strict comparison counts a target on an edge as inside, so the walk ends there and
        // does not look for a neighbour.
        bool outside = false;
        for (int i = 0, j = n - 1; i < n && !outside; j = i++)
            outside = (target.x - verts[j].x) * (verts[i].z - verts[j].z) <
                (target.z - verts[j].z) * (verts[i].x - verts[j].x);
        if (!outside)
        {
            bestNode = current;
            // The target is taken as it is, so its height comes from endPos and is not fitted to
            // the polygon.
            bestPos = target;
            break;
        }
        for (int i = 0, j = n - 1; i < n; j = i++)
        {
            int accepted = 0;
            for (int k = 0; k < kLocalNeighboursPerEdge; ++k)
            {
                const PolyRef ref = neighbours[j * kLocalNeighboursPerEdge + k];
                if (ref == 0)
                    break;
                SearchNode* node = pool.GetNode(ref);
                if (!node || (node->parentAndState & SearchNode::kClosed))
                    continue;
                float t;
                if (!filter.PassFilter(m_Mesh->GetPolyFlags(ref)) ||
                    DistancePtSegSqr2D(center, verts[j], verts[i], t) > radiusSqr)
                    continue;
                // With the queue full the neighbour stays open and may be queued later from
                // another polygon. It still counts as accepted, so the edge is not mistaken for a
                // wall.
                if (queue.count < kLocalQueueSize)
                {
                    node->parentAndState = SearchNode::kClosed;
                    node->SetParent(pool.GetNodeIndex(current));
                    queue.Push(node);
                }
                ++accepted;
            }
            // The edge becomes a place to stop only if no neighbour was accepted across it: there
            // is none, the filter refuses it, the edge lies outside the circle, or the neighbour
            // is closed already or got no node.
            if (accepted > 0)
                continue;
            float t;
            const float d = DistancePtSegSqr2D(target, verts[j], verts[i], t);
            if (d < bestDistance)
            {
                bestDistance = d;
                bestPos = verts[j] + (verts[i] - verts[j]) * t;
                bestNode = current;
            }
        }
    }
    NavMeshStatus status = kNavMeshSuccess;
    // Following the parents gives the polygons from the best one back to the start, so they are
    // written out in reverse. bestNode stays null when the start polygon yields no geometry; the
    // result is then the start position with nothing visited.
    if (bestNode)
    {
        PolyRef chain[64];
        int length = 0;
        for (const SearchNode* node = bestNode; node && length < 64; node = pool.GetNodeAtIndex(node->Parent()))
            chain[length++] = node->id;
        int written = 0;
        for (int i = length - 1; i >= 0; --i)
        {
            visited[written++] = chain[i];
            // The flag is also set when the chain just fits: three polygons with maxVisited 3 are
            // all written and still reported as too small.
            if (written >= maxVisited)
            {
                status |= kNavMeshBufferTooSmall;
                break;
            }
        }
        *visitedCount = written;
    }
    *resultPos = NavMeshTileToWorld(*tile, bestPos);
    return status;
}

// Steps from polygon to polygon through the edge the ray leaves by, until the ray ends or no
// passable neighbour lies behind that edge. Hitting a wall is still a success; hit->t below 1
// tells how far the ray came. visited and visitedCount may be null.
NavMeshStatus NavMeshQuery::TraceRay(PolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
    const QueryFilter& filter, NavMeshRayHit* hit, PolyRef* visited, int* visitedCount, int maxVisited) const
{
    *hit = NavMeshRayHit{};
    if (visitedCount)
        *visitedCount = 0;
    const NavMeshTile* startTile;
    const NavMeshPoly* startPoly;
    // A polygon index its tile does not hold is refused like a missing tile, not traced as success.
    if (startRef == 0 || NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(startRef, &startTile, &startPoly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    hit->lastPoly = startRef;
    const Vector3f start = NavMeshWorldToTile(*startTile, startPos);
    const Vector3f end = NavMeshWorldToTile(*startTile, endPos);
    NavMeshStatus status = kNavMeshSuccess;
    PolyRef current = startRef;
    float t = 0.0f, costSum = 0.0f;
    int n = 0;
    Vector3f normal = Vector3f::zero;
    for (int steps = 0;; ++steps)
    {
        Vector3f verts[kNavMeshVertsPerPoly];
        const int nv = m_Mesh->GetPolyGeometry(current, verts, nullptr, 0);
        if (nv == 0 || steps >= kMaxRayPolygons)
        {
            hit->blockingPoly = current;
            break;
        }
        float tmin, tmax;
        int entering, leaving;
        const bool intersects = IntersectSegmentPoly2D(start, end, verts, nv, tmin, tmax, entering, leaving);
        // Rounding can put the start on or just outside an edge of its own polygon, where the clip
        // gives tmax <= 0 and may report a miss. The ray may still leave through that edge; in
        // later polygons a miss ends the trace.
        if (!(leaving == -1 || intersects || (current == startRef && tmax <= 0.0f)))
        {
            hit->blockingPoly = current;
            break;
        }
        // Only progress beyond the farthest point so far is charged, so t never moves back and no
        // stretch is paid for twice.
        if (t < tmax)
        {
            const uint8_t area = m_Mesh->GetPolyArea(current);
            costSum += (tmax - t) * (area < 32 ? filter.areaCosts[area] : 1.0f);
            t = tmax;
        }
        if (visited && n < maxVisited)
            visited[n++] = current;
        else if (visited)
            status |= kNavMeshBufferTooSmall;
        hit->lastPoly = current;
        // No leaving edge means the ray ends inside this polygon.
        if (leaving == -1)
        {
            t = 1.0f;
            hit->blockingPoly = current;
            break;
        }
        leaving = RayLeavingEdge(verts, nv, start, end, tmax, leaving);
        const Vector3f& v0 = verts[leaving];
        const Vector3f& v1 = verts[(leaving + 1) % nv];
        PolyRef next = 0;
        for (const NavMeshLink* link = m_Mesh->GetFirstLink(current); link; link = m_Mesh->GetLink(link->next))
        {
            if (IsOffMeshRef(link->ref) || link->edge != leaving)
                continue;
            // An internal link or one spanning the whole edge needs no position test. Other links
            // cover just a part of the edge, and several may share it.
            if (link->side == kNavMeshLinkInternal || (link->bmin == 0 && link->bmax == 255))
            {
                next = link->ref;
                break;
            }
            const bool alongZ = link->side == 0 || link->side == 4;
            if (!alongZ && link->side != 2 && link->side != 6)
                continue;
            const float a = alongZ ? v0.z : v0.x, b = alongZ ? v1.z : v1.x;
            // bmin and bmax are 255ths of the edge: on an edge from z = 0 to z = 51, the values 50
            // and 100 cover z = 10 to 20, so a ray leaving at z = 15 takes this link. An edge
            // running the other way makes lo larger than hi, hence the min and max below.
            const float lo = a + (b - a) * (link->bmin / 255.0f), hi = a + (b - a) * (link->bmax / 255.0f);
            const float at = alongZ ? start.z + (end.z - start.z) * tmax : start.x + (end.x - start.x) * tmax;
            if (at >= std::min(lo, hi) && at <= std::max(lo, hi))
            {
                next = link->ref;
                break;
            }
        }
        if (next != 0 && filter.PassFilter(m_Mesh->GetPolyFlags(next)))
        {
            current = next;
            continue;
        }
        const float ex = v1.x - v0.x, ez = v1.z - v0.z;
        const float lengthSqr = ex * ex + ez * ez;
        // This normal is horizontal and points back into the polygon the ray was leaving. An edge
        // without length keeps the zero normal.
        if (lengthSqr > 0.0f)
            normal = Vector3f(ez, 0.0f, -ex) / std::sqrt(lengthSqr);
        // Zero at a border without a neighbour, or the polygon the filter refused. A ray that
        // reached its end names the polygon it ended in instead, so hit->t has to tell the cases
        // apart.
        hit->blockingPoly = next;
        break;
    }
    hit->t = t;
    hit->normal = startTile->transformed ? RotateVectorByQuat(startTile->rotation, normal) : normal;
    // costSum adds up fractions of the ray, so the full length scales it: 0.4 at cost 1 and 0.6 at
    // cost 3 make 2.2, which is 22 for a ray of 10 units.
    hit->pathCost = costSum * Magnitude(endPos - startPos);
    if (visitedCount)
        *visitedCount = n;
    return status;
}

// Spreads from startRef over links whose portal comes within radius of center in x-z, leaving out
// polygons that lie over or under ones already collected. The start is listed first with parent 0
// and is not checked against the filter or the radius. The shared tiny node pool is cleared, so a
// slide on the same query must not run at the same time.
NavMeshStatus NavMeshQuery::CollectLocalPolygons(PolyRef startRef, const Vector3f& center, float radius,
    const QueryFilter& filter, PolyRef* refs, PolyRef* parents, int* count, int maxCount)
{
    *count = 0;
    if (startRef == 0 || IsOffMeshRef(startRef) || !m_Mesh->IsValidPolyRef(startRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    SearchNodePool& pool = *m_TinyNodePool;
    pool.Clear();
    SearchNode* startNode = pool.GetNode(startRef);
    startNode->parentAndState = SearchNode::kClosed;
    NavMeshStatus status = kNavMeshSuccess;
    int n = 0;
    if (maxCount < 1)
        status |= kNavMeshBufferTooSmall;
    else
    {
        refs[0] = startRef;
        if (parents)
            parents[0] = 0;
        n = 1;
    }
    LocalWalkQueue queue;
    queue.Push(startNode);
    const float radiusSqr = radius * radius;
    while (queue.count > 0)
    {
        SearchNode* current = queue.PopFront();
        for (const NavMeshLink* link = m_Mesh->GetFirstLink(current->id); link; link = m_Mesh->GetLink(link->next))
        {
            const PolyRef target = link->ref;
            if (target == 0 || IsOffMeshRef(target))
                continue;
            SearchNode* node = pool.GetNode(target);
            if (!node || (node->parentAndState & SearchNode::kClosed))
                continue;
            if (!filter.PassFilter(m_Mesh->GetPolyFlags(target)))
                continue;
            Vector3f left, right;
            float t;
            // A polygon whose portal is too far away stays open, because a nearer portal of
            // another polygon may still lead to it.
            if (NavMeshStatusFailed(GetPortal(current->id, target, &left, &right)) ||
                DistancePtSegSqr2D(center, left, right, t) > radiusSqr)
                continue;
            // Closed before the overlap test, so a polygon refused there is not tried again from
            // another side.
            node->parentAndState = SearchNode::kClosed;
            node->SetParent(pool.GetNodeIndex(current));
            Vector3f a[kNavMeshVertsPerPoly];
            const int na = m_Mesh->GetPolyGeometry(target, a, nullptr, 0);
            bool overlaps = false;
            for (int r = 0; r < n && !overlaps && na > 0; ++r)
            {
                // Collected polygons linked to the current one are not tested, since neighbours
                // around it may meet without being stacked floors.
                bool adjacent = false;
                for (const NavMeshLink* l = m_Mesh->GetFirstLink(current->id); l && !adjacent;
                     l = m_Mesh->GetLink(l->next))
                    adjacent = l->ref == refs[r];
                if (adjacent)
                    continue;
                Vector3f b[kNavMeshVertsPerPoly];
                const int nb = m_Mesh->GetPolyGeometry(refs[r], b, nullptr, 0);
                overlaps = nb > 0 && LocalPolygonsOverlap(a, na, b, nb);
            }
            if (overlaps)
                continue;
            if (n < maxCount)
            {
                refs[n] = target;
                if (parents)
                    parents[n] = current->id;
                ++n;
            }
            else
                status |= kNavMeshBufferTooSmall;
            // A polygon that finds the queue full is still listed, but the walk does not continue
            // through it. One that finds refs full can still be walked through.
            if (queue.count < kLocalQueueSize)
                queue.Push(node);
        }
    }
    *count = n;
    return status;
}

// Without segmentRefs only the walls are returned. With it, passages are returned too, each with
// the polygon behind it, and walls carry ref 0.
NavMeshStatus NavMeshQuery::CollectWallSegments(PolyRef ref, const QueryFilter& filter, float* segments,
    PolyRef* segmentRefs, int* count, int maxSegments) const
{
    *count = 0;
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (IsOffMeshRef(ref) || NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    NavMeshStatus status = kNavMeshSuccess;
    int n = 0;
    const PolyRef base = m_Mesh->GetTileRef(tile);
    const int nv = poly->vertCount;
    for (int i = 0, j = nv - 1; i < nv; j = i++)
    {
        const Vector3f vj = NavMeshTileVertex(*tile, poly->verts[j]);
        const Vector3f vi = NavMeshTileVertex(*tile, poly->verts[i]);
        if (poly->neis[j] & kNavMeshExternalLink)
        {
            // Two slots more than the insert limit leave room for the end markers, which is why
            // insertion starts at intervals + 1.
            SegmentInterval intervals[kMaxSegmentIntervals + 2];
            int ni = 0;
            for (const NavMeshLink* link = m_Mesh->GetFirstLink(ref); link; link = m_Mesh->GetLink(link->next))
            {
                if (link->edge != j || link->ref == 0 || IsOffMeshRef(link->ref) ||
                    !filter.PassFilter(m_Mesh->GetPolyFlags(link->ref)))
                    continue;
                ni = InsertSegmentInterval(intervals + 1, ni, link->bmin, link->bmax, link->ref);
            }
            // The markers end at 0 and begin at 255, so gaps at both ends of the edge show up like
            // gaps between links. One link over 50..200 leaves walls over 0..50 and 200..255; with
            // no link at all the whole edge is a wall.
            intervals[0] = SegmentInterval{0, -1, 0};
            intervals[ni + 1] = SegmentInterval{0, 255, 256};
            ni += 2;
            for (int k = 1; k < ni; ++k)
            {
                // The closing marker has ref 0 and so is not stored as a passage.
                if (segmentRefs && intervals[k].ref)
                    StoreWallSegment(segments, segmentRefs, n, maxSegments, status,
                        vj + (vi - vj) * (intervals[k].tmin / 255.0f), vj + (vi - vj) * (intervals[k].tmax / 255.0f),
                        intervals[k].ref);
                if (intervals[k - 1].tmax != intervals[k].tmin)
                    StoreWallSegment(segments, segmentRefs, n, maxSegments, status,
                        vj + (vi - vj) * (intervals[k - 1].tmax / 255.0f),
                        vj + (vi - vj) * (intervals[k].tmin / 255.0f), 0);
            }
            continue;
        }
        // neis holds the polygon index plus one, with 0 for no neighbour, so a value of 5 means
        // polygon 4 of the same tile.
        const PolyRef neighbour = poly->neis[j] ? base | PolyRef(poly->neis[j] - 1) : 0;
        if (segmentRefs)
            StoreWallSegment(segments, segmentRefs, n, maxSegments, status, vj, vi, neighbour);
        else if (!(neighbour && filter.PassFilter(m_Mesh->GetPolyFlags(neighbour))))
            StoreWallSegment(segments, segmentRefs, n, maxSegments, status, vj, vi, 0);
    }
    *count = n;
    return status;
}
