// The navigation mesh store: tiles and their links, references and salts, surface transforms,
// off-mesh connections and the spatial look-ups, on the L-shaped fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Modules/AI/Tests/NavMeshTestFixture.h"
#include "Testing/LogCapture.h"

using namespace nav_fixture;

namespace
{
    // Follows the chain from the first link through each link's next index until GetLink returns
    // null. It works for polygons and off-mesh connections alike, and a target linked twice
    // appears twice.
    std::vector<PolyRef> LinkTargets(const NavMesh& mesh, PolyRef ref)
    {
        std::vector<PolyRef> targets;
        for (const NavMeshLink* link = mesh.GetFirstLink(ref); link; link = mesh.GetLink(link->next))
            targets.push_back(link->ref);
        return targets;
    }

    // Looks in one direction only, at the links held by `from`; a two-way link needs a second call
    // with the arguments swapped.
    bool HasLink(const NavMesh& mesh, PolyRef from, PolyRef to)
    {
        const std::vector<PolyRef> targets = LinkTargets(mesh, from);
        return std::find(targets.begin(), targets.end(), to) != targets.end();
    }

    // Returns the first match in chain order, or null, for tests that need the link's side and
    // covered range and not just its target.
    const NavMeshLink* FindLink(const NavMesh& mesh, PolyRef from, PolyRef to)
    {
        for (const NavMeshLink* link = mesh.GetFirstLink(from); link; link = mesh.GetLink(link->next))
            if (link->ref == to)
                return link;
        return nullptr;
    }

    // Width 0 makes each end a point; tests of wide ends set the width afterwards. Flags 1 << 2 go
    // with area 2 by the same rule ToBuildInput uses for polygons, and agent type 0 is the one the
    // look-ups below use to find the fixture's floor.
    OffMeshConnectionParams PointLink(const Vector3f& start, const Vector3f& end, bool bidirectional)
    {
        OffMeshConnectionParams params{};
        params.startPos = start;
        params.endPos = end;
        params.up = Vector3f::yAxis;
        params.width = 0.0f;
        params.costModifier = -1.0f;
        params.linkDirection = bidirectional ? 1 : 0;
        params.area = 2;
        params.flags = 1u << 2;
        params.agentTypeID = 0;
        return params;
    }
}

TEST(NavMeshTiles, FixtureTilesLinkInsideAndAcrossBorders)
{
    LFloor floor;
    const NavMesh& mesh = floor.mesh;
    // LFloor's constructor drops the status of AddTile, so a nonzero reference is what shows that
    // each tile went in.
    for (PolyRef tile : floor.tiles)
        ASSERT_NE(0u, tile);
    // Inside tile (0, 0): P0 meets P2 and P3; P1 meets P2 and P3; no link crosses the hole.
    EXPECT_EQ(3u, LinkTargets(mesh, floor.P(0)).size());
    // These two and F, across the border at z 10, make up the three links counted above.
    EXPECT_TRUE(HasLink(mesh, floor.P(0), floor.P(2)));
    EXPECT_TRUE(HasLink(mesh, floor.P(0), floor.P(3)));
    EXPECT_TRUE(HasLink(mesh, floor.P(1), floor.P(2)));
    EXPECT_TRUE(HasLink(mesh, floor.P(1), floor.P(3)));
    // P2 ends at z 4 and P3 begins at z 6, with the hole between them.
    EXPECT_FALSE(HasLink(mesh, floor.P(2), floor.P(3)));
    // Across borders, both ways: P1-Q0 (x = 10), F with P0, P3, P1 (z = 10), R-T at the ramp's top (y = 3).
    EXPECT_TRUE(HasLink(mesh, floor.P(1), floor.Q(0)));
    EXPECT_TRUE(HasLink(mesh, floor.Q(0), floor.P(1)));
    // P2 is left out because it stops at z 4 and does not reach the border at z 10.
    for (int p : {0, 1, 3})
    {
        EXPECT_TRUE(HasLink(mesh, floor.F(), floor.P(p))) << p;
        EXPECT_TRUE(HasLink(mesh, floor.P(p), floor.F())) << p;
    }
    EXPECT_TRUE(HasLink(mesh, floor.R(), floor.T()));
    EXPECT_TRUE(HasLink(mesh, floor.T(), floor.R()));
    EXPECT_TRUE(LinkTargets(mesh, floor.Island()).empty());
    // F's bottom edge runs from x 10 to 0: P1 covers its first 0.4, P3 the next 0.2, P0 the rest.
    const NavMeshLink* toP1 = FindLink(mesh, floor.F(), floor.P(1));
    const NavMeshLink* toP0 = FindLink(mesh, floor.F(), floor.P(0));
    // Both pointers are read below, so a missing link has to end the test here.
    ASSERT_TRUE(toP1 && toP0);
    // Side 6 is the border towards lower z, as side 0 further down is the one towards higher x.
    EXPECT_EQ(6, toP1->side);
    EXPECT_EQ(0, toP1->bmin);
    // The covered part of an edge is stored in steps of 1/255: 0.4 * 255 = 102 and 0.6 * 255 =
    // 153, with one step allowed for rounding.
    EXPECT_NEAR(102, toP1->bmax, 1);
    EXPECT_NEAR(153, toP0->bmin, 1);
    EXPECT_EQ(255, toP0->bmax);
    // P1's edge towards Q0 is covered whole.
    const NavMeshLink* toQ0 = FindLink(mesh, floor.P(1), floor.Q(0));
    ASSERT_TRUE(toQ0);
    EXPECT_EQ(0, toQ0->side);
    EXPECT_EQ(0, toQ0->bmin);
    EXPECT_EQ(255, toQ0->bmax);
}

TEST(NavMeshTiles, TilesLinkInEitherOrderAndRemovalUnlinks)
{
    const std::vector<TileSketch> sketches = LFloorSketches();
    for (const bool reversed : {false, true})
    {
        NavMesh mesh;
        const int32_t surface = mesh.AddSurface(2, FixtureSettings(), Vector3f::zero, Quaternionf::identity);
        PolyRef refs[2] = {};
        for (int i = 0; i < 2; ++i)
        {
            // The references are stored by sketch and not by order of adding, so refs[0] is tile
            // (0, 0) in both passes.
            const int which = reversed ? 1 - i : i;
            int32_t size = 0;
            uint8_t* data = WriteNavMeshTile(ToBuildInput(sketches[size_t(which)]), &size);
            ASSERT_EQ(kNavMeshSuccess, mesh.AddTile(data, size, kTileFreeData, surface, &refs[which]));
        }
        // A tile's reference is also that of its polygon 0, so Q0 needs no index added, while P1
        // is the first tile's reference with 1 in the index bits.
        const PolyRef p1 = refs[0] | 1, q0 = refs[1];
        EXPECT_TRUE(HasLink(mesh, p1, q0)) << reversed;
        EXPECT_TRUE(HasLink(mesh, q0, p1)) << reversed;
        ASSERT_EQ(kNavMeshSuccess, mesh.RemoveTile(refs[1], surface, nullptr, nullptr));
        EXPECT_FALSE(HasLink(mesh, p1, q0));
        // P2 and P3 remain. Tile (0, 1) is not in this mesh, so there is no link to F to count.
        EXPECT_EQ(2u, LinkTargets(mesh, p1).size());
        EXPECT_FALSE(mesh.IsValidPolyRef(q0));
    }
}

TEST(NavMeshTiles, BorderLinksNeedMatchingHeightsAndLength)
{
    // Two one-quad tiles meeting at x = 10; the second one's height decides.
    struct Case
    {
        float y0, y1;  // the second tile's height at its two border vertices
        bool linked;
    };
    // The first tile's border lies at y 0. Heights of 0.4 still link and 0.6 do not. The edge from
    // -1 to 1 links although both its ends are too far off, because it passes y 0 halfway along;
    // the edge from 1 to 1.2 stays too high over its whole length.
    const Case cases[] = {{0.0f, 0.0f, true}, {0.4f, 0.4f, true}, {0.6f, 0.6f, false}, {-1.0f, 1.0f, true},
        {1.0f, 1.2f, false}};
    for (const Case& c : cases)
    {
        NavMesh mesh;
        const int32_t surface = mesh.AddSurface(2, FixtureSettings(), Vector3f::zero, Quaternionf::identity);
        TileSketch a{0, 0, {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}}, {{0, 1, 2, 3}}, {}};
        // The far side stays at y 0 in each case, so just the two border vertices change.
        TileSketch b{1, 0, {{10, c.y0, 0}, {10, c.y1, 10}, {20, 0, 10}, {20, 0, 0}}, {{0, 1, 2, 3}}, {}};
        PolyRef ra = 0, rb = 0;
        int32_t size = 0;
        uint8_t* data = WriteNavMeshTile(ToBuildInput(a), &size);
        mesh.AddTile(data, size, kTileFreeData, surface, &ra);
        data = WriteNavMeshTile(ToBuildInput(b), &size);
        mesh.AddTile(data, size, kTileFreeData, surface, &rb);
        EXPECT_EQ(c.linked, HasLink(mesh, ra, rb)) << c.y0 << " " << c.y1;
        EXPECT_EQ(c.linked, HasLink(mesh, rb, ra)) << c.y0 << " " << c.y1;
    }
    // A border edge shorter than 0.01 gets no link.
    NavMesh mesh;
    const int32_t surface = mesh.AddSurface(2, FixtureSettings(), Vector3f::zero, Quaternionf::identity);
    // The edge on x = 10 runs from z 5.005 to z 5, a length of 0.005. The second tile has the same
    // edge with the same heights, so its length is what rules the link out.
    TileSketch a{0, 0, {{0, 0, 0}, {9, 0, 5}, {10, 0, 5.005f}, {10, 0, 5}}, {{0, 1, 2, 3}}, {}};
    TileSketch b{1, 0, {{10, 0, 5}, {10, 0, 5.005f}, {20, 0, 10}, {20, 0, 0}}, {{0, 1, 2, 3}}, {}};
    PolyRef ra = 0, rb = 0;
    int32_t size = 0;
    uint8_t* data = WriteNavMeshTile(ToBuildInput(a), &size);
    mesh.AddTile(data, size, kTileFreeData, surface, &ra);
    data = WriteNavMeshTile(ToBuildInput(b), &size);
    mesh.AddTile(data, size, kTileFreeData, surface, &rb);
    EXPECT_FALSE(HasLink(mesh, ra, rb));
}

TEST(NavMeshTiles, SlotsReuseWithNewSaltAndStaleReferencesFail)
{
    NavMesh mesh;
    const int32_t surface = mesh.AddSurface(1, FixtureSettings(), Vector3f::zero, Quaternionf::identity);
    const TileSketch sketch = LFloorSketches()[3];
    int32_t size = 0;
    uint8_t* data = WriteNavMeshTile(ToBuildInput(sketch), &size);
    PolyRef first = 0;
    // Without kTileFreeData the block stays the caller's, which is why the removal below hands the
    // same pointer and size back.
    ASSERT_EQ(kNavMeshSuccess, mesh.AddTile(data, size, 0, surface, &first));
    EXPECT_EQ(1u, DecodePolyRefSalt(first));
    uint8_t* returned = nullptr;
    int32_t returnedSize = 0;
    ASSERT_EQ(kNavMeshSuccess, mesh.RemoveTile(first, surface, &returned, &returnedSize));
    EXPECT_EQ(data, returned);
    EXPECT_EQ(size, returnedSize);
    PolyRef second = 0;
    // The same block goes in again, this time with kTileFreeData, so the mesh frees it and the
    // test must not.
    ASSERT_EQ(kNavMeshSuccess, mesh.AddTile(data, size, kTileFreeData, surface, &second));
    // The freed slot is taken again, and the salt, now 2 instead of 1, is what tells the two
    // references apart.
    EXPECT_EQ(DecodePolyRefTile(first), DecodePolyRefTile(second));
    EXPECT_EQ(2u, DecodePolyRefSalt(second));
    EXPECT_FALSE(mesh.IsValidPolyRef(first));
    EXPECT_EQ(nullptr, mesh.GetTileByRef(first));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, mesh.RemoveTile(first, surface, nullptr, nullptr));
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    // The landing tile holds one polygon, so index 1 is out of range although the tile and its
    // salt are current.
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, mesh.GetTileAndPolyByRef(second | 1, &tile, &poly));
    // Reference 0 gives a plain failure, without the invalid-parameter bit.
    EXPECT_EQ(kNavMeshFailure, mesh.GetTileAndPolyByRef(0, &tile, &poly));
    // The salt wraps from 0xFFFF to 1, never 0.
    PolyRef ref = second;
    // Each pass removes the tile and adds it again, which raises the salt by one: the first pass
    // takes it from 2 to 3, the last from 0xFFFE to 0xFFFF.
    for (uint32_t salt = 2; salt < 0xFFFF; ++salt)
    {
        // Here size still holds the count from the previous write. The same sketch is written each
        // time, so a block of that size fits the new data as well.
        uint8_t* copy = static_cast<uint8_t*>(LUDEX_MALLOC(kMemAI, size_t(size)));
        mesh.RemoveTile(ref, surface, nullptr, nullptr);
        std::memcpy(copy, data = WriteNavMeshTile(ToBuildInput(sketch), &size), size_t(size));
        LUDEX_FREE(kMemAI, data);
        mesh.AddTile(copy, size, kTileFreeData, surface, &ref);
    }
    EXPECT_EQ(0xFFFFu, DecodePolyRefSalt(ref));
    mesh.RemoveTile(ref, surface, nullptr, nullptr);
    data = WriteNavMeshTile(ToBuildInput(sketch), &size);
    mesh.AddTile(data, size, kTileFreeData, surface, &ref);
    EXPECT_EQ(1u, DecodePolyRefSalt(ref));
}

// A tile added over a cell that holds another replaces it in the tile map; removing the older tile
// afterwards leaves the newer one in its cell.
TEST(NavMeshTiles, RemovingAReplacedTileKeepsItsSuccessorInTheCell)
{
    NavMesh mesh;
    // The surface is created with 1, yet both tiles below are added with success, the second over
    // the first.
    const int32_t surface = mesh.AddSurface(1, FixtureSettings(), Vector3f::zero, Quaternionf::identity);
    const TileSketch sketch = LFloorSketches()[3];
    int32_t size = 0;
    PolyRef refs[2] = {};
    for (PolyRef& ref : refs)
    {
        uint8_t* data = WriteNavMeshTile(ToBuildInput(sketch), &size);
        ASSERT_EQ(kNavMeshSuccess, mesh.AddTile(data, size, kTileFreeData, surface, &ref));
    }
    const NavMeshTile* newer = mesh.GetTileByRef(refs[1]);
    const int32_t x = newer->header->x, y = newer->header->y;
    EXPECT_EQ(newer, mesh.GetTileAt(surface, x, y));
    // The older tile is no longer found by its cell, but its reference still removes it.
    ASSERT_EQ(kNavMeshSuccess, mesh.RemoveTile(refs[0], surface, nullptr, nullptr));
    EXPECT_EQ(newer, mesh.GetTileAt(surface, x, y));
    ASSERT_EQ(kNavMeshSuccess, mesh.RemoveTile(refs[1], surface, nullptr, nullptr));
    // The cell ends up empty: once the newer tile goes, the replaced one does not come back.
    EXPECT_EQ(nullptr, mesh.GetTileAt(surface, x, y));
}

TEST(NavMeshTiles, SurfaceTransformAndNearestPolygonInWorldSpace)
{
    // Identity within 1e-5 is not a transform.
    {
        // The quaternion (0, 0, 0, -1) is the same rotation as the identity with its sign turned
        // round, and the offset of 5e-6 is below the limit, so neither counts.
        LFloor floor(Vector3f(5e-6f, 0, 0), Quaternionf(0, 0, 0, -1));
        EXPECT_EQ(0u, floor.mesh.GetTileByRef(floor.tiles[0])->transformed);
    }
    // The surface turned 90 degrees about y and moved: tile point (2, 0, 5) of P0 lies at world
    // position + rotation * (2, 0, 5) = (100 + 5, 1, 50 - 2).
    const float s = std::sqrt(0.5f);
    // A turn by 90 degrees has sine and cosine of the half angle, 45 degrees, both equal to
    // sqrt(0.5).
    LFloor floor(Vector3f(100, 1, 50), Quaternionf(0, s, 0, s));
    EXPECT_EQ(1u, floor.mesh.GetTileByRef(floor.tiles[0])->transformed);
    Vector3f nearest;
    // The box centre is 0.5 above the moved floor, so the nearest point is straight below it at y
    // 1, given in world space and not in the tile's own.
    const PolyRef ref = floor.mesh.FindNearestPoly(0, Vector3f(105, 1.5f, 48), Vector3f(1, 1, 1), &nearest);
    EXPECT_EQ(floor.P(0), ref);
    EXPECT_NEAR(105.0f, nearest.x, 1e-4f);
    EXPECT_NEAR(1.0f, nearest.y, 1e-4f);
    EXPECT_NEAR(48.0f, nearest.z, 1e-4f);
    // Another agent type sees nothing.
    EXPECT_EQ(0u, floor.mesh.FindNearestPoly(3, Vector3f(105, 1.5f, 48), Vector3f(1, 1, 1), nullptr));
}

TEST(NavMeshSpatial, NearestPolygonBoxesAndSegments)
{
    LFloor floor;
    const NavMesh& mesh = floor.mesh;
    Vector3f nearest(7, 7, 7);
    // Above the ramp (y = (z - 14) / 2): R, at the ramp's point nearest in 3D, (5, 1.6, 17.2).
    EXPECT_EQ(floor.R(), mesh.FindNearestPoly(0, Vector3f(5, 2, 17), Vector3f(1, 2, 1), &nearest));
    // At z 17 the ramp is at y 1.5, 0.5 below the query point. The perpendicular meets the ramp a
    // little further up, at z 17 + 0.5 * 0.5 / 1.25 = 17.2; a straight drop would have given y 1.5
    // at z 17.
    EXPECT_NEAR(1.6f, nearest.y, 1e-4f);
    EXPECT_NEAR(17.2f, nearest.z, 1e-4f);
    // Inside the hole, nearer its left side: P0's hole edge at x 4.
    EXPECT_EQ(floor.P(0), mesh.FindNearestPoly(0, Vector3f(4.8f, 0, 5), Vector3f(2, 1, 2), &nearest));
    // From x 4.8 the left side is 0.8 away, the right side 1.2, and the edges at z 4 and z 6 are 1
    // away.
    EXPECT_NEAR(4.0f, nearest.x, 1e-4f);
    EXPECT_NEAR(5.0f, nearest.z, 1e-4f);
    // A box that meets no surface: 0 and the point untouched.
    nearest = Vector3f(7, 7, 7);
    // The box spans y 9 to 11, while the highest floor, T, is at y 3.
    EXPECT_EQ(0u, mesh.FindNearestPoly(0, Vector3f(5, 10, 5), Vector3f(1, 1, 1), &nearest));
    EXPECT_EQ(Vector3f(7, 7, 7), nearest);
    // A box touching the surface bounds only at a face still finds the polygon there.
    EXPECT_EQ(floor.P(2), mesh.FindNearestPoly(0, Vector3f(5, 0, -1), Vector3f(1, 1, 1), nullptr));

    // A segment along z = 2 from x 1 to 19: P0, P2, P1, Q0, Q1 with their parameter ranges.
    PolyRef refs[8];
    // Two floats for each reference, where the segment enters the polygon and where it leaves, so
    // the array is twice as long as refs.
    float ranges[16];
    int count = 0;
    mesh.FindPolygonsOverlappingSegment(0, Vector3f(1, 0, 2), Vector3f(19, 0, 2), 0.5f, refs, ranges, &count, 8);
    ASSERT_EQ(5, count);
    struct Expected
    {
        PolyRef ref;
        float tmin, tmax;
    };
    // The segment is 18 long, so the parameter at x is (x - 1) / 18. P2 spans x 4 to 6, which
    // gives 3/18 to 5/18, and Q1 is cut off at the segment's end, x 19, which gives 1.
    const Expected expected[] = {{floor.P(0), 0.0f, 3.0f / 18}, {floor.P(1), 5.0f / 18, 9.0f / 18},
        {floor.P(2), 3.0f / 18, 5.0f / 18}, {floor.Q(0), 9.0f / 18, 14.0f / 18}, {floor.Q(1), 14.0f / 18, 1.0f}};
    for (const Expected& e : expected)
    {
        // The polygons are looked up by reference, so the order in which the query returns them
        // does not matter. One that is missing gives at == count, and the assertion stops before
        // ranges is read there.
        const int at = int(std::find(refs, refs + count, e.ref) - refs);
        ASSERT_LT(at, count);
        EXPECT_NEAR(e.tmin, ranges[2 * at], 1e-5f);
        EXPECT_NEAR(e.tmax, ranges[2 * at + 1], 1e-5f);
    }
    // maxCount 2 keeps the first two met; a segment along the line of P2's top edge but beyond it gives no
    // range for P2.
    mesh.FindPolygonsOverlappingSegment(0, Vector3f(1, 0, 2), Vector3f(19, 0, 2), 0.5f, refs, ranges, &count, 2);
    // The count is the number stored, not the five polygons that overlap the segment.
    EXPECT_EQ(2, count);
    // P2's top edge lies at z 4 from x 4 to 6. The segment starts at x 6.5 on the same line,
    // inside P1.
    mesh.FindPolygonsOverlappingSegment(0, Vector3f(6.5f, 0, 4), Vector3f(7.5f, 0, 4), 0.5f, refs, ranges, &count, 8);
    EXPECT_EQ(0, int(std::count(refs, refs + count, floor.P(2))));
    EXPECT_EQ(1, int(std::count(refs, refs + count, floor.P(1))));
}

TEST(NavMeshSpatial, BoxQueryHandsOverBatchesOf32)
{
    // 70 thin polygons in one tile.
    TileSketch sketch{0, 0, {}, {}, {}};
    // 70 strips share 71 pairs of vertices, so the loop includes 70. Strip i uses pairs i and i +
    // 1, that is vertices 2i, 2i + 1, 2i + 3 and 2i + 2 in order round the quad.
    for (int i = 0; i <= 70; ++i)
    {
        sketch.verts.push_back(Vector3f(i * 0.1f, 0, 0));
        sketch.verts.push_back(Vector3f(i * 0.1f, 0, 1));
    }
    for (int i = 0; i < 70; ++i)
        sketch.polys.push_back({uint16_t(2 * i), uint16_t(2 * i + 1), uint16_t(2 * i + 3), uint16_t(2 * i + 2)});
    // The tile is searched both through its bounding tree and without one, and both ways have to
    // give the same batches.
    for (const bool bvTree : {true, false})
    {
        NavMesh mesh;
        const int32_t surface = mesh.AddSurface(1, FixtureSettings(), Vector3f::zero, Quaternionf::identity);
        int32_t size = 0;
        uint8_t* data = WriteNavMeshTile(ToBuildInput(sketch, bvTree), &size);
        ASSERT_EQ(kNavMeshSuccess, mesh.AddTile(data, size, kTileFreeData, surface, nullptr));
        // Copies the references during the call and notes the size of each batch, so the split and
        // the whole set can be checked afterwards.
        struct Batches : NavMeshProcessCallback
        {
            std::vector<int> sizes;
            std::vector<PolyRef> refs;
            void ProcessPolygons(const NavMeshTile*, const PolyRef* r, const NavMeshPoly* const*, int count) override
            {
                sizes.push_back(count);
                refs.insert(refs.end(), r, r + count);
            }
        } batches;
        // Passing -1 as the agent type still reaches this surface. The box spans x -1.5 to 8.5,
        // which covers the strips from 0 to 7.
        mesh.QueryPolygons(-1, Vector3f(3.5f, 0, 0.5f), Vector3f(5, 1, 1), batches);
        // 32 + 32 + 6 = 70, so the last batch is handed over though it is not full.
        EXPECT_EQ((std::vector<int>{32, 32, 6}), batches.sizes) << bvTree;
        std::sort(batches.refs.begin(), batches.refs.end());
        // Sorting brings equal references together, so 70 distinct ones show that no polygon was
        // handed over twice.
        EXPECT_EQ(70, int(std::unique(batches.refs.begin(), batches.refs.end()) - batches.refs.begin()));
    }
}

TEST(NavMeshSpatial, BoxesOnTheLastColumnEndAndUnplaceableLinksAreRefused)
{
    LFloor floor;
    NavMesh& mesh = floor.mesh;
    std::vector<uint8_t> far = FarOutTile();
    // With kTileFreeData the mesh frees the block itself, so the vector's memory cannot be passed
    // and the bytes are copied into an allocation of its own.
    uint8_t* data = static_cast<uint8_t*>(LUDEX_MALLOC(kMemAI, far.size()));
    std::memcpy(data, far.data(), far.size());
    PolyRef farTile = 0;
    ASSERT_EQ(kNavMeshSuccess, mesh.AddTile(data, int32_t(far.size()), kTileFreeData, floor.surface, &farTile));
    // Boxes out there land on column 2^31-1 (and row 2^31-1); the walk over the cells ends.
    for (const float far : {1e38f, kFarOut})
    {
        // At these sizes adding or subtracting 1 is lost in float rounding, so both sides of the
        // box fall on the same value. No polygon lies there, hence 0.
        EXPECT_EQ(0u, mesh.FindNearestPoly(-1, Vector3f(far, 0, far), Vector3f(1, 1, 1), nullptr)) << far;
        EXPECT_EQ(0u, mesh.FindNearestPoly(-1, Vector3f(far, 0, 2), Vector3f(1, 1, 1), nullptr)) << far;
    }
    Vector3f point;
    // FarOutTile changes just the header, so the moved tile's vertices still coincide with those
    // of tile (0, 0). The answer has to come from the tile in the cell near the origin.
    EXPECT_EQ(floor.P(0), mesh.FindNearestPoly(-1, Vector3f(2, 0.5f, 2), Vector3f(1, 1, 1), &point));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Vector3f& end : {Vector3f(nan, 0, 2), Vector3f(2, 0, std::numeric_limits<float>::infinity())})
    {
        // A fresh capture for each case, so both refusals have to log the message themselves.
        LogCapture log;
        EXPECT_EQ(0u, mesh.AddOffMeshConnection(PointLink(Vector3f(2, 0, 2), end, true), 0.5f, 0.4f));
        EXPECT_TRUE(log.Contains("Failed to add OffMeshLink: its end points, up direction or width are not finite."));
    }
    // A refused connection leaves nothing behind in the list.
    EXPECT_EQ(nullptr, mesh.GetFirstOffMeshConnection());
}

TEST(NavMeshOffMesh, PointLinksConnectOneWayAndReconnectWithTheirTile)
{
    LFloor floor;
    NavMesh& mesh = floor.mesh;
    const int32_t before = mesh.GetOffMeshTimestamp();
    // One way from Q1 up to the landing T.
    const PolyRef link = mesh.AddOffMeshConnection(PointLink(Vector3f(17, 0, 3), Vector3f(5, 3, 22), false), 0.5f,
        0.4f);
    ASSERT_NE(0u, link);
    EXPECT_TRUE(IsOffMeshRef(link));
    EXPECT_NE(before, mesh.GetOffMeshTimestamp());
    // One way means that the start polygon links to the connection and the end polygon does not.
    // The connection itself links to both, so a path can run from Q1 through it to T but cannot
    // enter it from T.
    EXPECT_TRUE(HasLink(mesh, floor.Q(1), link));
    EXPECT_FALSE(HasLink(mesh, floor.T(), link));
    EXPECT_TRUE(HasLink(mesh, link, floor.Q(1)));
    EXPECT_TRUE(HasLink(mesh, link, floor.T()));
    EXPECT_EQ(1u << 2, mesh.GetPolyFlags(link));
    EXPECT_EQ(2, mesh.GetPolyArea(link));
    Vector3f start, end;
    // The polygon passed in decides the direction: coming from Q1, the start is the end that lies
    // on Q1. P0 has no link to the connection, so the same call fails for it below.
    EXPECT_EQ(kNavMeshSuccess, mesh.GetOffMeshConnectionEndPoints(floor.Q(1), link, &start, &end));
    EXPECT_EQ(Vector3f(17, 0, 3), start);
    EXPECT_EQ(Vector3f(5, 3, 22), end);
    EXPECT_EQ(kNavMeshFailure, mesh.GetOffMeshConnectionEndPoints(floor.P(0), link, &start, &end));

    // Removing the landing's tile disconnects that end; a replacement tile connects it again.
    ASSERT_EQ(kNavMeshSuccess, mesh.RemoveTile(floor.tiles[3], floor.surface, nullptr, nullptr));
    EXPECT_EQ(0u, mesh.GetOffMeshConnection(link)->endPoints[1].tileRef);
    // The end on Q1 keeps its link while the other end is cut off.
    EXPECT_EQ(std::vector<PolyRef>{floor.Q(1)}, LinkTargets(mesh, link));
    PolyRef replacement = 0;
    ASSERT_EQ(kNavMeshSuccess, floor.AddSketch(LFloorSketches()[3], &replacement));
    EXPECT_NE(floor.tiles[3], replacement);
    // An end's tileRef holds the reference of the connected polygon. It equals the tile's
    // reference here because T is polygon 0.
    EXPECT_EQ(replacement, mesh.GetOffMeshConnection(link)->endPoints[1].tileRef);
    EXPECT_TRUE(HasLink(mesh, link, replacement));

    // Cost, flags and removal.
    EXPECT_EQ(kNavMeshSuccess, mesh.SetOffMeshConnectionCostModifier(link, -3.0f));
    // The -3 is stored as -1, the value PointLink also uses.
    EXPECT_EQ(-1.0f, mesh.GetOffMeshConnection(link)->costModifier);
    EXPECT_EQ(kNavMeshSuccess, mesh.SetOffMeshConnectionFlags(link, 0));
    EXPECT_EQ(0u, mesh.GetPolyFlags(link));
    EXPECT_EQ(kNavMeshSuccess, mesh.RemoveOffMeshConnection(link));
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam, mesh.RemoveOffMeshConnection(link));
    EXPECT_FALSE(HasLink(mesh, floor.Q(1), link));
    EXPECT_EQ(nullptr, mesh.GetFirstOffMeshConnection());
    // A connection whose ends coincide takes (0, 0, 1) as its direction.
    const PolyRef still = mesh.AddOffMeshConnection(PointLink(Vector3f(2, 0, 2), Vector3f(2, 0, 2), true), 0.5f, 0.4f);
    const OffMeshConnection* c = mesh.GetOffMeshConnection(still);
    // The sideways axis is the up vector crossed with the direction, here y cross z, which is the
    // x axis.
    EXPECT_EQ(Cross(Vector3f::yAxis, Vector3f::zAxis), c->axisX);
    // The freed slot is used again with another salt, so the old reference does not match the new
    // connection.
    EXPECT_EQ(DecodePolyRefIndex(link), DecodePolyRefIndex(still));
    EXPECT_NE(DecodePolyRefSalt(link), DecodePolyRefSalt(still));
}

TEST(NavMeshOffMesh, WideLinkEndsLinkEveryPolygonTheyCross)
{
    LFloor floor;
    NavMesh& mesh = floor.mesh;
    // From F (z 12) down to z 2, 9 wide: the end at z 2 spans x 0.5 to 9.5 across P0, P2 and P1.
    OffMeshConnectionParams params = PointLink(Vector3f(5, 0, 12), Vector3f(5, 0, 2), true);
    params.width = 9.0f;
    const PolyRef link = mesh.AddOffMeshConnection(params, 0.5f, 0.4f);
    ASSERT_NE(0u, link);
    const OffMeshConnection* c = mesh.GetOffMeshConnection(link);
    // A link's edge field tells which end it belongs to, and 1 is the end position. The start on F
    // is left out of the count this way.
    int endOneLinks = 0;
    for (const NavMeshLink* l = mesh.GetFirstLink(link); l; l = mesh.GetLink(l->next))
        if (l->edge == 1)
        {
            ++endOneLinks;
            // Each polygon gets a part of the end with some length to it: x 0.5 to 4 for P0, 4 to
            // 6 for P2 and 6 to 9.5 for P1.
            EXPECT_LT(l->bmin, l->bmax);
        }
    EXPECT_EQ(3, endOneLinks);
    EXPECT_TRUE(HasLink(mesh, floor.P(0), link));
    EXPECT_TRUE(HasLink(mesh, floor.P(2), link));
    EXPECT_TRUE(HasLink(mesh, floor.P(1), link));
    EXPECT_TRUE(HasLink(mesh, floor.F(), link));
    EXPECT_NE(0u, c->endPoints[1].tileRef);
    // Traversal from F, entering at x 3 of the entry segment, leaves at the mirrored place.
    Vector3f start, end;
    ASSERT_EQ(kNavMeshSuccess,
        mesh.GetOffMeshConnectionTraversePoints(floor.F(), link, floor.P(2), Vector3f(3, 0, 12.5f), &start, &end));
    // The entry point at z 12.5 is off the segment, so the start is brought back onto it at z 12
    // with x kept.
    EXPECT_NEAR(3.0f, start.x, 1e-4f);
    EXPECT_NEAR(12.0f, start.z, 1e-4f);
    // The mirrored place (x 3) lies outside P2's part of the exit segment (x 4 to 6, in 1/255 steps).
    EXPECT_NEAR(2.0f, end.z, 1e-4f);
    // One step of the 9 wide segment is 9 / 255, about 0.035, so 0.04 allows for the rounding of
    // P2's stored range.
    EXPECT_NEAR(4.0f, end.x, 0.04f);
}

TEST(NavMeshOffMesh, OneWayWideEndOverTwoTilesLosesEveryLinkWhenBothTilesGo)
{
    LFloor floor;
    NavMesh& mesh = floor.mesh;
    // One way from nowhere to z 2, 10 wide: the landing end spans x 5 to 15, across tile (0, 0) and
    // tile (1, 0), whose polygons hold no link back.
    OffMeshConnectionParams params = PointLink(Vector3f(10, 0, -20), Vector3f(10, 0, 2), false);
    // Half the width on either side of x 10 gives 5 to 15, which also takes in P2 from x 5 to 6.
    params.width = 10.0f;
    const PolyRef link = mesh.AddOffMeshConnection(params, 0.5f, 0.4f);
    ASSERT_NE(0u, link);
    const OffMeshConnection* c = mesh.GetOffMeshConnection(link);
    // The start at z -20 is off the floor, so that end stays unconnected, yet the connection is
    // made.
    ASSERT_EQ(0u, c->endPoints[0].tileRef);
    EXPECT_TRUE(HasLink(mesh, link, floor.P(1)));
    EXPECT_TRUE(HasLink(mesh, link, floor.Q(0)));
    // With no link back from the polygon, the connection cannot be found through the polygon's own
    // links when its tile is removed.
    EXPECT_FALSE(HasLink(mesh, floor.Q(0), link));
    // The tile of the end's connected polygon goes first, which leaves both ends cleared.
    const PolyRef firstTile = (c->endPoints[1].tileRef & ~PolyRef(0xFFFF)) == floor.tiles[0]
        ? floor.tiles[0]
        : floor.tiles[1];
    // Clearing the low 16 bits drops the polygon index and leaves the tile's reference, which
    // tells which of the two tiles the end names.
    const PolyRef secondTile = firstTile == floor.tiles[0] ? floor.tiles[1] : floor.tiles[0];
    ASSERT_EQ(kNavMeshSuccess, mesh.RemoveTile(firstTile, floor.surface, nullptr, nullptr));
    EXPECT_EQ(0u, c->endPoints[1].tileRef);
    // The link into the second tile is still in the chain, although neither end names a tile any
    // more.
    EXPECT_NE(-1, c->firstLink);
    ASSERT_EQ(kNavMeshSuccess, mesh.RemoveTile(secondTile, floor.surface, nullptr, nullptr));
    // -1 marks an empty chain. Removing the second tile has to drop its links even though no end
    // refers to that tile.
    EXPECT_EQ(-1, c->firstLink);
    EXPECT_TRUE(LinkTargets(mesh, link).empty());
}

TEST(NavMeshOffMesh, AtMost65535ConnectionsAtOnce)
{
    // The mesh has no surface, so none of these connections touches a floor; they still take up
    // slots.
    NavMesh mesh;
    LogCapture log;
    OffMeshConnectionParams params = PointLink(Vector3f(0, 0, 0), Vector3f(1, 0, 0), true);
    PolyRef first = 0;
    // The same parameters are used each time: equal connections are not merged, and each takes a
    // slot.
    for (int i = 0; i < 65535; ++i)
    {
        const PolyRef ref = mesh.AddOffMeshConnection(params, 0.5f, 0.4f);
        ASSERT_NE(0u, ref);
        if (i == 0)
            first = ref;
    }
    EXPECT_EQ(0u, mesh.AddOffMeshConnection(params, 0.5f, 0.4f));
    EXPECT_TRUE(log.Contains("Failed to allocate OffMeshLink. Exceeding maximum count of 65535."));
    ASSERT_EQ(kNavMeshSuccess, mesh.RemoveOffMeshConnection(first));
    // Removing one makes room for one more, in the same slot with its salt raised from 1 to 2.
    const PolyRef again = mesh.AddOffMeshConnection(params, 0.5f, 0.4f);
    EXPECT_EQ(DecodePolyRefIndex(first), DecodePolyRefIndex(again));
    EXPECT_EQ(2u, DecodePolyRefSalt(again));
}

TEST(NavMeshOffMesh, TimestampStepsAsAWrappingInt32ThatSkipsMinusOne)
{
    // The largest value wraps to the smallest. From -2 the next would be -1, and the step goes on
    // to 1, so 0 is passed over as well.
    const int32_t cases[][2] = {{1, 2}, {0x7FFFFFFF, INT32_MIN}, {INT32_MIN, INT32_MIN + 1}, {-3, -2}, {-2, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], NextOffMeshTimestamp(c[0])) << c[0];
}

TEST(NavMeshSurfaces, SurfacesKeepTheirSettingsAndTransform)
{
    NavMesh mesh;
    NavMeshBuildSettings settings = FixtureSettings();
    settings.agentTypeID = 5;
    const int32_t a = mesh.AddSurface(0, settings, Vector3f(1, 2, 3), Quaternionf::identity);
    const int32_t b = mesh.AddSurface(0, FixtureSettings(), Vector3f::zero, Quaternionf::identity);
    // Surface numbers start above 0, and the two surfaces get different ones.
    EXPECT_GT(a, 0);
    EXPECT_NE(a, b);
    Vector3f position;
    Quaternionf rotation;
    EXPECT_EQ(kNavMeshSuccess, mesh.GetSurfaceTransform(a, position, rotation));
    EXPECT_EQ(Vector3f(1, 2, 3), position);
    EXPECT_EQ(5, mesh.GetSurface(a)->settings.agentTypeID);
    EXPECT_TRUE(mesh.RemoveSurface(a));
    // The number is no longer valid after the first removal, so a second one reports false and the
    // transform look-up fails.
    EXPECT_FALSE(mesh.RemoveSurface(a));
    EXPECT_EQ(kNavMeshFailure, mesh.GetSurfaceTransform(a, position, rotation));
}
