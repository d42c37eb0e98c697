// The editable polygon copy of one tile that carving cuts obstacle footprints out of: vertex
// welding, convex clipping against hulls of vertical planes, greedy re-merging of the pieces into
// convex polygons of at most 6 vertices, sliver removal and neighbour links. Positions are
// tile-centred, y up; polygons wind so that CarveOrientation of consecutive vertices is positive.
#pragma once

#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Geometry/Plane.h"

// Working memory of one carve: made and freed within the call, so it comes from temporary memory.
template<typename T>
using CarveVector = std::vector<T, stl_allocator<T, kMemTempAllocId>>;

// (b.z - a.z)(c.x - a.x) - (b.x - a.x)(c.z - a.z): positive for the winding of tile polygons.
inline float CarveOrientation(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
}

// A polygon being split: the vertices and, per vertex, the tag of the edge arriving at it: an input
// edge index (below kCarvePlaneTag), or kCarvePlaneTag + plane index for an edge lying on a plane.
// For the first 128 planes that is 0x80 | index; the 16-bit tags go on past them, since the hulls
// made from detail footprints can have more planes, and a 7-bit index would wrap onto plane 0.
constexpr uint16_t kCarvePlaneTag = 0x80;
constexpr int kCarveMaxTaggedPlanes = 0x7FFF;
inline bool IsCarvePlaneTag(uint16_t tag)
{
    return tag >= kCarvePlaneTag;
}
constexpr int kCarveMaxSplitVerts = 256;

struct CarvePolygon
{
    Vector3f points[kCarveMaxSplitVerts];
    uint16_t tags[kCarveMaxSplitVerts];
    int count = 0;
};

// Keeps the part of the polygon on the inner side (negative values) of the plane; values within
// epsilon of 0 count as 0. -1: wholly inside, nothing written; 1: wholly outside; 0: out holds the
// part inside. Tags are carried when withTags is set.
int SplitPolygonByPlane(CarvePolygon& out, const CarvePolygon& in, const Plane& plane, bool withTags, int planeIndex,
    float epsilon);

// A convex piece of a cut polygon.
struct CarvePiece
{
    Vector3f v[kNavMeshVertsPerPoly];
    int count;
};

// Joins A and B across an edge they share in opposite directions when the result stays strictly
// convex (corner orientation above 0.01) with at most 6 vertices.
bool MergeCarvePolygonPair(const CarvePiece& a, const CarvePiece& b, CarvePiece& merged);
// Greedy merge of the pieces, each with the later ones from the last down.
void MergeCarvePieces(CarveVector<CarvePiece>& pieces);

class VertexWelder
{
public:
    // bucketCount is 2048 or 64; vertices is the array served, not owned.
    VertexWelder(CarveVector<Vector3f>* vertices, int bucketCount, float tolerance);

    int AddVertex(const Vector3f& point);
    // The nearest vertex strictly within the tolerance, else a new one. With push, the found
    // vertex takes the point's x (and z) when both lie on one side of 0 and the point is farther out.
    int WeldVertex(const Vector3f& point, bool push);

private:
    int CellIndex(float v) const;
    uint32_t Bucket(int ix, int iy, int iz) const;

    float m_Tolerance;
    float m_CellSize;
    CarveVector<Vector3f>* m_Vertices;
    CarveVector<int32_t> m_Next;
    CarveVector<int32_t> m_Buckets;
};

class DynamicMesh
{
public:
    struct Poly
    {
        uint16_t neighbours[kNavMeshVertsPerPoly];
        uint16_t vertices[kNavMeshVertsPerPoly];
        uint8_t vertexCount;
        uint8_t carved;
    };
    // Vertical planes of one obstacle's footprint and the source polygons they cut.
    struct DetailHull
    {
        CarveVector<Plane> planes;
        CarveVector<int32_t> polys;
    };

    explicit DynamicMesh(float tolerance);

    void Reserve(int vertexCount, int polyCount);
    int AddVertex(const Vector3f& point) { return m_Welder.AddVertex(point); }
    void AddPolygon(const uint16_t* vertices, int vertexCount, int32_t sourcePoly);
    void AddPolygonFromPoints(const Vector3f* points, int count, int32_t sourcePoly);

    bool ClipPolys(const CarveVector<DetailHull>& hulls);
    void FinalizePolygons();

    // False once a cut needed more than 65,536 vertices: the mesh no longer matches its cuts.
    bool IsValid() const { return !m_Overflow; }
    float GetTolerance() const { return m_Tolerance; }
    int GetPolyCount() const { return int(m_Polys.size()); }
    int GetVertexCount() const { return int(m_Vertices.size()); }
    const Poly& GetPoly(int i) const { return m_Polys[size_t(i)]; }
    int32_t GetSourcePoly(int i) const { return m_PolyData[size_t(i)]; }
    const Vector3f& GetVertex(int i) const { return m_Vertices[size_t(i)]; }
    Vector3f& GetVertex(int i) { return m_Vertices[size_t(i)]; }

private:
    void LoadPolygon(const Poly& poly, CarvePolygon& out) const;
    bool IntersectPolygon(CarvePolygon& poly, const DetailHull& hull) const;
    void SubtractPolygon(const CarvePolygon& p, const CarvePolygon& q, const DetailHull& hull,
        CarveVector<CarvePiece>& pieces) const;
    void RemoveDegeneratePolygons();
    void CollapsePolygon(int index);
    void ReplaceVertex(uint16_t from, uint16_t to);
    void RemovePolygon(int index);
    void RemoveDuplicateVertices();
    void CompactVertices();
    void ConnectPolygons();

    CarveVector<Poly> m_Polys;
    CarveVector<Vector3f> m_Vertices;
    CarveVector<int32_t> m_PolyData;
    VertexWelder m_Welder;
    float m_Tolerance;
    bool m_Overflow = false;
};
