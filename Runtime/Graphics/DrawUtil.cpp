#include "Runtime/Graphics/DrawUtil.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BatchGeometry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/LineRendering.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    DrawBuffersRange MakeStripRange(const DynamicGeometryNodeData& data, uint32_t vertexSize)
    {
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangleStrip;
        range.firstVertex = uint32_t(data.byteOffset) / vertexSize;
        range.vertexCount = uint32_t(data.vertexCount);
        return range;
    }

    void DrawRanges(GfxDevice& device, const DynamicGeometryNodeData& first, const DrawBuffersRange* ranges, int count)
    {
        const uint32_t vertexSize = first.lightingData ? kLitLineVertexSize : kLineVertexSize;
        const DynamicGeometryChunk vertexChunk{first.buffer.buffer, 0, 0};
        const DynamicGeometryChunk indexChunk{};
        device.DrawDynamicGeometry(vertexChunk, vertexSize, indexChunk, GetLineVertexLayout(first.lightingData != 0),
            first.jobToken, ranges, count, 0);
    }
}

namespace DrawUtil
{
    void ApplyNodeShaderProperties(GfxDevice& device, const RenderNode& node, int32_t slot)
    {
        if (node.propertySheets == nullptr || node.propertySheetCount <= 0)
            return;
        const int32_t index = node.propertySheetCount > 1 ? slot : 0;
        if (index < 0 || index >= node.propertySheetCount || node.propertySheets[index] == nullptr)
            return;
        device.SetShaderPropertiesShared(node.propertySheets[index]->sheet);
    }

    void DrawDynamicGeometryNode(const RenderNode* nodes, uint32_t nodeIndex, int32_t, int32_t slot)
    {
        const RenderNode& node = nodes[nodeIndex];
        const DynamicGeometryNodeData* data = static_cast<const DynamicGeometryNodeData*>(node.customData);
        if (data == nullptr || data->buffer.buffer == nullptr)
            return;
        GfxDevice& device = GetGfxDevice();
        device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        ApplyNodeShaderProperties(device, node, slot);
        const DrawBuffersRange range = MakeStripRange(*data, data->lightingData ? kLitLineVertexSize : kLineVertexSize);
        DrawRanges(device, *data, &range, 1);
    }

    void DrawDynamicGeometryNodes(const RenderNode* nodes, const BatchRenderData& batch, int32_t)
    {
        if (batch.count <= 0)
            return;
        GfxDevice& device = GetGfxDevice();
        device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        // One call per run of nodes that share a buffer, a job and a vertex format: a batch may hold
        // nodes of several passes' preparations when only the callback and the material decide it.
        dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
        ranges.reserve(size_t(batch.count));
        const DynamicGeometryNodeData* first = nullptr;
        for (int32_t i = 0; i < batch.count; ++i)
        {
            const RenderNode& node = nodes[batch.entries[i].nodeIndex];
            const DynamicGeometryNodeData* data = static_cast<const DynamicGeometryNodeData*>(node.customData);
            if (data == nullptr || data->buffer.buffer == nullptr)
                continue;
            if (first != nullptr &&
                (data->buffer.buffer != first->buffer.buffer || data->jobToken != first->jobToken ||
                    data->lightingData != first->lightingData))
            {
                DrawRanges(device, *first, ranges.data(), int(ranges.size()));
                ranges.clear();
                first = nullptr;
            }
            if (first == nullptr)
                first = data;
            ApplyNodeShaderProperties(device, node, int32_t(batch.entries[i].subMeshIndex));
            ranges.push_back(MakeStripRange(*data, first->lightingData ? kLitLineVertexSize : kLineVertexSize));
        }
        if (first != nullptr)
            DrawRanges(device, *first, ranges.data(), int(ranges.size()));
    }
}
