// The canvas's job chain: draw instructions from the elements, the depth sort, the batches and
// the geometry written into the canvas's vertex and index buffers.
#pragma once

#include "Modules/UI/UIStructs.h"

namespace UI
{
    enum
    {
        kCanvasChannelNormal = 8,
        kCanvasChannelTangent = 16,
        kCanvasChannelUV1 = 1,
        kCanvasChannelUV2 = 2,
        kCanvasChannelUV3 = 4,
    };

    // Bytes per canvas vertex and the shader channel mask for the additional channel flags.
    uint32_t GetCanvasVertexStride(int32_t channelFlags);
    int32_t GetCanvasShaderChannelMask(int32_t channelFlags);

    // Schedules the chain and returns at once; batchData.Sync() waits for it.
    void ScheduleCanvasJobs(CanvasBatchData& batchData, int elementCount, const CanvasElement* elements,
        uint32_t vertexCount, uint32_t indexCount, const UIJobSettings& settings);
    // Makes sure the batch data holds buffers for the counts; false when there is no device.
    bool PrepareGeometryBuffers(CanvasBatchData& batchData, uint32_t vertexCount, uint32_t indexCount,
        int32_t channelFlags);

    void MakeDrawInstruction(UIDrawInstruction& instruction, const CanvasElement& element, int subMesh,
        bool screenSpace);
    // Depths the valid instructions and writes them, ordered, into sorted.
    void ComputeDepthsAndSort(const UIDrawInstruction* instructions, int count, UIDrawInstruction* sorted,
        int cellSize);
    bool CompareDrawInstructions(const UIDrawInstruction& a, const UIDrawInstruction& b);
    int ScaledExtentToBucketSize(float extent, float size);

    struct CanvasGeometryJobData
    {
        uint8_t* vertices;
        uint16_t* indices;
        const UIGeometryItem* items;
        int itemCount;
        bool linear;
        int32_t channelFlags;
        uint32_t stride;
    };
    void WriteCanvasGeometry(const CanvasGeometryJobData& data);
    // One item's vertices in the canvas layout; returns the end of what it wrote.
    uint8_t* WriteGeometryItemVertices(const UIGeometryItem& item, uint8_t* out, bool linear, int32_t channelFlags);
    // Rewrites the vertices of the elements listed, whose colour alone changed since the last complete chain, in
    // that chain's copy of the placed vertices, and writes the copy whole (a write may get fresh storage); false
    // when that chain's placements cannot be used (the caller then rebuilds).
    bool UpdateCanvasElementColors(CanvasBatchData& batchData, const CanvasElement* elements, int elementCount,
        const int32_t* changed, int changedCount, int32_t channelFlags);
    // One channel byte after the colour rules (float, sRGB and tint).
    uint8_t TintColorByte(uint8_t source, float tint, bool linear, bool isAlpha);
}
