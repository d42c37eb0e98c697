// Builds the triangle strip of one polyline: camera- or transform-facing, with a width curve, a
// colour gradient, rounded corners and rounded end caps, written straight into a vertex buffer.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

struct LineParameters;

// 24 bytes: position, colour, u, v.
void WriteLineVertex(uint8_t*& out, const Matrix4x4f& matrix, const Vector3f& position, ColorRGBA32 color, float u,
    float v);
// 52 bytes: position, normal (the matrix's z axis), tangent (the matrix applied to the 2D normal
// turned a quarter, w 1), colour, u, v.
void WriteLitLineVertex(uint8_t*& out, const Matrix4x4f& matrix, const Vector3f& position, ColorRGBA32 color, float u,
    const Vector2f& normal, float v);

// Vertices a line of count points makes (a loop passes its point count plus one; it has no caps).
int64_t GetLineVertexCount(const LineParameters& parameters, int count, bool loop);

// The points are moved by toBuildSpace before any geometry is made and the vertices by toOutput
// when written. widths (or null for 1) scales each point's width; depthOffset pushes each point
// along z by its width (shadow casters). For a loop count is the point count plus one.
void BuildLineGeometry(uint8_t*& out, const LineParameters& parameters, const Matrix4x4f& toBuildSpace,
    const Matrix4x4f& toOutput, const Vector3f* points, const float* widths, int count, bool loop, float depthOffset);
