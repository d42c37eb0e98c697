// Height meshes: the highest surface in the sampling column below p.y + verticalRange, with and
// without a bounding-volume tree, and terrain heights through an installed service.
#include <gtest/gtest.h>

#include "Modules/AI/HeightMeshQuery.h"

namespace
{
    // A flat square from (0, 0) to (10, 10) at height y, two triangles.
    HeightMesh FlatHeightMesh(float y, bool withNodes)
    {
        HeightMesh mesh;
        mesh.vertices = {Vector3f(0, y, 0), Vector3f(0, y, 10), Vector3f(10, y, 10), Vector3f(10, y, 0)};
        mesh.indices = {0, 1, 2, 0, 2, 3};
        mesh.bounds = AABB(Vector3f(5, y, 5), Vector3f(5, 0, 5));
        if (withNodes)
            mesh.nodes = {HeightMeshBVNode{Vector3f(0, y, 0), Vector3f(10, y, 10), -3, 0},
                HeightMeshBVNode{Vector3f(0, y, 0), Vector3f(10, y, 10), 0, 1},
                HeightMeshBVNode{Vector3f(0, y, 0), Vector3f(10, y, 10), 1, 1}};
        return mesh;
    }

    struct FixedTerrainHeight : ITerrainHeightService
    {
        float height = 0.0f;
        bool GetHeight(Object*, const HeightmapReference&, const Vector3f&, float& out) const override
        {
            out = height;
            return true;
        }
    };
}

TEST(HeightMeshQuery, SamplesTheHighestSurfaceBelowTheRange)
{
    for (const bool withNodes : {false, true})
    {
        std::vector<HeightMesh> floors = {FlatHeightMesh(1.0f, withNodes)};
        HeightMeshQuery query;
        Vector3f p(5, 1.3f, 5);
        EXPECT_FALSE(query.SetPositionHeight(p));
        query.AddHeightData(1, &floors, nullptr, 0.2f, 0.4f);
        EXPECT_TRUE(query.SetPositionHeight(p));
        EXPECT_EQ(1.0f, p.y);
        // 1.0 is not below 0.5 + 0.4.
        p = Vector3f(5, 0.5f, 5);
        EXPECT_FALSE(query.SetPositionHeight(p));
        EXPECT_EQ(0.5f, p.y);
        // Stacked floors at 0 and 3 under 3.1: the upper one.
        std::vector<HeightMesh> stacked = {FlatHeightMesh(0.0f, withNodes), FlatHeightMesh(3.0f, withNodes)};
        query.AddHeightData(2, &stacked, nullptr, 0.2f, 0.4f);
        p = Vector3f(5, 3.1f, 5);
        EXPECT_TRUE(query.SetPositionHeight(p));
        EXPECT_EQ(3.0f, p.y);
        // Outside the meshes, or after removal: nothing.
        p = Vector3f(30, 1.2f, 5);
        EXPECT_FALSE(query.SetPositionHeight(p));
        query.RemoveHeightData(1);
        query.RemoveHeightData(2);
        p = Vector3f(5, 1.3f, 5);
        EXPECT_FALSE(query.SetPositionHeight(p));
    }
}

TEST(HeightMeshQuery, EdgeContactsSampleSizesAndTerrain)
{
    // A triangle whose tip is at x 4.8: a column beside it clips it away, one over the tip keeps it.
    HeightMesh sliver;
    sliver.vertices = {Vector3f(0, 1, 0), Vector3f(0, 1, 10), Vector3f(4.8f, 1, 5)};
    sliver.indices = {0, 1, 2};
    sliver.bounds = AABB(Vector3f(2.4f, 1, 5), Vector3f(2.4f, 0, 5));
    std::vector<HeightMesh> meshes = {sliver};
    HeightMeshQuery query;
    query.AddHeightData(1, &meshes, nullptr, 0.2f, 0.4f);
    float h = 0.0f;
    EXPECT_FALSE(query.GetHeightMeshHeight(Vector3f(5.1f, 1.2f, 5), h));
    EXPECT_TRUE(query.GetHeightMeshHeight(Vector3f(4.9f, 1.2f, 5), h));
    // A cell size of 0 samples a 0.001 half size: a point 0.002 beyond the tip misses.
    query.AddHeightData(1, &meshes, nullptr, 0.0f, 0.4f);
    EXPECT_FALSE(query.GetHeightMeshHeight(Vector3f(4.802f, 1.2f, 5), h));
    EXPECT_TRUE(query.GetHeightMeshHeight(Vector3f(4.8005f, 1.2f, 5), h));

    // A triangle whose edge lies on a side of the column, or whose corner touches a corner of it,
    // meets the column in no area: no height, whichever side of the column it lies on.
    struct Contact
    {
        Vector3f a, b, c;
    };
    const Contact contacts[] = {
        {Vector3f(4.5f, 1, 4), Vector3f(4.5f, 1, 6), Vector3f(3, 1, 5)},     // edge on x = p.x - s
        {Vector3f(5.5f, 1, 4), Vector3f(5.5f, 1, 6), Vector3f(7, 1, 5)},     // edge on x = p.x + s
        {Vector3f(4, 1, 4.5f), Vector3f(6, 1, 4.5f), Vector3f(5, 1, 3)},     // edge on z = p.z - s
        {Vector3f(4.5f, 1, 5.5f), Vector3f(4.5f, 1, 7), Vector3f(3, 1, 7)},  // corner on a corner
    };
    for (const Contact& contact : contacts)
    {
        HeightMesh touching;
        touching.vertices = {contact.a, contact.b, contact.c};
        touching.indices = {0, 1, 2};
        touching.bounds = AABB(Vector3f(5, 1, 5), Vector3f(3, 0, 3));
        std::vector<HeightMesh> touchingMeshes = {touching};
        HeightMeshQuery column;
        column.AddHeightData(1, &touchingMeshes, nullptr, 0.5f, 0.4f);
        EXPECT_FALSE(column.GetHeightMeshHeight(Vector3f(5, 1.2f, 5), h)) << contact.a.x << ", " << contact.a.z;
    }
    // The same edge moved a little into the column samples it.
    HeightMesh overlapping;
    overlapping.vertices = {Vector3f(4.6f, 1, 4), Vector3f(4.6f, 1, 6), Vector3f(3, 1, 5)};
    overlapping.indices = {0, 1, 2};
    overlapping.bounds = AABB(Vector3f(5, 1, 5), Vector3f(3, 0, 3));
    std::vector<HeightMesh> overlappingMeshes = {overlapping};
    HeightMeshQuery column;
    column.AddHeightData(1, &overlappingMeshes, nullptr, 0.5f, 0.4f);
    EXPECT_TRUE(column.GetHeightMeshHeight(Vector3f(5, 1.2f, 5), h));
    EXPECT_EQ(1.0f, h);

    // Only heightmaps and no terrain service: no height. With one, the terrain's height below p.y.
    std::vector<HeightmapReference> heightmaps(1);
    HeightMeshQuery terrainOnly;
    terrainOnly.AddHeightData(3, nullptr, &heightmaps, 0.2f, 0.4f);
    Vector3f p(5, 2, 5);
    EXPECT_FALSE(terrainOnly.SetPositionHeight(p));
    FixedTerrainHeight terrain;
    terrain.height = 1.5f;
    SetTerrainHeightService(&terrain);
    EXPECT_TRUE(terrainOnly.SetPositionHeight(p));
    EXPECT_EQ(1.5f, p.y);
    // Above p.y the terrain does not count; on equal distances to a mesh height the terrain wins.
    p = Vector3f(5, 1.4f, 5);
    EXPECT_FALSE(terrainOnly.SetPositionHeight(p));
    std::vector<HeightMesh> floors = {FlatHeightMesh(1.0f, false)};
    terrain.height = 0.6f;
    terrainOnly.AddHeightData(4, &floors, nullptr, 0.2f, 0.4f);
    p = Vector3f(5, 0.8f, 5);
    EXPECT_TRUE(terrainOnly.SetPositionHeight(p));
    EXPECT_EQ(0.6f, p.y);
    SetTerrainHeightService(nullptr);
    // An empty pair of arrays stores nothing.
    HeightMeshQuery empty;
    std::vector<HeightMesh> none;
    empty.AddHeightData(1, &none, nullptr, 0.2f, 0.4f);
    p = Vector3f(5, 1.3f, 5);
    EXPECT_FALSE(empty.SetPositionHeight(p));
}
