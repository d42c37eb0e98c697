// The renderers that culling sees: one node and one world-bounds entry per registered renderer,
// indexed by the renderer's scene handle. While culling runs, additions wait in a pending list and
// removals only mark their node; both settle when culling ends.
#pragma once

#include <cstdint>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Utilities/dynamic_array.h"

class BaseRenderer;

struct SceneNode
{
    BaseRenderer* renderer;
    int32_t layer;
    // The LOD group's index in the low 28 bits, and the mask of the group's levels listing the renderer.
    uint32_t lodIndex;
    uint32_t lodMask;
    uint8_t needsWillRenderObject;
    uint8_t removed;
    uint8_t shadowCastingMode;
    uint8_t dynamicOccludee;
};

class RendererScene
{
public:
    RendererScene();

    // The new node's index, or -1 while culling runs (the renderer is queued).
    int32_t AddRenderer(BaseRenderer& renderer);
    // Swap-removes the node and moves the last renderer's handle; while culling, marks it removed.
    void RemoveRenderer(int32_t handle);
    // Forgets a renderer queued while culling.
    void RemoveFromPendingAdd(BaseRenderer& renderer);
    bool IsPendingAdd(const BaseRenderer& renderer) const;

    void BeginCulling();
    // Drops the removed nodes, then lets the queued renderers register.
    void EndCulling();
    bool IsCulling() const { return m_Culling; }
    // Intermediate renderers drawn by every camera.
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }

    int32_t GetCount() const { return int32_t(m_Nodes.size()); }
    SceneNode& GetNode(int32_t handle) { return m_Nodes[size_t(handle)]; }
    AABB* GetBoundsArray() { return m_Bounds.data(); }
    const AABB& GetBounds(int32_t handle) const { return m_Bounds[size_t(handle)]; }

private:
    void SwapRemove(int32_t handle);

    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<BaseRenderer*> m_PendingAdd;
    IntermediateRenderers m_IntermediateRenderers;
    bool m_Culling;
    bool m_HasRemoved;
};

RendererScene& GetRendererScene();
