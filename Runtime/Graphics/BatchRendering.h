// Draws a batch of render nodes that share a shader pass with as few draw calls as it can: instanced
// when the pass has an instancing batcher, merged index ranges for statically batched nodes of one
// combined mesh, small meshes transformed into one shared chunk by geometry jobs (dynamic batching),
// and everything else one node at a time through its draw callback.
#pragma once

#include <cstdint>

#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"

class GfxDevice;
class RenderNodeQueue;

// What the batcher needs of a node's mesh, filled by the caller's setup callback for the pass's channels.
struct BatchRenderingMesh
{
    // The CPU copy: vertex data, 16-bit indices and sub-meshes. Null when the mesh has none.
    SharedMeshData* data = nullptr;
    // Per sub-mesh, the triangle-list copy of a strip or quad sub-mesh's indices (may be null).
    const SubMesh* triangleCopies = nullptr;
    // Per sub-mesh exclusion from dynamic batching (may be null).
    const uint8_t* subMeshExcluded = nullptr;
    // Statically batched nodes of one combined mesh share the identity.
    uint32_t identity = 0;
    bool batchable = false;  // marked for dynamic batching
    bool excluded = false;   // the mesh's own exclusion
    // The prepared buffers and declaration (the range is filled by the batcher).
    InstancedMeshDraw draw;
    // The channels the prepared vertex buffer holds.
    uint32_t channelSubset = 0;
};

// Prepares a node's mesh for the channels; false when the node has no mesh to draw.
typedef bool (*BatchMeshSetupCallback)(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channels, void* userData,
    BatchRenderingMesh& out);

struct BatchRenderingPass
{
    bool dynamicBatching = false;
    InstancingBatcher* instancing = nullptr;
};

// Texture-coordinate sets between the lowest and the highest requested one are never skipped.
uint32_t WidenBatchChannelMask(uint32_t channels);

// The entry point of the render loops for one batch.
void RenderBatch(RenderNodeQueue& queue, const BatchRenderEntry* entries, int count, const BatchRenderingPass& pass,
    uint32_t channels, BatchMeshSetupCallback setup, void* userData);

// Whether a sub-mesh may be dynamically batched with the (widened) channel mask.
bool CanDynamicBatch(const BatchRenderingMesh& mesh, uint32_t channelMask, uint32_t subMeshVertexCount,
    bool subMeshExcluded);

// Draws sub-meshes of one combined mesh with one DrawBuffers call, adjacent ranges merged, in the
// space of `worldMatrix`.
void DrawStaticBatchRanges(GfxDevice& device, const BatchRenderingMesh& mesh, const uint32_t* subMeshIndices, int count,
    const Matrix4x4f& worldMatrix, uint32_t transformType);

// One mesh of a dynamic batch run.
struct DynamicBatchInput
{
    const RenderNode* node;
    SharedMeshData* data;
    const SubMesh* subMesh;
};

// Transforms the run's meshes into shared chunks on job workers and draws them, a round at a time.
void DynamicBatchWithJobs(GfxDevice& device, const DynamicBatchInput* meshes, int count, uint32_t channelMask,
    int topology);

// Whether the layout is the single interleaved stream-0 form the batcher copies.
bool IsBatchableVertexLayout(const VertexChannelsInfo& layout);
