// The CPU transform of dynamic batching: source vertices to packed world-space output vertices
// (position, then optionally normal, tangent, colour, copied extra words and zero padding).
#pragma once

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"

enum TransformVerticesFlags : uint32_t
{
    kTransformSourceNormal = 0x001,
    kTransformSourceTangent = 0x002,
    // With the tangent alone: the tangent follows a normal in the source (at byte 24, not 12).
    kTransformTangentAfterNormal = 0x004,
    kTransformConstantNormal = 0x008,
    kTransformConstantColor = 0x010,
    kTransformZeroPadding = 0x020,
    kTransformConstantTangent = 0x040,
    kTransformInverseTransposeNormals = 0x080,
    kTransformNegativeOrientation = 0x100,
    kTransformMirrorX = 0x200,
    kTransformMirrorY = 0x400,
};

// Bytes of one output vertex for the flags and extra bytes.
uint32_t GetTransformedVertexSize(uint32_t flags, uint32_t extraBytes);

// Writes vertexCount packed vertices from destination. Extra words come from extraSource (advancing
// by extraStride) or, without one, from the source vertex right after its position, normal and
// tangent. Normals are not renormalised; the mirror flags affect positions only.
void TransformVertices(uint8_t* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const uint8_t* source,
    uint32_t sourceStride, const uint8_t* extraSource, uint32_t extraStride, uint32_t extraBytes, uint32_t flags,
    uint32_t color);
