// The navigation fixture shared by the tests, the tile fuzz target and the benchmark: an L-shaped
// floor of four 10 x 10 tiles (cell size 0.5, 20 cells a tile) with a hole, a ramp and an island,
// written by the engine's own tile writer.
//
//   z
//   30 +--------+
//      |   T    |  y = 3, area 3           tile (0, 2)
//   20 +--------+
//      |   R    |  ramp, y 0 at z 14 to 3 at z 20
//   14 +--------+                         tile (0, 1)
//      |   F    |
//   10 +--+--+--+--------+---------+
//      |P0|P3|P1|  Q0    |  I      |      tiles (0, 0) and (1, 0)
//    6 |  +--+  |        +---------+      (hole x 4-6, z 4-6; island x 16-19, z 8-9.5)
//      |  |P2|  |        |  Q1     |
//    0 +--+--+--+--------+---------+ x
//      0  4  6  10       15        20
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMesh/NavMeshTileBuilder.h"

namespace nav_fixture
{
    constexpr float kCellSize = 0.5f;
    constexpr int kTileCells = 20;
    constexpr float kTileSize = kCellSize * kTileCells;

    inline NavMeshBuildSettings FixtureSettings()
    {
        NavMeshBuildSettings settings;
        settings.cellSize = kCellSize;
        settings.tileSize = kTileCells;
        return settings;
    }

    struct TileSketch
    {
        int x, y;
        std::vector<Vector3f> verts;
        std::vector<std::vector<uint16_t>> polys;
        std::vector<uint8_t> areas;
    };

    inline NavMeshTileBuildInput ToBuildInput(const TileSketch& sketch, bool bvTree = true)
    {
        NavMeshTileBuildInput in;
        in.x = sketch.x;
        in.y = sketch.y;
        in.minX = sketch.x * kTileSize;
        in.minZ = sketch.y * kTileSize;
        in.maxX = in.minX + kTileSize;
        in.maxZ = in.minZ + kTileSize;
        in.cellSize = kCellSize;
        in.bvTree = bvTree;
        in.verts.assign(sketch.verts.begin(), sketch.verts.end());
        for (size_t p = 0; p < sketch.polys.size(); ++p)
        {
            NavMeshTileBuildPoly poly;
            poly.vertCount = uint8_t(sketch.polys[p].size());
            for (size_t k = 0; k < sketch.polys[p].size(); ++k)
                poly.verts[k] = sketch.polys[p][k];
            poly.area = p < sketch.areas.size() ? sketch.areas[p] : 0;
            poly.flags = 1u << poly.area;
            in.polys.push_back(poly);
        }
        return in;
    }

    inline std::vector<TileSketch> LFloorSketches()
    {
        std::vector<TileSketch> tiles;
        // P0 (left strip), P1 (right strip), P2 (below the hole), P3 (above it).
        tiles.push_back(TileSketch{0, 0,
            {{0, 0, 0}, {0, 0, 10}, {4, 0, 10}, {4, 0, 6}, {4, 0, 4}, {4, 0, 0}, {6, 0, 0}, {6, 0, 4}, {6, 0, 6},
                {6, 0, 10}, {10, 0, 10}, {10, 0, 0}},
            {{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}, {5, 4, 7, 6}, {3, 2, 9, 8}}, {}});
        // Q0, Q1 and the unconnected island I.
        tiles.push_back(TileSketch{1, 0,
            {{10, 0, 0}, {10, 0, 10}, {15, 0, 10}, {15, 0, 6}, {15, 0, 0}, {20, 0, 6}, {20, 0, 0}, {16, 0, 8},
                {16, 0, 9.5f}, {19, 0, 9.5f}, {19, 0, 8}},
            {{0, 1, 2, 3, 4}, {4, 3, 5, 6}, {7, 8, 9, 10}}, {}});
        // F (flat) and the ramp R.
        tiles.push_back(TileSketch{0, 1, {{0, 0, 10}, {0, 0, 14}, {10, 0, 14}, {10, 0, 10}, {0, 3, 20}, {10, 3, 20}},
            {{0, 1, 2, 3}, {1, 4, 5, 2}}, {}});
        // T, the landing at the top of the ramp.
        tiles.push_back(TileSketch{0, 2, {{0, 3, 20}, {0, 3, 30}, {10, 3, 30}, {10, 3, 20}}, {{0, 1, 2, 3}}, {3}});
        return tiles;
    }

    // The fixture's tiles, added to one surface of a mesh (each tile owning its data).
    struct LFloor
    {
        NavMesh mesh;
        int32_t surface = 0;
        PolyRef tiles[4] = {};

        explicit LFloor(const Vector3f& position = Vector3f::zero, const Quaternionf& rotation = Quaternionf::identity)
        {
            surface = mesh.AddSurface(4, FixtureSettings(), position, rotation);
            const std::vector<TileSketch> sketches = LFloorSketches();
            for (size_t i = 0; i < sketches.size(); ++i)
                AddSketch(sketches[i], &tiles[i]);
        }
        NavMeshStatus AddSketch(const TileSketch& sketch, PolyRef* ref)
        {
            int32_t size = 0;
            uint8_t* data = WriteNavMeshTile(ToBuildInput(sketch), &size);
            return mesh.AddTile(data, size, kTileFreeData, surface, ref);
        }
        PolyRef P(int index) const { return tiles[0] | PolyRef(index); }
        PolyRef Q(int index) const { return tiles[1] | PolyRef(index); }
        PolyRef Island() const { return tiles[1] | 2; }
        PolyRef F() const { return tiles[2]; }
        PolyRef R() const { return tiles[2] | 1; }
        PolyRef T() const { return tiles[3]; }
    };

    // Damaged data: tile (0, 0) moved to column 2^31-1 with its box stretched to 3e38 in x and z, so
    // box queries over it land on the last column a tile map can hold.
    constexpr float kFarOut = 3e38f;
    inline std::vector<uint8_t> FarOutTile()
    {
        int32_t size = 0;
        uint8_t* data = WriteNavMeshTile(ToBuildInput(LFloorSketches()[0], false), &size);
        std::vector<uint8_t> bytes(data, data + size);
        LUDEX_FREE(kMemAI, data);
        NavMeshDataHeader header;
        std::memcpy(&header, bytes.data(), sizeof(header));
        header.x = INT32_MAX;
        header.bmax[0] = header.bmax[2] = kFarOut;
        std::memcpy(bytes.data(), &header, sizeof(header));
        return bytes;
    }

    // Outside bytes as tile data, which is read in place: copied into an aligned block (with a spare
    // byte, so an empty input has one too) the caller or the tile that takes it frees; at most
    // kMaxFuzzTileBytes of them, the count in `length`.
    constexpr int32_t kMaxFuzzTileBytes = 0x7FFFFFF;
    inline uint8_t* CopyTileData(const uint8_t* bytes, size_t size, int32_t& length)
    {
        length = size > size_t(kMaxFuzzTileBytes) ? kMaxFuzzTileBytes : int32_t(size);
        uint8_t* data = static_cast<uint8_t*>(LUDEX_MALLOC(kMemAI, size_t(length) + 1));
        if (length > 0)
            std::memcpy(data, bytes, size_t(length));
        return data;
    }

    // A square grid of the first tile's layout (four polygons around a hole), the benchmark's mesh.
    inline void AddGridTiles(NavMesh& mesh, int32_t surface, int tilesPerSide)
    {
        const TileSketch cell = LFloorSketches()[0];
        for (int ty = 0; ty < tilesPerSide; ++ty)
            for (int tx = 0; tx < tilesPerSide; ++tx)
            {
                TileSketch sketch = cell;
                sketch.x = tx;
                sketch.y = ty;
                for (Vector3f& v : sketch.verts)
                    v += Vector3f(tx * kTileSize, 0, ty * kTileSize);
                int32_t size = 0;
                uint8_t* data = WriteNavMeshTile(ToBuildInput(sketch), &size);
                mesh.AddTile(data, size, kTileFreeData, surface, nullptr);
            }
    }
}
