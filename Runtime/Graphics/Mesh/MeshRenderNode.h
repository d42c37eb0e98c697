// What a mesh renderer's render node carries to drawing: the geometry blocks it keeps alive, the
// device buffers of the mesh (and its extra-streams mesh) and each sub-mesh's draw range.
#pragma once

#include <cstdint>

#include "Runtime/Graphics/Mesh/Mesh.h"

struct RenderNode;
class RenderNodeQueue;
class GfxDevice;
class VertexDeclaration;
struct DrawBuffersRange;
struct InstancedMeshDraw;
struct BatchRenderingMesh;
struct BatchRenderData;

struct MeshRenderNodeData
{
    // One reference each, dropped by the node's clean-up; additional is null without extra streams.
    SharedMeshData* mesh = nullptr;
    SharedMeshData* additional = nullptr;
    MeshDrawBuffers buffers;
    uint32_t strides[MeshDrawBuffers::kMaxVertexBuffers] = {};
    VertexDeclaration* declaration = nullptr;
    // Per sub-mesh two ranges: without tessellation, then with it (strips and quads differ).
    const MeshDrawRange* ranges = nullptr;
    uint32_t subMeshCount = 0;
    // The channels of the buffers, as the declaration reads them.
    VertexChannelsInfo channels = {};
};

// The mesh's channels, then the extra-streams mesh's channels read from the streams after the
// mesh's own (a channel both have comes from the extra streams).
VertexChannelsInfo CombineMeshChannels(const VertexChannelsInfo& mesh, const VertexChannelsInfo& extra,
    uint32_t meshStreamCount);

// What one sub-mesh draw reads of a prepared mesh: its buffers and declaration, and per sub-mesh
// the ranges without and with tessellation.
struct MeshDrawSource
{
    const MeshDrawBuffers* buffers;
    const uint32_t* strides;
    VertexDeclaration* declaration;
    const MeshDrawRange* ranges;
    uint32_t subMeshCount;
    // The channels the buffers hold; null when the declaration serves every shader as it is.
    const VertexChannelsInfo* channels = nullptr;
};

// The buffers, declaration and draw range of sub-mesh min(subMesh, count - 1) for the device's
// active stages (strips with tessellation and quads without it draw their triangle-list copy).
// With `channelMask` (bit c for channel c, 0 for the buffers' own) the declaration feeds the
// shader's channels: those the buffers lack read from the device's default stream, bound after
// the buffers. False when there is no sub-mesh, no index buffer, no declaration or nothing to draw.
bool SetupMeshDraw(const MeshDrawSource& source, GfxDevice& device, uint32_t channelMask, InstancedMeshDraw& out,
    int32_t subMesh);

// The node's record from the queue's memory, or null (and a message when the streams do not fit)
// when the meshes have nothing to draw. Uploads dirty meshes first. Extra streams with fewer vertices
// than the mesh are left out, with a warning.
MeshRenderNodeData* PrepareMeshRenderNodeData(RenderNodeQueue& queue, Mesh& mesh, Mesh* additional);
// Draws one sub-mesh of the node (a sub-mesh past the last draws the last one).
void DrawMeshRenderNode(const RenderNode* nodes, uint32_t nodeIndex, int32_t channels, int32_t subMesh);
void CleanupMeshRenderNode(RenderNode& node);
// The device buffers and range of a mesh node's sub-mesh (clamped to the last), as an instanced
// draw reads them; false when the node holds no mesh that draws.
bool PrepareMeshNodeInstancedDraw(GfxDevice& device, const RenderNode& node, int32_t subMesh, InstancedMeshDraw& out);
// The batch callback of mesh nodes: the batch renderer draws the entries (static batches merged,
// small meshes dynamically batched when the batch allows it, instanced through the batch's
// instancing builder). The batch's node data is the RenderNodeQueue that holds the nodes.
void RenderMeshNodeBatch(const RenderNode* nodes, const BatchRenderData& batch, int32_t channels);
// The callbacks of a mesh node: DrawMeshRenderNode, RenderMeshNodeBatch and CleanupMeshRenderNode.
void SetMeshRenderNodeCallbacks(RenderNode& node);
// A mesh node the batch renderer draws: drawn by DrawMeshRenderNode and RenderMeshNodeBatch.
bool IsBatchedMeshNode(const RenderNode& node);
// The batch renderer's view of a mesh node (a BatchMeshSetupCallback): its CPU mesh, buffers and
// channels; dynamically batchable when the mesh holds its single interleaved stream on the CPU.
bool SetupMeshNodeBatch(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channels, void* userData,
    BatchRenderingMesh& out);
