// Writes baked tile data from convex polygons: neighbour codes from shared edges and the tile's
// border, fan detail triangles, and a bounding-volume tree.
#pragma once

#include "Modules/AI/NavMesh/NavMeshTypes.h"

struct NavMeshTileBuildPoly
{
    uint16_t verts[kNavMeshVertsPerPoly] = {};
    uint8_t vertCount = 0;
    uint8_t area = 0;
    uint32_t flags = 1;
};

struct NavMeshTileBuildInput
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t agentTypeID = 0;
    // Surface space; polygons wind clockwise seen from above.
    NavMeshVector<Vector3f> verts;
    NavMeshVector<NavMeshTileBuildPoly> polys;
    // The tile's cell in x and z: edges on it become border edges towards the neighbour tiles.
    float minX = 0.0f, minZ = 0.0f, maxX = 0.0f, maxZ = 0.0f;
    float cellSize = 1.0f / 6.0f;
    bool bvTree = true;
};

// Tile data allocated under kMemAI (for AddTile with kTileFreeData, or freed by the caller), null
// when the input does not fit the format (too many vertices or polygons, a polygon of more than 6
// vertices or naming a missing vertex).
uint8_t* WriteNavMeshTile(const NavMeshTileBuildInput& input, int32_t* dataSize);
