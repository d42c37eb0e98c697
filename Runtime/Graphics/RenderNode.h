// What a renderer hands to the render loops for one draw: the common node (matrix, bounds, material,
// sorting key, owner) and a per-type block with the type's draw and clean-up callbacks.
#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

class BaseRenderer;
struct RenderNode;

typedef void (*RenderNodeCallback)(RenderNode& node);

struct RenderNode
{
    Matrix4x4f worldMatrix;
    Matrix4x4f prevWorldMatrix;
    AABB worldAABB;
    AABB localAABB;
    int32_t transformType = 0;
    // Motion vectors compare the two matrices only when this is the frame being drawn.
    int32_t transformUpdateFrame = 0;
    uint16_t staticBatchFirstSubMesh = 0;
    uint16_t staticBatchSubMeshCount = 0;
    uint32_t sortingKey = 0;
    uint32_t sortingGroup = 0;
    float lightmapST[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    float dynamicLightmapST[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    uint16_t lightmapIndex = 0xFFFF;
    uint16_t dynamicLightmapIndex = 0xFFFF;
    // The renderer's flag word; probe usage bits may be rewritten while probes are resolved.
    uint32_t rendererFlags = 0;
    uint32_t renderingLayerMask = 1;
    int32_t rendererPriority = 0;
    // 0 renderer node, 1 bounds taken from the start of customData, 2 projector node.
    int32_t nodeKind = 0;
    uint32_t layer = 0;
    int32_t materialCount = 0;
    // Opaque word of the kind, compared signed by the opaque sort.
    int32_t kindWord = 0;
    uint16_t lodFade = 0;
    uint8_t lodFadeMode = 0;
    uint8_t lodMask = 0;
    float sortingFudge = 0.0f;
    int16_t lightProbeProxyVolumeIndex = -1;
    uint16_t canvasBatchOrder = 0;
    int16_t anchorProbeIndex = -1;
    int16_t anchorProbeImportance = -1;
    AABB probeBounds;
    // Bit 0 marks the node batchable; the batcher compares both words before merging.
    int32_t batchWordA = 0;
    int32_t batchWordB = 0;
    const BaseRenderer* renderer = nullptr;
    int32_t instanceID = 0;
    int32_t material = 0;
    uint32_t spriteID = 0;
    uint64_t secondarySheetHash = 0;
    void* customData = nullptr;  // the type's block, freed by the clean-up callback
    RenderNodeCallback draw = nullptr;
    RenderNodeCallback cleanup = nullptr;
};

// The nodes of one culling pass; running the clean-ups releases what the blocks hold.
class RenderNodeQueue
{
public:
    RenderNodeQueue() : m_Nodes(kMemRenderer) {}
    ~RenderNodeQueue() { Clear(); }
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    RenderNode& Add() { return m_Nodes.emplace_back(); }
    size_t size() const { return m_Nodes.size(); }
    RenderNode& operator[](size_t i) { return m_Nodes[i]; }
    void Clear()
    {
        for (RenderNode& node : m_Nodes)
            if (node.cleanup)
                node.cleanup(node);
        m_Nodes.clear();
    }

private:
    dynamic_array<RenderNode> m_Nodes;
};
