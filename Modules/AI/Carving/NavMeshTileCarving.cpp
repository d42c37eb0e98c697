/*
 * Cuts obstacle shapes out of one baked navigation tile and packs what is left into a fresh block
 * of the same layout. Each shape is turned into surface space, widened by the agent radius and
 * reduced to footprints on the floor, one for each connected group of polygons it touches. These
 * footprints clip a dynamic mesh, whose new corners then take their heights from the detail mesh.
 * The writer sizes and fills the output last. Geometry is worked on relative to the tile centre,
 * held in a shared context, and the centre is added back on output.
 */
#include "Modules/AI/Carving/NavMeshTileCarving.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/AI/Carving/DetailMesh.h"
#include "Modules/AI/Crowd/ObstacleAvoidance.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMesh/NavMeshGeometry.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
    // Heights are dropped: the hull comes back with y = 0, and it is empty when no finite point
    // was given.
    void ConvexHullXZ(const CarveVector<Vector3f>& points, CarveVector<Vector3f>& hull)
    {
        // Non-finite points (from damaged tiles) would break the sort's ordering.
        CarveVector<AvoidancePoint2D> flat, out(points.size() + 2);
        flat.reserve(points.size());
        for (const Vector3f& p : points)
            if (std::isfinite(p.x) && std::isfinite(p.z))
                flat.push_back(AvoidancePoint2D{p.x, p.z});
        const int count = ConvexHull2D(flat.data(), int(flat.size()), out.data());
        hull.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            hull[size_t(i)] = Vector3f(out[size_t(i)].x, 0.0f, out[size_t(i)].z);
    }

    // Returns zero instead of dividing when the points lie within 1e-5 of each other in the ground
    // plane, so duplicates do not produce NaN.
    Vector3f DirectionXZ(const Vector3f& from, const Vector3f& to)
    {
        const float dx = to.x - from.x, dz = to.z - from.z;
        const float len = std::sqrt(dx * dx + dz * dz);
        return len > 1e-5f ? Vector3f(dx / len, 0.0f, dz / len) : Vector3f::zero;
    }

    // Vertical plane of the edge a-b, its normal pointing out of the clockwise outline.
    Plane EdgePlane(const Vector3f& a, const Vector3f& b)
    {
        // For a = (0, 0, 2) and b = (1, 0, 2) the normal is (0, 0, 1) and the distance -2, so a
        // point at z = 3 evaluates to +1, outside. Reversing the order of the corners would turn
        // the volume inside out.
        const float dx = b.x - a.x, dz = b.z - a.z;
        const float len = std::sqrt(dx * dx + dz * dz);
        const Vector3f n = len > 1e-5f ? Vector3f(-dz / len, 0.0f, dx / len) : Vector3f::zero;
        return Plane(n, -(n.x * a.x + n.z * a.z));
    }

    // Pushes each corner outwards along the mean of its two edge normals, scaled so that both
    // edges move by the full radius. A square corner with radius 0.5 moves 0.5 along each normal,
    // about 0.707 in all. Results are appended, so the caller passes an empty list.
    void OffsetOutline(const CarveVector<Vector3f>& outline, float radius, CarveVector<Vector3f>& out)
    {
        const size_t n = outline.size();
        for (size_t i = 0; i < n; ++i)
        {
            const Vector3f& p = outline[i];
            const Vector3f dIn = DirectionXZ(outline[(i + n - 1) % n], p);
            const Vector3f dOut = DirectionXZ(p, outline[(i + 1) % n]);
            const Vector3f nIn(-dIn.z, 0.0f, dIn.x), nOut(-dOut.z, 0.0f, dOut.x);
            const float dot = dIn.x * dOut.x + dIn.z * dOut.z;
            // A turn just over a right angle would give an ever longer spike at a single point, so
            // the corner is cut off with two points instead. They sit between 0.25 and 1 radius
            // further along the incoming edge, more for a sharper turn.
            if (dot < -0.00174542f)
            {
                const Vector3f q = p + dIn * ((std::fabs(dot) * 0.75f + 0.25f) * radius);
                out.push_back(q + nIn * radius);
                out.push_back(q + nOut * radius);
                continue;
            }
            Vector3f m = (nIn + nOut) * 0.5f;
            const float sq = SqrMagnitude(m);
            // The mean normal is zero when neither neighbouring edge has a usable direction; the
            // point then stays where it is.
            if (sq > 0.0f)
                m = m / sq;
            out.push_back(p + m * radius);
        }
    }

    // Emits points whose convex hull encloses the shape, relative to the same origin as c. A box
    // gives its 8 corners, while a capsule gives 34 points: four rings of eight and two poles.
    void ShapeOutlinePoints(const NavMeshCarveShape& s, const Vector3f& c, CarveVector<Vector3f>& points)
    {
        if (s.shape == 1)
        {
            // Bits 0, 1 and 2 of k choose the sign along the x, y and z axes, so k = 5 is the
            // corner at +x, -y, +z.
            for (int k = 0; k < 8; ++k)
                points.push_back(c + s.xAxis * ((k & 1) ? s.extents.x : -s.extents.x) +
                    s.yAxis * ((k & 2) ? s.extents.y : -s.extents.y) +
                    s.zAxis * ((k & 4) ? s.extents.z : -s.extents.z));
            return;
        }
        // extents.y includes the round cap, so the straight half height is what remains after the
        // radius. Extents (0.5, 1, 0.5) give r = 0.5 and h = 0.5; a capsule flatter than its
        // radius becomes a sphere with h = 0.
        const float r = std::max(s.extents.x, s.extents.z);
        const float h = std::max(s.extents.y - r, 0.0f);
        // The factor is 1 / cos(22.5 degrees). It moves the eight ring points out until the sides
        // of the octagon touch the circle, where points on the circle itself would cut off slivers
        // of the capsule.
        const float r1 = r * 1.0823922f;
        const float r2 = r * 0.70710677f * 1.0823922f;
        for (int j = 0; j < 8; ++j)
        {
            const float a = float(j) * 0.125f * kPI * 2.0f;
            const Vector3f w = s.xAxis * std::cos(a) + s.zAxis * std::sin(a);
            points.push_back(c + w * r1 - s.yAxis * h);
            points.push_back(c + w * r1 + s.yAxis * h);
            points.push_back(c + w * r2 - s.yAxis * (r2 + h));
            points.push_back(c + w * r2 + s.yAxis * (r2 + h));
        }
        points.push_back(c - s.yAxis * (r1 + h));
        points.push_back(c + s.yAxis * (r1 + h));
    }

    struct CarveContext
    {
        // Points into the caller's tile data, which must outlive the context. Its positions are in
        // the surface's space, whereas detail and polyBounds are relative to centre, so the two
        // cannot be compared without adding or subtracting it.
        CarveTileView tile;
        Vector3f centre;
        DetailMesh detail;
        CarveVector<MinMaxAABB> polyBounds;
        float tolerance;
    };

    // Splits the touched polygons into groups linked through shared edges and gives each group its
    // own outline. Floors above one another that are not linked through touched polygons therefore
    // do not share a merged footprint.
    void BuildDetailHulls(CarveVector<DynamicMesh::DetailHull>& hulls, const CarveVector<Plane>& planes,
        const MinMaxAABB& bounds, const CarveContext& ctx)
    {
        const int polyCount = ctx.tile.header->polyCount;
        CarveVector<uint8_t> touched(size_t(polyCount), 0), taken(size_t(polyCount), 0);
        for (int p = 0; p < polyCount; ++p)
            touched[size_t(p)] = IntersectMinMaxAABB(ctx.polyBounds[size_t(p)], bounds) ? 1 : 0;
        CarveVector<DynamicMesh::DetailHull> groups;
        CarveVector<int32_t> stack;
        for (int p = 0; p < polyCount; ++p)
        {
            // A polygon is marked as taken when it is pushed, not when it is popped, so it enters
            // the stack once even if several neighbours lead to it.
            if (!touched[size_t(p)] || taken[size_t(p)])
                continue;
            groups.emplace_back();
            taken[size_t(p)] = 1;
            stack.push_back(p);
            while (!stack.empty())
            {
                const int32_t q = stack.back();
                stack.pop_back();
                groups.back().polys.push_back(q);
                const NavMeshPoly& poly = ctx.tile.polys[q];
                for (int k = 0; k < poly.vertCount; ++k)
                {
                    const int nei = poly.neis[k];
                    // Neighbour values are polygon numbers plus one: 3 means polygon 2, and 0
                    // means no neighbour. Values above 0x7FFF are tile border codes and must not
                    // be used as an index.
                    if (nei < 1 || nei > 0x7FFF || nei > polyCount)
                        continue;
                    if (touched[size_t(nei - 1)] && !taken[size_t(nei - 1)])
                    {
                        taken[size_t(nei - 1)] = 1;
                        stack.push_back(nei - 1);
                    }
                }
            }
        }
        const NavMeshDataHeader& h = *ctx.tile.header;
        CarveVector<Vector3f> points, outline;
        for (DynamicMesh::DetailHull& group : groups)
        {
            points.clear();
            for (size_t i = 0; i < group.polys.size();)
            {
                if (CollectDetailFootprint(ctx.detail, group.polys[i], planes.data(), int(planes.size()), bounds,
                        ctx.tolerance, points))
                    ++i;
                else
                {
                    // The last polygon fills the gap and i stays put, so the moved one is tested
                    // next. The order within the group is not kept.
                    group.polys[i] = group.polys.back();
                    group.polys.pop_back();
                }
            }
            if (points.empty())
            {
                // Emptied rather than erased, so that the loop over groups is not disturbed. The
                // entry still reaches hulls, without polygons or planes.
                group.polys.clear();
                continue;
            }
            ConvexHullXZ(points, outline);
            float lo[2] = {kInfinity, kInfinity}, hi[2] = {-kInfinity, -kInfinity};
            for (const Vector3f& v : outline)
            {
                lo[0] = std::min(lo[0], v.x);
                lo[1] = std::min(lo[1], v.z);
                hi[0] = std::max(hi[0], v.x);
                hi[1] = std::max(hi[1], v.z);
            }
            // Tile bounds are shifted by the centre to match the outline. A side counts as
            // touching the border within 0.01: -4.995 against -5 differs by 0.005, and its square,
            // 0.000025, is below 0.0001.
            const float edges[4][2] = {{lo[0], h.bmin[0] - ctx.centre.x}, {lo[1], h.bmin[2] - ctx.centre.z},
                {hi[0], h.bmax[0] - ctx.centre.x}, {hi[1], h.bmax[2] - ctx.centre.z}};
            bool onBorder = false;
            for (const auto& e : edges)
                onBorder = onBorder || (e[0] - e[1]) * (e[0] - e[1]) < 1e-4f;
            // An outline on the tile border keeps all its corners, because dropping one could
            // shift where the cut meets that border.
            if (!onBorder)
                SimplifyPolygon2D(outline, ctx.tolerance);
            // Fewer than three corners enclose no area. This is checked after simplifying, which
            // can reduce a triangle to two points.
            if (outline.size() <= 2)
            {
                group.polys.clear();
                continue;
            }
            for (size_t k = 0; k < outline.size(); ++k)
            {
                const Vector3f& a = outline[k];
                const Vector3f& b = outline[(k + 1) % outline.size()];
                const float dx = b.x - a.x, dz = b.z - a.z;
                // Edges this short have no usable direction, and EdgePlane would return a plane
                // with a zero normal. The planes kept here are all vertical; the height limits
                // went into CollectDetailFootprint through the planes argument.
                if (std::sqrt(dx * dx + dz * dz) > 1e-5f)
                    group.planes.push_back(EdgePlane(a, b));
            }
        }
        for (DynamicMesh::DetailHull& group : groups)
            hulls.push_back(std::move(group));
    }

    // Gatekeeper for the rest of the carve, which indexes the tile by the header's counts without
    // checking them again. The size test comes before the header is copied, and the validation
    // before the vertex arrays are walked.
    bool SoundTile(const uint8_t* data, int32_t size)
    {
        if (data == nullptr || size < int32_t(sizeof(NavMeshDataHeader)))
            return false;
        NavMeshDataHeader header;
        std::memcpy(&header, data, sizeof(header));
        if (header.magic != kNavMeshMagic || header.version != kNavMeshVersion)
            return false;
        const char* reason = nullptr;
        // Detail meshes are looked up by polygon number, so there must be exactly one for each
        // polygon.
        if (ValidateNavMeshTileData(data, size, &reason) != 0 || header.detailMeshCount != header.polyCount)
            return false;
        // Carving sorts and hashes positions: every one must be finite.
        const float* floats = reinterpret_cast<const float*>(data + sizeof(header));
        for (int64_t i = 0; i < 3 * int64_t(header.vertCount); ++i)
            if (!std::isfinite(floats[i]))
                return false;
        const CarveTileView view = ViewCarveTile(data);
        const float* detail = reinterpret_cast<const float*>(view.detailVerts);
        for (int64_t i = 0; i < 3 * int64_t(header.detailVertCount); ++i)
            if (!std::isfinite(detail[i]))
                return false;
        return true;
    }

    // Moves the vertices of carved polygons onto the detail surface of the polygon they were cut
    // from, since clipping in plan view does not give the detailed height. Vertices used by no
    // carved polygon keep their height.
    void SurfaceHeights(DynamicMesh& mesh, const DetailMesh& detail)
    {
        CarveVector<int32_t> source(size_t(mesh.GetVertexCount()), -1);
        for (int i = 0; i < mesh.GetPolyCount(); ++i)
        {
            const DynamicMesh::Poly& poly = mesh.GetPoly(i);
            if (poly.carved)
                for (int k = 0; k < poly.vertexCount; ++k)
                    source[poly.vertices[k]] = mesh.GetSourcePoly(i);
        }
        for (int v = 0; v < mesh.GetVertexCount(); ++v)
            if (source[size_t(v)] >= 0)
                mesh.GetVertex(v).y = PickDetailPolyHeight(detail, source[size_t(v)], mesh.GetVertex(v));
    }
}

void SimplifyPolygon2D(CarveVector<Vector3f>& polygon, float tolerance)
{
    // After a removal i stays, so the next vertex is tested against its new neighbours; vertices
    // already passed are not looked at again. The pass can end with two vertices, which callers
    // must check for. With tolerance 0 nothing is removed, as no squared distance is below zero.
    for (size_t i = 0; i < polygon.size() && polygon.size() > 2;)
    {
        const size_t n = polygon.size();
        float t = 0.0f;
        const float d = DistancePtSegSqr2D(polygon[i], polygon[(i + n - 1) % n], polygon[(i + 1) % n], t);
        if (d < tolerance * tolerance)
            polygon.erase(polygon.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

// The points must already be relative to tileCentre, but the shape's bounds must not be: they are
// shifted here. Planes face outwards, so a point inside the volume evaluates to zero or less on
// each of them.
bool BuildCarveHull(CarveVector<Plane>& planes, MinMaxAABB& bounds, const NavMeshCarveShape& s,
    const Vector3f& tileCentre, const Vector3f* points, int pointCount, float agentHeight, float agentRadius)
{
    CarveVector<Vector3f> input(points, points + pointCount), outline, offset;
    ConvexHullXZ(input, outline);
    // Simplifying before the offset avoids widening around tiny edges. With a radius of 0.5,
    // corners within 0.05 of the line between their neighbours go.
    SimplifyPolygon2D(outline, agentRadius * 0.1f);
    OffsetOutline(outline, agentRadius, offset);
    if (offset.size() < 3)
        return false;
    bounds = MinMaxAABB(s.bounds.m_Min - tileCentre, s.bounds.m_Max - tileCentre);
    // The shape's own bounds do not include the agent radius, so they are widened in x and z to
    // take in the offset outline.
    for (const Vector3f& p : offset)
    {
        bounds.m_Min.x = std::min(bounds.m_Min.x, p.x);
        bounds.m_Min.z = std::min(bounds.m_Min.z, p.z);
        bounds.m_Max.x = std::max(bounds.m_Max.x, p.x);
        bounds.m_Max.z = std::max(bounds.m_Max.z, p.z);
    }
    planes.clear();
    for (size_t k = 0; k < offset.size(); ++k)
        planes.push_back(EdgePlane(offset[k], offset[(k + 1) % offset.size()]));
    const Vector3f& e = s.extents;
    // Builds a cap direction from the shape's axes, each weighted by how vertical it is and by the
    // larger of the other two extents. Multiplying an axis by its own y makes its share point
    // upwards whichever way the axis faces. For an upright shape only yAxis counts, giving (0, 1,
    // 0).
    Vector3f u = s.xAxis * (s.xAxis.y * std::max(e.y, e.z)) + s.yAxis * (s.yAxis.y * std::max(e.x, e.z)) +
        s.zAxis * (s.zAxis.y * std::max(e.x, e.y));
    const float length = Magnitude(u);
    u = length > 1e-5f ? u / length : Vector3f(0.0f, 1.0f, 0.0f);
    float lowest = kInfinity, highest = -kInfinity;
    for (int i = 0; i < pointCount; ++i)
    {
        lowest = std::min(lowest, Dot(u, points[i]));
        highest = std::max(highest, Dot(u, points[i]));
    }
    // The lower cap is dropped by the agent height, because floor beneath an obstacle is blocked
    // when an agent cannot stand there. With points from 0 to 2 along u and a height of 2, the
    // volume spans -2 to 2.
    planes.push_back(Plane(-u, lowest - agentHeight));
    planes.push_back(Plane(u, -highest));
    // The limit is cos(10 degrees). Up to that tilt the sloping caps are enough, and the bounds
    // grow by what such a slope can rise over half their diagonal: a 6 by 8 box has half a
    // diagonal of 5 and grows by 5 * tan(10 degrees), about 0.88.
    if (std::fabs(u.y) > 0.9848077f)
    {
        const float dx = bounds.m_Max.x - bounds.m_Min.x, dz = bounds.m_Max.z - bounds.m_Min.z;
        const float grow = 0.5f * std::sqrt(dx * dx + dz * dz) * 0.17632698f;
        bounds.m_Min.y -= grow;
        bounds.m_Max.y += grow;
    }
    else
    {
        // Steeper caps would reach far above and below the shape near the rim, so two level planes
        // also hold the volume to the shape's own height range, again with the agent height below.
        planes.push_back(Plane(Vector3f(0.0f, -1.0f, 0.0f), s.bounds.m_Min.y - tileCentre.y - agentHeight));
        planes.push_back(Plane(Vector3f(0.0f, 1.0f, 0.0f), -(s.bounds.m_Max.y - tileCentre.y)));
    }
    // Keeps the box in step with the lowered bottom cap; otherwise floor just under the obstacle
    // would fail the box test and never be clipped.
    bounds.m_Min.y -= agentHeight;
    return true;
}

namespace
{
    // Counts, then the block: vertices, polygons, detail meshes, detail vertices and triangles.
    struct TileWriter
    {
        // The writer holds references only, so the context, mesh and clipped list must outlive it,
        // and the mesh must not change between setting clippedOf and calling Write.
        const CarveContext& ctx;
        const DynamicMesh& mesh;
        const CarveVector<ClippedDetailMesh>& clipped;
        CarveVector<int32_t> clippedOf;  // per polygon, index into clipped or -1

        // Tells whether a polygon needs a plain triangle fan. Detail indices count the polygon's
        // own corners first, so an uncarved polygon whose corner count changed cannot reuse its
        // source triangles: index 5 is the first detail vertex of a pentagon but a corner of a
        // hexagon.
        bool Fan(int p) const
        {
            const DynamicMesh::Poly& poly = mesh.GetPoly(p);
            if (poly.carved)
                return clippedOf[size_t(p)] < 0;
            return poly.vertexCount != ctx.tile.polys[mesh.GetSourcePoly(p)].vertCount;
        }
        // Write uses these counts both to size the block and to advance the bases, so they must
        // match exactly what WriteDetail stores in each of its three cases.
        void Counts(int p, int64_t& dv, int64_t& dt) const
        {
            const DynamicMesh::Poly& poly = mesh.GetPoly(p);
            if (clippedOf[size_t(p)] >= 0)
            {
                const ClippedDetailMesh& c = clipped[size_t(clippedOf[size_t(p)])];
                dv = int64_t(c.vertices.size());
                dt = int64_t(c.indices.size() / 3);
            }
            else if (Fan(p))
            {
                dv = 0;
                dt = poly.vertexCount - 2;
            }
            else
            {
                const NavMeshPolyDetail& s = ctx.tile.details[mesh.GetSourcePoly(p)];
                dv = s.vertCount;
                dt = s.triCount;
            }
        }
        // Positions must have the centre added back, as the header bounds do. The direction test
        // accepts an edge only when the polygon lies on the inner side of that border: with bmax x
        // = 10, going from (10, 0, 5) to (10, 0, 3) gives 0x8000, and the reverse gives 0.
        uint16_t BorderCode(const Vector3f& a, const Vector3f& b) const
        {
            const float* lo = ctx.tile.header->bmin;
            const float* hi = ctx.tile.header->bmax;
            if (b.z - a.z < 0.0f && std::fabs(a.x - hi[0]) < 0.01f && std::fabs(b.x - hi[0]) < 0.01f)
                return 0x8000;
            if (b.x - a.x > 0.0f && std::fabs(a.z - hi[2]) < 0.01f && std::fabs(b.z - hi[2]) < 0.01f)
                return 0x8002;
            if (b.z - a.z > 0.0f && std::fabs(a.x - lo[0]) < 0.01f && std::fabs(b.x - lo[0]) < 0.01f)
                return 0x8004;
            if (b.x - a.x < 0.0f && std::fabs(a.z - lo[2]) < 0.01f && std::fabs(b.z - lo[2]) < 0.01f)
                return 0x8006;
            return 0;
        }
        void WritePoly(int p, NavMeshPoly& out) const
        {
            const DynamicMesh::Poly& poly = mesh.GetPoly(p);
            const int n = poly.vertexCount;
            out.vertCount = uint8_t(n);
            out.area = ctx.tile.polys[mesh.GetSourcePoly(p)].area;
            // One flag bit is derived from the area, wrapping at 32: areas 3 and 35 both give 8.
            out.flags = 1u << (out.area % 32);
            for (int k = 0; k < n; ++k)
            {
                out.verts[k] = poly.vertices[k];
                out.neis[k] = poly.neighbours[k];
                // Zero means the mesh knows no neighbour here, so the edge is either on the tile
                // border or a new edge left by a cut. The latter keeps 0.
                if (out.neis[k] == 0)
                    out.neis[k] = BorderCode(mesh.GetVertex(poly.vertices[k]) + ctx.centre,
                        mesh.GetVertex(poly.vertices[(k + 1) % n]) + ctx.centre);
            }
        }
        // Edge flags of a clipped triangle: one per triangle edge lying on a polygon edge.
        void WriteClipped(int p, const ClippedDetailMesh& c, Vector3f* verts, uint16_t* tris) const
        {
            const DynamicMesh::Poly& poly = mesh.GetPoly(p);
            const int n = poly.vertexCount;
            // Bit e of a vertex's mask says that it lies within 0.01 of polygon edge e. The mask
            // has eight bits, which limits a polygon to eight edges.
            CarveVector<uint8_t> masks(c.vertices.size(), 0);
            for (size_t v = 0; v < c.vertices.size(); ++v)
            {
                // Clipped vertices already include the centre, so they are copied as they are,
                // while mesh vertices need it added before the comparison.
                verts[v] = c.vertices[v];
                for (int e = 0; e < n; ++e)
                {
                    float t = 0.0f;
                    if (DistancePtSegSqr2D(c.vertices[v], mesh.GetVertex(poly.vertices[e]) + ctx.centre,
                            mesh.GetVertex(poly.vertices[(e + 1) % n]) + ctx.centre, t) < 1e-4f)
                        masks[v] = uint8_t(masks[v] | (1u << e));
                }
            }
            for (size_t t = 0; t < c.indices.size() / 3; ++t)
            {
                const uint16_t u = c.indices[t * 3], v = c.indices[t * 3 + 1], w = c.indices[t * 3 + 2];
                // Indices below n mean the polygon's own corners, so the clipped vertices are
                // numbered from n on.
                tris[t * 4] = uint16_t(u + n);
                tris[t * 4 + 1] = uint16_t(v + n);
                tris[t * 4 + 2] = uint16_t(w + n);
                // Two vertices sharing a mask bit lie on the same polygon edge. Masks 1, 3 and 2
                // for u, v and w give 1 for u-v, 4 for v-w and nothing for w-u, so the flags are
                // 5.
                tris[t * 4 + 3] = uint16_t(((masks[u] & masks[v]) ? 1 : 0) | ((masks[v] & masks[w]) ? 4 : 0) |
                    ((masks[w] & masks[u]) ? 16 : 0));
            }
        }
        void WriteDetail(int p, NavMeshPolyDetail& detail, Vector3f* verts, uint16_t* tris, uint32_t vertBase,
            uint32_t triBase) const
        {
            const DynamicMesh::Poly& poly = mesh.GetPoly(p);
            int64_t dv = 0, dt = 0;
            Counts(p, dv, dt);
            detail.vertBase = vertBase;
            detail.triBase = triBase;
            detail.vertCount = uint16_t(dv);
            detail.triCount = uint16_t(dt);
            if (clippedOf[size_t(p)] >= 0)
                WriteClipped(p, clipped[size_t(clippedOf[size_t(p)])], verts + vertBase, tris + size_t(triBase) * 4);
            else if (Fan(p))
            {
                // A fan uses polygon corners alone and stores no detail vertices, so it needs no
                // base.
                detail.vertBase = 0;
                for (int k = 0; k < poly.vertexCount - 2; ++k)
                {
                    uint16_t* tri = tris + (size_t(triBase) + size_t(k)) * 4;
                    tri[0] = 0;
                    tri[1] = uint16_t(k + 1);
                    tri[2] = uint16_t(k + 2);
                    // The side opposite corner 0 is always a polygon edge; the first and last
                    // triangles add one more each. A quad gets 5 and 20, a lone triangle 21.
                    tri[3] = uint16_t(4 | (k == 0 ? 1 : 0) | (k == poly.vertexCount - 3 ? 16 : 0));
                }
            }
            else
            {
                const NavMeshPolyDetail& s = ctx.tile.details[mesh.GetSourcePoly(p)];
                // Source triangles index relative to their own polygon, so they can be copied
                // unchanged and only the bases differ. A vertex takes 12 bytes, a triangle four
                // 16-bit values.
                std::memcpy(verts + vertBase, ctx.tile.detailVerts + s.vertBase, 12 * size_t(s.vertCount));
                std::memcpy(tris + size_t(triBase) * 4, ctx.tile.detailTris + size_t(s.triBase) * 4,
                    8 * size_t(s.triCount));
            }
        }
        bool Write(uint8_t** outData, int32_t* outSize) const
        {
            const int V = mesh.GetVertexCount(), P = mesh.GetPolyCount();
            int64_t DV = 0, DT = 0;
            for (int p = 0; p < P; ++p)
            {
                int64_t dv = 0, dt = 0;
                Counts(p, dv, dt);
                // Detail indices are 16 bits wide and start with the polygon's corners, so room
                // for these is reserved on top of the detail vertices.
                if (dv + kNavMeshVertsPerPoly > 0xFFFF || dt > 0xFFFF)
                    return false;
                DV += dv;
                DT += dt;
            }
            // Summed in 64 bits so that an oversized tile is noticed rather than wrapped. One quad
            // with a fan takes 72 + 48 + 32 + 12 + 0 + 16 = 180 bytes.
            const int64_t size = 72 + 12 * int64_t(V) + 32 * int64_t(P) + 12 * int64_t(P) + 12 * DV + 8 * DT;
            // Polygon numbers stop at 0x7FFF because neighbour values from 0x8000 up are border
            // codes.
            if (size > 0x7FFFFFFF || V > 0xFFFF || P > 0x7FFF)
                return false;
            uint8_t* data = static_cast<uint8_t*>(LUDEX_MALLOC_NULL(kMemAI, size_t(size)));
            if (data == nullptr)
                return true;
            // Corner slots beyond a polygon's vertex count and any padding stay zero, so equal
            // input gives equal bytes.
            std::memset(data, 0, size_t(size));
            NavMeshDataHeader header;
            std::memcpy(&header, ctx.tile.header, sizeof(header));
            header.polyCount = P;
            header.vertCount = V;
            header.detailMeshCount = P;
            header.detailVertCount = int32_t(DV);
            header.detailTriCount = int32_t(DT);
            // No bounding tree is written, so the count copied from the source header must be
            // cleared.
            header.bvNodeCount = 0;
            std::memcpy(data, &header, sizeof(header));
            // The sections follow one another without gaps, in the same order and with the same
            // sizes as in the sum above. A change to one needs the same change to the other.
            Vector3f* verts = reinterpret_cast<Vector3f*>(data + 72);
            NavMeshPoly* polys = reinterpret_cast<NavMeshPoly*>(verts + V);
            NavMeshPolyDetail* details = reinterpret_cast<NavMeshPolyDetail*>(polys + P);
            Vector3f* detailVerts = reinterpret_cast<Vector3f*>(details + P);
            uint16_t* detailTris = reinterpret_cast<uint16_t*>(detailVerts + DV);
            for (int v = 0; v < V; ++v)
                verts[v] = mesh.GetVertex(v) + ctx.centre;
            uint32_t vertBase = 0, triBase = 0;
            for (int p = 0; p < P; ++p)
            {
                WritePoly(p, polys[p]);
                WriteDetail(p, details[p], detailVerts, detailTris, vertBase, triBase);
                int64_t dv = 0, dt = 0;
                Counts(p, dv, dt);
                vertBase += uint32_t(dv);
                triBase += uint32_t(dt);
            }
            *outData = data;
            *outSize = int32_t(size);
            return true;
        }
    };

    // Builds this obstacle's footprints; false when the shape is not carved.
    bool AddShapeHulls(const NavMeshCarveShape& world, const Matrix4x4f& inverse, const CarveContext& ctx,
        float agentHeight, float agentRadius, CarveVector<DynamicMesh::DetailHull>& hulls)
    {
        if (world.shape != 0 && world.shape != 1)
            return false;
        NavMeshCarveShape s = world;
        // The inverse holds a rotation and a translation, so lengths survive and the extents stay
        // as they are. The axes are turned without being moved.
        s.center = inverse.MultiplyPoint3(world.center);
        s.xAxis = inverse.MultiplyVector3(world.xAxis);
        s.yAxis = inverse.MultiplyVector3(world.yAxis);
        s.zAxis = inverse.MultiplyVector3(world.zAxis);
        TransformMinMaxAABB(world.bounds, inverse, s.bounds);
        CarveVector<Vector3f> points;
        ShapeOutlinePoints(s, s.center - ctx.centre, points);
        CarveVector<Plane> planes;
        MinMaxAABB bounds;
        if (!BuildCarveHull(planes, bounds, s, ctx.centre, points.data(), int(points.size()), agentHeight, agentRadius))
            return false;
        // The search box grows by the tolerance, so polygons that merely touch the volume are
        // still considered.
        const Vector3f grow(ctx.tolerance, ctx.tolerance, ctx.tolerance);
        bounds = MinMaxAABB(bounds.m_Min - grow, bounds.m_Max + grow);
        BuildDetailHulls(hulls, planes, bounds, ctx);
        return true;
    }
}

// Checks the input, gathers hulls from all the shapes, clips once, then restores heights,
// finalizes and writes. A result that cannot be stored is reported as nothing to carve, which
// leaves the outputs empty.
int32_t NavMeshTileCarving::CarveTile(uint8_t** outData, int32_t* outSize, const uint8_t* tileData,
    int32_t tileDataSize, const NavMeshCarveShape* shapes, int32_t shapeCount, const Vector3f& surfacePosition,
    const Quaternionf& surfaceRotation, float agentHeight, float agentRadius, float tolerance)
{
    *outData = nullptr;
    *outSize = 0;
    if (shapeCount <= 0)
        return kCarveTileNothingToCarve;
    if (!SoundTile(tileData, tileDataSize))
        return kCarveTileWrongFormat;
    CarveContext ctx;
    ctx.tile = ViewCarveTile(tileData);
    const NavMeshDataHeader& h = *ctx.tile.header;
    // Working around the tile centre keeps coordinates small, so floats lose less precision on
    // tiles far from the origin.
    ctx.centre = Vector3f((h.bmin[0] + h.bmax[0]) * 0.5f, (h.bmin[1] + h.bmax[1]) * 0.5f,
        (h.bmin[2] + h.bmax[2]) * 0.5f);
    // Negative, infinite or NaN tolerances become 0, so later comparisons remain meaningful.
    ctx.tolerance = tolerance > 0.0f && std::isfinite(tolerance) ? tolerance : 0.0f;
    BuildDetailMesh(ctx.tile, ctx.centre, ctx.detail);
    for (const DetailMeshPoly& poly : ctx.detail.polys)
    {
        MinMaxAABB box;
        for (int32_t k = 0; k < poly.vertexCount; ++k)
            box.Encapsulate(ctx.detail.vertices[size_t(poly.vertexBase) + size_t(k)]);
        ctx.polyBounds.push_back(box);
    }
    Matrix4x4f inverse;
    inverse.SetTRInverse(surfacePosition, surfaceRotation);
    CarveVector<DynamicMesh::DetailHull> hulls;
    // The return value is not needed: a shape that is not carved simply adds no hulls.
    for (int32_t i = 0; i < shapeCount; ++i)
        AddShapeHulls(shapes[i], inverse, ctx, agentHeight, agentRadius, hulls);

    DynamicMesh mesh(ctx.tolerance);
    mesh.Reserve(h.vertCount, h.polyCount);
    for (int32_t v = 0; v < h.vertCount; ++v)
        mesh.AddVertex(ctx.tile.verts[v] - ctx.centre);
    // Polygons go in by tile order with their own number as the source, the same numbers that the
    // hulls list.
    for (int32_t p = 0; p < h.polyCount; ++p)
        mesh.AddPolygon(ctx.tile.polys[p].verts, ctx.tile.polys[p].vertCount, p);
    if (!mesh.ClipPolys(hulls) || !mesh.IsValid())
        return kCarveTileNothingToCarve;
    // Everything was cut away: this counts as carved with no output block, unlike a tile that was
    // left alone.
    if (mesh.GetPolyCount() == 0)
        return kCarveTileCarved;
    SurfaceHeights(mesh, ctx.detail);
    // Finalizing can change the set of polygons, so the count is tested again, and detail
    // clipping, which refers to polygons by number, comes after it.
    mesh.FinalizePolygons();
    if (mesh.GetPolyCount() == 0)
        return kCarveTileCarved;
    CarveVector<ClippedDetailMesh> clipped;
    ClipDetailMeshes(clipped, mesh, ctx.detail, ctx.centre, ctx.tolerance);
    TileWriter writer{ctx, mesh, clipped, CarveVector<int32_t>(size_t(mesh.GetPolyCount()), -1)};
    for (size_t c = 0; c < clipped.size(); ++c)
        writer.clippedOf[size_t(clipped[c].polygon)] = int32_t(c);
    if (!writer.Write(outData, outSize))
        return kCarveTileNothingToCarve;
    return kCarveTileCarved;
}
