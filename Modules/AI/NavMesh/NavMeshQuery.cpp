/*
 * Answers point, height, nearest-polygon and portal questions on a NavMesh, and holds the hashed
 * node pool and the open-list heap for graph searches. Polygon questions share one path: the
 * reference is resolved to a tile and polygon, the world position is moved into tile space, the
 * outline is solved in x-z, the height comes from the detail triangles, and the result is moved
 * back. Off-mesh references branch off first and use the connection's two endpoints instead.
 * InitPools has to succeed before the pools are used, while the point and portal queries need only
 * the mesh pointer.
 */
#include "Modules/AI/NavMesh/NavMeshQuery.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Modules/AI/NavMesh/NavMeshGeometry.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{

    // Callers keep only the low bits of the result as a bucket number, so the right shifts fold
    // high bits of the reference down into them. Without that, references differing only in their
    // upper bits would share a bucket.
    uint32_t HashSearchNodeRef(PolyRef ref)
    {
        uint64_t k = ref;
        k = k * 0x3FFFFull - 1;
        k ^= k >> 31;
        k *= 21;
        k ^= k >> 11;
        k *= 65;
        k ^= k >> 22;
        return uint32_t(k);
    }

    // Smears the highest set bit of value - 1 into all lower bits, then adds one. 100 becomes 99,
    // then 127, then 128; subtracting first keeps an exact power such as 64 at 64. Zero and
    // negative input give 1.
    int NextPowerOfTwoAtLeast(int value)
    {
        uint32_t v = uint32_t(std::max(value, 1)) - 1;
        v |= v >> 1;
        v |= v >> 2;
        v |= v >> 4;
        v |= v >> 8;
        v |= v >> 16;
        return int(v + 1);
    }

    // Returns raw memory, or null when the allocation fails. No constructor runs, so callers fill
    // the array themselves and test the pointer first.
    template<class T>
    T* AllocSearchArray(int count)
    {
        return static_cast<T*>(
            MallocInternal(sizeof(T) * size_t(count), 16, kMemAI, kAllocateOptionMayFail, __FILE__, __LINE__));
    }
}

namespace
{
    // The point of the polygon outline nearest to p in x-z (p itself when inside), and whether p lies
    // on the polygon.
    Vector3f ClosestPointOnPolygonEdgesXZ(const NavMeshTile& tile, const NavMeshPoly& poly, const Vector3f& p,
        bool& onPolygon)
    {
        const int n = poly.vertCount;
        onPolygon = false;
        if (n == 0)
            return p;
        // Even-odd test: each edge that a ray from p towards +x crosses flips the flag, so an odd
        // number of crossings means inside.
        bool inside = false;
        float best = FLT_MAX, bestT = 0.0f;
        int bestJ = 0, bestI = 0;
        for (int i = 0, j = n - 1; i < n; j = i++)
        {
            const Vector3f vi = NavMeshTileVertex(tile, poly.verts[i]);
            const Vector3f vj = NavMeshTileVertex(tile, poly.verts[j]);
            // The first half is true only when the edge's ends lie on different sides of p.z, so
            // vj.z - vi.z cannot be zero in the division.
            if ((vi.z > p.z) != (vj.z > p.z) && p.x < vi.x + (p.z - vi.z) * (vj.x - vi.x) / (vj.z - vi.z))
                inside = !inside;
            float t;
            const float d = DistancePtSegSqr2D(p, vj, vi, t);
            if (d < best)
            {
                best = d;
                bestT = t;
                bestJ = j;
                bestI = i;
            }
        }
        if (inside)
        {
            onPolygon = true;
            return p;
        }
        const Vector3f vj = NavMeshTileVertex(tile, poly.verts[bestJ]);
        const Vector3f vi = NavMeshTileVertex(tile, poly.verts[bestI]);
        // A point outside by the crossing test still counts as on the polygon when its squared
        // distance to the outline is below FLT_EPSILON. This catches points lying on an edge,
        // where the crossing test can go either way.
        onPolygon = best < FLT_EPSILON;
        // The parameter runs from vj to vi, the order the segment was passed in above. The result
        // has the edge's interpolated y, whereas an inside point keeps its own y.
        return vj + (vi - vj) * bestT;
    }

    // Height of the detail surface under or over pos, in tile space. The first triangle containing
    // pos in x-z decides; failing that, the nearest triangle edge does, so a point slightly
    // outside still gets a height. FLT_MAX means the polygon has no detail triangles.
    float NavMeshPolyHeightInTile(const NavMeshTile& tile, const NavMeshPoly& poly, const Vector3f& pos)
    {
        // The detail mesh is found by the polygon's index, so poly must be an element of
        // tile.polys and not a copy.
        const NavMeshPolyDetail& detail = tile.detailMeshes[&poly - tile.polys];
        for (uint32_t t = 0; t < detail.triCount; ++t)
        {
            // Detail triangles take four 16-bit values each, of which the first three are the
            // corner indices used here.
            const uint16_t* tri = tile.detailTris + (size_t(detail.triBase) + t) * 4;
            float h;
            if (ClosestHeightPointTriangle(pos, NavMeshDetailVertex(tile, poly, detail, tri[0]),
                    NavMeshDetailVertex(tile, poly, detail, tri[1]), NavMeshDetailVertex(tile, poly, detail, tri[2]),
                    h))
                return h;
        }
        if (detail.triCount == 0)
            return FLT_MAX;
        float best = FLT_MAX, bestT = 0.0f, ha = 0.0f, hb = 0.0f;
        for (uint32_t t = 0; t < detail.triCount; ++t)
        {
            const uint16_t* tri = tile.detailTris + (size_t(detail.triBase) + t) * 4;
            const Vector3f v[3] = {NavMeshDetailVertex(tile, poly, detail, tri[0]),
                NavMeshDetailVertex(tile, poly, detail, tri[1]), NavMeshDetailVertex(tile, poly, detail, tri[2])};
            for (int k = 0; k < 3; ++k)
            {
                // (k + 2) % 3 is the corner before k, so the three passes cover the edges 2-0, 0-1
                // and 1-2.
                const Vector3f& a = v[(k + 2) % 3];
                const Vector3f& b = v[k];
                float s;
                const float d = DistancePtSegSqr2D(pos, a, b, s);
                if (d < best)
                {
                    best = d;
                    bestT = s;
                    ha = a.y;
                    hb = b.y;
                }
            }
        }
        return hb * bestT + ha * (1.0f - bestT);
    }
}

// hashSize must be a power of two, because buckets are chosen with the mask m_HashSize - 1. Each
// of the three allocations can fail on its own, hence the separate null tests here and the IsValid
// check by the owner.
SearchNodePool::SearchNodePool(int maxNodes, int hashSize) : m_MaxNodes(maxNodes), m_HashSize(hashSize)
{
    m_Nodes = AllocSearchArray<SearchNode>(maxNodes);
    m_First = AllocSearchArray<uint16_t>(hashSize);
    m_Next = AllocSearchArray<uint16_t>(maxNodes);
    if (m_Nodes)
        std::fill(reinterpret_cast<uint8_t*>(m_Nodes), reinterpret_cast<uint8_t*>(m_Nodes + maxNodes), uint8_t(0));
    if (m_Next)
        std::fill(m_Next, m_Next + maxNodes, kNullIndex);
    Clear();
}

SearchNodePool::~SearchNodePool()
{
    LUDEX_FREE(kMemAI, m_Nodes);
    LUDEX_FREE(kMemAI, m_First);
    LUDEX_FREE(kMemAI, m_Next);
}

// Only the bucket heads and the count are reset. Old nodes and chain links become unreachable and
// are overwritten when GetNode hands out their slots again, so node pointers obtained before a
// Clear must not be kept.
void SearchNodePool::Clear()
{
    if (m_First)
        std::fill(m_First, m_First + m_HashSize, kNullIndex);
    m_NodeCount = 0;
}

SearchNode* SearchNodePool::FindNode(PolyRef id) const
{
    const uint32_t bucket = HashSearchNodeRef(id) & uint32_t(m_HashSize - 1);
    for (uint16_t i = m_First[bucket]; i != kNullIndex; i = m_Next[i])
        if (m_Nodes[i].id == id)
            return &m_Nodes[i];
    return nullptr;
}

// Returns the existing node for id or takes the next free slot, and null when the pool is full.
// Nodes never move, so the pointer holds until Clear or destruction. A new node has pos left as
// the slot had it; the caller sets it.
SearchNode* SearchNodePool::GetNode(PolyRef id)
{
    if (SearchNode* found = FindNode(id))
        return found;
    if (m_NodeCount >= m_MaxNodes)
        return nullptr;
    const uint32_t bucket = HashSearchNodeRef(id) & uint32_t(m_HashSize - 1);
    // The index must stay below kNullIndex, which marks the end of a chain. With at most 65535
    // nodes the last index is 65534, which is why InitPools caps the size there.
    const uint16_t index = uint16_t(m_NodeCount++);
    SearchNode& node = m_Nodes[index];
    node.cost = 0.0f;
    node.total = 0.0f;
    node.parentAndState = 0;
    node.id = id;
    // The new node goes to the front of its bucket's chain. The old head has to be saved in m_Next
    // before it is replaced, or the rest of the chain would be lost.
    m_Next[index] = m_First[bucket];
    m_First[bucket] = index;
    return &node;
}

SearchNodeQueue::SearchNodeQueue(int capacity) : m_Capacity(capacity)
{
    m_Heap = AllocSearchArray<SearchNode*>(capacity);
}

SearchNodeQueue::~SearchNodeQueue()
{
    LUDEX_FREE(kMemAI, m_Heap);
}

// Moves an empty slot up from i, pulling down parents with a larger total, and writes node once at
// the end. Equal totals stop the climb.
void SearchNodeQueue::BubbleUp(int i, SearchNode* node)
{
    int parent = (i - 1) / 2;
    while (i > 0 && m_Heap[parent]->total > node->total)
    {
        m_Heap[i] = m_Heap[parent];
        i = parent;
        parent = (i - 1) / 2;
    }
    m_Heap[i] = node;
}

// Moves the empty slot all the way to the bottom along the smaller child, without comparing
// against node, then lets BubbleUp lift node to its place. m_Size must already exclude the removed
// entry.
void SearchNodeQueue::TrickleDown(int i, SearchNode* node)
{
    int child = i * 2 + 1;
    while (child < m_Size)
    {
        if (child + 1 < m_Size && m_Heap[child]->total > m_Heap[child + 1]->total)
            ++child;
        m_Heap[i] = m_Heap[child];
        i = child;
        child = i * 2 + 1;
    }
    BubbleUp(i, node);
}

// A full heap drops the node without telling the caller. InitPools sizes the heap one above the
// node pool, so it has room as long as a node is pushed only once while it is queued.
void SearchNodeQueue::Push(SearchNode* node)
{
    if (m_Size >= m_Capacity)
        return;
    ++m_Size;
    BubbleUp(m_Size - 1, node);
}

// Takes the node with the lowest total. The heap must not be empty, so test Empty first.
SearchNode* SearchNodeQueue::Pop()
{
    SearchNode* result = m_Heap[0];
    --m_Size;
    // After the decrement m_Heap[m_Size] is the former last entry; it is placed again from the
    // root. When the last node is taken there is nothing to move.
    if (m_Size > 0)
        TrickleDown(0, m_Heap[m_Size]);
    return result;
}

// Restores the order after a queued node's total has gone down; it only moves nodes towards the
// root, so a raised total is not handled. The search for the node is linear, and a node not in the
// heap is ignored.
void SearchNodeQueue::Modify(SearchNode* node)
{
    for (int i = 0; i < m_Size; ++i)
        if (m_Heap[i] == node)
        {
            BubbleUp(i, node);
            return;
        }
}

float GetTraversalCost(const NavMesh& mesh, const QueryFilter& filter, PolyRef ref)
{
    uint32_t flags;
    uint8_t area;
    mesh.GetPolyFlagsAndArea(ref, &flags, &area);
    if (IsOffMeshRef(ref))
    {
        const OffMeshConnection* connection = mesh.GetOffMeshConnection(ref);
        // A modifier of -1 means the connection sets no cost of its own, and the area cost below
        // applies. Other values, zero included, replace the area cost outright.
        if (connection && connection->costModifier != -1.0f)
            return connection->costModifier;
    }
    // The area is a byte and can exceed the 32 entries of areaCosts; such areas cost 1.
    return area < 32 ? filter.areaCosts[area] : 1.0f;
}

NavMeshQuery::NavMeshQuery(const NavMesh* mesh, int maxNodes)
{
    InitPools(mesh, maxNodes);
}

NavMeshQuery::~NavMeshQuery()
{
    FreePools();
}

// The pointers are cleared because InitPools can return before it rebuilds them all, and a later
// FreePools would otherwise delete the same objects again.
void NavMeshQuery::FreePools()
{
    LUDEX_DELETE(m_TinyNodePool, kMemAI);
    LUDEX_DELETE(m_NodePool, kMemAI);
    LUDEX_DELETE(m_OpenList, kMemAI);
    m_TinyNodePool = nullptr;
    m_NodePool = nullptr;
    m_OpenList = nullptr;
}

// Can be called again to change the mesh or the size. With maxNodes of zero or less only the tiny
// pool exists, and the call still succeeds. After a failure, what was built stays until the next
// InitPools or the destructor.
NavMeshStatus NavMeshQuery::InitPools(const NavMesh* mesh, int maxNodes)
{
    FreePools();
    m_Mesh = mesh;
    // The search state holds node pointers that do not survive the freeing of the pools, so it is
    // reset along with them.
    m_Search = PathSearchState{};
    m_TinyNodePool = LUDEX_NEW(SearchNodePool, kMemAI)(64, 32);
    if (!m_TinyNodePool || !m_TinyNodePool->IsValid())
        return kNavMeshFailure | kNavMeshOutOfMemory;
    if (maxNodes <= 0)
        return kNavMeshSuccess;
    maxNodes = std::min(maxNodes, 65535);
    // About four nodes per bucket: 1000 nodes give 250, rounded up to 256 buckets, and a heap of
    // 1001 entries.
    m_NodePool = LUDEX_NEW(SearchNodePool, kMemAI)(maxNodes, NextPowerOfTwoAtLeast(maxNodes / 4));
    if (!m_NodePool || !m_NodePool->IsValid())
        return kNavMeshFailure | kNavMeshOutOfMemory;
    m_OpenList = LUDEX_NEW(SearchNodeQueue, kMemAI)(maxNodes + 1);
    if (!m_OpenList || !m_OpenList->IsValid())
        return kNavMeshFailure | kNavMeshOutOfMemory;
    return kNavMeshSuccess;
}

// For a polygon, pos is used as it stands in tile space and the height is along the tile's y axis;
// ProjectToPoly is the one that converts from world space. For a connection, the height is blended
// between its ends by distance.
NavMeshStatus NavMeshQuery::GetPolyHeight(PolyRef ref, const Vector3f& pos, float* height) const
{
    if (IsOffMeshRef(ref))
    {
        const OffMeshConnection* connection = m_Mesh->GetOffMeshConnection(ref);
        if (!connection)
            return kNavMeshFailure | kNavMeshInvalidParam;
        const Vector3f& a0 = connection->endPoints[0].mapPosition[0];
        const Vector3f& a1 = connection->endPoints[1].mapPosition[0];
        const float d0 = Magnitude(pos - a0), d1 = Magnitude(pos - a1);
        // On both ends at once (a connection whose ends meet) d0 / (d0 + d1) would be NaN: the
        // ends' common height instead.
        const float t = d0 + d1 > 0.0f ? d0 / (d0 + d1) : 0.0f;
        *height = a1.y * t + a0.y * (1.0f - t);
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    *height = NavMeshPolyHeightInTile(*tile, *poly, pos);
    return kNavMeshSuccess;
}

NavMeshStatus NavMeshQuery::ClosestPointOnPoly(PolyRef ref, const Vector3f& pos, Vector3f* closest) const
{
    if (IsOffMeshRef(ref))
    {
        const OffMeshConnection* connection = m_Mesh->GetOffMeshConnection(ref);
        if (!connection)
            return kNavMeshFailure | kNavMeshInvalidParam;
        if (connection->endPoints[0].tileRef == 0 || connection->endPoints[1].tileRef == 0)
            return kNavMeshFailure;
        const Vector3f& a0 = connection->endPoints[0].mapPosition[0];
        const Vector3f& a1 = connection->endPoints[1].mapPosition[0];
        *closest = SqrMagnitude(pos - a0) < SqrMagnitude(pos - a1) ? a0 : a1;
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    bool onPolygon;
    Vector3f point = ClosestPointOnPolygonEdgesXZ(*tile, *poly, NavMeshWorldToTile(*tile, pos), onPolygon);
    point.y = NavMeshPolyHeightInTile(*tile, *poly, point);
    *closest = NavMeshTileToWorld(*tile, point);
    return kNavMeshSuccess;
}

// Skips the height step of ClosestPointOnPoly. A position inside the outline keeps its own
// tile-space height, and one outside gets the height of the nearest outline edge. Connections have
// no outline and take the full version.
NavMeshStatus NavMeshQuery::ClosestPointOnPolyXZ(PolyRef ref, const Vector3f& pos, Vector3f* closest) const
{
    if (IsOffMeshRef(ref))
        return ClosestPointOnPoly(ref, pos, closest);
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    bool onPolygon;
    *closest = NavMeshTileToWorld(*tile,
        ClosestPointOnPolygonEdgesXZ(*tile, *poly, NavMeshWorldToTile(*tile, pos), onPolygon));
    return kNavMeshSuccess;
}

// Moves pos along the tile's up axis onto the surface. Its x-z is not clamped to the polygon, so a
// position outside keeps it and takes the height of the nearest detail edge. The output is set to
// pos first, which is what a failed call leaves behind.
NavMeshStatus NavMeshQuery::ProjectToPoly(Vector3f* projected, PolyRef ref, const Vector3f& pos) const
{
    *projected = pos;
    if (IsOffMeshRef(ref))
    {
        const OffMeshConnection* connection = m_Mesh->GetOffMeshConnection(ref);
        if (!connection)
            return kNavMeshFailure | kNavMeshInvalidParam;
        const Vector3f m0 = (connection->endPoints[0].mapPosition[0] + connection->endPoints[0].mapPosition[1]) * 0.5f;
        const Vector3f m1 = (connection->endPoints[1].mapPosition[0] + connection->endPoints[1].mapPosition[1]) * 0.5f;
        const float d0 = Magnitude(m0 - pos), d1 = Magnitude(m1 - pos);
        // As in GetPolyHeight: on both midpoints at once the common midpoint, not NaN.
        const float t = d0 + d1 > 0.0f ? d0 / (d0 + d1) : 0.0f;
        *projected = m1 * t + m0 * (1.0f - t);
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    Vector3f local = NavMeshWorldToTile(*tile, pos);
    local.y = NavMeshPolyHeightInTile(*tile, *poly, local);
    *projected = NavMeshTileToWorld(*tile, local);
    return kNavMeshSuccess;
}

NavMeshStatus NavMeshQuery::GetPolyUpAxis(PolyRef ref, Vector3f* up) const
{
    if (IsOffMeshRef(ref))
    {
        const OffMeshConnection* connection = m_Mesh->GetOffMeshConnection(ref);
        if (!connection)
            return kNavMeshFailure | kNavMeshInvalidParam;
        *up = connection->axisY;
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    *up = RotateVectorByQuat(tile->rotation, Vector3f::yAxis);
    return kNavMeshSuccess;
}

namespace
{
    // Two best candidates: slot 0 outside every outline (3D distance), slot 1 inside one (vertical).
    class NavMeshFilteredNearest : public NavMeshProcessCallback
    {
    public:
        NavMeshFilteredNearest(const QueryFilter& filter, const Vector3f& center) : m_Filter(filter), m_Center(center)
        {
        }
        void ProcessPolygons(const NavMeshTile* tile, const PolyRef* refs, const NavMeshPoly* const* polys,
            int count) override
        {
            const Vector3f center = NavMeshWorldToTile(*tile, m_Center);
            for (int i = 0; i < count; ++i)
            {
                if (!m_Filter.PassFilter(polys[i]->flags))
                    continue;
                bool onPolygon;
                Vector3f q = ClosestPointOnPolygonEdgesXZ(*tile, *polys[i], center, onPolygon);
                q.y = NavMeshPolyHeightInTile(*tile, *polys[i], q);
                const float d = onPolygon ? (center.y - q.y) * (center.y - q.y) : SqrMagnitude(center - q);
                const int slot = onPolygon ? 1 : 0;
                // A polygon without detail triangles has q.y at FLT_MAX, so its squared distance
                // overflows to infinity and never passes this test.
                if (d < m_Distance[slot])
                {
                    m_Distance[slot] = d;
                    m_Ref[slot] = refs[i];
                    m_Point[slot] = q;
                }
            }
        }

        const QueryFilter& m_Filter;
        Vector3f m_Center;
        float m_Distance[2] = {FLT_MAX, FLT_MAX};
        PolyRef m_Ref[2] = {0, 0};
        Vector3f m_Point[2] = {Vector3f::zero, Vector3f::zero};
    };
}

// Writes a zero reference when nothing qualifies, and then leaves nearestPt untouched. Either
// output pointer may be null.
void NavMeshQuery::FindNearestPoly(const Vector3f& center, const Vector3f& extents, const QueryFilter& filter,
    PolyRef* nearestRef, Vector3f* nearestPt) const
{
    NavMeshFilteredNearest query(filter, center);
    m_Mesh->QueryPolygons(filter.agentTypeID, center, extents, query);
    PolyRef result = 0;
    Vector3f point = Vector3f::zero;
    const Vector3f lo = center - extents, hi = center + extents;
    // Slot 1 is examined last and overwrites slot 0, so a polygon above or below the center beats
    // one beside it: with one 0.1 away sideways and one 2 below, the lower one wins if its point
    // is in the box.
    for (int slot = 0; slot < 2; ++slot)
    {
        const NavMeshTile* tile = query.m_Ref[slot] ? m_Mesh->GetTileByRef(query.m_Ref[slot]) : nullptr;
        if (!tile)
            continue;
        const Vector3f world = NavMeshTileToWorld(*tile, query.m_Point[slot]);
        // The polygon query works on bounds, so a polygon can be reported although its nearest
        // point lies outside the box. The point itself is therefore tested again in world space.
        if (world.x >= lo.x && world.x <= hi.x && world.y >= lo.y && world.y <= hi.y && world.z >= lo.z &&
            world.z <= hi.z)
        {
            result = query.m_Ref[slot];
            point = world;
        }
    }
    if (nearestRef)
        *nearestRef = result;
    if (nearestPt && result)
        *nearestPt = point;
}

// Finds the link from one polygon to the other and returns the part of the edge it opens, in world
// space. The ends follow the edge direction of from, so swapping the two references can swap left
// and right.
NavMeshStatus NavMeshQuery::GetPortal(PolyRef from, PolyRef to, Vector3f* left, Vector3f* right) const
{
    if (IsOffMeshRef(from) || IsOffMeshRef(to))
    {
        const OffMeshConnection* connection = m_Mesh->GetOffMeshConnection(IsOffMeshRef(from) ? from : to);
        if (!connection)
            return kNavMeshFailure;
        for (const NavMeshLink* link = m_Mesh->GetFirstLink(from); link; link = m_Mesh->GetLink(link->next))
        {
            if (link->ref != to)
                continue;
            // For a connection the link's edge number picks one of its two endpoints, so only 0
            // and 1 are valid.
            if (link->edge > 1)
                return kNavMeshFailure;
            const Vector3f& a = connection->endPoints[link->edge].mapPosition[0];
            const Vector3f& b = connection->endPoints[link->edge].mapPosition[1];
            *left = a;
            *right = b;
            if (link->bmin != 0 || link->bmax != 255)
            {
                *left = a + (b - a) * (link->bmin / 255.0f);
                *right = a + (b - a) * std::min(link->bmax / 255.0f, 1.0f);
            }
            return kNavMeshSuccess;
        }
        return kNavMeshFailure;
    }
    const NavMeshTile *fromTile, *toTile;
    const NavMeshPoly *fromPoly, *toPoly;
    if (NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(from, &fromTile, &fromPoly)) ||
        NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(to, &toTile, &toPoly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshLink* link = m_Mesh->GetFirstLink(from);
    if (!link)
        return kNavMeshFailure | kNavMeshInvalidParam;
    for (; link; link = m_Mesh->GetLink(link->next))
    {
        if (link->ref != to || link->edge >= fromPoly->vertCount)
            continue;
        Vector3f a = NavMeshTileVertex(*fromTile, fromPoly->verts[link->edge]);
        Vector3f b = NavMeshTileVertex(*fromTile, fromPoly->verts[(link->edge + 1) % fromPoly->vertCount]);
        if (link->side != kNavMeshLinkInternal && (link->bmin != 0 || link->bmax != 255))
        {
            const Vector3f d = b - a;
            // b is computed first because it needs the unshortened a; moving a beforehand would
            // shift b too.
            b = a + d * std::min(link->bmax / 255.0f, 1.0f);
            a = a + d * (link->bmin / 255.0f);
        }
        *left = NavMeshTileToWorld(*fromTile, a);
        *right = NavMeshTileToWorld(*fromTile, b);
        return kNavMeshSuccess;
    }
    return kNavMeshFailure | kNavMeshInvalidParam;
}
