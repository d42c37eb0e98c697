// Turns a sprite's picture into geometry: traces the outline of the opaque pixels of a texture
// rectangle (and tessellates it into the sprite's tight mesh), recovers one outline from a triangle
// list, and maps sprite vertex positions to texture coordinates.
#pragma once

#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Texture2D;
struct SharedMeshData;

typedef dynamic_array<dynamic_array<Vector2f>> SpriteOutlines;

struct SpriteStreamPointer
{
    uint8_t* data;
    uint32_t stride;
};

namespace SpriteUtility
{
    // Outlines given in `outlines` (pixels relative to the rectangle's centre) are used instead of
    // tracing; otherwise the traced outlines replace them (pixels relative to the pivot). Any output
    // may be null. Nothing happens without a texture or with a rectangle outside it (one pixel past
    // the edge is tolerated).
    void GenerateOutline(Texture2D* texture, const Rectf& rect, const Vector2f& offset, int alphaTolerance,
        bool holeDetection, uint32_t extrude, int mode, bool isPolygon, float pixelsPerUnit, float detail,
        SpriteOutlines* outlines, SharedMeshData* mesh, Rectf* textureRect, Vector4f* uvTransform);

    // The boundary of a triangle list, chained into one outline.
    void OutlineFromMesh(const uint16_t* indices, uint32_t indexCount, const uint8_t* positions,
        uint32_t positionStride, uint32_t vertexCount, dynamic_array<Vector2f>& outline);

    // UVs from positions: pixel = position * scale + offset, then packing rotation 1-3 mirrors them
    // inside the sprite's texture rectangle; rotation 4 and above writes nothing.
    void GenerateUVs(SpriteStreamPointer uvs, uint32_t vertexCount, SpriteStreamPointer positions, Texture2D* texture,
        const Vector2f& pivot, const Rectf& rect, const Vector4f& uvTransform, const Rectf& textureRect,
        float downscaleMultiplier, const Vector2f& textureRectOffset, uint32_t packingRotation);
}
