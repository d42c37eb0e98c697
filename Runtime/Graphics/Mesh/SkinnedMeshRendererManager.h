// Slots of the skinned mesh renderers whose bones are walked from one key transform: a cached list
// of the transforms between the key and the bones, a dirty bit per slot (set when the hierarchy
// changed under it, and the list must not be trusted), and chains of slots per key instance ID.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"

class Transform;
struct SkinnedMeshRendererData;

class SkinnedMeshRendererManager
{
public:
    static constexpr uint32_t kBucketCount = 1024;

    struct SlotRecord
    {
        TransformHierarchy* hierarchy = nullptr;
        // Entries in walking order, each after its parent: index within the hierarchy and the entry
        // index of its parent (-1 for the top entry).
        dynamic_array<int32_t> transformIndices;
        dynamic_array<int32_t> parentEntries;
        // For each bone, its entry.
        dynamic_array<int32_t> boneEntries;
        bool valid = false;
        int32_t keyInstanceID = 0;
        // By reference: either may be destroyed while the slot lives (its change dirties the slot).
        PPtr<Transform> keyTransform;
        PPtr<Transform> rendererTransform;
    };

    SkinnedMeshRendererManager();
    ~SkinnedMeshRendererManager();
    SkinnedMeshRendererManager(const SkinnedMeshRendererManager&) = delete;
    SkinnedMeshRendererManager& operator=(const SkinnedMeshRendererManager&) = delete;

    // Registers the two hierarchy change systems; Cleanup unregisters them.
    void Initialize();
    void Cleanup();
    int32_t GetRendererSystem() const { return m_RendererSystem; }
    int32_t GetKeySystem() const { return m_KeySystem; }

    // Gives the renderer a clean slot whose list runs from key down to each of its bones; the slot is
    // invalid when a bone is missing or outside key's subtree. -1 when it already has a slot.
    int32_t AddRenderer(SkinnedMeshRendererData& renderer, Transform& key);
    void RemoveRenderer(SkinnedMeshRendererData& renderer);
    void RemoveSlot(int32_t slot);

    // First slot keyed by the instance ID, -1 for none; GetNextSlot follows the chain.
    int32_t FindFirstSlot(int32_t keyInstanceID) const;
    int32_t GetNextSlot(int32_t slot) const { return m_NextLinks[slot]; }
    const SlotRecord* GetSlotRecord(int32_t slot) const;
    SkinnedMeshRendererData* GetSlotRenderer(int32_t slot) const { return m_SlotRenderers[slot]; }

    bool IsDirty(int32_t slot) const { return (m_DirtyBits[uint32_t(slot) >> 5] >> (uint32_t(slot) & 31)) & 1u; }
    void SetDirty(int32_t slot);
    void ClearDirty(int32_t slot);
    uint32_t GetDirtyCount() const { return m_DirtyCount; }
    // Marks every slot keyed by the transform, or drawing with it, dirty.
    void MarkTransformChanged(const Transform& transform);

    // Walks the slot's list from root: each entry is its parent's matrix x its local matrix; writes
    // the first count bones' matrices (count at most the slot's bones).
    void CalculateSlotBoneMatrices(int32_t slot, const Matrix4x4f& root, Matrix4x4f* out, int32_t count) const;

    static uint32_t BucketOf(int32_t keyInstanceID);

private:
    void SetKeyInterest(Transform* transform, bool interested);
    void SetRendererInterest(Transform* transform, bool interested);
    bool BuildList(SlotRecord& record, const SkinnedMeshRendererData& renderer, Transform& key);

    dynamic_array<SlotRecord*> m_Slots;
    dynamic_array<SkinnedMeshRendererData*> m_SlotRenderers;
    dynamic_array<uint32_t> m_DirtyBits;
    uint32_t m_DirtyCount = 0;
    int32_t m_Buckets[kBucketCount];
    dynamic_array<int32_t> m_NextLinks;
    int32_t m_RendererSystem = -1;
    int32_t m_KeySystem = -1;
};

// The process's one manager.
SkinnedMeshRendererManager& GetSkinnedMeshRendererManager();
