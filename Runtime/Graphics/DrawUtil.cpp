/*
 * Turns draw requests made outside ordinary renderer callbacks into device calls. Line and trail
 * nodes become triangle strip ranges, and neighbours that share a buffer, job and vertex format go
 * out together. Procedural draws are checked against the device's capabilities, then issued and
 * added to the frame statistics; quads are rebuilt as indexed triangles where needed. Mesh draws
 * set a world matrix, gather vertex streams and a matching declaration, and put the matrix back
 * afterwards. The functions work on the current device, so shader state has to be set before they
 * are called.
 */
#include "Runtime/Graphics/DrawUtil.h"

#include <algorithm>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/BatchGeometry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Graphics/LineRendering.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // Ranges address vertices, not bytes: a byte offset of 240 with a 24-byte vertex starts at
    // vertex 10. The offset has to be a multiple of the vertex size, since the division drops a
    // remainder.
    DrawBuffersRange MakeStripRange(const DynamicGeometryNodeData& data, uint32_t vertexSize)
    {
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangleStrip;
        range.firstVertex = uint32_t(data.byteOffset) / vertexSize;
        range.vertexCount = uint32_t(data.vertexCount);
        return range;
    }

    // Buffer, vertex size and job token are taken from `first` alone, so the caller must pass only
    // ranges of nodes that agree with it on these. The index chunk stays empty because the strips
    // are not indexed.
    void DrawRanges(GfxDevice& device, const DynamicGeometryNodeData& first, const DrawBuffersRange* ranges, int count,
        int32_t shaderChannels)
    {
        const uint32_t vertexSize = first.lightingData ? kLitLineVertexSize : kLineVertexSize;
        const DynamicGeometryChunk vertexChunk{first.buffer.buffer, 0, 0};
        const DynamicGeometryChunk indexChunk{};
        uint32_t drawFlags = 0;
        const VertexChannelsInfo layout = GetLineDeclarationLayout(first.lightingData != 0, uint32_t(shaderChannels),
            drawFlags);
        device.DrawDynamicGeometry(vertexChunk, vertexSize, indexChunk, layout, first.jobToken, ranges, count,
            drawFlags);
    }
}

namespace DrawUtil
{
    // Picks the sheet by material slot: with four sheets and a first sub-mesh of 3, slot 5 uses
    // sheet 2. A single sheet serves whatever slot is asked for.
    void ApplyNodeShaderProperties(GfxDevice& device, const RenderNode& node, int32_t slot)
    {
        if (node.propertySheets == nullptr || node.propertySheetCount <= 0)
            return;
        // An array holds one sheet per material slot, counted from the node's first sub-mesh (a
        // statically batched node draws sub-meshes of the combined mesh).
        const int32_t index = node.propertySheetCount > 1 ? slot - int32_t(node.staticBatchFirstSubMesh) : 0;
        // A slot outside the array, or one without a sheet, leaves the device's properties as they
        // are.
        if (index < 0 || index >= node.propertySheetCount || node.propertySheets[index] == nullptr)
            return;
        device.SetShaderPropertiesShared(node.propertySheets[index]->sheet);
    }

    void DrawDynamicGeometryNode(const RenderNode* nodes, uint32_t nodeIndex, int32_t shaderChannels, int32_t slot)
    {
        const RenderNode& node = nodes[nodeIndex];
        const DynamicGeometryNodeData* data = static_cast<const DynamicGeometryNodeData*>(node.customData);
        // A node for which no geometry was set up is skipped before any device state changes.
        if (data == nullptr || data->buffer.buffer == nullptr)
            return;
        GfxDevice& device = GetGfxDevice();
        // No node transform is applied, so the strip's vertices are taken as they stand in the
        // buffer.
        device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        ApplyNodeShaderProperties(device, node, slot);
        const DrawBuffersRange range = MakeStripRange(*data, data->lightingData ? kLitLineVertexSize : kLineVertexSize);
        DrawRanges(device, *data, &range, 1, shaderChannels);
    }

    void DrawDynamicGeometryNodes(const RenderNode* nodes, const BatchRenderData& batch, int32_t shaderChannels)
    {
        if (batch.count <= 0)
            return;
        GfxDevice& device = GetGfxDevice();
        device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        // One call per run of nodes that share a buffer, a job and a vertex format: a batch may hold
        // nodes of several passes' preparations when only the callback and the material decide it.
        dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
        // Each entry adds at most one range, so the array never grows inside the loop.
        ranges.reserve(size_t(batch.count));
        const DynamicGeometryNodeData* first = nullptr;
        for (int32_t i = 0; i < batch.count; ++i)
        {
            const RenderNode& node = nodes[batch.entries[i].nodeIndex];
            const DynamicGeometryNodeData* data = static_cast<const DynamicGeometryNodeData*>(node.customData);
            // A skipped node does not end the run: two matching nodes with an empty one between
            // them still share a call.
            if (data == nullptr || data->buffer.buffer == nullptr)
                continue;
            // Only neighbours are compared. Nodes with buffers A, A, B, A give three calls, since
            // the last A is not joined to the first two and the drawing order is kept.
            if (first != nullptr &&
                (data->buffer.buffer != first->buffer.buffer || data->jobToken != first->jobToken ||
                    data->lightingData != first->lightingData))
            {
                // The finished run is drawn before this node's properties are applied; otherwise
                // it would be drawn with the next run's sheet.
                DrawRanges(device, *first, ranges.data(), int(ranges.size()), shaderChannels);
                ranges.clear();
                first = nullptr;
            }
            if (first == nullptr)
                first = data;
            ApplyNodeShaderProperties(device, node, int32_t(batch.entries[i].subMeshIndex));
            ranges.push_back(MakeStripRange(*data, first->lightingData ? kLitLineVertexSize : kLineVertexSize));
        }
        // The loop draws a run only when a different node follows, so the last one is still
        // pending here. If no node had geometry, there is none.
        if (first != nullptr)
            DrawRanges(device, *first, ranges.data(), int(ranges.size()), shaderChannels);
    }
}

namespace
{
    bool InstancingAvailable()
    {
        return GetGraphicsCaps().hasInstancing;
    }

    bool IndirectAvailable()
    {
        // The capability bit counts only together with instancing.
        return InstancingAvailable() && (GetGraphicsCaps().shaderCaps & 0x40) != 0;
    }

    bool TessellationActive(const GfxDevice& device)
    {
        // Either stage alone is enough.
        return device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    }

    // The device's frame statistics: `primitives` for each of the primitive counters and one draw.
    void CountProceduralDraw(GfxDevice& device, uint64_t primitives)
    {
        // Callers pass vertices or indices times instances, or 1 for indirect draws, and the same
        // number goes to both counters.
        FrameStats& stats = device.GetFrameStats();
        stats.primitives += primitives;
        stats.vertices += primitives;
        stats.drawCalls += 1;
        stats.batches += 1;
    }

    void LogDrawError(const char* text)
    {
        LogMessageWithMode(text, kLogModeError, "Runtime/Graphics/DrawUtil", 0);
    }
}

namespace DrawUtil
{
    void DrawProcedural(int topology, uint32_t vertexCount, uint32_t instanceCount)
    {
        // Counts of 0 and 1 pass this check on devices without instancing.
        if (instanceCount >= 2 && !InstancingAvailable())
        {
            LogDrawError("Can't do instanced Graphics.DrawProcedural");
            return;
        }
        GfxDevice& device = GetGfxDevice();
        const GraphicsCaps& caps = GetGraphicsCaps();
        // Quads are split into triangles only when the device lacks them and no tessellation stage
        // is active; with one active, the topology is handed on unsplit.
        if (topology != kPrimitiveQuads || caps.hasNativeQuad || TessellationActive(device))
        {
            device.DrawProcedural(topology, vertexCount, instanceCount);
            // Widening before the multiplication keeps large vertex and instance counts from
            // wrapping at 32 bits.
            CountProceduralDraw(device, uint64_t(vertexCount) * instanceCount);
            return;
        }
        if (vertexCount < 4)
            return;
        // Leftover vertices are dropped: 10 vertices give 2 quads and 12 indices.
        const uint32_t quads = vertexCount / 4;
        // 65539 vertices still make 16384 quads, whose highest index, 65535, fits in 16 bits. At
        // 65540 there is one more quad, and its indices reach 65539.
        if (vertexCount >= 65540 && !caps.has32BitIndices)
        {
            LogDrawError("Too much quads for DrawProcedural (platform does not support 32bits index buffer)");
            return;
        }
        // Six indices a quad: past a 32-bit index count no buffer can serve the draw.
        GfxBuffer* indices = quads <= UINT32_MAX / 6 ? device.GetQuadIndexBuffer(quads) : nullptr;
        // Null stands for both a quad count too large for 32-bit indices and a buffer the device
        // did not provide.
        if (indices == nullptr)
        {
            LogDrawError("Unable to create ProceduralQuad Index Buffer");
            return;
        }
        device.DrawProceduralIndexed(kPrimitiveTriangles, indices, quads * 6, instanceCount, 0);
        // Counts the vertices asked for, as the unsplit path does, and not the six indices per
        // quad.
        CountProceduralDraw(device, uint64_t(vertexCount) * instanceCount);
    }

    // The topology goes to the device as given, without the quad conversion of DrawProcedural, and
    // the statistics count indices instead of vertices.
    void DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, uint32_t indexCount, uint32_t instanceCount,
        uint32_t baseVertex)
    {
        if (instanceCount >= 2 && !InstancingAvailable())
        {
            LogDrawError("Can't do instanced Graphics.DrawProcedural");
            return;
        }
        GfxDevice& device = GetGfxDevice();
        device.DrawProceduralIndexed(topology, indexBuffer, indexCount, instanceCount, baseVertex);
        CountProceduralDraw(device, uint64_t(indexCount) * instanceCount);
    }

    void DrawProceduralIndirect(int topology, uint32_t argumentBuffer, uint32_t argumentOffset)
    {
        // The checks run in order and only the first that fails is logged. Quads cannot be split
        // here, because the vertex count sits in the argument buffer and is not read on this side.
        if (!IndirectAvailable())
            LogDrawError("Can't do indirect Graphics.DrawProcedural");
        else if (argumentBuffer == 0)
            LogDrawError("Graphics.DrawProceduralIndirect with invalid buffer");
        else if (topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuad)
            LogDrawError("DrawProceduralIndirect can't draw quads if platform does not support quad topology");
        else
        {
            GfxDevice& device = GetGfxDevice();
            device.DrawProceduralIndirect(topology, argumentBuffer, argumentOffset);
            CountProceduralDraw(device, 1);
        }
    }

    void DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, uint32_t argumentBuffer,
        uint32_t argumentOffset)
    {
        if (!IndirectAvailable())
            LogDrawError("Can't do indirect Graphics.DrawProcedural");
        else if (argumentBuffer == 0)
            LogDrawError("Graphics.DrawProceduralIndirect with invalid buffer");
        else
        {
            GfxDevice& device = GetGfxDevice();
            device.DrawProceduralIndexedIndirect(topology, indexBuffer, argumentBuffer, argumentOffset);
            // The real counts are known only to the argument buffer, so the draw is recorded as a
            // single primitive.
            CountProceduralDraw(device, 1);
        }
    }

    void DrawMeshWithTransformType(uint32_t channels, Mesh& mesh, int32_t subMesh, const Matrix4x4f& matrix,
        uint32_t transformType)
    {
        GfxDevice& device = GetGfxDevice();
        // Read before SetupObjectMatrix replaces it, so that the caller's matrix can return at the
        // end.
        const Matrix4x4f saved = device.GetWorldMatrix();
        SetupObjectMatrix(matrix, transformType);
        // Only -1 means the whole mesh. Other negative numbers reach DrawMeshRaw, which takes them
        // as sub-mesh 0.
        if (subMesh == -1)
        {
            for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
                DrawMeshRaw(channels, mesh, int32_t(s));
        }
        else
            DrawMeshRaw(channels, mesh, subMesh);
        device.SetWorldMatrix(saved);
    }

    void DrawMesh(uint32_t channels, Mesh& mesh, const Matrix4x4f& matrix, int32_t subMesh)
    {
        // The sub-mesh and the matrix change places between the two signatures.
        DrawMeshWithTransformType(channels, mesh, subMesh, matrix, 1);
    }

    void DrawMeshRaw(uint32_t channels, Mesh& mesh, int32_t subMesh, Mesh* additional)
    {
        // The same vertex indices read both meshes, so an extra mesh with fewer vertices would be
        // read past its end; it is ignored and the mesh is drawn alone. A larger one is accepted.
        if (additional != nullptr && additional->GetBufferVertexCount() < mesh.GetBufferVertexCount())
            additional = nullptr;
        MeshDrawBuffers buffers;
        if (!mesh.PrepareDrawBuffers(buffers, additional))
            return;
        GfxDevice& device = GetGfxDevice();
        dynamic_array<GfxBuffer*> streams(kMemTempAlloc);
        for (uint32_t i = 0; i < buffers.vertexBufferCount; ++i)
            streams.push_back(buffers.vertexBuffers[i]);
        // Counts the mesh's own streams up to the first empty slot. With two of them and three
        // prepared buffers, the third belongs to the extra mesh, and its channels are combined
        // from stream 2 on.
        uint32_t meshStreams = 0;
        while (meshStreams < 4 && mesh.GetMeshBuffers().vertexStreams[meshStreams] != nullptr)
            ++meshStreams;
        const VertexChannelsInfo layout = additional != nullptr && buffers.vertexBufferCount > meshStreams
            ? CombineMeshChannels(mesh.GetBufferChannels(), additional->GetBufferChannels(), meshStreams)
            : mesh.GetBufferChannels();
        // Bit c is set when the layout supplies channel c, the form in which it is compared with
        // the channels the shader wants.
        uint32_t available = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
            if (layout.channels[c].IsUsed())
                available |= 1u << c;
        const uint32_t count = mesh.GetSubMeshCount();
        // With three sub-meshes, 7 becomes 2 and a negative number becomes 0. The test for zero
        // sub-meshes comes first because `count - 1` would wrap around.
        const uint32_t index = count == 0 || subMesh < 0 ? 0u : std::min(uint32_t(subMesh), count - 1);
        const MeshDrawRange range = mesh.GetSubMeshDrawRange(index, TessellationActive(device));
        if (range.vertexCount == 0)
            return;
        DrawBuffersRange draw{};
        draw.topology = range.topology;
        draw.firstIndexByte = range.firstByte;
        draw.indexCount = range.indexCount;
        draw.baseVertex = range.baseVertex;
        draw.firstVertex = range.firstVertex;
        draw.vertexCount = range.vertexCount;
        draw.instanceCount = 1;
        // Has to run before the stream count and strides are taken below, because it can add a
        // stream to the list.
        AddDefaultStreamIfNeeded(device, streams, draw, channels, available);
        MeshVertexFormat format(layout);
        VertexDeclaration* declaration = format.GetVertexDeclaration(device, channels, nullptr);
        if (streams.empty() || buffers.indexBuffer == nullptr || declaration == nullptr)
            return;
        // The mesh's streams and the default stream after them.
        constexpr size_t kMaxStreams = MeshDrawBuffers::kMaxVertexBuffers + 1;
        // Keeps the loop within the fixed `strides` array.
        const size_t streamCount = std::min(streams.size(), kMaxStreams);
        uint32_t strides[kMaxStreams] = {};
        // A missing stream keeps its slot with stride 0, so the streams after it stay at the
        // numbers the declaration refers to.
        for (size_t i = 0; i < streamCount; ++i)
            strides[i] = streams[i] != nullptr ? streams[i]->GetDesc().stride : 0;
        device.DrawBuffers(buffers.indexBuffer, streams.data(), strides, int(streamCount), &draw, 1, declaration);
    }
}
