// Four-wide kernels applying 4x4 matrices to vertex data and to matrix arrays: a vertex stream
// transformed and repacked, sprite vertices expanded into renderer layouts, and a skin matrix
// palette. Plain functions over raw memory; callers pick the kernel and own the buffers. Empty
// inputs write nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"

// Source vertices start with a position (3 floats), followed by the normal (3 floats) in the normal
// variants; `extra` points to the first vertex's K attribute bytes to copy and steps by the same
// stride. The destination gets tightly packed vertices: position, normal, the K bytes (12 + K or
// 24 + K bytes). Normals transform as directions (w = 0), without normalisation.
typedef void (*TransformVertexStreamFunction)(const uint8_t* sourceBegin, const uint8_t* sourceEnd,
    const uint8_t* extra, const Matrix4x4f& matrix, uint8_t* destination, size_t sourceStride);

// Indexed by K / 4 for K = 0, 4, ... 20; larger layouts go through the caller's general path.
constexpr int kTransformVertexStreamKernelCount = 6;
extern const TransformVertexStreamFunction kTransformVertexStreamPositions[kTransformVertexStreamKernelCount];
extern const TransformVertexStreamFunction kTransformVertexStreamPositionsNormals[kTransformVertexStreamKernelCount];

// Source vertices of 20 bytes: position (3 floats), texture coordinate (2 floats). Destination per
// vertex: transformed position, [normal = -column 2], [tangent = (column 0, -1)], colour, uv.
enum SpriteVertexLayout
{
    kSpriteVertexPositionColorUV = 0,    // 24 bytes
    kSpriteVertexWithNormal = 1,         // 36 bytes
    kSpriteVertexWithNormalTangent = 2,  // 52 bytes
    kSpriteVertexLayoutCount = 3
};
typedef void (*ExpandSpriteVerticesFunction)(const uint8_t* sourceBegin, const uint8_t* sourceEnd,
    const Matrix4x4f& matrix, uint8_t* destination, uint32_t colour);
extern const ExpandSpriteVerticesFunction kExpandSpriteVertices[kSpriteVertexLayoutCount];

// output[i] = (M × bones[i]) × bindPoses[i]; output may be the bone array itself.
void ComputeSkinMatrices(const Matrix4x4f& matrix, const Matrix4x4f* bones, const Matrix4x4f* bindPoses,
    Matrix4x4f* output, size_t count);
