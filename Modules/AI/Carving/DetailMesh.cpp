/*
 * Turns a navmesh tile's detail triangles into a per-polygon mesh that can be searched quickly,
 * then samples heights from it and clips it against carved polygons. ViewCarveTile maps the raw
 * tile, and BuildDetailMesh copies it relative to a centre and adds bounding trees to larger
 * polygons. QueryDetailBVTree passes candidate triangles in batches to a callback, and the height,
 * footprint and clipping callbacks do the exact work. Positions, planes and bounds given to these
 * queries must be relative to the same centre; ClipDetailMeshes adds it back to its output.
 */
#include "Modules/AI/Carving/DetailMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/AI/NavMesh/NavMeshGeometry.h"

// Nothing is copied: the view points into `data`, which must outlive it and hold every section in
// this order. Each section starts where the counts before it end, so with 4 vertices the polygons
// begin 48 bytes after the header. The strides 12 and 32 must match the sizes of the structs they
// step over.
CarveTileView ViewCarveTile(const uint8_t* data)
{
    CarveTileView view;
    view.header = reinterpret_cast<const NavMeshDataHeader*>(data);
    const NavMeshDataHeader& h = *view.header;
    const uint8_t* cursor = data + sizeof(NavMeshDataHeader);
    view.verts = reinterpret_cast<const Vector3f*>(cursor);
    cursor += 12 * size_t(h.vertCount);
    view.polys = reinterpret_cast<const NavMeshPoly*>(cursor);
    cursor += 32 * size_t(h.polyCount);
    view.details = reinterpret_cast<const NavMeshPolyDetail*>(cursor);
    cursor += 12 * size_t(h.detailMeshCount);
    view.detailVerts = reinterpret_cast<const Vector3f*>(cursor);
    cursor += 12 * size_t(h.detailVertCount);
    view.detailTris = reinterpret_cast<const uint16_t*>(cursor);
    return view;
}

namespace
{
    struct BVItem
    {
        Vector3f bmin;
        Vector3f bmax;
        int32_t index;
    };

    // Writes the subtree for items [first, end) in depth-first order and returns its node count.
    // The range must not be empty. A leaf keeps its triangle's index, which is zero or more; an
    // inner node keeps minus the number of nodes below it, so the sign tells them apart. Seven
    // triangles give 13 nodes and a root index of -12.
    int BuildDetailBVTree(CarveVector<BVItem>& items, size_t first, size_t end, CarveVector<DetailBVNode>& nodes)
    {
        // The slot is remembered by index because the recursive calls append to `nodes` and may
        // move its storage.
        const size_t at = nodes.size();
        DetailBVNode node{items[first].bmin, items[first].bmax, items[first].index};
        for (size_t i = first + 1; i < end; ++i)
        {
            node.bmin = min(node.bmin, items[i].bmin);
            node.bmax = max(node.bmax, items[i].bmax);
        }
        nodes.push_back(node);
        if (end - first == 1)
            return 1;
        const Vector3f extent = node.bmax - node.bmin;
        // Picks the longest axis of the box; on a tie the earlier axis stays.
        int axis = extent.y > extent.x ? 1 : 0;
        if (extent.z > extent[axis])
            axis = 2;
        std::sort(items.begin() + std::ptrdiff_t(first), items.begin() + std::ptrdiff_t(end),
            [axis](const BVItem& a, const BVItem& b) {
                return (a.bmin[axis] + a.bmax[axis]) * 0.5f < (b.bmin[axis] + b.bmax[axis]) * 0.5f;
            });
        // Splits by count rather than by position, so both halves hold at least one item even when
        // all centres coincide, and the recursion ends. Seven items split into 3 and 4.
        const size_t mid = first + (end - first) / 2;
        const int below = BuildDetailBVTree(items, first, mid, nodes) + BuildDetailBVTree(items, mid, end, nodes);
        // The size is known only after both halves are written, so the sorted item's index stored
        // above is replaced here.
        nodes[at].index = -below;
        return below + 1;
    }

    // Gathers triangle indices so that the virtual callback runs once per group of up to 32. A
    // full batch is sent when the 33rd index arrives, so whoever fills it must call Flush at the
    // end or lose the remainder.
    struct TriangleBatch
    {
        const DetailMesh& mesh;
        const DetailMeshPoly& poly;
        QueryDetailBVTreeCallback& callback;
        int32_t indices[32];
        int count = 0;

        void Add(int32_t triangle)
        {
            if (count == 32)
                Flush();
            indices[count++] = triangle;
        }
        void Flush()
        {
            if (count > 0)
                callback.ProcessTriangles(mesh, poly, indices, count);
            count = 0;
        }
    };
}

void BuildDetailMesh(const CarveTileView& tile, const Vector3f& centre, DetailMesh& mesh)
{
    const NavMeshDataHeader& h = *tile.header;
    // Each triangle takes four 16-bit values, and the tile's order is kept, so the tile's triBase
    // values remain valid as they are.
    mesh.triangles.assign(tile.detailTris, tile.detailTris + size_t(h.detailTriCount) * 4);
    mesh.polys.resize(size_t(h.polyCount));
    for (int32_t i = 0; i < h.polyCount; ++i)
    {
        const NavMeshPoly& poly = tile.polys[i];
        const NavMeshPolyDetail& detail = tile.details[i];
        DetailMeshPoly& out = mesh.polys[size_t(i)];
        // The base is read before this polygon's vertices are appended. Its own corners come first
        // and the extra detail vertices follow, giving one local numbering for both.
        out.vertexBase = int32_t(mesh.vertices.size());
        for (int k = 0; k < poly.vertCount; ++k)
            mesh.vertices.push_back(tile.verts[poly.verts[k]] - centre);
        for (uint32_t k = 0; k < detail.vertCount; ++k)
            mesh.vertices.push_back(tile.detailVerts[detail.vertBase + k] - centre);
        out.vertexCount = poly.vertCount + detail.vertCount;
        out.triangleBase = int32_t(detail.triBase);
        out.triangleCount = detail.triCount;
        // A node count of zero tells the query to visit all triangles in turn. It stays so for
        // polygons with six triangles or fewer.
        out.nodeBase = 0;
        out.nodeCount = 0;
    }
    CarveVector<BVItem> items;
    for (DetailMeshPoly& poly : mesh.polys)
    {
        if (poly.triangleCount <= 6)
            continue;
        items.clear();
        for (int32_t t = 0; t < poly.triangleCount; ++t)
        {
            // The box starts at corner 0 and grows over the other two. The stored index `t` is
            // local to the polygon; the query adds triangleBase.
            BVItem item{mesh.TriangleVertex(poly, poly.triangleBase + t, 0),
                mesh.TriangleVertex(poly, poly.triangleBase + t, 0), t};
            for (int k = 1; k < 3; ++k)
            {
                item.bmin = min(item.bmin, mesh.TriangleVertex(poly, poly.triangleBase + t, k));
                item.bmax = max(item.bmax, mesh.TriangleVertex(poly, poly.triangleBase + t, k));
            }
            items.push_back(item);
        }
        poly.nodeBase = int32_t(mesh.nodes.size());
        poly.nodeCount = BuildDetailBVTree(items, 0, items.size(), mesh.nodes);
    }
}

// Reports triangles whose boxes touch the query box in x and z; height is ignored and shared
// borders count. A polygon without a tree reports all its triangles whatever the box, so callbacks
// must do their own exact test.
void QueryDetailBVTree(const DetailMesh& mesh, const DetailMeshPoly& poly, const Vector3f& qmin, const Vector3f& qmax,
    QueryDetailBVTreeCallback& callback)
{
    TriangleBatch batch{mesh, poly, callback, {}, 0};
    if (poly.nodeCount == 0)
    {
        for (int32_t t = 0; t < poly.triangleCount; ++t)
            batch.Add(poly.triangleBase + t);
        batch.Flush();
        return;
    }
    // Walks the depth-first array without a stack. A touched inner node leads to its first child
    // at i + 1, while a missed one is skipped with everything below it: index -12 advances by 13.
    // A leaf advances by one either way.
    for (int32_t i = 0; i < poly.nodeCount;)
    {
        const DetailBVNode& node = mesh.nodes[size_t(poly.nodeBase) + size_t(i)];
        const bool touches = node.bmin.x <= qmax.x && node.bmax.x >= qmin.x && node.bmin.z <= qmax.z &&
            node.bmax.z >= qmin.z;
        if (node.index >= 0)
        {
            if (touches)
                batch.Add(poly.triangleBase + node.index);
            ++i;
        }
        else
            i += touches ? 1 : 1 - node.index;
    }
    batch.Flush();
}

namespace
{
    // Finds the height at a position from the triangle over or under it, or failing that from the
    // closest edge in plan view. The height starts as the position's own y, which is the answer
    // when no triangle is reported.
    class PickHeightCallback : public QueryDetailBVTreeCallback
    {
    public:
        explicit PickHeightCallback(const Vector3f& pos) : m_Pos(pos), m_Height(pos.y) {}
        float Height() const { return m_Height; }

        void ProcessTriangles(const DetailMesh& mesh, const DetailMeshPoly& poly, const int32_t* triangles,
            int count) override
        {
            for (int i = 0; i < count; ++i)
            {
                const Vector3f v[3] = {mesh.TriangleVertex(poly, triangles[i], 0),
                    mesh.TriangleVertex(poly, triangles[i], 1), mesh.TriangleVertex(poly, triangles[i], 2)};
                float h = 0.0f;
                if (ClosestHeightPointTriangle(m_Pos, v[0], v[1], v[2], h))
                {
                    // A direct hit sets the best distance to zero, which shuts out edge candidates
                    // from then on. A later direct hit can still replace the height.
                    m_Height = h;
                    m_Best = 0.0f;
                    continue;
                }
                if (!(m_Best > 0.0f))
                    continue;
                float nearest = kInfinity, candidate = m_Pos.y;
                for (int e = 0; e < 3; ++e)
                {
                    const Vector3f& p = v[e];
                    const Vector3f& q = v[(e + 1) % 3];
                    float t = 0.0f;
                    const float d = DistancePtSegSqr2D(m_Pos, p, q, t);
                    if (d < nearest)
                    {
                        nearest = d;
                        // Interpolates along the edge: heights 2 and 4 with t = 0.25 give 2.5.
                        candidate = p.y + (q.y - p.y) * t;
                    }
                }
                if (nearest < m_Best)
                {
                    m_Best = nearest;
                    m_Height = candidate;
                }
            }
        }

    private:
        Vector3f m_Pos;
        float m_Height;
        float m_Best = 3.4028235e38f;
    };

    // Clips each triangle by the planes and appends what remains, flattened to y = 0. Points are
    // not merged, so a corner shared by two triangles appears twice.
    class FootprintClipCallback : public QueryDetailBVTreeCallback
    {
    public:
        FootprintClipCallback(const Plane* planes, int planeCount, float tolerance, CarveVector<Vector3f>& points)
            : m_Planes(planes), m_PlaneCount(planeCount), m_Tolerance(tolerance), m_Points(points)
        {
        }
        bool hit = false;

        void ProcessTriangles(const DetailMesh& mesh, const DetailMeshPoly& poly, const int32_t* triangles,
            int count) override
        {
            for (int i = 0; i < count; ++i)
            {
                m_Polygon.count = 3;
                for (int k = 0; k < 3; ++k)
                    m_Polygon.points[k] = mesh.TriangleVertex(poly, triangles[i], k);
                ClipPolygonByPlanes(m_Polygon, m_Planes, m_PlaneCount, m_Scratch, m_Tolerance);
                if (m_Polygon.count == 0)
                    continue;
                for (int k = 0; k < m_Polygon.count; ++k)
                    m_Points.push_back(Vector3f(m_Polygon.points[k].x, 0.0f, m_Polygon.points[k].z));
                hit = true;
            }
        }

    private:
        const Plane* m_Planes;
        int m_PlaneCount;
        float m_Tolerance;
        CarveVector<Vector3f>& m_Points;
        CarvePolygon m_Polygon;
        CarvePolygon m_Scratch;
    };

    // Clips triangles and joins the pieces into one indexed mesh. The welder works on the output's
    // vertex list and lives as long as the callback, so neighbouring triangles share vertices
    // across batches.
    class DetailClipCallback : public QueryDetailBVTreeCallback
    {
    public:
        DetailClipCallback(const Plane* planes, int planeCount, float tolerance, ClippedDetailMesh& out)
            : m_Planes(planes)
            , m_PlaneCount(planeCount)
            , m_Tolerance(tolerance)
            , m_Out(out)
            , m_Welder(&out.vertices, 64, tolerance)
        {
        }

        void ProcessTriangles(const DetailMesh& mesh, const DetailMeshPoly& poly, const int32_t* triangles,
            int count) override
        {
            for (int i = 0; i < count; ++i)
            {
                m_Polygon.count = 3;
                for (int k = 0; k < 3; ++k)
                    m_Polygon.points[k] = mesh.TriangleVertex(poly, triangles[i], k);
                ClipPolygonByPlanes(m_Polygon, m_Planes, m_PlaneCount, m_Scratch, m_Tolerance);
                if (m_Polygon.count < 3)
                    continue;
                const Vector3f* p = m_Polygon.points;
                const int i0 = m_Welder.WeldVertex(p[0], true);
                int i1 = m_Welder.WeldVertex(p[1], true);
                // Cuts the convex remainder into a fan around point 0, so five points give up to
                // three triangles. Triples whose corners were welded together, or whose
                // orientation value is below 1e-4, are left out.
                for (int k = 2; k < m_Polygon.count; ++k)
                {
                    const int ik = m_Welder.WeldVertex(p[k], true);
                    if (i0 != i1 && i1 != ik && i0 != ik && !(CarveOrientation(p[0], p[k - 1], p[k]) < 1e-4f) &&
                        ik <= 0xFFFF)
                    {
                        m_Out.indices.push_back(uint16_t(i0));
                        m_Out.indices.push_back(uint16_t(i1));
                        m_Out.indices.push_back(uint16_t(ik));
                    }
                    // Moves on even when the triangle was dropped, so the next one starts from the
                    // right neighbour.
                    i1 = ik;
                }
            }
        }

    private:
        const Plane* m_Planes;
        int m_PlaneCount;
        float m_Tolerance;
        ClippedDetailMesh& m_Out;
        VertexWelder m_Welder;
        CarvePolygon m_Polygon;
        CarvePolygon m_Scratch;
    };
}

float PickDetailPolyHeight(const DetailMesh& mesh, int poly, const Vector3f& pos)
{
    PickHeightCallback callback(pos);
    // The box reaches 0.1 to each side so that a position on or just outside an edge still meets
    // nearby triangles. Its y values play no part in the query.
    QueryDetailBVTree(mesh, mesh.polys[size_t(poly)], Vector3f(pos.x - 0.1f, pos.y, pos.z - 0.1f),
        Vector3f(pos.x + 0.1f, pos.y, pos.z + 0.1f), callback);
    return callback.Height();
}

// Cuts `poly` in place by each plane in turn. Result 1 empties it and ends the work, 0 means the
// kept part is in `scratch` and is copied back, and other results leave it unchanged. Callers must
// test the count, since old points stay in the array.
void ClipPolygonByPlanes(CarvePolygon& poly, const Plane* planes, int planeCount, CarvePolygon& scratch, float epsilon)
{
    for (int k = 0; k < planeCount; ++k)
    {
        const int result = SplitPolygonByPlane(scratch, poly, planes[k], false, k, epsilon);
        if (result == 1)
        {
            poly.count = 0;
            return;
        }
        if (result == 0)
        {
            poly.count = scratch.count;
            std::memcpy(poly.points, scratch.points, sizeof(Vector3f) * size_t(scratch.count));
        }
    }
}

// Appends to `points` without clearing it, and returns true if at least one triangle left
// something after clipping.
bool CollectDetailFootprint(const DetailMesh& mesh, int poly, const Plane* planes, int planeCount,
    const MinMaxAABB& bounds, float tolerance, CarveVector<Vector3f>& points)
{
    FootprintClipCallback callback(planes, planeCount, tolerance, points);
    QueryDetailBVTree(mesh, mesh.polys[size_t(poly)], bounds.m_Min, bounds.m_Max, callback);
    return callback.hit;
}

void ClipDetailMeshes(CarveVector<ClippedDetailMesh>& out, const DynamicMesh& dynamicMesh, const DetailMesh& detailMesh,
    const Vector3f& centre, float tolerance)
{
    Plane planes[kNavMeshVertsPerPoly];
    for (int j = 0; j < dynamicMesh.GetPolyCount(); ++j)
    {
        const DynamicMesh::Poly& poly = dynamicMesh.GetPoly(j);
        if (!poly.carved)
            continue;
        const DetailMeshPoly& source = detailMesh.polys[size_t(dynamicMesh.GetSourcePoly(j))];
        const int n = poly.vertexCount;
        if (source.vertexCount == n)
            continue;
        Vector3f qmin = dynamicMesh.GetVertex(poly.vertices[0]), qmax = qmin;
        for (int k = 0; k < n; ++k)
        {
            const Vector3f& a = dynamicMesh.GetVertex(poly.vertices[k]);
            const Vector3f& b = dynamicMesh.GetVertex(poly.vertices[(k + 1) % n]);
            const float dx = b.x - a.x, dz = b.z - a.z;
            const float len = std::sqrt(dx * dx + dz * dz);
            // The edge direction is turned a quarter in the xz plane: an edge from (0,0,0) to
            // (2,0,0) gets the normal (0,0,1). An edge of 1e-5 or shorter gets a zero normal,
            // which avoids dividing by almost nothing.
            const Vector3f normal = len > 1e-5f ? Vector3f(-dz / len, 0.0f, dx / len) : Vector3f::zero;
            planes[k] = Plane(normal, -Dot(normal, a));
            qmin = min(qmin, a);
            qmax = max(qmax, a);
        }
        // Widens the box past the clipping tolerance so that triangles lying just along the border
        // are still offered to the callback.
        qmin.x -= 2.0f * tolerance;
        qmin.z -= 2.0f * tolerance;
        qmax.x += 2.0f * tolerance;
        qmax.z += 2.0f * tolerance;
        ClippedDetailMesh clipped;
        clipped.polygon = j;
        {
            // The inner scope ends the callback, and the welder that refers to clipped.vertices,
            // before those vertices are shifted and the mesh is moved away.
            DetailClipCallback callback(planes, n, tolerance, clipped);
            QueryDetailBVTree(detailMesh, source, qmin, qmax, callback);
        }
        for (Vector3f& v : clipped.vertices)
            v += centre;
        // Pieces without a whole triangle are dropped, as are those with too many vertices for
        // 16-bit indices. `out` may thus have fewer entries than there are carved polygons, and
        // `polygon` tells which one each belongs to.
        if (clipped.vertices.size() >= 3 && clipped.indices.size() >= 3 && clipped.vertices.size() <= 0xFFFF)
            out.push_back(std::move(clipped));
    }
}
