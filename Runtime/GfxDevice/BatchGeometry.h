// Geometry that the draw batcher and the device's dynamic batching copy into one shared chunk:
// index copies rebased to the chunk (quads expanded, strips joined) and vertices transformed to world
// space. Both run on job workers as well as on the render thread.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Math/Matrix4x4.h"

class GfxBuffer;

enum BatchTransformFlags : uint32_t
{
    kBatchTransformPosition = 1,
    kBatchTransformNormal = 2,
    kBatchTransformTangent = 4,
    kBatchNormalizeVectors = 8,  // the matrix scales: normals and tangents are renormalised
};

// Which channels of the mask are transformed, and whether vectors are renormalised for the node's
// transform type (bits 0-1: uniform or non-uniform scale).
uint32_t GetBatchTransformFlags(uint32_t transformType, uint32_t channelMask);

// Bytes of one channel of the given format and dimension.
uint32_t GetBatchChannelSize(const ChannelInfo& channel);

// The interleaved layout of the mask's channels with the source's formats (all in stream 0); the
// stride goes to *outStride.
VertexChannelsInfo MakeBatchVertexLayout(const VertexChannelsInfo& source, uint32_t channelMask, uint32_t* outStride);

// Indices a mesh adds to a batch: triangles and lines their count, quads 6 per 4, strips the count
// (one more when odd) plus 2 joining indices, less 2 for the first mesh of a batch.
uint32_t GetBatchIndexCount(int topology, uint32_t indexCount, bool firstMesh);

// Copies `count` source indices into dst, each rebased by `rebase` (the mesh's vertex offset in the
// chunk less its first vertex). Quads are expanded to two triangles each; a strip after others
// (joinWith >= 0: the last index written so far) is joined by degenerate triangles and an odd strip
// repeats its last index. Returns the indices written.
uint32_t CopyBatchIndices(uint16_t* dst, const uint16_t* src, uint32_t count, int topology, int32_t rebase,
    int32_t joinWith);

// Copies vertexCount vertices from src (srcStride, source layout) to dst (dstStride, the layout of
// MakeBatchVertexLayout for the mask): positions as points, normals and tangents as vectors by the
// matrix as `flags` say, other channels unchanged.
void TransformBatchVertices(const Matrix4x4f& matrix, const uint8_t* src, uint32_t srcStride,
    const VertexChannelsInfo& srcLayout, uint32_t vertexCount, uint8_t* dst, uint32_t dstStride, uint32_t channelMask,
    uint32_t flags);

// A range of the device's dynamic vertex or index buffer that geometry is written into.
struct DynamicGeometryChunk
{
    GfxBuffer* buffer = nullptr;
    uint64_t offset = 0;  // bytes from the start of the buffer
    uint64_t size = 0;
};
