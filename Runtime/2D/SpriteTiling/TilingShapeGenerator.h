// The outline a box collider takes over a sliced or tiled sprite: the box authored at the sprite's
// own size is re-laid out by the nine-cell layout at the renderer's size, giving one quad or a grid
// of quads over the repeated tiles. Runs as a job.
#pragma once

#include <cstdint>

#include "Runtime/2D/SpriteTiling/SpriteTiling.h"
#include "Runtime/Geometry/Polygon2D.h"

// The sprite layout a collider follows (the fields of the collider's tiling record, in its order).
struct TilingShapeLayout
{
    Vector4f border;  // left, bottom, right, top, in units
    Vector2f pivot;
    Vector2f oldSize;  // the size the box was authored for
    Vector2f newSize;  // the renderer's size
    int32_t drawMode = 0;
    bool adaptiveTiling = false;
    float adaptiveTilingThreshold = 0.0f;
};

struct TilingShapeJobData
{
    explicit TilingShapeJobData(MemLabelId label);

    TilingSection sections[9];
    int32_t sectionCount = 0;
    Polygon2D cellInput[9];
    TilingShapeLayout property;
    Polygon2D* result = nullptr;
    float tolerance = 0.0f;
    int32_t minPathLength = 1;
    Polygon2D cellOutput[9];
};

namespace TilingShapeGenerator
{
    // Quads beyond this many tiles of one cell are not generated (the result stays as it was).
    enum : int32_t
    {
        kMaxTiles = 16383
    };

    // result is not touched by the caller until the fence is synced.
    void ScheduleGenerate(JobFence& fence, const TilingShapeLayout& property, const Vector2f& boxMin,
        const Vector2f& boxMax, Polygon2D& result, float tolerance);
    void GenerateJob(TilingShapeJobData* data);
    void Generate(TilingShapeJobData& data);
    int32_t ClassifyPoint(const Vector2f& point, const Vector2f& innerMin, const Vector2f& innerMax,
        const Vector2f& rectMin, const Vector2f& rectMax);
    void MapCellShape(TilingShapeJobData& data, int32_t slot);
}
