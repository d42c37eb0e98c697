// Blend shape frame weights from channel weights, and their sparse deltas added to a few chosen
// vertices (four at a time) without deforming the whole mesh.
#pragma once

#include <cstdint>

#include "Runtime/Graphics/Mesh/BlendShapeData.h"

struct BlendShapeFrameWeight
{
    int32_t frameIndex;
    float weight;
};

// What the sampling reads: the mesh's shapes and the current channel weights.
struct BlendShapeSamplingContext
{
    const BlendShapeData* data = nullptr;
    const float* channelWeights = nullptr;
    // Channels considered: the first min(channelCount, data->channels.size()).
    uint32_t channelCount = 0;
    float lowLimit = 0.0f;
    float highLimit = 1.0f;
    bool wantNormals = false;
};

// Four vertices as component arrays.
struct BlendShapeVertices4
{
    float x[4], y[4], z[4];
};

// The list is emptied first. A frame weight at most 1e-6 in size is left out.
void ComputeBlendShapeFrameWeights(dynamic_array<BlendShapeFrameWeight>& out, const BlendShapeData& data,
    uint32_t channelCount, const float* channelWeights, float low, float high);
// Adds the frame's deltas times weight to the vertices it has a record of; normals only when wanted
// and the frame has them (normals may be null otherwise).
void ApplyBlendShapeFrame(int32_t frame, const BlendShapeData& data, const BlendShapeSamplingContext& context,
    const uint32_t vertices[4], BlendShapeVertices4& positions, BlendShapeVertices4* normals, float weight);
void ApplyBlendShapesToVertices(const BlendShapeSamplingContext& context, const uint32_t vertices[4],
    BlendShapeVertices4& positions, BlendShapeVertices4* normals);
// The frame's delta record of one vertex, or null.
const BlendShapeVertex* FindBlendShapeVertex(const BlendShapeData& data, const MeshBlendShape& frame, uint32_t vertex);
