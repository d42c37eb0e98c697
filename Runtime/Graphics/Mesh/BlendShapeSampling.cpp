/*
 * Turns channel weights into a short list of weighted frames, then adds those frames' sparse
 * deltas to four vertices at a time. ApplyBlendShapesToVertices runs both steps: it resolves the
 * frame list once, then passes each entry to ApplyBlendShapeFrame, which looks up each of the four
 * vertices in the frame's sorted records. Deltas accumulate in the caller's arrays, so these must
 * hold the undeformed values beforehand.
 */
#include "Runtime/Graphics/Mesh/BlendShapeSampling.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float kNegligibleWeight = 0.000001f;

    void AddFrame(dynamic_array<BlendShapeFrameWeight>& out, int32_t frame, float weight)
    {
        out.push_back(BlendShapeFrameWeight{frame, weight});
    }

    // A frame index the data holds a full weight and a shape for.
    bool IsValidFrame(const BlendShapeData& data, int64_t frame)
    {
        // The sign is tested before the unsigned casts, and the index is 64-bit so that a
        // channel's first frame plus its count cannot overflow in the caller's sum.
        return frame >= 0 && uint64_t(frame) < data.fullWeights.size() && uint64_t(frame) < data.shapes.size();
    }
}

void ComputeBlendShapeFrameWeights(dynamic_array<BlendShapeFrameWeight>& out, const BlendShapeData& data,
    uint32_t channelCount, const float* channelWeights, float low, float high)
{
    out.clear();
    const uint32_t count = std::min(channelCount, uint32_t(data.channels.size()));
    out.reserve(count);
    for (uint32_t c = 0; c < count; ++c)
    {
        const MeshBlendShapeChannel& channel = data.channels[c];
        const int32_t n = channel.frameCount;
        const int32_t f0 = channel.frameIndex;
        // A damaged channel naming frames the data lacks contributes nothing.
        if (n <= 0 || !IsValidFrame(data, f0) || !IsValidFrame(data, int64_t(f0) + n - 1))
            continue;
        const float* full = data.fullWeights.data() + f0;
        const float w = std::max(channelWeights[c], low);
        // Below the first frame, or with a single frame, the shape scales up from nothing: a full
        // weight of 50 and a channel weight of 25 give 0.5.
        if (w < full[0] || n == 1)
        {
            const float weight = std::min(std::max(w / full[0], low), high);
            if (std::fabs(weight) > kNegligibleWeight)
                AddFrame(out, f0, weight);
            continue;
        }
        // g is the lower frame of the pair to blend. With full weights 30, 60, 100 and w = 80, j
        // stops at 2 and g is 1; a w past the last frame keeps the last pair.
        int32_t g = 0;
        if (n > 2)
        {
            int32_t j = 1;
            while (j < n && !(w <= full[j]))
                ++j;
            g = std::min(j, n - 1) - 1;
        }
        // Continuing that example, t = (80 - 60) / 40 = 0.5, so both frames get 0.5. At w = 120, t
        // is 1.5: the lower frame is dropped and the upper one is capped at the high limit.
        const float t = (w - full[g]) / (full[g + 1] - full[g]);
        if (t < 1.0f - kNegligibleWeight)
            AddFrame(out, f0 + g, 1.0f - t);
        if (t > kNegligibleWeight)
            AddFrame(out, f0 + g + 1, std::min(t, high));
    }
}

const BlendShapeVertex* FindBlendShapeVertex(const BlendShapeData& data, const MeshBlendShape& frame, uint32_t vertex)
{
    // Summed in 64 bits, so a large firstVertex cannot wrap around and pass the bounds check.
    const uint64_t end = uint64_t(frame.firstVertex) + frame.vertexCount;
    if (end > data.vertices.size())
        return nullptr;
    const BlendShapeVertex* first = data.vertices.data() + frame.firstVertex;
    const BlendShapeVertex* last = data.vertices.data() + end;
    const BlendShapeVertex* it = std::lower_bound(first, last, vertex,
        [](const BlendShapeVertex& record, uint32_t index) { return record.index < index; });
    return it != last && it->index == vertex ? it : nullptr;
}

void ApplyBlendShapeFrame(int32_t frame, const BlendShapeData& data, const BlendShapeSamplingContext& context,
    const uint32_t vertices[4], BlendShapeVertices4& positions, BlendShapeVertices4* normals, float weight)
{
    if (!IsValidFrame(data, frame))
        return;
    const MeshBlendShape& shape = data.shapes[size_t(frame)];
    const bool withNormals = context.wantNormals && shape.hasNormals && normals != nullptr;
    for (int i = 0; i < 4; ++i)
    {
        // A vertex the frame doesn't move has no record and keeps its values.
        const BlendShapeVertex* record = FindBlendShapeVertex(data, shape, vertices[i]);
        if (record == nullptr)
            continue;
        positions.x[i] += record->vertex.x * weight;
        positions.y[i] += record->vertex.y * weight;
        positions.z[i] += record->vertex.z * weight;
        if (!withNormals)
            continue;
        normals->x[i] += record->normal.x * weight;
        normals->y[i] += record->normal.y * weight;
        normals->z[i] += record->normal.z * weight;
    }
}

void ApplyBlendShapesToVertices(const BlendShapeSamplingContext& context, const uint32_t vertices[4],
    BlendShapeVertices4& positions, BlendShapeVertices4* normals)
{
    if (context.data == nullptr || context.channelWeights == nullptr)
        return;
    dynamic_array<BlendShapeFrameWeight> frames(kMemTempAlloc);
    ComputeBlendShapeFrameWeights(frames, *context.data, context.channelCount, context.channelWeights, context.lowLimit,
        context.highLimit);
    for (const BlendShapeFrameWeight& f : frames)
        ApplyBlendShapeFrame(f.frameIndex, *context.data, context, vertices, positions, normals, f.weight);
}
