// Carving obstacles out of baked tiles: the dynamic mesh's cuts, merges and welds, and whole tiles
// carved and loaded back into the navigation mesh.
#include <gtest/gtest.h>

#include <cstring>

#include "Modules/AI/Carving/DetailMesh.h"
#include "Modules/AI/Carving/NavMeshTileCarving.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/Tests/NavMeshTestFixture.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"

namespace
{
    constexpr float kRadius = 0.5f;
    constexpr float kHeight = 2.0f;
    constexpr float kTolerance = nav_fixture::kCellSize / 64.0f;

    // Builds a box (shape 1) aligned to the world axes. The bounds are plainly centre plus and
    // minus extents, which holds only while the axes stay unrotated.
    NavMeshCarveShape Box(const Vector3f& centre, const Vector3f& extents)
    {
        NavMeshCarveShape s{};
        s.shape = 1;
        s.center = centre;
        s.extents = extents;
        s.xAxis = Vector3f::xAxis;
        s.yAxis = Vector3f::yAxis;
        s.zAxis = Vector3f::zAxis;
        s.bounds = MinMaxAABB(centre - extents, centre + extents);
        return s;
    }

    // The fixture's first tile: four polygons around a hole at x 4-6, z 4-6.
    struct BakedTile
    {
        uint8_t* data = nullptr;
        int32_t size = 0;
        BakedTile() { data = WriteNavMeshTile(nav_fixture::ToBuildInput(nav_fixture::LFloorSketches()[0]), &size); }
        ~BakedTile() { LUDEX_FREE(kMemAI, data); }
    };

    // Carves in the constructor and owns the result until destruction. A null data pointer is a
    // normal outcome, so check result and data before reading the bytes.
    struct Carved
    {
        int32_t result = -1;
        uint8_t* data = nullptr;
        int32_t size = 0;
        Carved(const BakedTile& tile, const NavMeshCarveShape* shapes, int count)
        {
            result = NavMeshTileCarving::CarveTile(&data, &size, tile.data, tile.size, shapes, count, Vector3f::zero,
                Quaternionf::identity, kHeight, kRadius, kTolerance);
        }
        ~Carved() { LUDEX_FREE(kMemAI, data); }
        std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(data, data + size); }
    };

    // Sums a triangle fan from the first vertex. CarveOrientation gives twice a triangle's signed
    // area, hence the final half: a 2 x 2 square adds 4 + 4 and returns 4.
    float PolyArea(const NavMeshTile& tile, int p)
    {
        const NavMeshPoly& poly = tile.polys[p];
        const Vector3f* verts = reinterpret_cast<const Vector3f*>(tile.verts);
        float area = 0.0f;
        for (int k = 1; k + 1 < poly.vertCount; ++k)
            area += CarveOrientation(verts[poly.verts[0]], verts[poly.verts[k]], verts[poly.verts[k + 1]]);
        return area * 0.5f;
    }
}

TEST(DynamicMeshTest, SplitTagsNameTheArrivingEdgeOrThePlane)
{
    // A square (edge tags 0-3) cut by x <= 1 as plane 5, then as plane 130 of a larger hull.
    CarvePolygon square;
    const Vector3f corners[4] = {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}};
    for (int k = 0; k < 4; ++k)
    {
        square.points[k] = corners[k];
        // A tag belongs to the edge that ends at its point, so tag 2 names the edge from (0, 0, 2)
        // to (2, 0, 2).
        square.tags[k] = uint16_t(k);
    }
    square.count = 4;
    const struct
    {
        int plane;
        uint16_t tag;
    } cases[] = {{5, 0x85}, {130, 0x102}};
    for (const auto& c : cases)
    {
        CarvePolygon out;
        // The plane's signed distance is x - 1 and the side at or below zero is kept, so the
        // points at x = 2 go and two crossings at x = 1 replace them.
        ASSERT_EQ(0, SplitPolygonByPlane(out, square, Plane(Vector3f(1, 0, 0), -1.0f), true, c.plane, kTolerance));
        ASSERT_EQ(4, out.count);
        EXPECT_EQ(Vector3f(1, 0, 0), out.points[0]);
        EXPECT_EQ(c.tag, out.tags[0]) << "the edge arriving at the crossing lies on the plane";
        EXPECT_EQ(0u, out.tags[1]);
        EXPECT_EQ(1u, out.tags[2]);
        EXPECT_EQ(Vector3f(1, 0, 2), out.points[3]);
        EXPECT_EQ(2u, out.tags[3]) << "the edge arriving at the crossing is part of input edge 2";
    }
}

TEST(DynamicMeshTest, SquareMinusSmallerSquareLeavesConvexPiecesAroundTheHole)
{
    // The hole's planes first, or after 126 planes that hold the whole square (planes 126 to 129).
    for (const int leading : {0, 126})
    {
        SCOPED_TRACE(leading);
        DynamicMesh mesh(kTolerance);
        const Vector3f corners[4] = {{-2, 0, -2}, {-2, 0, 2}, {2, 0, 2}, {2, 0, -2}};
        for (const Vector3f& c : corners)
            mesh.AddVertex(c);
        const uint16_t square[4] = {0, 1, 2, 3};
        mesh.AddPolygon(square, 4, 0);
        CarveVector<DynamicMesh::DetailHull> hulls(1);
        // These planes keep z <= 100, which the whole square satisfies, so they cut nothing and
        // only raise the hole's plane indices. The hole's edge tags then run from 254 to 257,
        // across the 8-bit limit.
        for (int k = 0; k < leading; ++k)
            hulls[0].planes.push_back(Plane(Vector3f(0, 0, 1), -100.0f));
        const Vector3f hole[4] = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
        for (int k = 0; k < 4; ++k)
        {
            const Vector3f& a = hole[k];
            const Vector3f& b = hole[(k + 1) % 4];
            // The normals point out of the hole, so its inside is at or below zero for each plane.
            // The first edge gives n = (-1, 0, 0) and distance -1, that is x >= -1.
            const Vector3f n = Normalize(Vector3f(-(b.z - a.z), 0, b.x - a.x));
            hulls[0].planes.push_back(Plane(n, -Dot(n, a)));
        }
        // The hull is applied to the polygons listed here by index; 0 is the square added above.
        hulls[0].polys.push_back(0);
        ASSERT_TRUE(mesh.ClipPolys(hulls));
        mesh.FinalizePolygons();
        float area = 0.0f;
        for (int p = 0; p < mesh.GetPolyCount(); ++p)
        {
            const DynamicMesh::Poly& poly = mesh.GetPoly(p);
            EXPECT_LE(poly.vertexCount, 6);
            EXPECT_EQ(poly.carved, 1);
            for (int k = 0; k < poly.vertexCount; ++k)
            {
                const Vector3f& a = mesh.GetVertex(poly.vertices[k]);
                const Vector3f& b = mesh.GetVertex(poly.vertices[(k + 1) % poly.vertexCount]);
                const Vector3f& c = mesh.GetVertex(poly.vertices[(k + 2) % poly.vertexCount]);
                // Strictly positive at each corner, so a vertex left in the middle of a straight
                // edge fails as surely as a concave corner.
                EXPECT_GT(CarveOrientation(a, b, c), 0.0f);
            }
            for (int k = 1; k + 1 < poly.vertexCount; ++k)
                area += CarveOrientation(mesh.GetVertex(poly.vertices[0]), mesh.GetVertex(poly.vertices[k]),
                    mesh.GetVertex(poly.vertices[k + 1]));
        }
        EXPECT_NEAR(area * 0.5f, 16.0f - 4.0f, 1e-3f);
        // The ring has 8 corners, 4 outer and 4 at the hole, and each must be a vertex. Exactly 8
        // means the cuts left no extra points behind.
        EXPECT_EQ(mesh.GetVertexCount(), 8);  // every vertex used, none duplicated
        int links = 0;
        // A neighbour of 0 means no neighbour. An edge shared by two pieces is counted from both
        // sides, so an odd total reveals a link that is set on one side only.
        for (int p = 0; p < mesh.GetPolyCount(); ++p)
            for (int k = 0; k < mesh.GetPoly(p).vertexCount; ++k)
                links += mesh.GetPoly(p).neighbours[k] != 0;
        EXPECT_GT(links, 0);
        EXPECT_EQ(links % 2, 0);
    }
}

TEST(DynamicMeshTest, MergeNeedsASharedReversedEdgeAndStrictConvexity)
{
    // The triangles share the diagonal: a runs it from (1, 0, 1) to (0, 0, 0) and b the other way.
    // Merging drops the two repeated corners, so 3 + 3 - 2 = 4 remain.
    CarvePiece a{{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}}, 3};
    CarvePiece b{{{0, 0, 0}, {1, 0, 1}, {1, 0, 0}}, 3};
    CarvePiece merged{};
    ASSERT_TRUE(MergeCarvePolygonPair(a, b, merged));
    EXPECT_EQ(merged.count, 4);
    // Collinear at a shared end: the corner's orientation is 0.
    CarvePiece c{{{0, 0, 0}, {1, 0, 1}, {2, 0, 2}}, 3};
    CarvePiece d{{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}}, 3};
    // The third point lies on the shared diagonal, so the joined outline would run straight
    // through (0.5, 0, 0.5) and not be strictly convex.
    EXPECT_FALSE(MergeCarvePolygonPair(d, CarvePiece{{{0, 0, 0}, {1, 0, 1}, {0.5f, 0, 0.5f}}, 3}, merged));
    // These two have no vertex in common, so there is no edge to merge across.
    EXPECT_FALSE(MergeCarvePolygonPair(c, CarvePiece{{{5, 0, 5}, {6, 0, 6}, {6, 0, 5}}, 3}, merged));
}

TEST(DynamicMeshTest, WelderReusesNearVerticesAndPushesThemOutward)
{
    CarveVector<Vector3f> vertices;
    VertexWelder welder(&vertices, 2048, 0.01f);
    const int a = welder.AddVertex(Vector3f(1.0f, 0.0f, -1.0f));
    // About 0.0067 from the stored vertex, inside the 0.01 tolerance, so the old index comes back.
    // x and z move to the point farther from the origin, while y keeps its first value.
    EXPECT_EQ(welder.WeldVertex(Vector3f(1.005f, 0.002f, -1.004f), true), a);
    EXPECT_FLOAT_EQ(vertices[0].x, 1.005f);
    EXPECT_FLOAT_EQ(vertices[0].z, -1.004f);
    EXPECT_FLOAT_EQ(vertices[0].y, 0.0f);
    EXPECT_EQ(welder.WeldVertex(Vector3f(1.0f, 0.0f, -1.0f), true), a);  // nearer the centre: kept
    EXPECT_FLOAT_EQ(vertices[0].x, 1.005f);
    // The distance is measured from the moved vertex at x 1.005: about 0.0155, beyond the
    // tolerance, so a new vertex is added.
    EXPECT_NE(welder.WeldVertex(Vector3f(1.02f, 0.0f, -1.0f), true), a);
}

TEST(NavMeshTileCarvingTest, RefusalsAndNothingToCarve)
{
    BakedTile tile;
    const NavMeshCarveShape box = Box(Vector3f(2, 0.5f, 2), Vector3f(0.5f, 0.5f, 0.5f));
    // Deliberate junk in both outputs, so the null and 0 checked below can only have been written
    // by CarveTile.
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    int32_t size = 7;
    // With no shapes the answer is that there is nothing to carve, even for a null tile, rather
    // than a wrong format.
    EXPECT_EQ(NavMeshTileCarving::CarveTile(&data, &size, nullptr, 0, &box, 0, Vector3f::zero, Quaternionf::identity,
                  kHeight, kRadius, kTolerance),
        kCarveTileNothingToCarve);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    std::vector<uint8_t> bytes(tile.data, tile.data + tile.size);
    for (const int offset : {0, 4})
    {
        std::vector<uint8_t> bad = bytes;
        // A single flipped bit at either offset of the header is enough for refusal.
        bad[size_t(offset)] ^= 1;
        EXPECT_EQ(NavMeshTileCarving::CarveTile(&data, &size, bad.data(), int32_t(bad.size()), &box, 1, Vector3f::zero,
                      Quaternionf::identity, kHeight, kRadius, kTolerance),
            kCarveTileWrongFormat);
    }
    // The bytes are intact here, but the stated size is 8 short, and that alone is refused.
    EXPECT_EQ(NavMeshTileCarving::CarveTile(&data, &size, tile.data, tile.size - 8, &box, 1, Vector3f::zero,
                  Quaternionf::identity, kHeight, kRadius, kTolerance),
        kCarveTileWrongFormat);
    // Floating higher than an agent above the floor, and an unknown shape kind.
    const NavMeshCarveShape high = Box(Vector3f(2, 3.0f, 2), Vector3f(0.5f, 0.5f, 0.5f));
    // The box's underside is at 3.0 - 0.5 = 2.5, above the agent height of 2, so an agent fits
    // beneath it.
    EXPECT_EQ(Carved(tile, &high, 1).result, kCarveTileNothingToCarve);
    NavMeshCarveShape odd = box;
    odd.shape = 7;
    // An unknown kind is skipped rather than reported as an error.
    EXPECT_EQ(Carved(tile, &odd, 1).result, kCarveTileNothingToCarve);
    // Floating less than an agent height: still carves.
    const NavMeshCarveShape low = Box(Vector3f(2, 1.5f, 2), Vector3f(0.5f, 0.5f, 0.5f));
    // The underside is at 1.0, too low for an agent of height 2 to pass.
    EXPECT_EQ(Carved(tile, &low, 1).result, kCarveTileCarved);
    const NavMeshCarveShape whole = Box(Vector3f(5, 0.5f, 5), Vector3f(8, 1, 8));
    Carved all(tile, &whole, 1);
    // The box spans -3 to 13 and swallows the whole tile. Data is null as it is when nothing was
    // carved, so a caller must use the result code to tell a tile that is gone from one to leave
    // as baked.
    EXPECT_EQ(all.result, kCarveTileCarved);
    EXPECT_EQ(all.data, nullptr);
    EXPECT_EQ(all.size, 0);
}

TEST(NavMeshTileCarvingTest, WorkingCopiesLiveInTemporaryMemory)
{
    BakedTile tile;
    DetailMesh detail;
    BuildDetailMesh(ViewCarveTile(tile.data), Vector3f::zero, detail);
    DynamicMesh mesh(kTolerance);
    mesh.AddVertex(Vector3f(1.0f, 0.0f, 1.0f));
    CarveVector<DynamicMesh::DetailHull> hulls(1);
    // The nested list needs an element too; an empty container might have no storage to look up in
    // the stack.
    hulls[0].planes.push_back(Plane(Vector3f::xAxis, 0.0f));
    StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentStack();
    ASSERT_NE(stack, nullptr);
    ASSERT_FALSE(detail.vertices.empty());
    EXPECT_TRUE(stack->Contains(detail.vertices.data()));
    EXPECT_TRUE(stack->Contains(&mesh.GetVertex(0)));
    EXPECT_TRUE(stack->Contains(hulls.data()));
    EXPECT_TRUE(stack->Contains(hulls[0].planes.data()));
}

TEST(NavMeshTileCarvingTest, CarvedTileLoadsAndPathsGoAroundTheObstacle)
{
    BakedTile tile;
    const NavMeshCarveShape shapes[2] = {Box(Vector3f(2, 0.5f, 7.5f), Vector3f(0.5f, 0.5f, 0.5f)),
        [] {
            NavMeshCarveShape c = Box(Vector3f(8, 1.0f, 2), Vector3f(0.6f, 1.0f, 0.6f));
            // Shape 0 is the capsule; the other fields are filled just as for a box.
            c.shape = 0;
            return c;
        }()};
    Carved carved(tile, shapes, 2);
    ASSERT_EQ(carved.result, kCarveTileCarved);
    ASSERT_NE(carved.data, nullptr);
    EXPECT_EQ(Carved(tile, shapes, 2).Bytes(), carved.Bytes());  // a pure function

    NavMesh mesh;
    const int32_t surface = mesh.AddSurface(1, nav_fixture::FixtureSettings(), Vector3f::zero, Quaternionf::identity);
    // The mesh takes ownership through kTileFreeData while carved frees its own block, so the mesh
    // needs a separate allocation from the same memory label.
    uint8_t* copy = static_cast<uint8_t*>(LUDEX_MALLOC(kMemAI, size_t(carved.size)));
    std::memcpy(copy, carved.data, size_t(carved.size));
    PolyRef tileRef = 0;
    ASSERT_FALSE(NavMeshStatusFailed(mesh.AddTile(copy, carved.size, kTileFreeData, surface, &tileRef)));
    const NavMeshTile* loaded = mesh.GetTileByRef(tileRef);
    float area = 0.0f;
    for (int p = 0; p < loaded->header->polyCount; ++p)
    {
        EXPECT_LE(loaded->polys[p].vertCount, 6);
        area += PolyArea(*loaded, p);
    }
    // 100 less the hole (4) less the box grown by the radius (2 x 2) less the capsule's octagon.
    EXPECT_LT(area, 100.0f - 4.0f - 4.0f - 4.0f);
    // The capsule's radius of 0.6 grows to 1.1. That circle covers about 3.80, so the limit of 4
    // above asks for an octagon drawn around the circle, not inside it; this one stops the carve
    // from taking far too much.
    EXPECT_GT(area, 100.0f - 4.0f - 4.0f - 6.5f);
    const Vector3f extents(0.1f, 1.0f, 0.1f);
    // The point is 1 away from the nearest edge of the carved hole, well beyond the 0.1 search
    // extent, so no polygon may be found.
    EXPECT_EQ(mesh.FindNearestPoly(0, Vector3f(2, 0, 7.5f), extents, nullptr), 0u);

    NavMeshQuery query(&mesh, 1024);
    QueryFilter filter;
    PolyRef start = 0, end = 0;
    const Vector3f from(0.5f, 0, 7.5f), to(3.5f, 0, 7.5f);
    query.FindNearestPoly(from, extents, filter, &start, nullptr);
    query.FindNearestPoly(to, extents, filter, &end, nullptr);
    ASSERT_NE(start, 0u);
    ASSERT_NE(end, 0u);
    query.BeginPathSearch(start, end, from, to, &filter);
    // The iteration budget is large enough to finish this small search in one call.
    query.ContinuePathSearch(65535, nullptr);
    int count = 0;
    EXPECT_FALSE(NavMeshStatusFailed(query.EndPathSearch(&count)));
    PolyRef path[64];
    query.TakePath(path, &count, 64);
    Vector3f corners[16];
    uint8_t flags[16];
    PolyRef refs[16];
    int cornerCount = 0;
    // The corners include both end points, so a straight path would give 2. With at least 3,
    // corner 1 is the first turn; it lies at z 6.5 or 8.5, and the absolute value accepts either
    // way round.
    query.BuildCorners(from, to, path, count, corners, flags, refs, &cornerCount, 16);
    // Around the box (z 7 to 8) grown by the agent radius, not straight through it.
    ASSERT_GE(cornerCount, 3);
    EXPECT_NEAR(std::fabs(corners[1].z - 7.5f), 1.0f, 1e-3f);
}

TEST(NavMeshTileCarvingTest, DetailHeightsComeFromTheSurfaceBelow)
{
    // Flat at height 0 from z 10 to 14, then rising to 3 at z 20, a slope of 0.5. The two polygons
    // share the edge at z 14.
    const nav_fixture::TileSketch ramp{0, 1,
        {{0, 0, 10}, {0, 0, 14}, {10, 0, 14}, {10, 0, 10}, {0, 3, 20}, {10, 3, 20}}, {{0, 1, 2, 3}, {1, 4, 5, 2}}, {}};
    int32_t size = 0;
    uint8_t* data = WriteNavMeshTile(nav_fixture::ToBuildInput(ramp), &size);
    // At z 17 the ramp is 1.5 high, so the box stands with its underside at that height.
    const NavMeshCarveShape box = Box(Vector3f(5, 1.5f + 1.0f, 17), Vector3f(0.5f, 1.0f, 0.5f));
    uint8_t* out = nullptr;
    int32_t outSize = 0;
    ASSERT_EQ(NavMeshTileCarving::CarveTile(&out, &outSize, data, size, &box, 1, Vector3f::zero, Quaternionf::identity,
                  kHeight, kRadius, kTolerance),
        kCarveTileCarved);
    ASSERT_NE(out, nullptr);
    const CarveTileView view = ViewCarveTile(out);
    for (int v = 0; v < view.header->vertCount; ++v)
    {
        const Vector3f& p = view.verts[v];
        // Grown by the radius, the box cuts at z 16 and 18, where new vertices must sit at heights
        // 1 and 2, taken from the ramp and not from the box.
        const float expected = p.z <= 14.0f ? 0.0f : (p.z - 14.0f) * 0.5f;
        EXPECT_NEAR(p.y, expected, 1e-3f) << v;
    }
    LUDEX_FREE(kMemAI, out);
    LUDEX_FREE(kMemAI, data);
}
