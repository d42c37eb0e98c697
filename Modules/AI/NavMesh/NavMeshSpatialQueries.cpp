// Box, nearest-polygon and segment look-ups over all tile surfaces, independent of any filter.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMesh/NavMeshGeometry.h"

namespace
{
    // Upper limit of polygons per callback call. A tile with more hits calls ProcessPolygons
    // several times, so callbacks have to keep their results across calls.
    constexpr int kQueryBatchSize = 32;

    // Half extents of the axis-aligned box, in the rotated frame, that encloses the world box. The
    // absolute values of the three turned half axes are added: a quarter turn about y makes (3, 1,
    // 2) into (2, 1, 3), and an eighth turn makes (1, 1, 1) about (1.41, 1, 1.41).
    Vector3f InverseRotatedExtent(const Quaternionf& rotation, const Vector3f& e)
    {
        const Quaternionf inverse = Inverse(rotation);
        return Abs(RotateVectorByQuat(inverse, Vector3f(e.x, 0, 0))) +
            Abs(RotateVectorByQuat(inverse, Vector3f(0, e.y, 0))) +
            Abs(RotateVectorByQuat(inverse, Vector3f(0, 0, e.z)));
    }

    // Rounds minima down to even and maxima up to odd numbers, so the quantised box never gets
    // smaller than the real one. With bmin 0 and factor 10, the value 1.37 gives 13.7, hence 12 as
    // a minimum and 15 as a maximum.
    uint16_t QuantiseBVValue(float value, float bmin, float bmax, float factor, bool maximum)
    {
        const float clamped = std::clamp(value, bmin, bmax);
        float q = (clamped - bmin) * factor;
        if (maximum)
            q += 1.0f;
        // Written as a negation so that NaN also ends up as 0; converting NaN to an integer would
        // be undefined.
        if (!(q >= 0.0f))
            q = 0.0f;
        if (q > 65535.0f)
            q = 65535.0f;
        const uint32_t integer = uint32_t(q);
        return maximum ? uint16_t(integer | 1) : uint16_t(integer & 0xFFFE);
    }

    // The point of the polygon's detail surface nearest to p, all in tile space.
    void ClosestPointOnPolyDetailImpl(const NavMeshTile& tile, uint32_t polyIndex, const Vector3f& p, Vector3f& closest)
    {
        const NavMeshPoly& poly = tile.polys[polyIndex];
        const NavMeshPolyDetail& detail = tile.detailMeshes[polyIndex];
        float best = FLT_MAX;
        closest = p;
        for (uint32_t t = 0; t < detail.triCount; ++t)
        {
            const uint16_t* tri = tile.detailTris + (size_t(detail.triBase) + t) * 4;
            const Vector3f a = NavMeshDetailVertex(tile, poly, detail, tri[0]);
            const Vector3f b = NavMeshDetailVertex(tile, poly, detail, tri[1]);
            const Vector3f c = NavMeshDetailVertex(tile, poly, detail, tri[2]);
            const Vector3f point = ClosestPtPointTriangle(p, a, b, c);
            const float d = SqrMagnitude(point - p);
            if (d < best)
            {
                best = d;
                closest = point;
            }
        }
    }

    // Keeps the one closest polygon over all batches and tiles. The best point is stored in the
    // space of its tile, which is why the tile is stored beside it for the conversion back. On
    // equal distance the first one found stays.
    class NavMeshNearestQuery : public NavMeshProcessCallback
    {
    public:
        explicit NavMeshNearestQuery(const Vector3f& center) : m_Center(center) {}
        void ProcessPolygons(const NavMeshTile* tile, const PolyRef* refs, const NavMeshPoly* const* polys,
            int count) override
        {
            const Vector3f center = NavMeshWorldToTile(*tile, m_Center);
            for (int i = 0; i < count; ++i)
            {
                Vector3f closest;
                // The polygon's index is recovered from its address, so the callback relies on
                // polys pointing into tile->polys.
                ClosestPointOnPolyDetailImpl(*tile, uint32_t(polys[i] - tile->polys), center, closest);
                const float d = SqrMagnitude(closest - center);
                if (d < m_BestDistance)
                {
                    m_BestDistance = d;
                    m_BestPoint = closest;
                    m_BestRef = refs[i];
                    m_BestTile = tile;
                }
            }
        }
        Vector3f m_Center;
        float m_BestDistance = FLT_MAX;
        Vector3f m_BestPoint = Vector3f::zero;
        PolyRef m_BestRef = 0;
        const NavMeshTile* m_BestTile = nullptr;
    };

    // Clips the segment against each reported polygon in the x-z plane and records the covered
    // range as two fractions of the segment. Entries come in the order tiles and polygons are
    // visited, not sorted along the segment. ranges needs room for 2 * maxCount floats.
    class NavMeshOverlapQuery : public NavMeshProcessCallback
    {
    public:
        NavMeshOverlapQuery(const NavMesh& mesh, const Vector3f& start, const Vector3f& end, PolyRef* refs,
            float* ranges, int maxCount)
            : m_Mesh(mesh), m_Start(start), m_End(end), m_Refs(refs), m_Ranges(ranges), m_MaxCount(maxCount)
        {
        }
        void ProcessPolygons(const NavMeshTile* tile, const PolyRef* refs, const NavMeshPoly* const*,
            int count) override
        {
            const Vector3f start = NavMeshWorldToTile(*tile, m_Start);
            const Vector3f end = NavMeshWorldToTile(*tile, m_End);
            for (int i = 0; i < count; ++i)
            {
                Vector3f verts[kNavMeshVertsPerPoly];
                const int n = m_Mesh.GetPolyGeometry(refs[i], verts, nullptr, 0);
                if (n == 0)
                    continue;
                float tmin, tmax;
                int entering, leaving;
                if (!IntersectSegmentPoly2D(start, end, verts, n, tmin, tmax, entering, leaving))
                    continue;
                tmin = std::clamp(tmin, 0.0f, 1.0f);
                tmax = std::clamp(tmax, 0.0f, 1.0f);
                // Drops polygons the segment only touches at a point, for example with a range
                // from 0.25 to 0.25, and those it would reach only beyond its ends.
                if (tmax <= tmin)
                    continue;
                // Once the arrays are full, further hits are dropped, and the count alone does not
                // tell whether there were more.
                if (m_Count >= m_MaxCount)
                    return;
                m_Refs[m_Count] = refs[i];
                m_Ranges[2 * m_Count] = tmin;
                m_Ranges[2 * m_Count + 1] = tmax;
                ++m_Count;
            }
        }
        const NavMesh& m_Mesh;
        Vector3f m_Start, m_End;
        PolyRef* m_Refs;
        float* m_Ranges;
        int m_MaxCount;
        int m_Count = 0;
    };
}

// Works in tile space on both sides. poly must be an element of tile.polys, since its index also
// selects the detail mesh.
void ClosestPointOnPolyDetail(const NavMeshTile& tile, const NavMeshPoly& poly, const Vector3f& point,
    Vector3f& closest)
{
    ClosestPointOnPolyDetailImpl(tile, uint32_t(&poly - tile.polys), point, closest);
}

// Goes from surface to tile to polygon: the world box is cut to the surface bounds, turned into
// the surface's frame, converted to a range of tile cells, and handed to QueryPolygonsInTile for
// each tile there. The turned box encloses the original, so callbacks can receive polygons
// slightly outside the requested box.
void NavMesh::QueryPolygons(int32_t agentTypeID, const Vector3f& center, const Vector3f& halfExtents,
    NavMeshProcessCallback& callback) const
{
    const Vector3f qmin = center - halfExtents, qmax = center + halfExtents;
    for (const TileSurface& surface : m_Surfaces)
    {
        if ((agentTypeID != -1 && surface.settings.agentTypeID != agentTypeID) || surface.tileMap.empty())
            continue;
        const Vector3f lo = max(qmin, surface.bounds.m_Min), hi = min(qmax, surface.bounds.m_Max);
        // The negated form also skips the surface when a compared coordinate is NaN, since such
        // comparisons are false.
        if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z))
            continue;
        // Halved before adding: boxes near the float range must not overflow to infinity.
        const Vector3f worldCenter = lo * 0.5f + hi * 0.5f, worldExtent = hi * 0.5f - lo * 0.5f;
        const Vector3f c = RotateVectorByQuat(Inverse(surface.rotation), worldCenter - surface.position);
        const Vector3f e = InverseRotatedExtent(surface.rotation, worldExtent);
        // Guards the cell computation below, where an infinite or NaN value has no meaningful
        // cell.
        if (!IsFinite(c) || !IsFinite(e))
            continue;
        const float size = surface.settings.cellSize * float(surface.settings.tileSize);
        // The cells are clamped to the columns and rows the map holds: a far-out box lands on column
        // 2^31-1, and the walk counts in 64 bits so it cannot step past the last one.
        const int64_t x0 = std::max<int64_t>(NavMeshFloorToInt((c.x - e.x) / size), surface.tileMap.front().x);
        const int64_t x1 = std::min<int64_t>(NavMeshFloorToInt((c.x + e.x) / size), surface.tileMap.back().x);
        const int64_t y0 = std::max<int64_t>(NavMeshFloorToInt((c.z - e.z) / size), surface.minRow);
        const int64_t y1 = std::min<int64_t>(NavMeshFloorToInt((c.z + e.z) / size), surface.maxRow);
        if (x0 > x1 || y0 > y1)
            continue;
        // Cells in column then row order; a range wider than the tile map walks the map instead.
        const int64_t columns = x1 - x0 + 1, rows = y1 - y0 + 1, tiles = int64_t(surface.tileMap.size());
        // Tests columns * rows <= tiles by division, so the product cannot overflow. With 100
        // tiles and 7 columns, 14 rows are looked up cell by cell, while 15 rows would be 105
        // look-ups and walk the map instead.
        if (columns <= tiles && rows <= tiles / columns)
        {
            for (int64_t x = x0; x <= x1; ++x)
                for (int64_t y = y0; y <= y1; ++y)
                    if (const NavMeshTile* tile = GetTileAt(surface.surfaceID, int32_t(x), int32_t(y)))
                        QueryPolygonsInTile(tile, c, e, callback);
            continue;
        }
        for (const TileSurface::TileLocation& location : surface.tileMap)
        {
            if (location.x < x0 || location.x > x1 || location.y < y0 || location.y > y1)
                continue;
            QueryPolygonsInTile(&m_Tiles[uint32_t(location.tileIndex)], c, e, callback);
        }
    }
}

// Takes the box in the surface's frame and compares it directly with the tile's own bounds and
// vertices. A null tile or one without a header yields nothing.
void NavMesh::QueryPolygonsInTile(const NavMeshTile* tile, const Vector3f& center, const Vector3f& halfExtents,
    NavMeshProcessCallback& callback) const
{
    if (!tile || !tile->header)
        return;
    const NavMeshDataHeader& h = *tile->header;
    const Vector3f qmin = center - halfExtents, qmax = center + halfExtents;
    const PolyRef base = GetTileRef(tile);
    PolyRef refs[kQueryBatchSize];
    const NavMeshPoly* polys[kQueryBatchSize];
    int n = 0;
    // Flushes a full batch before adding the next polygon, so the last batch is still waiting when
    // the walk ends. 70 hits arrive as 32, 32 and 6.
    const auto emit = [&](int32_t index) {
        if (n == kQueryBatchSize)
        {
            callback.ProcessPolygons(tile, refs, polys, n);
            n = 0;
        }
        // The polygon index occupies the low bits of a reference, which the tile's base reference
        // leaves free.
        refs[n] = base | PolyRef(index);
        polys[n] = &tile->polys[index];
        ++n;
    };
    // Both branches compare bounding boxes only; exact tests are left to the callback. The tree
    // branch uses the same quantised units as the stored nodes.
    if (tile->bvTree)
    {
        uint16_t bmin[3], bmax[3];
        for (int k = 0; k < 3; ++k)
        {
            bmin[k] = QuantiseBVValue(qmin[k], h.bmin[k], h.bmax[k], h.bvQuantFactor, false);
            bmax[k] = QuantiseBVValue(qmax[k], h.bmin[k], h.bmax[k], h.bvQuantFactor, true);
        }
        for (int32_t i = 0; i < h.bvNodeCount;)
        {
            const NavMeshBVNode& node = tile->bvTree[i];
            const bool overlap = bmin[0] <= node.bmax[0] && bmax[0] >= node.bmin[0] && bmin[1] <= node.bmax[1] &&
                bmax[1] >= node.bmin[1] && bmin[2] <= node.bmax[2] && bmax[2] >= node.bmin[2];
            const bool leaf = node.i >= 0;
            if (leaf && overlap)
                emit(node.i);
            // The tree is a flat depth-first array without a stack. An inner node stores the
            // negated size of its subtree in i, so a miss at node 4 with i = -7 continues at node
            // 11. A hit or a leaf moves on to the next node.
            i += (overlap || leaf) ? 1 : -node.i;
        }
    }
    else
    {
        for (int32_t p = 0; p < h.polyCount; ++p)
        {
            const NavMeshPoly& poly = tile->polys[p];
            if (poly.vertCount == 0)
                continue;
            Vector3f pmin = NavMeshTileVertex(*tile, poly.verts[0]), pmax = pmin;
            for (int k = 1; k < poly.vertCount; ++k)
            {
                const Vector3f v = NavMeshTileVertex(*tile, poly.verts[k]);
                pmin = min(pmin, v);
                pmax = max(pmax, v);
            }
            if (qmin.x <= pmax.x && qmax.x >= pmin.x && qmin.y <= pmax.y && qmax.y >= pmin.y && qmin.z <= pmax.z &&
                qmax.z >= pmin.z)
                emit(p);
        }
    }
    // Delivers the last, partly filled batch; without it up to 32 polygons would be lost.
    if (n > 0)
        callback.ProcessPolygons(tile, refs, polys, n);
}

// Picks the polygon whose detail surface is nearest in 3D, with no preference for one directly
// below. The box only selects candidates, so the point returned may lie outside it. Returns 0 and
// leaves nearestPoint alone when nothing is found.
PolyRef NavMesh::FindNearestPoly(int32_t agentTypeID, const Vector3f& center, const Vector3f& halfExtents,
    Vector3f* nearestPoint) const
{
    NavMeshNearestQuery query(center);
    QueryPolygons(agentTypeID, center, halfExtents, query);
    if (query.m_BestRef != 0 && nearestPoint)
        *nearestPoint = NavMeshTileToWorld(*query.m_BestTile, query.m_BestPoint);
    return query.m_BestRef;
}

void NavMesh::FindPolygonsOverlappingSegment(int32_t agentTypeID, const Vector3f& start, const Vector3f& end,
    float height, PolyRef* refs, float* ranges, int* count, int maxCount) const
{
    // height widens the box both ways along world y: ends at y 2 and 5 with height 1 search from 1
    // to 6. It only affects which polygons are gathered, as the clipping itself ignores height.
    const Vector3f lo(std::min(start.x, end.x), std::min(start.y, end.y) - height, std::min(start.z, end.z));
    const Vector3f hi(std::max(start.x, end.x), std::max(start.y, end.y) + height, std::max(start.z, end.z));
    NavMeshOverlapQuery query(*this, start, end, refs, ranges, maxCount);
    QueryPolygons(agentTypeID, (lo + hi) * 0.5f, (hi - lo) * 0.5f, query);
    *count = query.m_Count;
}
