// A searchable, tile-centred copy of one baked tile's detail meshes, the triangle query over it,
// height picking, and the detail meshes of carved polygons clipped out of it.
#pragma once

#include "Modules/AI/Carving/DynamicMesh.h"

// The parts of a baked tile that carving reads; the data has been validated.
struct CarveTileView
{
    const NavMeshDataHeader* header = nullptr;
    const Vector3f* verts = nullptr;
    const NavMeshPoly* polys = nullptr;
    const NavMeshPolyDetail* details = nullptr;
    const Vector3f* detailVerts = nullptr;
    const uint16_t* detailTris = nullptr;
};
CarveTileView ViewCarveTile(const uint8_t* data);

struct DetailMeshPoly
{
    int32_t vertexBase;
    int32_t vertexCount;
    int32_t triangleBase;
    int32_t triangleCount;
    int32_t nodeBase;
    int32_t nodeCount;
};

// A leaf holds the polygon-local triangle (>= 0); an inner node -(nodes below it).
struct DetailBVNode
{
    Vector3f bmin;
    Vector3f bmax;
    int32_t index;
};

struct DetailMesh
{
    CarveVector<Vector3f> vertices;
    CarveVector<uint16_t> triangles;  // 4 per triangle: indices from the polygon's vertexBase, flags
    CarveVector<DetailMeshPoly> polys;
    CarveVector<DetailBVNode> nodes;

    const Vector3f& TriangleVertex(const DetailMeshPoly& poly, int triangle, int k) const
    {
        return vertices[size_t(poly.vertexBase) + triangles[size_t(triangle) * 4 + size_t(k)]];
    }
};

// Polygons with more than 6 detail triangles get a bounding-volume tree.
void BuildDetailMesh(const CarveTileView& tile, const Vector3f& centre, DetailMesh& mesh);

class QueryDetailBVTreeCallback
{
public:
    virtual ~QueryDetailBVTreeCallback() = default;
    virtual void ProcessTriangles(const DetailMesh& mesh, const DetailMeshPoly& poly, const int32_t* triangles,
        int count) = 0;
};

// Reports, in batches of up to 32, the polygon's triangles whose boxes touch the query box in x and
// z; a polygon without a tree reports all of them.
void QueryDetailBVTree(const DetailMesh& mesh, const DetailMeshPoly& poly, const Vector3f& qmin, const Vector3f& qmax,
    QueryDetailBVTreeCallback& callback);

// The detail surface's height under pos, else the height at the nearest triangle edge, else pos.y.
float PickDetailPolyHeight(const DetailMesh& mesh, int poly, const Vector3f& pos);

// Clips in place by each plane in turn; empty when wholly outside one.
void ClipPolygonByPlanes(CarvePolygon& poly, const Plane* planes, int planeCount, CarvePolygon& scratch, float epsilon);

// The (x, z) of every piece of the polygon's detail triangles inside the hull planes; false when
// nothing of them is inside.
bool CollectDetailFootprint(const DetailMesh& mesh, int poly, const Plane* planes, int planeCount,
    const MinMaxAABB& bounds, float tolerance, CarveVector<Vector3f>& points);

struct ClippedDetailMesh
{
    int32_t polygon;
    CarveVector<Vector3f> vertices;  // surface space
    CarveVector<uint16_t> indices;   // three per triangle
};

// A clipped detail mesh for each carved polygon that needs one (the others get a fan).
void ClipDetailMeshes(CarveVector<ClippedDetailMesh>& out, const DynamicMesh& dynamicMesh, const DetailMesh& detailMesh,
    const Vector3f& centre, float tolerance);
