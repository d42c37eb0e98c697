// Baked tile data from outside: damaged or lying headers, counts, indices and offsets are refused
// with a reason (the caller reports the status) and leave the mesh unchanged; mutated seeds never read
// outside the data.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "Modules/AI/Fuzz/NavMeshTileFuzzDriver.h"
#include "Testing/LogCapture.h"

namespace
{
    // Typed views into one tile's raw bytes: the header, 12 bytes per vertex, 32 per polygon, then
    // the detail records, with the BV nodes at the very end. Offsets are worked out from the
    // header's counts on each call, so changing a count moves the views that depend on it. A
    // returned reference dies when bytes is resized.
    struct TileBytes
    {
        std::vector<uint8_t> bytes;
        NavMeshDataHeader& Header() { return *reinterpret_cast<NavMeshDataHeader*>(bytes.data()); }
        NavMeshPoly& Poly(int i)
        {
            return reinterpret_cast<NavMeshPoly*>(
                bytes.data() + sizeof(NavMeshDataHeader) + 12 * Header().vertCount)[i];
        }
        NavMeshPolyDetail& Detail(int i)
        {
            return reinterpret_cast<NavMeshPolyDetail*>(
                bytes.data() + sizeof(NavMeshDataHeader) + 12 * Header().vertCount + 32 * Header().polyCount)[i];
        }
        // Counted back from the end of the data, so the arrays between the detail records and the
        // tree need not be measured.
        NavMeshBVNode& Node(int i)
        {
            return reinterpret_cast<NavMeshBVNode*>(bytes.data() + bytes.size() - 16 * Header().bvNodeCount)[i];
        }
    };
}

TEST(NavMeshTileMutation, DamagedAndLyingTilesAreRefusedWithAReason)
{
    const fuzz_support::Seeds seeds = nav_tile_fuzz::Seeds();
    struct Case
    {
        const char* name;
        std::function<void(TileBytes&)> damage;
        NavMeshStatus status;
        const char* message;
    };
    const NavMeshStatus bad = kNavMeshFailure | kNavMeshInvalidParam;
    // Each case breaks one thing in a good tile, so the status and message belong to that one
    // check. A changed count shows up as a size mismatch: one more vertex calls for 12 bytes that
    // are not there. Vertex indices start at 0, so vertCount itself is the first one out of range.
    // The triBase value is 16 below the 32-bit wrap, where base plus count can come out small.
    const Case cases[] = {
        {"magic", [](TileBytes& t) { t.Header().magic = 0x56414E44; }, kNavMeshFailure | kNavMeshWrongMagic,
            "wrong magic"},
        {"version", [](TileBytes& t) { t.Header().version = 15; }, kNavMeshFailure | kNavMeshWrongVersion,
            "wrong version"},
        {"one byte more", [](TileBytes& t) { t.bytes.push_back(0); }, kNavMeshFailure,
            "the data size does not match the header's counts"},
        {"vertex count", [](TileBytes& t) { t.Header().vertCount += 1; }, kNavMeshFailure,
            "the data size does not match the header's counts"},
        {"negative count", [](TileBytes& t) { t.Header().detailVertCount = -3; }, kNavMeshFailure,
            "the data size does not match the header's counts"},
        {"short", [](TileBytes& t) { t.bytes.resize(40); }, kNavMeshFailure,
            "the data is shorter than the tile header"},
        {"vertex index", [](TileBytes& t) { t.Poly(0).verts[1] = uint16_t(t.Header().vertCount); }, bad,
            "a polygon names a vertex beyond the vertex count"},
        {"neighbour", [](TileBytes& t) { t.Poly(0).neis[0] = uint16_t(t.Header().polyCount + 1); }, bad,
            "a polygon names a neighbour beyond the polygon count"},
        {"vertex count of a polygon", [](TileBytes& t) { t.Poly(0).vertCount = 7; }, bad,
            "a polygon has more than 6 vertices"},
        {"area", [](TileBytes& t) { t.Poly(0).area = 40; }, bad, "a polygon's area is above 31"},
        {"detail offset", [](TileBytes& t) { t.Detail(0).triBase = 0xFFFFFFF0u; }, bad,
            "a detail mesh lies beyond the detail arrays"},
        {"BV escape", [](TileBytes& t) { t.Node(0).i = -1000; }, bad,
            "a BV node points beyond the polygons or the tree"},
        {"BV leaf", [](TileBytes& t) { t.Node(t.Header().bvNodeCount - 1).i = 77; }, bad,
            "a BV node points beyond the polygons or the tree"},
        {"bounds", [](TileBytes& t) { t.Header().bmax[1] = -1e30f; }, bad, "the tile bounds are not a finite box"},
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each case, so damage does not add up.
        TileBytes tile{seeds[0]};
        c.damage(tile);
        NavMesh mesh;
        const int32_t surface = mesh.AddSurface(1, nav_fixture::FixtureSettings(), Vector3f::zero,
            Quaternionf::identity);
        LogCapture log;
        // A marker value: finding 77 afterwards shows that a refused tile leaves the output
        // reference unwritten.
        PolyRef ref = 77;
        EXPECT_EQ(c.status, mesh.AddTile(tile.bytes.data(), int32_t(tile.bytes.size()), 0, surface, &ref)) << c.name;
        EXPECT_EQ(77u, ref) << c.name;
        EXPECT_TRUE(log.Entries().empty()) << c.name << ": the caller reports the status";
        const char* reason = nullptr;
        // AddTile returns a status alone, so the validator is called directly on the same bytes to
        // get the reason text.
        EXPECT_EQ(c.status, ValidateNavMeshTileData(tile.bytes.data(), int32_t(tile.bytes.size()), &reason));
        EXPECT_STREQ(c.message, reason) << c.name;
        // No tile at the position and still invalid surface bounds show that the refusal came
        // before anything was linked in.
        EXPECT_EQ(nullptr, mesh.GetTileAt(surface, 0, 0)) << c.name;
        EXPECT_FALSE(mesh.GetSurface(surface)->bounds.IsValid()) << c.name;
    }
    // Misaligned data is refused too: it is read in place.
    std::vector<uint8_t> shifted(seeds[0].size() + 1);
    // The copy starts one byte into the buffer, which puts the header at an odd address while its
    // content stays good.
    std::memcpy(shifted.data() + 1, seeds[0].data(), seeds[0].size());
    NavMesh mesh;
    LogCapture log;
    EXPECT_EQ(kNavMeshFailure | kNavMeshInvalidParam,
        mesh.AddTile(shifted.data() + 1, int32_t(seeds[0].size()), 0, 1, nullptr));
}

TEST(NavMeshTileMutation, SeedsLoadAndMutationsStayInside)
{
    const fuzz_support::Seeds seeds = nav_tile_fuzz::Seeds();
    // Stops the test here on a wrong count; an empty list would also make the modulo below divide
    // by zero.
    ASSERT_EQ(9u, seeds.size());
    LogCapture log;
    for (const std::vector<uint8_t>& seed : seeds)
        EXPECT_NE(0.0f, nav_tile_fuzz::Run(seed.data(), seed.size()));
    // Checked before the mutations start, so that it covers the intact seeds alone.
    EXPECT_EQ(0u, log.Count());
    // A fixed seed gives the same number sequence on every run, so a failing round can be
    // repeated.
    std::mt19937 random(184);
    // 3000 rounds over nine seeds give 333 each, and one more for the first three.
    for (int round = 0; round < 3000; ++round)
    {
        std::vector<uint8_t> bytes = seeds[size_t(round) % seeds.size()];
        fuzz_support::Mutate(bytes, random);
        // The result is ignored, since a mutated tile may be refused or still load. A round fails
        // by crashing or by a memory checker's report.
        nav_tile_fuzz::Run(bytes.data(), bytes.size());
    }
    SUCCEED();
}
