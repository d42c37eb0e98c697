// The renderers that culling sees: one node and one world-bounds entry per registered renderer,
// indexed by the renderer's scene handle, and a visibility byte per node that drives the
// became-visible and became-invisible notifications. While the scene is locked (culling, callbacks)
// additions wait in a pending list and removals only mark their node; both settle when it unlocks.
// With occlusion data in use the first nodes are its static renderers, node i holding static index
// i (an empty node for a renderer that is missing); the dynamic renderers follow.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Modules/Occlusion/Public/OcclusionModule.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Utilities/dynamic_array.h"

class BaseRenderer;

class RendererScene
{
public:
    enum : uint8_t
    {
        kVisibleNow = 1,
        kVisibleLastFrame = 2,
        kBecameVisibleSent = 4,
    };

    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // The new node's index, or -1 while the scene is locked (the renderer is queued).
    int32_t AddRenderer(BaseRenderer& renderer);
    // Swap-removes the node and moves the last renderer's handle; while locked, marks it removed.
    // Returns the renderer that was there; an invalid handle logs "Invalid SceneHandle".
    BaseRenderer* RemoveRenderer(int32_t handle);
    // Forgets a renderer queued while locked (its entry stays, empty).
    void RemoveFromPendingAdd(BaseRenderer& renderer);
    bool IsPendingAdd(const BaseRenderer& renderer) const;

    // Nested: each lock must be matched by an unlock.
    void SetLocked(bool locked);
    bool IsLocked() const { return m_IterationLock > 0; }
    // Lets the renderers queued while locked register, then drops the removed nodes (highest handle
    // first), then lets the queued renderers whose own node was among them register again.
    void ApplyPendingChanges();
    // The same, then, when the occlusion data or the loaded scenes changed, lays out the static
    // prefix again (not while locked: it stays due). Cameras call it before they cull.
    void ApplyPendingChangesAndRebuild();
    void SetOcclusionDirty() { m_OcclusionDirty = true; }
    bool IsOcclusionDirty() const { return m_OcclusionDirty; }
    // The occlusion data the static prefix follows, null when none (or once it was destroyed).
    const OcclusionData* GetOcclusionData() const;
    // The occlusion system's buffer for that data.
    const void* GetOcclusionQueryData() const { return m_OcclusionQueryData; }

    void BeginCulling() { SetLocked(true); }
    // Unlocks and, once no lock remains, applies the pending changes.
    void EndCulling();
    bool IsCulling() const { return IsLocked(); }
    // Intermediate renderers drawn by every camera.
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }

    int32_t GetCount() const { return int32_t(m_Nodes.size()); }
    // Renderers baked into occlusion data come first; without such data there are none.
    int32_t GetStaticCount() const { return m_StaticCount; }
    int32_t GetDynamicCount() const { return GetCount() - m_StaticCount; }
    SceneNode& GetNode(int32_t handle) { return m_Nodes[size_t(handle)]; }
    SceneNode* GetNodes() { return m_Nodes.data(); }
    AABB* GetBoundsArray() { return m_Bounds.data(); }
    const AABB& GetBounds(int32_t handle) const { return m_Bounds[size_t(handle)]; }
    uint8_t GetVisibility(int32_t handle) const { return m_Visibility[size_t(handle)]; }
    // The label the node, bounds, visibility and pending arrays allocate under.
    MemLabelId GetArrayLabel() const { return m_Nodes.get_memory_label(); }

    // Marks the listed nodes visible this frame (static indices, then dynamic ones counted from the
    // first dynamic node) and tells renderers that were not visible last frame.
    void NotifyVisible(const int32_t* staticIndices, size_t staticCount, const int32_t* dynamicIndices,
        size_t dynamicCount);
    // Once per frame after rendering: tells renderers visible last frame only, rolls the frame bits,
    // then applies the pending changes.
    void NotifyInvisibleAndApply();

private:
    // The scene's entry in the engine's visible-renderers callback list.
    static void OnVisibleRenderers(void* self, RendererScene& culled, const int32_t* staticIndices, size_t staticCount,
        const int32_t* dynamicIndices, size_t dynamicCount);
    void SwapRemove(int32_t handle);
    void ClearOcclusion();
    void RebuildStaticPrefix();
    void PermuteStaticNodes();

    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    struct PendingAdd
    {
        BaseRenderer* renderer;  // null once forgotten
        // False for a renderer whose node is pending removal: it registers after the removals.
        bool add;
    };
    void RegisterPending(bool add);

    dynamic_array<PendingAdd> m_PendingAdd;
    dynamic_array<int32_t> m_PendingRemovals;
    // The renderers of the pending removals, compared only.
    dynamic_array<const BaseRenderer*> m_PendingRemovedRenderers;
    IntermediateRenderers m_IntermediateRenderers;
    int32_t m_IterationLock;
    int32_t m_StaticCount;
    const OcclusionData* m_OcclusionHandle;
    int32_t m_OcclusionDataID;
    void* m_OcclusionQueryData;
    bool m_OcclusionDirty;
};

RendererScene& GetRendererScene();
// Marks the scene's static prefix due for a rebuild; nothing before it is made or once it is gone.
void SetRendererSceneOcclusionDirty();

// The total static renderer count of the entries (the size of the data's static table).
int32_t GetOcclusionStaticRendererCount(const OcclusionSceneEntry* entries, int32_t count);
// The entry of the scene with that 16-byte identifier, or null.
const OcclusionSceneEntry* FindOcclusionSceneEntry(const OcclusionSceneEntry* entries, int32_t count,
    const uint8_t* sceneGUID);
