// Crowds for the tests and the benchmark: an open 20 x 20 floor of four one-quad tiles, or the
// grid of tiles with holes, with a crowd manager set up as the navigation manager sets it up.
#pragma once

#include <cstring>
#include <memory>

#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Tests/NavMeshTestFixture.h"

namespace crowd_fixture
{
    inline void AddOpenFloor(NavMesh& mesh, int32_t surface)
    {
        for (int ty = 0; ty < 2; ++ty)
            for (int tx = 0; tx < 2; ++tx)
            {
                const float x0 = tx * nav_fixture::kTileSize, z0 = ty * nav_fixture::kTileSize;
                const float x1 = x0 + nav_fixture::kTileSize, z1 = z0 + nav_fixture::kTileSize;
                const nav_fixture::TileSketch sketch{tx, ty, {{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}},
                    {{0, 1, 2, 3}}, {}};
                int32_t size = 0;
                uint8_t* data = WriteNavMeshTile(nav_fixture::ToBuildInput(sketch), &size);
                mesh.AddTile(data, size, kTileFreeData, surface, nullptr);
            }
    }

    inline void SetNavigationAvoidanceSets(CrowdManager& crowd)
    {
        const uint8_t table[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int i = 1; i < 5; ++i)
        {
            ObstacleAvoidanceParams params = *crowd.GetObstacleAvoidanceParams(i);
            params.adaptiveDivisions = table[i - 1][0];
            params.adaptiveRings = table[i - 1][1];
            params.adaptiveDepth = table[i - 1][2];
            crowd.SetObstacleAvoidanceParams(i, params);
        }
    }

    struct CrowdWorld
    {
        NavMesh mesh;
        CrowdManager crowd;

        // gridTiles 0: the open floor; otherwise a square grid of that many tiles a side.
        explicit CrowdWorld(int gridTiles = 0)
        {
            const int tiles = gridTiles > 0 ? gridTiles * gridTiles : 4;
            const int32_t surface = mesh.AddSurface(tiles, nav_fixture::FixtureSettings(), Vector3f::zero,
                Quaternionf::identity);
            if (gridTiles > 0)
                nav_fixture::AddGridTiles(mesh, surface, gridTiles);
            else
                AddOpenFloor(mesh, surface);
            crowd.Init(4);
            SetNavigationAvoidanceSets(crowd);
            crowd.InitQueries(&mesh, nullptr, 4096);
        }
    };

    // FNV-1a over the positions and velocities of every active agent, in slot order.
    inline uint64_t HashCrowdState(const CrowdManager& crowd, const CrowdHandle* handles, int count)
    {
        uint64_t hash = 14695981039346656037ull;
        for (int i = 0; i < count; ++i)
        {
            const CrowdAgent* agent = crowd.GetAgent(handles[i]);
            if (!agent)
                continue;
            float values[7] = {agent->position.x, agent->position.y, agent->position.z, agent->velocity.x,
                agent->velocity.y, agent->velocity.z, agent->remainingDistance};
            unsigned char bytes[sizeof(values)];
            std::memcpy(bytes, values, sizeof(values));
            for (unsigned char b : bytes)
                hash = (hash ^ b) * 1099511628211ull;
        }
        return hash;
    }
}
