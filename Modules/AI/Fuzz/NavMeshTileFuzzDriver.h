// Shared by the tile-loading fuzz target and its mutation test: the bytes are baked tile data from
// outside, added next to a sound fixture tile; an accepted tile is linked, searched and walked by
// every query, then removed.
#pragma once

#include <cstring>
#include <vector>

#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/Tests/NavMeshTestFixture.h"
#include "Testing/FuzzSupport.h"

namespace nav_tile_fuzz
{
    // Each sketch is written twice, with bvTree on and off, so mutation can start from both
    // layouts; the far-out tile comes last.
    inline fuzz_support::Seeds Seeds()
    {
        fuzz_support::Seeds seeds;
        for (const nav_fixture::TileSketch& sketch : nav_fixture::LFloorSketches())
            for (const bool bvTree : {true, false})
            {
                int32_t size = 0;
                uint8_t* data = WriteNavMeshTile(nav_fixture::ToBuildInput(sketch, bvTree), &size);
                // The seed keeps its own copy of the bytes, so the block can be freed at once.
                seeds.emplace_back(data, data + size);
                LUDEX_FREE(kMemAI, data);
            }
        seeds.push_back(nav_fixture::FarOutTile());
        return seeds;
    }

    // Every query over every polygon of the tile; the sum keeps the work observable.
    inline float WalkTile(NavMesh& mesh, PolyRef tileRef)
    {
        // The reference must name a tile that is still in the mesh, as its header is read
        // throughout.
        const NavMeshTile* tile = mesh.GetTileByRef(tileRef);
        NavMeshQuery query(&mesh, 64);
        const QueryFilter filter;
        float sum = 0.0f;
        const int polyCount = tile->header->polyCount;
        // The goal of the path searches below; when it is 0, with no polygon found near (2, 0, 2),
        // they are skipped.
        const PolyRef neighbour = mesh.FindNearestPoly(-1, Vector3f(2, 0, 2), Vector3f(1, 1, 1), nullptr);
        // A box at the tile's far corner, which damaged data may put on the last column there is.
        const NavMeshDataHeader& h = *tile->header;
        // The second box lies at half the corner's x and z. Only the low 16 bits of each reference
        // are added, a value that a float holds exactly.
        for (const float share : {1.0f, 0.5f})
            sum += float(mesh.FindNearestPoly(-1, Vector3f(h.bmax[0] * share, h.bmin[1], h.bmax[2] * share),
                             Vector3f(1, 1, 1), nullptr) &
                0xFFFF);
        for (int p = 0; p < polyCount && p < 64; ++p)
        {
            // A tile reference leaves the polygon index at 0, so OR with p gives the reference of
            // polygon p.
            const PolyRef ref = tileRef | PolyRef(p);
            Vector3f point(1, 0, 1);
            query.ClosestPointOnPoly(ref, Vector3f(5, 0, 5), &point);
            query.ProjectToPoly(&point, ref, Vector3f(5, 1, 5));
            sum += point.x + point.y + point.z;
            float segments[32 * 6];
            PolyRef refs[32];
            int count = 0;
            query.CollectWallSegments(ref, filter, segments, refs, &count, 32);
            query.CollectLocalPolygons(ref, point, 20.0f, filter, refs, nullptr, &count, 32);
            NavMeshRayHit hit;
            query.TraceRay(ref, point, point + Vector3f(17, 0, 13), filter, &hit, refs, &count, 32);
            sum += hit.t;
            Vector3f slid;
            query.SlideAlongSurface(ref, point, point + Vector3f(-9, 0, 11), filter, &slid, refs, &count, 32);
            if (neighbour == 0)
                continue;
            // The sliced search goes in this order: begin, up to 256 iterations, end, then take at
            // most 32 polygons. Without a path corners_ stays 0.
            query.BeginPathSearch(ref, neighbour, point, Vector3f(2, 0, 2), &filter);
            query.ContinuePathSearch(256, nullptr);
            query.EndPathSearch(&count);
            PolyRef path[32];
            query.TakePath(path, &count, 32);
            Vector3f corners[8];
            uint8_t flags[8];
            PolyRef cornerRefs[8];
            int corners_ = 0;
            if (count > 0)
                query.BuildCorners(point, Vector3f(2, 0, 2), path, count, corners, flags, cornerRefs, &corners_, 8);
            sum += float(corners_);
        }
        return sum;
    }

    // Adds the fixture tile first, then the input as another tile of the same surface; when that
    // is accepted, a link is added, WalkTile runs the queries and the tile is removed. Returns the
    // sum of the walk, or 0 for a refused tile.
    inline float Run(const uint8_t* bytes, size_t size)
    {
        NavMesh mesh;
        const int32_t surface = mesh.AddSurface(2, nav_fixture::FixtureSettings(), Vector3f::zero,
            Quaternionf::identity);
        int32_t fixtureSize = 0;
        uint8_t* fixture = WriteNavMeshTile(nav_fixture::ToBuildInput(nav_fixture::LFloorSketches()[0]), &fixtureSize);
        mesh.AddTile(fixture, fixtureSize, kTileFreeData, surface, nullptr);
        // The tile owns the copy.
        int32_t length = 0;
        uint8_t* data = nav_fixture::CopyTileData(bytes, size, length);
        PolyRef tileRef = 0;
        // A refused tile does not take the block over, so it is freed here; for an accepted one
        // kTileFreeData leaves that to the mesh.
        if (NavMeshStatusFailed(mesh.AddTile(data, length, kTileFreeData, surface, &tileRef)))
        {
            LUDEX_FREE(kMemAI, data);
            return 0.0f;
        }
        OffMeshConnectionParams link{};
        link.startPos = Vector3f(2, 0, 2);
        link.endPos = Vector3f(15, 0, 5);
        link.up = Vector3f::yAxis;
        link.width = 3.0f;
        link.costModifier = -1.0f;
        link.linkDirection = 1;
        link.flags = 1;
        mesh.AddOffMeshConnection(link, 0.5f, 0.4f);
        const float sum = WalkTile(mesh, tileRef);
        // Removal waits until WalkTile is done, because the walk reads the tile through its
        // reference.
        mesh.RemoveTile(tileRef, surface, nullptr, nullptr);
        return sum;
    }
}
