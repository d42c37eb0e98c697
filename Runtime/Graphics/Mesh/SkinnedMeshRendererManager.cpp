/*
 * Flattens the transforms between a key transform and a renderer's bones into a list, so bone
 * matrices come from one forward pass. AddRenderer builds the list, links the slot into a hash
 * chain by key and asks the change dispatch for events. OnHierarchyChanged turns those events into
 * dirty bits, and CalculateSlotBoneMatrices reads the list. Initialize has to come before
 * AddRenderer, because interest is skipped while a system is unregistered.
 */
#include "Runtime/Graphics/Mesh/SkinnedMeshRendererManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/hash_set.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
    // Plain movement needs no mark: CalculateSlotBoneMatrices reads local transforms afresh on
    // each call, so only cached indices and parent links can go stale.
    constexpr uint32_t kWatchedEvents = kHierarchyEventAccessChanged | kHierarchyEventChildrenChanged |
        kHierarchyEventParentChanged | kHierarchyEventDestroyed | kHierarchyEventTransformReplaced;

    void OnHierarchyChanged(const TransformAccess* accesses, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const Transform* owner = accesses[i].hierarchy->owners[accesses[i].index];
            if (owner != nullptr)
                GetSkinnedMeshRendererManager().MarkTransformChanged(*owner);
        }
    }

    // Does nothing for a null transform, so RemoveSlot can pass a reference that no longer
    // resolves.
    void SetInterest(int32_t system, Transform* transform, bool interested)
    {
        if (transform == nullptr || system == -1)
            return;
        const TransformAccess access = transform->GetTransformAccess();
        if (access.hierarchy != nullptr)
            GetTransformHierarchyChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, system,
                interested);
    }
}

SkinnedMeshRendererManager::SkinnedMeshRendererManager()
{
    for (int32_t& head : m_Buckets)
        head = -1;
}

SkinnedMeshRendererManager::~SkinnedMeshRendererManager()
{
    for (SlotRecord* record : m_Slots)
        LUDEX_DELETE(record, kMemRenderer);
}

void SkinnedMeshRendererManager::Initialize()
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    // The -1 tests keep a second call from registering twice. Both systems share one callback and
    // so one way of marking.
    if (m_RendererSystem == -1)
        m_RendererSystem = dispatch.RegisterSystem("SkinnedMeshRenderer", kWatchedEvents, &OnHierarchyChanged);
    if (m_KeySystem == -1)
        m_KeySystem = dispatch.RegisterSystem("SkinnedMeshRendererKey", kWatchedEvents, &OnHierarchyChanged);
}

void SkinnedMeshRendererManager::Cleanup()
{
    // Slots go while both systems are still registered, because RemoveSlot withdraws interest
    // through their handles. Removal never shortens m_Slots, so the index loop stays good.
    for (int32_t slot = 0; slot < int32_t(m_Slots.size()); ++slot)
        if (m_Slots[slot] != nullptr)
            RemoveRenderer(*m_SlotRenderers[slot]);
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    if (m_RendererSystem != -1)
        dispatch.UnregisterSystem(m_RendererSystem);
    if (m_KeySystem != -1)
        dispatch.UnregisterSystem(m_KeySystem);
    // The removed slots' dirty marks go too: no slot is left for them to stand for.
    for (uint32_t& word : m_DirtyBits)
        word = 0u;
    m_DirtyCount = 0;
}

uint32_t SkinnedMeshRendererManager::BucketOf(int32_t keyInstanceID)
{
    // The mask works as a modulo only while kBucketCount is a power of two: 1024 - 1 keeps the low
    // ten bits.
    return core::HashInteger32(uint32_t(keyInstanceID)) & (kBucketCount - 1);
}

// For key K with child A and grandchild B, and bones {B, A}: the climb from B collects B, A, then
// K is added. Read backwards, this stores K, A, B with parents -1, 0, 1. Bone A adds no entry, and
// boneEntries becomes 2, 1.
bool SkinnedMeshRendererManager::BuildList(SlotRecord& record, const SkinnedMeshRendererData& renderer, Transform& key)
{
    record.hierarchy = key.GetTransformAccess().hierarchy;
    dynamic_array<const Transform*> entries;
    dynamic_array<const Transform*> chain;
    bool valid = record.hierarchy != nullptr;
    auto entryOf = [&entries](const Transform* t) -> int32_t {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == t)
                return int32_t(i);
        return -1;
    };
    for (const PPtr<Transform>& bone : renderer.bones)
    {
        Transform* t = bone;
        chain.clear();
        // Stops at the key or above the topmost transform; the parent of the last one collected
        // tells which. The chain is empty for a null bone and for the key itself.
        for (const Transform* walk = t; walk != nullptr && walk != &key; walk = walk->GetParent())
            chain.push_back(walk);
        if (t == nullptr || (chain.empty() ? t != &key : chain.back()->GetParent() != &key))
        {
            // Missing or outside the key's subtree: the slot cannot stand for it.
            valid = false;
            record.boneEntries.push_back(-1);
            continue;
        }
        chain.push_back(&key);
        for (size_t i = chain.size(); i-- > 0;)
        {
            if (entryOf(chain[i]) != -1)
                continue;
            // The parent is next in the chain and was handled one step earlier, so its entry
            // exists. Only the key, last in the chain, gets -1.
            const int32_t parent = i + 1 < chain.size() ? entryOf(chain[i + 1]) : -1;
            entries.push_back(chain[i]);
            record.transformIndices.push_back(chain[i]->GetTransformAccess().index);
            record.parentEntries.push_back(parent);
        }
        record.boneEntries.push_back(entryOf(t));
    }
    return valid;
}

int32_t SkinnedMeshRendererManager::AddRenderer(SkinnedMeshRendererData& renderer, Transform& key)
{
    if (renderer.managerSlot != -1)
        return -1;
    int32_t slot = 0;
    while (slot < int32_t(m_Slots.size()) && m_Slots[slot] != nullptr)
        ++slot;
    if (slot == int32_t(m_Slots.size()))
    {
        m_Slots.push_back(nullptr);
        m_SlotRenderers.push_back(nullptr);
        m_NextLinks.push_back(-1);
        if ((uint32_t(slot) >> 5) >= m_DirtyBits.size())
            m_DirtyBits.push_back(0u);
    }
    SlotRecord* record = LUDEX_NEW(SlotRecord, kMemRenderer)();
    record->valid = BuildList(*record, renderer, key);
    record->keyInstanceID = key.GetInstanceID();
    record->keyTransform = PPtr<Transform>(&key);
    record->rendererTransform = PPtr<Transform>(renderer.renderingTransform);
    m_Slots[slot] = record;
    // The address is kept and RemoveSlot writes through it, so the renderer data must stay in
    // place while it has a slot. Record and renderer are stored before the slot is linked, since
    // FindFirstSlot dereferences the record of each slot it walks.
    m_SlotRenderers[slot] = &renderer;
    renderer.managerSlot = slot;

    const uint32_t bucket = BucketOf(record->keyInstanceID);
    // Link updates are ordered stores: a reader walking a chain sees a whole link.
    __atomic_store_n(&m_NextLinks[slot], m_Buckets[bucket], __ATOMIC_SEQ_CST);
    __atomic_store_n(&m_Buckets[bucket], slot, __ATOMIC_SEQ_CST);
    // A reused slot number may still carry the mark RemoveRenderer left on it.
    ClearDirty(slot);
    SetKeyInterest(&key, true);
    SetRendererInterest(renderer.renderingTransform, true);
    return slot;
}

void SkinnedMeshRendererManager::RemoveRenderer(SkinnedMeshRendererData& renderer)
{
    if (renderer.managerSlot == -1)
        return;
    // Marked first, as RemoveSlot resets managerSlot to -1. The mark outlives the slot and stays
    // in the dirty count until the number is reused or Cleanup runs.
    SetDirty(renderer.managerSlot);
    RemoveSlot(renderer.managerSlot);
}

void SkinnedMeshRendererManager::RemoveSlot(int32_t slot)
{
    if (slot < 0 || slot >= int32_t(m_Slots.size()) || m_Slots[slot] == nullptr)
        return;
    SlotRecord* record = m_Slots[slot];
    const uint32_t bucket = BucketOf(record->keyInstanceID);
    bool keyShared = false;
    // Pointing at the link itself lets the bucket head and a middle link be unlinked alike. The
    // walk goes on after unlinking, to find whether another slot has the same key.
    int32_t* link = &m_Buckets[bucket];
    while (*link != -1)
    {
        if (*link == slot)
        {
            __atomic_store_n(link, m_NextLinks[slot], __ATOMIC_SEQ_CST);
            continue;
        }
        keyShared |= m_Slots[*link]->keyInstanceID == record->keyInstanceID;
        link = &m_NextLinks[*link];
    }
    __atomic_store_n(&m_NextLinks[slot], -1, __ATOMIC_SEQ_CST);
    // Slots with the same key share its interest; dropping it while one remains would end that
    // slot's change events.
    if (!keyShared)
        SetKeyInterest(record->keyTransform, false);
    SetRendererInterest(record->rendererTransform, false);
    if (SkinnedMeshRendererData* renderer = m_SlotRenderers[slot])
        renderer->managerSlot = -1;
    LUDEX_DELETE(record, kMemRenderer);
    m_Slots[slot] = nullptr;
    m_SlotRenderers[slot] = nullptr;
}

int32_t SkinnedMeshRendererManager::FindFirstSlot(int32_t keyInstanceID) const
{
    // Different keys can share a bucket, hence the ID test. GetNextSlot makes no such test, so its
    // callers must compare IDs themselves.
    for (int32_t slot = m_Buckets[BucketOf(keyInstanceID)]; slot != -1; slot = m_NextLinks[slot])
        if (m_Slots[slot]->keyInstanceID == keyInstanceID)
            return slot;
    return -1;
}

const SkinnedMeshRendererManager::SlotRecord* SkinnedMeshRendererManager::GetSlotRecord(int32_t slot) const
{
    return slot >= 0 && slot < int32_t(m_Slots.size()) ? m_Slots[slot] : nullptr;
}

void SkinnedMeshRendererManager::SetDirty(int32_t slot)
{
    // Slot 37 is bit 5 of word 1. The count moves only when the bit changes, so marking twice
    // counts once.
    uint32_t& word = m_DirtyBits[uint32_t(slot) >> 5];
    const uint32_t bit = 1u << (uint32_t(slot) & 31);
    if ((word & bit) == 0)
        ++m_DirtyCount;
    word |= bit;
}

void SkinnedMeshRendererManager::ClearDirty(int32_t slot)
{
    uint32_t& word = m_DirtyBits[uint32_t(slot) >> 5];
    const uint32_t bit = 1u << (uint32_t(slot) & 31);
    if ((word & bit) != 0)
        --m_DirtyCount;
    word &= ~bit;
}

void SkinnedMeshRendererManager::MarkTransformChanged(const Transform& transform)
{
    // Scans the whole table because the buckets index keys only, not rendering transforms.
    for (int32_t slot = 0; slot < int32_t(m_Slots.size()); ++slot)
    {
        const SlotRecord* record = m_Slots[slot];
        if (record != nullptr &&
            (record->keyInstanceID == transform.GetInstanceID() ||
                record->rendererTransform.GetInstanceID() == transform.GetInstanceID()))
            SetDirty(slot);
    }
}

// The key's own local matrix is part of the walk, so root is the frame above the key: for K, A, B
// the result for B is root x K x A x B. The slot must be occupied and its list usable, as neither
// the valid flag nor the dirty bit is tested here.
void SkinnedMeshRendererManager::CalculateSlotBoneMatrices(int32_t slot, const Matrix4x4f& root, Matrix4x4f* out,
    int32_t count) const
{
    const SlotRecord& record = *m_Slots[slot];
    dynamic_array<Matrix4x4f> world(kMemTempAlloc);
    world.resize_initialized(record.transformIndices.size());
    for (size_t i = 0; i < record.transformIndices.size(); ++i)
    {
        const TransformTRS trs = record.hierarchy->GetLocalTRS(record.transformIndices[i]);
        Matrix4x4f local;
        local.SetTRS(trs.position.ToVector(), trs.rotation.ToQuaternion(), trs.scale.ToVector());
        const int32_t parent = record.parentEntries[i];
        // Parents precede their children in the list, so world[parent] is already computed.
        MultiplyMatrices4x4(parent == -1 ? root : world[parent], local, world[i]);
    }
    for (int32_t bone = 0; bone < count; ++bone)
    {
        const int32_t entry = record.boneEntries[bone];
        out[bone] = entry == -1 ? Matrix4x4f::identity : world[entry];
    }
}

void SkinnedMeshRendererManager::SetKeyInterest(Transform* transform, bool interested)
{
    SetInterest(m_KeySystem, transform, interested);
}

void SkinnedMeshRendererManager::SetRendererInterest(Transform* transform, bool interested)
{
    SetInterest(m_RendererSystem, transform, interested);
}

SkinnedMeshRendererManager& GetSkinnedMeshRendererManager()
{
    static SkinnedMeshRendererManager manager;
    return manager;
}
