// Shared by the tile-carving fuzz target and its mutation test: the bytes are baked tile data from
// outside, carved by a box and a capsule; a carved block must load back into a mesh.
#pragma once

#include <cstdlib>
#include <cstring>

#include "Modules/AI/Carving/NavMeshTileCarving.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/Tests/NavMeshTestFixture.h"
#include "Testing/FuzzSupport.h"

namespace nav_carve_fuzz
{
    inline fuzz_support::Seeds Seeds()
    {
        fuzz_support::Seeds seeds;
        for (const nav_fixture::TileSketch& sketch : nav_fixture::LFloorSketches())
        {
            int32_t size = 0;
            uint8_t* data = WriteNavMeshTile(nav_fixture::ToBuildInput(sketch), &size);
            seeds.emplace_back(data, data + size);
            LUDEX_FREE(kMemAI, data);
        }
        return seeds;
    }

    inline NavMeshCarveShape Shape(int32_t kind, const Vector3f& centre, const Vector3f& extents)
    {
        NavMeshCarveShape s{};
        s.shape = kind;
        s.center = centre;
        s.extents = extents;
        s.xAxis = Vector3f::xAxis;
        s.yAxis = Vector3f::yAxis;
        s.zAxis = Vector3f::zAxis;
        s.bounds = MinMaxAABB(centre - extents, centre + extents);
        return s;
    }

    // The number of polygons left, or -1 when nothing was carved; aborts when a carved block is
    // refused, since carving must write sound tiles.
    inline int Run(const uint8_t* bytes, size_t size)
    {
        int32_t length = 0;
        uint8_t* data = nav_fixture::CopyTileData(bytes, size, length);
        NavMeshDataHeader header{};
        if (length >= int32_t(sizeof(header)))
            std::memcpy(&header, data, sizeof(header));
        const Vector3f at(std::isfinite(header.bmin[0]) ? header.bmin[0] + 2.0f : 2.0f, 0.5f,
            std::isfinite(header.bmin[2]) ? header.bmin[2] + 2.0f : 2.0f);
        const NavMeshCarveShape shapes[2] = {Shape(1, at, Vector3f(0.6f, 0.5f, 0.4f)),
            Shape(0, at + Vector3f(3, 0, 3), Vector3f(0.5f, 1.0f, 0.5f))};
        uint8_t* carved = nullptr;
        int32_t carvedSize = 0;
        const int32_t result = NavMeshTileCarving::CarveTile(&carved, &carvedSize, data, length, shapes, 2,
            Vector3f::zero, Quaternionf::identity, 2.0f, 0.5f, nav_fixture::kCellSize / 64.0f);
        LUDEX_FREE(kMemAI, data);
        if (result != kCarveTileCarved || carved == nullptr)
            return -1;
        NavMesh mesh;
        const int32_t surface = mesh.AddSurface(1, nav_fixture::FixtureSettings(), Vector3f::zero,
            Quaternionf::identity);
        PolyRef ref = 0;
        if (NavMeshStatusFailed(mesh.AddTile(carved, carvedSize, kTileFreeData, surface, &ref)))
            std::abort();
        const int polys = mesh.GetTileByRef(ref)->header->polyCount;
        mesh.RemoveTile(ref, surface, nullptr, nullptr);
        return polys;
    }
}
