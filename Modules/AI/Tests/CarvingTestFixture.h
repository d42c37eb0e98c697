// Carving through the navigation manager: the fixture's navigation data loaded as one surface,
// box obstacles that the tests move, and a hash over the tiles standing in the mesh.
#pragma once

#include <gtest/gtest.h>

#include "Modules/AI/Carving/TileCarvingManager.h"
#include "Modules/AI/Fuzz/NavMeshDataFuzzDriver.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshManager.h"

namespace carve_fixture
{
    class BoxObstacle : public CarvingObstacle
    {
    public:
        Vector3f centre{0, 0.5f, 0};
        Vector3f extents{0.5f, 0.5f, 0.5f};
        int32_t version = 0;

        void MoveTo(const Vector3f& p)
        {
            centre = p;
            ++version;
        }
        int32_t GetCarveVersion() const override { return version; }
        void GetCarveShape(NavMeshCarveShape& s) const override
        {
            s = NavMeshCarveShape{};
            s.shape = 1;
            s.center = centre;
            s.extents = extents;
            s.xAxis = Vector3f::xAxis;
            s.yAxis = Vector3f::yAxis;
            s.zAxis = Vector3f::zAxis;
            s.bounds = MinMaxAABB(centre - extents, centre + extents);
        }
    };

    // The block standing at a tile index of a surface, null when none.
    inline const NavMeshTile* TileAt(const NavMeshManager& manager, int32_t surface, int index)
    {
        const NavMeshManager::SurfaceRecord* record = manager.GetSurfaceRecord(surface);
        const PolyRef ref = record->tileRefs[size_t(index)];
        return ref ? manager.GetNavMesh()->GetTileByRef(ref) : nullptr;
    }
    inline bool Walkable(const NavMeshManager& manager, const Vector3f& p)
    {
        return manager.GetNavMesh()->FindNearestPoly(0, p, Vector3f(0.05f, 1.0f, 0.05f), nullptr) != 0;
    }
    // A hash over the bytes of the tiles standing at the surface's indices.
    inline uint64_t HashTiles(const NavMeshManager& manager, int32_t surface, size_t tileCount)
    {
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < tileCount; ++i)
        {
            const NavMeshTile* tile = TileAt(manager, surface, int(i));
            const int32_t size = tile ? tile->dataSize : 0;
            for (int32_t b = 0; b < size; ++b)
                h = (h ^ tile->data[b]) * 1099511628211ull;
            h = (h ^ uint64_t(size)) * 1099511628211ull;
        }
        return h;
    }

    struct CarveWorld
    {
        NavMeshManager manager;
        NavMeshData data{kMemAI, kCreateObjectDefault};
        int32_t surface = 0;

        CarveWorld()
        {
            const std::vector<uint8_t> asset = nav_data_fuzz::FixtureAsset();
            nav_data_fuzz::Parse(asset.data(), asset.size(), data);
            surface = manager.LoadData(data, Vector3f::zero, Quaternionf::identity);
        }
        ~CarveWorld() { manager.RemoveSurface(surface); }
        TileCarvingManager& Carving() { return *manager.GetCarvingManager(); }
        // One frame's carving in play: jobs scheduled after the scripts, applied by the next update.
        void Step()
        {
            manager.UpdatePostScript();
            manager.Update();
        }

        const NavMeshTile* Tile(int index) const { return TileAt(manager, surface, index); }
        bool IsBaked(int index) const
        {
            const NavMeshTile* tile = Tile(index);
            return tile && tile->data == data.tiles[size_t(index)].bytes.data();
        }
        bool Walkable(const Vector3f& p) const { return carve_fixture::Walkable(manager, p); }
        uint64_t Hash() const { return HashTiles(manager, surface, data.tiles.size()); }
    };
}
