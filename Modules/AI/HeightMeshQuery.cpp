/*
 * Replaces the y of a position with the height of detailed ground data around it.
 * SetPositionHeight asks two sources, the height meshes and the terrain heightmaps registered per
 * surface in m_Entries, and picks between their answers. For meshes, bounds and then a node tree
 * narrow the triangles down, and each one left is clipped to a small square column around the
 * point to find its highest spot there. AddHeightData keeps the caller's pointers rather than
 * copies, so the vectors must outlive their entry.
 */
#include "Modules/AI/HeightMeshQuery.h"

#include <cmath>

#include "Runtime/BaseClasses/BaseObject.h"

namespace
{
    // Clipping a triangle by the four sides of a column adds at most one vertex a side, so the
    // largest result, 3 + 4 = 7, fits.
    constexpr int kHeightClipCapacity = 8;

    // Adds p unless it repeats the last point: a vertex on the plane is both crossing and kept.
    void AppendClipPoint(Vector3f* out, int& n, const Vector3f& p)
    {
        if (n < kHeightClipCapacity && (n == 0 || !(out[n - 1] == p)))
            out[n++] = p;
    }

    // Sutherland-Hodgman against n.v + d >= 0, without repeated points, so that a triangle that
    // meets the column only along a side or at a corner keeps fewer than 3 vertices.
    int ClipHeightPolygon(const Vector3f* in, int count, Vector3f* out, const Vector3f& normal, float offset)
    {
        int n = 0;
        for (int i = 0, j = count - 1; i < count; j = i++)
        {
            // The signed distances place the cut: with dj = 3 and di = -1 it lies 3 / (3 + 1) =
            // 0.75 of the way from in[j] to in[i].
            const float dj = Dot(normal, in[j]) + offset;
            const float di = Dot(normal, in[i]) + offset;
            // A crossing at a vertex on the plane is that vertex, exactly.
            if ((dj >= 0.0f) != (di >= 0.0f))
                AppendClipPoint(out, n,
                    dj == 0.0f ? in[j]
                        : di == 0.0f
                        ? in[i]
                        : in[j] + (in[i] - in[j]) * (dj / (dj - di)));
            if (di >= 0.0f)
                AppendClipPoint(out, n, in[i]);
        }
        // AppendClipPoint compares only with the point before, so last points equal to the first
        // are removed here.
        while (n > 1 && out[n - 1] == out[0])
            --n;
        return n;
    }

    // The highest y of the triangle clipped to the square column around p.
    bool ClippedTriangleHeight(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p, float s,
        float& height)
    {
        Vector3f bufferA[kHeightClipCapacity] = {a, b, c};
        Vector3f bufferB[kHeightClipCapacity];
        Vector3f* in = bufferA;
        Vector3f* out = bufferB;
        int count = 3;
        const Vector3f normals[4] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
        // Each plane keeps one side: for p.x = 5 and s = 0.5 the first two keep x >= 4.5 and x <=
        // 5.5.
        const float offsets[4] = {-(p.x - s), p.x + s, -(p.z - s), p.z + s};
        for (int k = 0; k < 4; ++k)
        {
            count = ClipHeightPolygon(in, count, out, normals[k], offsets[k]);
            if (count < 3)
                return false;
            std::swap(in, out);
        }
        // A flat polygon is highest at one of its vertices, so no inner point needs a test.
        height = in[0].y;
        for (int i = 1; i < count; ++i)
            height = std::max(height, in[i].y);
        return true;
    }

    // The range is in triangles, not indices. best carries over between calls and rises only to
    // heights below top, so a surface overhead is ignored.
    void SampleHeightTriangles(const HeightMesh& mesh, int32_t first, int32_t count, const Vector3f& p, float s,
        float top, float& best)
    {
        const size_t triangles = mesh.indices.size() / 3;
        for (int32_t t = first; t < first + count; ++t)
        {
            if (t < 0 || size_t(t) >= triangles)
                return;
            const int32_t* tri = &mesh.indices[size_t(t) * 3];
            const size_t vertexCount = mesh.vertices.size();
            // A negative index turns into a huge size_t and fails the same test as one past the
            // end.
            if (size_t(tri[0]) >= vertexCount || size_t(tri[1]) >= vertexCount || size_t(tri[2]) >= vertexCount)
                continue;
            float w;
            if (ClippedTriangleHeight(mesh.vertices[size_t(tri[0])], mesh.vertices[size_t(tri[1])],
                    mesh.vertices[size_t(tri[2])], p, s, w) &&
                best < w && w < top)
                best = w;
        }
    }
}

void HeightMeshQuery::AddHeightData(int32_t surfaceID, const std::vector<HeightMesh>* heightMeshes,
    const std::vector<HeightmapReference>* heightmaps, float cellSize, float agentClimb)
{
    const bool noMeshes = !heightMeshes || heightMeshes->empty();
    const bool noHeightmaps = !heightmaps || heightmaps->empty();
    if (noMeshes && noHeightmaps)
        return;
    // A cell size that is zero, negative or NaN becomes 0.001, as a column without width would
    // clip a sloped triangle down to a point.
    m_Entries[surfaceID] = HeightDataEntry{heightMeshes, heightmaps, cellSize > 0.001f ? cellSize : 0.001f, agentClimb};
}

void HeightMeshQuery::RemoveHeightData(int32_t surfaceID)
{
    m_Entries.erase(surfaceID);
}

bool HeightMeshQuery::SetPositionHeight(Vector3f& position) const
{
    if (m_Entries.empty())
        return false;
    float h1 = 0.0f, h2 = 0.0f;
    const bool found1 = GetHeightMeshHeight(position, h1);
    const bool found2 = GetTerrainHeight(position, h2);
    // With two answers the one nearer the current y wins: from y = 2, heights 2.5 and 1 are 0.5
    // and 1 away, so 2.5 is taken. A tie goes to the terrain.
    if (found1 && found2)
        position.y = std::fabs(position.y - h1) < std::fabs(position.y - h2) ? h1 : h2;
    else if (found1)
        position.y = h1;
    else if (found2)
        position.y = h2;
    else
        return false;
    return true;
}

bool HeightMeshQuery::GetHeightMeshHeight(const Vector3f& p, float& height) const
{
    float best = -kInfinity;
    for (const auto& [surfaceID, entry] : m_Entries)
    {
        if (!entry.heightMeshes)
            continue;
        const float s = entry.sampleHalfSize;
        const float top = p.y + entry.verticalRange;
        for (const HeightMesh& mesh : *entry.heightMeshes)
        {
            const Vector3f lo = mesh.bounds.GetCenter() - mesh.bounds.GetExtent();
            const Vector3f hi = mesh.bounds.GetCenter() + mesh.bounds.GetExtent();
            // A mesh whose top lies below best cannot improve on it and is skipped too.
            if (!(p.z - s <= hi.z && p.z + s >= lo.z && p.x + s >= lo.x && p.x - s <= hi.x && top >= lo.y &&
                    best <= hi.y))
                continue;
            if (mesh.nodes.empty())
            {
                SampleHeightTriangles(mesh, 0, int32_t(mesh.indices.size() / 3), p, s, top, best);
                continue;
            }
            const int32_t nodeCount = int32_t(mesh.nodes.size());
            // The nodes are stored with a parent before its children. An overlapping node or a
            // leaf moves on by one, while a missed inner node jumps over its subtree by -node.i:
            // -5 at index 3 leads to 8.
            for (int32_t i = 0; i < nodeCount;)
            {
                const HeightMeshBVNode& node = mesh.nodes[size_t(i)];
                const bool overlap = p.x - s <= node.max.x && p.x + s >= node.min.x && best <= node.max.y &&
                    top >= node.min.y && p.z - s <= node.max.z && p.z + s >= node.min.z;
                const bool leaf = node.i >= 0;
                if (leaf && overlap)
                    SampleHeightTriangles(mesh, node.i, node.n, p, s, top, best);
                // An escape of 0 or one past the array ends the walk rather than looping.
                i += (overlap || leaf) ? 1 : (node.i == INT32_MIN ? nodeCount : std::max(-node.i, 1));
            }
        }
    }
    height = best > -kInfinity ? best : p.y;
    return best > -kInfinity;
}

bool HeightMeshQuery::GetTerrainHeight(const Vector3f& p, float& height) const
{
    const ITerrainHeightService* service = GetTerrainHeightService();
    // Without a terrain service SetPositionHeight is left with the height meshes alone.
    if (!service)
        return false;
    float best = -kInfinity;
    for (const auto& [surfaceID, entry] : m_Entries)
    {
        if (!entry.heightmaps)
            continue;
        const Vector3f probe(p.x, p.y + entry.verticalRange, p.z);
        for (const HeightmapReference& heightmap : *entry.heightmaps)
        {
            // The terrain is looked up by its ID; when it is not found the service still gets the
            // call, with null.
            Object* terrainData = nullptr;
            if (InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap())
                if (auto* found = map->find_value(heightmap.terrainData))
                    terrainData = found->second;
            float t;
            if (service->GetHeight(terrainData, heightmap, probe, t) && t < p.y && t > best)
                best = t;
        }
    }
    height = best > -kInfinity ? best : p.y;
    return best > -kInfinity;
}
