/*
 * Cuts hulls of vertical planes out of a tile's polygons and turns what remains into a compact,
 * connected mesh. Polygons and vertices go in through AddVertex and AddPolygon, ClipPolys replaces
 * each polygon a hull reaches with merged convex pieces, and FinalizePolygons then cleans up,
 * renumbers and links the result. m_Polys and m_PolyData run in parallel, so a piece keeps the
 * source polygon number that later hulls select it by. The welder shares m_Vertices with the mesh
 * and addresses it by index, so cutting has to be finished before FinalizePolygons renumbers the
 * vertices.
 */
#include "Modules/AI/Carving/DynamicMesh.h"

#include <algorithm>
#include <cmath>

// Walks the edges once, keeping inner vertices and adding a point wherever an edge crosses the
// plane. The out polygon must not be the in polygon, because vertices are written while earlier
// and later ones are still being read.
int SplitPolygonByPlane(CarvePolygon& out, const CarvePolygon& in, const Plane& plane, bool withTags, int planeIndex,
    float epsilon)
{
    const int n = in.count;
    // Cutting a convex polygon adds at most one vertex, so an input of up to 255 still fits the
    // 256 slots of the output.
    if (n <= 1 || n >= kCarveMaxSplitVerts)
        return -1;
    float values[kCarveMaxSplitVerts];
    float lowest = kInfinity, highest = -kInfinity;
    for (int i = 0; i < n; ++i)
    {
        float d = plane.GetDistanceToPoint(in.points[i]);
        // Snapping near-zero distances stops a vertex that lies almost on the plane from producing
        // a second, nearly identical crossing point beside it.
        if (std::fabs(d) < epsilon)
            d = 0.0f;
        values[i] = d;
        lowest = std::min(lowest, d);
        highest = std::max(highest, d);
    }
    if (!(highest > 0.0f))
        return -1;
    // A polygon that only touches the plane has a lowest value of 0 and gets past this test, so
    // the output can be a single point or a two-point segment. SubtractPolygon relies on receiving
    // the single point.
    if (lowest > 0.0f)
        return 1;
    // The mask keeps the sum at or below 0x807F, which fits 16 bits; plane 130 gets tag 258.
    const uint16_t planeTag = uint16_t(kCarvePlaneTag + (planeIndex & kCarveMaxTaggedPlanes));
    int count = 0;
    const auto emit = [&](const Vector3f& p, uint16_t tag) {
        if (count >= kCarveMaxSplitVerts)
            return;
        out.points[count] = p;
        if (withTags)
            out.tags[count] = tag;
        ++count;
    };
    for (int i = 0; i < n; ++i)
    {
        const int s = i == 0 ? n - 1 : i - 1;
        const float o = values[s];
        const float v = values[i];
        const Vector3f& a = in.points[s];
        const Vector3f& b = in.points[i];
        const uint16_t ownTag = withTags ? in.tags[i] : 0;
        // With o = 3 and v = -1 the crossing lies 3/4 of the way from a to b. Coming in from
        // outside, the edge arriving at the crossing runs along the plane and takes the plane's
        // tag; going out, it is still the input edge and keeps its own.
        if ((o > 0.0f && v < 0.0f) || (o < 0.0f && v > 0.0f))
            emit(a + (b - a) * (o / (o - v)), o > 0.0f ? planeTag : ownTag);
        // A vertex exactly on the plane is emitted here and never as a crossing. When the previous
        // vertex was outside, the edge that now arrives at it lies on the plane, hence the plane
        // tag.
        if (v <= 0.0f)
            emit(b, o > 0.0f && v == 0.0f ? planeTag : ownTag);
    }
    out.count = count;
    return 0;
}

// Only the first shared edge found is tried, and corners are compared by position because pieces
// have no vertex indices yet. On failure merged is left untouched.
bool MergeCarvePolygonPair(const CarvePiece& a, const CarvePiece& b, CarvePiece& merged)
{
    const int na = a.count, nb = b.count;
    if (na <= 2 || nb <= 2 || na + nb - 2 > kNavMeshVertsPerPoly)
        return false;
    int ea = -1, eb = -1;
    for (int i = 0; i < na && ea < 0; ++i)
        for (int j = 0; j < nb; ++j)
            if (a.v[i] == b.v[(j + 1) % nb] && a.v[(i + 1) % na] == b.v[j])
            {
                ea = i;
                eb = j;
                break;
            }
    if (ea < 0)
        return false;
    // Only the two corners at the ends of the shared edge change their angle, so testing them
    // first rejects most bad joins before anything is built.
    if (!(CarveOrientation(a.v[(ea + na - 1) % na], a.v[ea], b.v[(eb + 2) % nb]) > 0.0f) ||
        !(CarveOrientation(b.v[(eb + nb - 1) % nb], a.v[(ea + 1) % na], a.v[(ea + 2) % na]) > 0.0f))
        return false;
    CarvePiece result;
    result.count = 0;
    // Each loop leaves out one end of the shared edge, which the other polygon supplies. Two
    // triangles thus give 2 + 2 = 4 vertices, in the same winding as the inputs.
    for (int k = 0; k < na - 1; ++k)
        result.v[result.count++] = a.v[(ea + 1 + k) % na];
    for (int k = 0; k < nb - 1; ++k)
        result.v[result.count++] = b.v[(eb + 1 + k) % nb];
    const int n = result.count;
    for (int k = 0; k < n; ++k)
        if (!(CarveOrientation(result.v[(k + n - 1) % n], result.v[k], result.v[(k + 1) % n]) > 0.01f))
            return false;
    merged = result;
    return true;
}

void MergeCarvePieces(CarveVector<CarvePiece>& pieces)
{
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        CarvePiece current = pieces[i];
        // Going down from the end makes the erase harmless to the loop: it shifts only pieces that
        // have already been tried against current.
        for (size_t j = pieces.size() - 1; j > i; --j)
        {
            CarvePiece merged;
            if (MergeCarvePolygonPair(current, pieces[j], merged))
            {
                current = merged;
                pieces.erase(pieces.begin() + std::ptrdiff_t(j));
            }
        }
        pieces[i] = current;
    }
}

VertexWelder::VertexWelder(CarveVector<Vector3f>* vertices, int bucketCount, float tolerance)
    : m_Tolerance(tolerance)
    , m_CellSize(std::max(tolerance * 10.0f, 1e-6f))
    , m_Vertices(vertices)
    , m_Buckets(size_t(bucketCount), -1)
{
}

int VertexWelder::CellIndex(float v) const
{
    float q = v / m_CellSize;
    if (!(q == q))
        return 0;
    // Subtracting just under 1 before truncating rounds negative values down: -0.5 goes to cell -1
    // and 0.5 to cell 0. Plain truncation would put both in cell 0 and make it twice as wide as
    // the others.
    q = q >= 0.0f ? q : q - 0.99999994f;
    // The clamp keeps the value inside the range of int, since converting a larger float is
    // undefined.
    q = std::min(std::max(q, -2.0e9f), 2.0e9f);
    return int(q);
}

// Unsigned arithmetic lets negative cells wrap in a defined way, and each mask matches its table
// size. Distant cells may share a bucket; that costs time only, as WeldVertex compares real
// distances.
uint32_t VertexWelder::Bucket(int ix, int iy, int iz) const
{
    if (m_Buckets.size() == 64)
        return (uint32_t(ix) * 3u + uint32_t(iy) + uint32_t(iz) * 31u) & 0x3Fu;
    return (uint32_t(ix) * 835u + uint32_t(iy) * 65u + uint32_t(iz) * 799u) & 0x7FFu;
}

// Appends without looking for a match, so callers get consecutive indices. The new vertex becomes
// the head of its bucket's chain and m_Next points to the previous head, with -1 ending the chain.
int VertexWelder::AddVertex(const Vector3f& point)
{
    const int index = int(m_Vertices->size());
    m_Vertices->push_back(point);
    int32_t& head = m_Buckets[Bucket(CellIndex(point.x), CellIndex(point.y), CellIndex(point.z))];
    if (m_Next.size() < m_Vertices->size())
        m_Next.resize(m_Vertices->size(), -1);
    m_Next[size_t(index)] = head;
    head = index;
    return index;
}

// Starting from the squared tolerance with a strict comparison means a tolerance of 0 welds
// nothing and every point becomes a new vertex.
int VertexWelder::WeldVertex(const Vector3f& point, bool push)
{
    const float limit = m_Tolerance * m_Tolerance;
    int best = -1;
    float bestDistance = limit;
    const int x0 = CellIndex(point.x - m_Tolerance), x1 = CellIndex(point.x + m_Tolerance);
    const int y0 = CellIndex(point.y - m_Tolerance), y1 = CellIndex(point.y + m_Tolerance);
    const int z0 = CellIndex(point.z - m_Tolerance), z1 = CellIndex(point.z + m_Tolerance);
    // At most 2 x 2 x 2 cells: a cell is ten tolerances wide.
    for (int z = z0; z <= z1 && z - z0 < 2; ++z)
        for (int y = y0; y <= y1 && y - y0 < 2; ++y)
            for (int x = x0; x <= x1 && x - x0 < 2; ++x)
                for (int32_t i = m_Buckets[Bucket(x, y, z)]; i >= 0; i = m_Next[size_t(i)])
                {
                    const float d = SqrMagnitude((*m_Vertices)[size_t(i)] - point);
                    if (d < bestDistance)
                    {
                        bestDistance = d;
                        best = i;
                    }
                }
    if (best < 0)
        return AddVertex(point);
    // Pushing can only increase the distance of x and z from 0: a vertex at x = -4.00 welded with
    // -4.05 moves to -4.05, while -3.95 leaves it alone. The height stays that of the first
    // vertex.
    if (push)
    {
        Vector3f& found = (*m_Vertices)[size_t(best)];
        if ((found.x < 0.0f) == (point.x < 0.0f) && std::fabs(point.x) > std::fabs(found.x))
            found.x = point.x;
        if ((found.z < 0.0f) == (point.z < 0.0f) && std::fabs(point.z) > std::fabs(found.z))
            found.z = point.z;
    }
    return best;
}

// The welder is given the address of m_Vertices, which is declared before it and therefore already
// constructed.
DynamicMesh::DynamicMesh(float tolerance) : m_Welder(&m_Vertices, 2048, tolerance), m_Tolerance(tolerance) {}

void DynamicMesh::Reserve(int vertexCount, int polyCount)
{
    m_Vertices.reserve(size_t(std::max(vertexCount, 0)));
    m_Polys.reserve(size_t(std::max(polyCount, 0)));
    m_PolyData.reserve(size_t(std::max(polyCount, 0)));
}

void DynamicMesh::AddPolygon(const uint16_t* vertices, int vertexCount, int32_t sourcePoly)
{
    Poly poly{};
    poly.vertexCount = uint8_t(std::min(vertexCount, kNavMeshVertsPerPoly));
    for (int k = 0; k < poly.vertexCount; ++k)
        poly.vertices[k] = vertices[k];
    m_Polys.push_back(poly);
    m_PolyData.push_back(sourcePoly);
}

void DynamicMesh::AddPolygonFromPoints(const Vector3f* points, int count, int32_t sourcePoly)
{
    Poly poly{};
    poly.vertexCount = uint8_t(std::min(count, kNavMeshVertsPerPoly));
    poly.carved = 1;
    for (int k = 0; k < poly.vertexCount; ++k)
    {
        const int index = m_Welder.WeldVertex(points[k], true);
        // The index is cut to 16 bits below, so 65,536 would become vertex 0. The flag makes
        // IsValid return false, and the caller has to check it before using the mesh.
        if (index > 0xFFFF)
            m_Overflow = true;
        poly.vertices[k] = uint16_t(index);
    }
    m_Polys.push_back(poly);
    m_PolyData.push_back(sourcePoly);
}

void DynamicMesh::LoadPolygon(const Poly& poly, CarvePolygon& out) const
{
    out.count = poly.vertexCount;
    for (int k = 0; k < poly.vertexCount; ++k)
    {
        out.points[k] = m_Vertices[poly.vertices[k]];
        // Tag k names the edge from vertex k - 1 to vertex k. SubtractPolygon uses the same
        // numbering for its used array.
        out.tags[k] = uint16_t(k);
    }
}

// Reduces poly to its part inside all the planes. A hull without planes leaves poly whole and
// returns true, which makes ClipPolys remove the polygon with nothing in its place.
bool DynamicMesh::IntersectPolygon(CarvePolygon& poly, const DetailHull& hull) const
{
    CarvePolygon scratch;
    for (size_t k = 0; k < hull.planes.size(); ++k)
    {
        const int result = SplitPolygonByPlane(scratch, poly, hull.planes[k], true, int(k), m_Tolerance);
        if (result == 1)
        {
            poly.count = 0;
            return false;
        }
        if (result == 0)
            poly = scratch;
    }
    return poly.count > 0;
}

namespace
{
    // Catches only an exactly zero cross product, such as two equal corners. Thin slivers pass and
    // are left to RemoveDegeneratePolygons.
    bool IsDegenerateTriangle(const Vector3f& a, const Vector3f& b, const Vector3f& c)
    {
        const Vector3f n = Cross(b - a, c - a);
        return n.x == 0.0f && n.y == 0.0f && n.z == 0.0f;
    }

    void EmitTriangle(CarveVector<CarvePiece>& pieces, const Vector3f& a, const Vector3f& b, const Vector3f& c)
    {
        CarvePiece piece;
        piece.v[0] = a;
        piece.v[1] = b;
        piece.v[2] = c;
        piece.count = 3;
        pieces.push_back(piece);
    }
}

// Covers the part of p outside q with triangles, where q is p after IntersectPolygon and its tags
// tell which edges were cut. Each cut edge of q is joined to one vertex of p, then each corner of
// q is fanned to the edges of p in between. A square hole strictly inside a square gives 4 + 4 = 8
// triangles.
void DynamicMesh::SubtractPolygon(const CarvePolygon& p, const CarvePolygon& q, const DetailHull& hull,
    CarveVector<CarvePiece>& pieces) const
{
    const int n = p.count, m = q.count;
    bool used[kNavMeshVertsPerPoly] = {};
    for (int i = 0; i < m; ++i)
        if (!IsCarvePlaneTag(q.tags[i]) && q.tags[i] < n)
            used[q.tags[i]] = true;
    // The hull touches p at one point, so a fan from that point covers all of p. If the point is a
    // corner of a square, the two edges meeting there give degenerate triangles and two triangles
    // remain.
    if (m == 1)
    {
        for (int e = 0; e < n; ++e)
            if (!used[e] && !IsDegenerateTriangle(q.points[0], p.points[e], p.points[(e + 1) % n]))
                EmitTriangle(pieces, q.points[0], p.points[e], p.points[(e + 1) % n]);
        return;
    }
    int start[kCarveMaxSplitVerts], end[kCarveMaxSplitVerts];
    std::fill(start, start + m, -1);
    std::fill(end, end + m, -1);
    for (int i = 0; i < m; ++i)
    {
        if (!IsCarvePlaneTag(q.tags[i]))
            continue;
        const size_t k = size_t(q.tags[i] - kCarvePlaneTag);
        if (k >= hull.planes.size())
            continue;
        int apex = -1;
        // A plane with no vertex of p farther outside than the tolerance gets no triangle, so a
        // strip that thin is dropped.
        float best = m_Tolerance;
        for (int v = 0; v < n; ++v)
        {
            const float d = hull.planes[k].GetDistanceToPoint(p.points[v]);
            if (d > best)
            {
                best = d;
                apex = v;
            }
        }
        if (apex < 0)
            continue;
        const int prev = (i + m - 1) % m;
        // For a corner of q, start is the apex of the edge arriving at it and end the apex of the
        // edge leaving it. The second pass fans the edges of p between the two.
        start[i] = apex;
        end[prev] = apex;
        // The edge of q is taken backwards because the triangle lies on its other side; this keeps
        // the winding of p.
        if (!IsDegenerateTriangle(q.points[i], q.points[prev], p.points[apex]))
            EmitTriangle(pieces, q.points[i], q.points[prev], p.points[apex]);
    }
    for (int j = 0; j < m; ++j)
    {
        // Walks forward around p from start. If the leaving edge was not cut, end is -1 and the
        // walk stops at a used edge instead. Every step marks an edge used, so the loop terminates
        // and no edge is covered twice.
        if (start[j] >= 0)
            for (int a = start[j]; a != end[j];)
            {
                const int b = (a + 1) % n;
                if (used[b] || IsDegenerateTriangle(q.points[j], p.points[a], p.points[b]))
                    break;
                EmitTriangle(pieces, q.points[j], p.points[a], p.points[b]);
                used[b] = true;
                a = b;
            }
        // Walks backward from end to pick up the edges the forward walk did not reach, for example
        // when start is -1 because the arriving edge lies on p.
        if (end[j] >= 0)
            for (int b = end[j]; b != start[j] && !used[b];)
            {
                const int a = (b + n - 1) % n;
                if (IsDegenerateTriangle(q.points[j], p.points[a], p.points[b]))
                    break;
                EmitTriangle(pieces, q.points[j], p.points[a], p.points[b]);
                used[b] = true;
                b = a;
            }
    }
}

bool DynamicMesh::ClipPolys(const CarveVector<DetailHull>& hulls)
{
    bool changed = false;
    CarvePolygon source, intersection;
    CarveVector<CarvePiece> pieces;
    CarveVector<uint8_t> removed;
    for (const DetailHull& hull : hulls)
    {
        // Pieces are appended past count, so this hull does not visit its own results, but the
        // next hull does. That is how overlapping obstacles cut each other's leftovers.
        const size_t count = m_Polys.size();
        removed.assign(count, 0);
        for (size_t k = 0; k < count; ++k)
        {
            // The hull lists source polygon numbers, not positions in m_Polys, so pieces of an
            // already cut polygon still match.
            if (std::find(hull.polys.begin(), hull.polys.end(), m_PolyData[k]) == hull.polys.end())
                continue;
            // Works on a copy, because appending pieces can reallocate m_Polys.
            LoadPolygon(m_Polys[k], source);
            intersection = source;
            if (!IntersectPolygon(intersection, hull))
                continue;
            pieces.clear();
            SubtractPolygon(source, intersection, hull, pieces);
            MergeCarvePieces(pieces);
            const int32_t sourcePoly = m_PolyData[k];
            for (const CarvePiece& piece : pieces)
                AddPolygonFromPoints(piece.v, piece.count, sourcePoly);
            removed[k] = 1;
            changed = true;
        }
        size_t write = 0;
        for (size_t k = 0; k < m_Polys.size(); ++k)
            if (k >= count || !removed[k])
            {
                m_Polys[write] = m_Polys[k];
                m_PolyData[write] = m_PolyData[k];
                ++write;
            }
        m_Polys.resize(write);
        m_PolyData.resize(write);
    }
    return changed;
}

// The order matters: collapsing slivers can leave repeated vertices in other polygons, removing
// those can delete polygons, and the links need final vertex and polygon numbers.
void DynamicMesh::FinalizePolygons()
{
    RemoveDegeneratePolygons();
    RemoveDuplicateVertices();
    CompactVertices();
    ConnectPolygons();
}

// Moves the last polygon into the gap, so a loop that removes index i must look at i again instead
// of advancing.
void DynamicMesh::RemovePolygon(int index)
{
    m_Polys[size_t(index)] = m_Polys.back();
    m_PolyData[size_t(index)] = m_PolyData.back();
    m_Polys.pop_back();
    m_PolyData.pop_back();
}

void DynamicMesh::ReplaceVertex(uint16_t from, uint16_t to)
{
    for (Poly& poly : m_Polys)
        for (int k = 0; k < poly.vertexCount; ++k)
            if (poly.vertices[k] == from)
                poly.vertices[k] = to;
}

// Merges the ends of edges no longer than the tolerance, shortest first, before dropping the
// polygon. The replacement applies to the whole mesh, so polygons on both sides of the sliver end
// up sharing vertices.
void DynamicMesh::CollapsePolygon(int index)
{
    Poly& poly = m_Polys[size_t(index)];
    int n = poly.vertexCount;
    float lengths[kNavMeshVertsPerPoly];
    for (int e = 0; e < n; ++e)
        lengths[e] = SqrMagnitude(m_Vertices[poly.vertices[(e + 1) % n]] - m_Vertices[poly.vertices[e]]);
    while (n > 2)
    {
        int shortest = 0;
        for (int e = 1; e < n; ++e)
            if (lengths[e] < lengths[shortest])
                shortest = e;
        if (!(lengths[shortest] <= m_Tolerance * m_Tolerance))
            break;
        const uint16_t from = poly.vertices[shortest];
        const uint16_t to = poly.vertices[(shortest + 1) % n];
        if (from != to)
            ReplaceVertex(from, to);
        for (int k = shortest; k + 1 < n; ++k)
        {
            poly.vertices[k] = poly.vertices[k + 1];
            lengths[k] = lengths[k + 1];
        }
        --n;
        poly.vertexCount = uint8_t(n);
    }
    RemovePolygon(index);
}

void DynamicMesh::RemoveDegeneratePolygons()
{
    const float minWidth = m_Tolerance * 0.01f;
    for (size_t i = 0; i < m_Polys.size();)
    {
        const Poly& poly = m_Polys[i];
        const int n = poly.vertexCount;
        bool keep = false;
        if (n >= 3)
        {
            const Vector3f& p0 = m_Vertices[poly.vertices[0]];
            float area = 0.0f, reach = 0.0f;
            for (int k = 1; k < n; ++k)
            {
                const Vector3f& pk = m_Vertices[poly.vertices[k]];
                reach = std::max(reach, SqrMagnitude(pk - p0));
                if (k + 1 < n)
                    area += CarveOrientation(p0, pk, m_Vertices[poly.vertices[k + 1]]);
            }
            // The summed area is doubled and reach is a squared length, so this compares width
            // with minWidth without a root. With a tolerance of 0.1, a triangle reaching 10 units
            // needs a width above 0.001. A polygon wound the wrong way fails as well.
            keep = area > 0.0f && area * area > minWidth * minWidth * reach;
        }
        if (keep)
            ++i;
        else
            CollapsePolygon(int(i));
    }
}

void DynamicMesh::RemoveDuplicateVertices()
{
    for (size_t i = 0; i < m_Polys.size();)
    {
        Poly& poly = m_Polys[i];
        for (int k = 0; k < poly.vertexCount && poly.vertexCount > 0;)
        {
            // k stays put after a removal so that longer runs vanish too: 5, 5, 5, 8 becomes 5, 8,
            // and the polygon is then removed for having only two vertices.
            if (poly.vertices[k] == poly.vertices[(k + 1) % poly.vertexCount] && poly.vertexCount > 1)
            {
                for (int j = k; j + 1 < poly.vertexCount; ++j)
                    poly.vertices[j] = poly.vertices[j + 1];
                --poly.vertexCount;
            }
            else
                ++k;
        }
        if (poly.vertexCount <= 2)
            RemovePolygon(int(i));
        else
            ++i;
    }
}

// Numbers vertices by first use and drops unused ones: references 7, 3, 7 become 0, 1, 0. The
// welder's chains keep the old numbers, so no vertex may be added or welded afterwards.
void DynamicMesh::CompactVertices()
{
    CarveVector<int32_t> remap(m_Vertices.size(), -1);
    CarveVector<Vector3f> compacted;
    compacted.reserve(m_Vertices.size());
    for (Poly& poly : m_Polys)
        for (int k = 0; k < poly.vertexCount; ++k)
        {
            int32_t& to = remap[poly.vertices[k]];
            if (to < 0)
            {
                to = int32_t(compacted.size());
                compacted.push_back(m_Vertices[poly.vertices[k]]);
            }
            poly.vertices[k] = uint16_t(to);
        }
    m_Vertices.swap(compacted);
}

// Neighbours with the same winding run along a shared edge in opposite directions. The first pass
// records edges with ascending indices, chained by their lower vertex, and the second matches the
// descending ones to them.
void DynamicMesh::ConnectPolygons()
{
    struct Edge
    {
        uint16_t vert[2];
        int32_t poly[2];
        int32_t edge[2];
        int32_t next;
    };
    CarveVector<int32_t> first(m_Vertices.size(), -1);
    CarveVector<Edge> edges;
    for (size_t i = 0; i < m_Polys.size(); ++i)
    {
        Poly& poly = m_Polys[i];
        std::fill(poly.neighbours, poly.neighbours + kNavMeshVertsPerPoly, uint16_t(0));
        for (int k = 0; k < poly.vertexCount; ++k)
        {
            const uint16_t v0 = poly.vertices[k], v1 = poly.vertices[(k + 1) % poly.vertexCount];
            if (v0 < v1)
            {
                edges.push_back(Edge{{v0, v1}, {int32_t(i), -1}, {k, -1}, first[v0]});
                first[v0] = int32_t(edges.size() - 1);
            }
        }
    }
    for (size_t i = 0; i < m_Polys.size(); ++i)
    {
        const Poly& poly = m_Polys[i];
        for (int k = 0; k < poly.vertexCount; ++k)
        {
            const uint16_t v0 = poly.vertices[k], v1 = poly.vertices[(k + 1) % poly.vertexCount];
            if (v0 <= v1)
                continue;
            for (int32_t e = first[v1]; e >= 0; e = edges[size_t(e)].next)
                if (edges[size_t(e)].vert[1] == v0)
                {
                    edges[size_t(e)].poly[1] = int32_t(i);
                    edges[size_t(e)].edge[1] = k;
                    break;
                }
        }
    }
    for (const Edge& e : edges)
        if (e.poly[1] >= 0)
        {
            // Links are stored as index + 1, with 0 meaning no neighbour. If polygon 0 has edge 4
            // to 9 and polygon 2 has 9 to 4, polygon 0 stores 3 and polygon 2 stores 1.
            m_Polys[size_t(e.poly[0])].neighbours[e.edge[0]] = uint16_t(e.poly[1] + 1);
            m_Polys[size_t(e.poly[1])].neighbours[e.edge[1]] = uint16_t(e.poly[0] + 1);
        }
}
