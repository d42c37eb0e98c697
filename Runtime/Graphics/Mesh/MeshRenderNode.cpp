/*
 * Turns a mesh, with optional extra vertex streams, into a record that a render node carries, and
 * draws from that record later without going back to the Mesh object. PrepareMeshRenderNodeData
 * fills the record in queue memory and takes references on the shared mesh data;
 * CleanupMeshRenderNode gives them back. Single draws, instanced draws and the batch renderer all
 * pass through SetupMeshDraw, which picks the range and buffers. The node's callbacks double as
 * its type tag, since customData may be read as this record only when drawCallback matches.
 */
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"

#include <algorithm>
#include <new>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/BatchRendering.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    MeshDrawRange* MakeMeshDrawRanges(RenderNodeQueue& queue, const Mesh& mesh)
    {
        const uint32_t count = mesh.GetSubMeshCount();
        // Two neighbouring entries per sub-mesh: three sub-meshes give six ranges, and sub-mesh 2
        // has entries 4 (no tessellation) and 5 (tessellation). SetupMeshDraw relies on this
        // layout.
        MeshDrawRange* ranges = static_cast<MeshDrawRange*>(queue.AllocateScratch(sizeof(MeshDrawRange) * count * 2));
        for (uint32_t s = 0; s < count; ++s)
        {
            // The scratch memory is raw, so each range is constructed in place.
            new (&ranges[s * 2]) MeshDrawRange(mesh.GetSubMeshDrawRange(s, false));
            new (&ranges[s * 2 + 1]) MeshDrawRange(mesh.GetSubMeshDrawRange(s, true));
        }
        return ranges;
    }
}

VertexChannelsInfo CombineMeshChannels(const VertexChannelsInfo& mesh, const VertexChannelsInfo& extra,
    uint32_t meshStreamCount)
{
    VertexChannelsInfo combined = mesh;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (extra.channels[c].IsUsed())
        {
            combined.channels[c] = extra.channels[c];
            // Extra streams are bound after the mesh's own, so their numbers shift: with two mesh
            // streams, extra stream 0 becomes stream 2.
            combined.channels[c].stream = uint8_t(extra.channels[c].stream + meshStreamCount);
        }
    return combined;
}

MeshRenderNodeData* PrepareMeshRenderNodeData(RenderNodeQueue& queue, Mesh& mesh, Mesh* additional)
{
    // Streams shorter than the mesh's vertices would be read past their end.
    if (additional != nullptr && additional->GetBufferVertexCount() < mesh.GetBufferVertexCount())
    {
        LUDEX_LOG_WARNING_OBJECT(mesh.GetInstanceID(),
            "Mesh '%s' has fewer vertices (%u) than mesh '%s' (%u): its vertex streams are not added.",
            additional->GetName(), additional->GetBufferVertexCount(), mesh.GetName(), mesh.GetBufferVertexCount());
        additional = nullptr;
    }
    MeshDrawBuffers buffers;
    // Comes before the vertex streams are read below, since it uploads a dirty mesh and so may
    // change its buffers.
    if (!mesh.PrepareDrawBuffers(buffers, additional))
        return nullptr;
    uint32_t meshStreams = 0;
    // Counts the mesh's own streams up to the first empty slot, four at most. The count in
    // `buffers` can't serve here because it may include the extra mesh's streams.
    while (meshStreams < 4 && mesh.GetMeshBuffers().vertexStreams[meshStreams] != nullptr)
        ++meshStreams;
    if (meshStreams == 0 || mesh.GetSubMeshCount() == 0)
        return nullptr;

    // Every failing return lies above this line, so no reference taken below can be lost on an
    // early exit.
    MeshRenderNodeData* data = new (queue.AllocateScratch(sizeof(MeshRenderNodeData))) MeshRenderNodeData();
    data->mesh = mesh.AcquireSharedMeshData();
    data->buffers = buffers;
    for (uint32_t i = 0; i < buffers.vertexBufferCount; ++i)
        data->strides[i] = buffers.vertexBuffers[i] != nullptr ? buffers.vertexBuffers[i]->GetDesc().stride : 0;
    data->declaration = mesh.GetMeshBuffers().vertexLayout;
    data->channels = mesh.GetBufferChannels();
    // A count above the mesh's own shows that extra streams were really bound. Otherwise the
    // record stays that of a plain mesh and holds no second reference.
    if (additional != nullptr && buffers.vertexBufferCount > meshStreams)
    {
        data->additional = additional->AcquireSharedMeshData();
        data->channels = CombineMeshChannels(data->channels, additional->GetBufferChannels(), meshStreams);
        // The mesh's own layout knows nothing of the added streams, so the declaration is fetched
        // again for the combined channels.
        data->declaration = GetGfxDevice().GetVertexDeclaration(data->channels);
    }
    data->ranges = MakeMeshDrawRanges(queue, mesh);
    data->subMeshCount = mesh.GetSubMeshCount();
    return data;
}

bool SetupMeshDraw(const MeshDrawSource& source, GfxDevice& device, uint32_t channelMask, InstancedMeshDraw& out,
    int32_t subMesh)
{
    if (source.subMeshCount == 0 || source.declaration == nullptr || source.buffers == nullptr ||
        source.buffers->indexBuffer == nullptr)
        return false;
    // Either tessellation stage being active selects the second range of the pair.
    const bool tessellated = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    // A negative sub-mesh means the first and one past the end means the last: with three
    // sub-meshes, -1 gives 0 and 7 gives 2. The count was checked above, so the subtraction can't
    // wrap.
    const uint32_t index = subMesh < 0 ? 0u : std::min(uint32_t(subMesh), source.subMeshCount - 1);
    const MeshDrawRange& range = source.ranges[index * 2 + (tessellated ? 1 : 0)];
    if (range.indexCount == 0)
        return false;
    // Resets whatever the caller's struct held; on the false returns above, `out` is left
    // untouched.
    out = InstancedMeshDraw();
    out.range.topology = range.topology;
    out.range.firstIndexByte = range.firstByte;
    out.range.indexCount = range.indexCount;
    out.range.baseVertex = range.baseVertex;
    out.range.firstVertex = range.firstVertex;
    out.range.vertexCount = range.vertexCount;
    out.range.instanceCount = 1;
    out.indexBuffer = source.buffers->indexBuffer;
    out.streamCount = int(std::min<uint32_t>(source.buffers->vertexBufferCount, MeshDrawBuffers::kMaxVertexBuffers));
    for (int i = 0; i < out.streamCount; ++i)
    {
        out.vertexBuffers[i] = source.buffers->vertexBuffers[i];
        out.strides[i] = source.strides[i];
    }
    out.declaration = source.declaration;
    // Drops bits beyond the known shader channels. A mask of 0 keeps the buffers' own declaration
    // and ends the work here.
    const uint32_t required = channelMask & ((1u << kShaderChannelCount) - 1u);
    if (source.channels == nullptr || required == 0)
        return true;
    MeshVertexFormat format(*source.channels);
    // When the device gives no declaration for these channels, the source's own stays in place.
    if (VertexDeclaration* declaration = format.GetVertexDeclaration(device, required, nullptr))
        out.declaration = declaration;
    if (NeedsDefaultStream(required, format.GetChannelMask()))
    {
        // The default stream holds a vertex for each the range reads.
        GfxBuffer* defaults = device.GetScratchVertexBuffer(kDefaultVertexStream,
            range.firstVertex + range.baseVertex + range.vertexCount);
        if (defaults != nullptr)
        {
            out.vertexBuffers[out.streamCount] = defaults;
            out.strides[out.streamCount++] = defaults->GetDesc().stride;
        }
    }
    return true;
}

void DrawMeshRenderNode(const RenderNode* nodes, uint32_t nodeIndex, int32_t channels, int32_t subMesh)
{
    const MeshRenderNodeData* data = static_cast<const MeshRenderNodeData*>(nodes[nodeIndex].customData);
    if (data == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const MeshDrawSource source{&data->buffers, data->strides, data->declaration, data->ranges, data->subMeshCount,
        &data->channels};
    InstancedMeshDraw draw;
    if (!SetupMeshDraw(source, device, uint32_t(channels), draw, subMesh))
        return;
    // The renderer's own properties for the sub-mesh's slot override its material's.
    if (const ShaderPropertySheet* block = GetRenderNodePropertyBlock(nodes[nodeIndex], uint32_t(std::max(subMesh, 0))))
        device.SetShaderPropertiesShared(*block);
    device.DrawBuffers(draw.indexBuffer, draw.vertexBuffers, draw.strides, draw.streamCount, &draw.range, 1,
        draw.declaration);
}

void CleanupMeshRenderNode(RenderNode& node)
{
    MeshRenderNodeData* data = static_cast<MeshRenderNodeData*>(node.customData);
    if (data == nullptr)
        return;
    if (data->mesh != nullptr)
        data->mesh->Release();
    if (data->additional != nullptr)
        data->additional->Release();
    // With the pointers cleared, a second clean-up returns early and releases nothing twice. The
    // record itself is queue scratch memory and is not freed here.
    data->mesh = nullptr;
    data->additional = nullptr;
    node.customData = nullptr;
}

bool PrepareMeshNodeInstancedDraw(GfxDevice& device, const RenderNode& node, int32_t subMesh, InstancedMeshDraw& out)
{
    const MeshRenderNodeData* data = static_cast<const MeshRenderNodeData*>(node.customData);
    // The callback is compared before any field of `data` is read, because another kind of node
    // may keep a different record in customData.
    if (node.drawCallback != &DrawMeshRenderNode || data == nullptr)
        return false;
    // No channels and a mask of 0: the draw uses the record's own declaration and adds no default
    // stream.
    const MeshDrawSource source{&data->buffers, data->strides, data->declaration, data->ranges, data->subMeshCount};
    if (!SetupMeshDraw(source, device, 0, out, subMesh))
        return false;
    out.streamCount = std::min(out.streamCount, 4);  // the batch's streams
    return true;
}

void RenderMeshNodeBatch(const RenderNode* nodes, const BatchRenderData& batch, int32_t channels)
{
    if (batch.entries == nullptr || batch.count <= 0)
        return;
    RenderNodeQueue* queue = static_cast<RenderNodeQueue*>(const_cast<void*>(batch.nodeData));
    if (queue == nullptr)
    {
        // Without the queue there is no batch renderer: one entry at a time.
        for (int32_t i = 0; i < batch.count; ++i)
        {
            const RenderNode& node = nodes[batch.entries[i].nodeIndex];
            // The first entry's matrix is not set here, so the caller must have set it before this
            // call.
            if (i > 0)
                GetGfxDevice().SetWorldMatrixAndType(node.worldMatrix, uint32_t(node.transformType));
            DrawMeshRenderNode(nodes, batch.entries[i].nodeIndex, channels, int32_t(batch.entries[i].subMeshIndex));
        }
        return;
    }
    BatchRenderingPass pass;
    pass.dynamicBatching = batch.dynamicBatching;
    pass.instancing = static_cast<InstancingBatcher*>(batch.instancingBuilder);
    RenderBatch(*queue, batch.entries, int(batch.count), pass, uint32_t(channels), &SetupMeshNodeBatch, nullptr);
}

void SetMeshRenderNodeCallbacks(RenderNode& node)
{
    node.drawCallback = &DrawMeshRenderNode;
    node.customCallback = &RenderMeshNodeBatch;
    node.cleanup = &CleanupMeshRenderNode;
}

bool IsBatchedMeshNode(const RenderNode& node)
{
    return node.drawCallback == &DrawMeshRenderNode && node.customCallback == &RenderMeshNodeBatch;
}

bool SetupMeshNodeBatch(const RenderNode* nodes, uint32_t nodeIndex, uint32_t, void*, BatchRenderingMesh& out)
{
    const RenderNode& node = nodes[nodeIndex];
    const MeshRenderNodeData* data = static_cast<const MeshRenderNodeData*>(node.customData);
    // Success also proves that the node carries a mesh record, which the reads of `data` below
    // depend on.
    if (!PrepareMeshNodeInstancedDraw(GetGfxDevice(), node, 0, out.draw))
        return false;
    out.data = data->mesh;
    // Every slot of a mesh node holds the mesh's record.
    out.identity = GetRenderNodeGeometry(node, node.staticBatchFirstSubMesh).geometryID;
    const VertexData& vertices = data->mesh->vertexData;
    // Dynamic batching reads vertices on the CPU from one stream, so extra streams, a second
    // vertex buffer or missing CPU data rule it out. Such a node can still be drawn through
    // out.draw.
    out.batchable = data->additional == nullptr && data->buffers.vertexBufferCount == 1 &&
        vertices.GetData() != nullptr && IsBatchableVertexLayout(vertices.GetChannels());
    out.channelSubset = vertices.GetChannelMask();
    return true;
}
