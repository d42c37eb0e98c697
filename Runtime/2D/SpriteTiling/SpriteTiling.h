// Sliced and tiled sprite meshes: the sprite is laid out in up to nine cells (corners keep their
// size, edges and centre stretch or repeat) over the renderer's size. Preparation sizes the mesh
// block on the main thread; a job writes positions, UVs and indices into it.
#pragma once

#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class Sprite;
struct SharedMeshData;

// One surviving cell of the 3 by 3 grid; index = column + 3 * row (column 0 left, row 0 bottom).
struct TilingSection
{
    int32_t index = 0;
    Vector2f sourcePosition;
    Vector2f sourceSize;
    Vector2f destPosition;
    Vector2f destSize;
};

struct SpriteTilingJobData
{
    // The mesh block that receives the mesh; one counted reference.
    SharedMeshData* meshData = nullptr;
    TilingSection sections[9];
    // uMin, vMin, uMax, vMax.
    float uvRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f spriteSize;
    float threshold[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t drawMode = 0;
    int32_t sectionCount = 0;
    bool adaptive = false;
};

// Tile counts and tile size of one section per axis.
struct TilingTileCounts
{
    float countX = 0.0f, countY = 0.0f;
    float tileWidth = 0.0f, tileHeight = 0.0f;
};

namespace SpriteTiling
{
    enum : uint32_t
    {
        kMaxVertices = 65534,
        kMaxIndices = 196604,
    };

    // Takes over one reference to a private mesh block. True: the record holds the layout and the
    // buffers are sized, a generation job is due. False: the single fallback quad is written and the
    // reference released.
    bool PrepareTiling(SharedMeshData* meshData, const Vector2f& size, int32_t drawMode, bool adaptive,
        const Sprite& sprite, SpriteTilingJobData& record, float threshold);
    // border (left, bottom, right, top) and spriteSize in units.
    void ComputeSections(const Vector4f& border, const Vector2f& origin, const Vector2f& size,
        const Vector2f& spriteSize, TilingSection* sections, int32_t& sectionCount);
    void CountGeometry(float threshold, int32_t drawMode, bool adaptive, const TilingSection* sections,
        int32_t sectionCount, int32_t& indexCount, int32_t& vertexCount);
    // Continuous tiling gives fractional counts of source-sized tiles; adaptive whole counts of
    // stretched tiles; sliced one tile of the destination size.
    TilingTileCounts GetTileCounts(const TilingSection& section, int32_t drawMode, bool adaptive, float threshold);
    // Moves the record's mesh reference into a job copy, sets the block's submesh and schedules the
    // generation on the fence. Schedule a prepared record once.
    bool ScheduleGenerateJob(JobFence& fence, int32_t drawMode, SpriteTilingJobData& record);
    void GenerateJob(SpriteTilingJobData* copy);
    void GenerateGeometry(const SpriteTilingJobData& data);
}
