// Cuts obstacles out of one baked tile and writes the result as a new tile in the baked format.
#pragma once

#include "Modules/AI/Carving/DynamicMesh.h"

struct NavMeshCarveShape
{
    int32_t shape;  // 0 capsule, 1 box; other values are not carved
    Vector3f center;
    Vector3f extents;
    Vector3f xAxis;
    Vector3f yAxis;
    Vector3f zAxis;
    MinMaxAABB bounds;
};

enum : int32_t
{
    kCarveTileCarved = 0,
    kCarveTileNothingToCarve = 1,
    kCarveTileWrongFormat = 2,
};

struct NavMeshTileCarving
{
    // A pure function of its inputs: shapes are in world space, sorted by the caller; tolerance is
    // the build cell size / 64. Carved: outData is a new block (label AI, 16-byte aligned) owned by
    // the caller, or null when nothing walkable is left. Tile data that is not a sound tile of this
    // format gives kCarveTileWrongFormat.
    static int32_t CarveTile(uint8_t** outData, int32_t* outSize, const uint8_t* tileData, int32_t tileDataSize,
        const NavMeshCarveShape* shapes, int32_t shapeCount, const Vector3f& surfacePosition,
        const Quaternionf& surfaceRotation, float agentHeight, float agentRadius, float tolerance);
};

// The obstacle's convex carve volume in tile-centred space from its outline points; false when
// no usable outline remains.
bool BuildCarveHull(CarveVector<Plane>& planes, MinMaxAABB& bounds, const NavMeshCarveShape& surfaceShape,
    const Vector3f& tileCentre, const Vector3f* points, int pointCount, float agentHeight, float agentRadius);

// One pass removing vertices closer than tolerance to the segment joining their neighbours.
void SimplifyPolygon2D(CarveVector<Vector3f>& polygon, float tolerance);
