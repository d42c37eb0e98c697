// The base of every renderer component: materials, sorting, shadow and probe flags, and the
// bookkeeping that keeps a renderer in the renderer scene and the renderer update manager exactly
// while it is enabled, allowed by its owner and its game object is active.
#pragma once

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Utilities/dynamic_array.h"

class LODGroup;
struct SharedPropertySheet;
class Material;
class Transform;

class Renderer : public Component, public BaseRenderer
{
    LUDEX_DECLARE_OBJECT(Renderer, Component)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    Renderer(RendererType type, MemLabelId label, ObjectCreationMode mode);
    ~Renderer() override;

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    void WillDestroy() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int32_t deactivateMode) override;
    bool HasEnabledProperty() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    void BecameVisible() override;
    void BecameInvisible() override;
    void SendWillRenderObject() override;
    int32_t GetOwnerInstanceID() const override { return GetInstanceID(); }
    virtual void OnAddedToScene() {}
    virtual void OnRemovedFromScene() {}
    int32_t GetLayer() const override;
    // The part of a node every renderer shares: transform and LOD fade, instance ID, probes and
    // materials.
    // Draw data and callbacks stay empty for the derived class to set.
    int32_t AddAsRenderNode(RenderNodeQueue& queue) override;
    // The same filling; `onJob`: off the main thread, taking only materials whose shared data is
    // current (the caller checked AreMaterialsReady).
    int32_t AddRendererRenderNode(RenderNodeQueue& queue, bool onJob);
    // The node's light and reflection probe data for the renderer's anchor, starting the tetrahedron
    // search where the last one ended, with the queue's probe data (none: nothing is sampled).
    void FillRendererRenderNodeProbes(RenderNodeQueue& queue, RenderNode& node);
    int32_t GetMaterialCount() const override { return int32_t(m_Materials.size()); }
    int32_t GetMaterial(int32_t index) const override { return m_Materials[size_t(index)]; }
    // No bounds check: callers size the list first.
    virtual void SetMaterial(int32_t instanceID, int32_t index)
    {
        MarkNodeInputsChanged();
        m_Materials[size_t(index)] = instanceID;
    }
    virtual void OnSortingChanged(bool forceGroupUpdate);

    void RefreshSceneState(bool forceGroupUpdate) override;

    void SetMaterialCount(int32_t count);

    // The renderer-wide sheet of values that override its materials', made on first call; to be
    // written into: while render nodes or a threaded device hold the sheet, the renderer takes a
    // copy first.
    SharedPropertySheet* GetOrCreateCustomProperties();
    SharedPropertySheet* GetCustomProperties() const { return m_CustomProperties; }
    bool HasPerMaterialProperties() const { return !m_PerMaterialProperties.empty(); }
    // Drops the renderer's own property sheet (render nodes still holding it keep their reference).
    void ReleasePropertyBlock();
    // One slot's own sheet (the renderer takes a reference; null clears it); the list grows to the
    // material count when it was empty. Slots without one use the renderer-wide sheet.
    void SetPerMaterialProperties(int32_t slot, SharedPropertySheet* sheet);
    SharedPropertySheet* GetPerMaterialProperties(int32_t slot) const;
    // The node's sheets: the renderer-wide one alone when no slot has its own, else one per slot;
    // the node takes a reference on each.
    void FillPerMaterialProperties(RenderNodeQueue& queue, RenderNode& node) const;
    // The slot's material as this renderer's own copy, stored in the slot (the list grows to
    // index + 1 slots when shorter). Null only when no material can be made.
    Material* GetInstantiatedMaterial(int32_t index, bool quiet);
    void SetSortingLayerID(int32_t uniqueID);
    int32_t GetSortingLayerID() const;
    // The stored unique ID, as loaded.
    int32_t GetSerializedSortingLayerID() const { return m_SortingLayerID; }
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    void SetSortingOrder(int16_t order);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetShadowCastingMode(uint32_t mode);
    void SetReceiveShadows(bool receive)
    {
        SetRendererFlagBits(kReceiveShadowsBit, receive ? uint32_t(kReceiveShadowsBit) : 0u);
    }
    void SetStaticBatchInfo(uint16_t first, uint16_t count)
    {
        MarkNodeInputsChanged();
        m_StaticBatchInfo = StaticBatchInfo{first, count};
    }
    void ClearStaticBatchInfo();
    // Drawn as part of a statically combined mesh.
    bool IsPartOfStaticBatch() const { return m_StaticBatchInfo.subMeshCount > 0; }
    void SetStaticBatchRoot(Transform* root);
    void SetAllowedByOwner(bool allowed);
    bool IsAllowedByOwner() const { return m_AllowedByOwner; }

    // Marks the renderer's transform data stale (local bounds included) while it is registered.
    void SetTransformDirty();
    void EnsureTransformUpToDate();
    const AABB& GetWorldAABB();
    const AABB& GetLocalAABB();
    const TransformInfo& GetTransformInfo();

    // The game object's transform; for a statically batched renderer the batch root's, or the
    // identity transform when the root is unset or gone.
    Transform& GetTransformForRendering() const;
    Matrix4x4f GetWorldMatrixForRendering() const;
    Transform& GetTransform() const;
    static Transform& GetIdentityTransform();
    // The identity transform when it has been made, else null.
    static Transform* FindIdentityTransform();

    void SetProbeAnchor(Transform* anchor);
    int32_t GetProbeAnchorInstanceID() const { return m_ProbeAnchor.GetInstanceID(); }
    // 0 off, 1 blend probes, 2 proxy volume, 3 explicit probe, 4 custom.
    void SetLightProbeUsage(uint32_t usage) { SetRendererFlagBits(kLightProbeMask, (usage & 7u) << kLightProbeShift); }
    int32_t GetLightProbeTetIndex() const { return m_LightProbeTetIndex; }
    // The game object whose light probe proxy volume lights this renderer when its own has none.
    GameObject* GetLightProbeVolumeOverride() const;
    void SetLightProbeVolumeOverride(GameObject* go);
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group);

    bool IsInScene() const { return m_SceneHandle != -1; }
    int32_t GetTextureStreamingIndex() const { return m_TextureStreamingIndex; }
    void SetTextureStreamingIndex(int32_t index) { m_TextureStreamingIndex = index; }
    int32_t GetLastTransformUpdateFrame() const override { return m_LastTransformUpdateFrame; }
    void SetLastTransformUpdateFrame(int32_t frame)
    {
        MarkNodeInputsChanged();
        m_LastTransformUpdateFrame = frame;
    }

    // How many of the game object's renderers are in the renderer scene.
    static int32_t GetSceneRendererCount(int32_t gameObjectInstanceID);
    static int32_t GetParentHierarchySystem();

protected:
    // Local bounds of the renderer's geometry; read on the main thread only.
    virtual AABB ComputeLocalAABB() const { return AABB(); }
    // Whether this renderer, of that instance ID, still exists: scripts told that it left the view
    // (on leaving the scene, also from an awake) may have destroyed it.
    bool StillExists(int32_t instanceID) const { return Object::FindInstanceIDInMemory(instanceID, false) == this; }

private:
    void UpdateSceneRegistration();
    bool ShouldBeInScene() const;
    void AddToScene();
    void RemoveFromScene();
    void WriteNodeFlags();
    void UpdateLODInfoInScene();
    // Resizes a non-empty per-slot sheet list to the material count, releasing the dropped slots.
    void FitPerMaterialProperties();
    bool NeedsWillRenderObject() const;

    dynamic_array<int32_t> m_Materials;
    PPtr<Transform> m_StaticBatchRoot;
    int32_t m_LightProbeTetIndex;
    PPtr<Transform> m_ProbeAnchor;
    PPtr<Transform> m_PreviousProbeAnchor;
    PPtr<GameObject> m_LightProbeVolumeOverride;
    LODGroup* m_LODGroup;
    SharedPropertySheet* m_CustomProperties;
    dynamic_array<SharedPropertySheet*> m_PerMaterialProperties;
    int32_t m_TextureStreamingIndex;  // -1 while texture streaming does not track it
    bool m_Enabled;
    bool m_AllowedByOwner;
    int32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int16_t m_SortingLayer;
};

// The key render queues sort by: (layer + 32768) mod 65536 high, (order + 32768) low.
inline uint32_t MakeRendererSortingKey(int32_t sortingLayer, int16_t sortingOrder)
{
    return (uint32_t((sortingLayer + 32768) & 0xFFFF) << 16) | uint32_t((int32_t(sortingOrder) + 32768) & 0xFFFF);
}
