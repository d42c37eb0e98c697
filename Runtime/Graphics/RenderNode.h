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
    AABB worldAABB;
    const BaseRenderer* renderer = nullptr;
    int32_t instanceID = 0;
    int32_t material = 0;
    uint32_t sortingKey = 0;
    uint32_t layer = 0;
    uint32_t rendererFlags = 0;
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
