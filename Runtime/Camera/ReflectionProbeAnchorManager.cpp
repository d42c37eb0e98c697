/*
 * Keeps a reference-counted cache of world positions for anchor transforms, keyed by instance ID.
 * The first AddAnchor for an ID looks up the transform and registers interest in it with two
 * change dispatchers; an ID whose transform is not in memory waits in m_Unresolved. UpdateAnchors
 * retries the waiting IDs and then pulls transform changes, which rewrite the cached positions.
 * Hierarchy events put an anchor back among the waiting IDs, so the next update looks it up
 * afresh. One shared instance exists between Initialize and Cleanup.
 */
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // Returns a reference to the pointer itself, so Initialize and Cleanup can assign through it.
    ReflectionProbeAnchorManager*& AnchorManagerSlot()
    {
        static ReflectionProbeAnchorManager* s_Manager = nullptr;
        return s_Manager;
    }

    // Loaded objects only: anchors never load anything.
    Transform* LoadedTransform(int32_t instanceID)
    {
        return dynamic_ludex_cast<Transform>(Object::FindInstanceIDInMemory(instanceID, false));
    }

    void HierarchyChanged(const TransformAccess* accesses, uint32_t count)
    {
        // This callback receives no user pointer, so it fetches the manager through the accessor,
        // which answers null once Cleanup has cleared the slot.
        if (ReflectionProbeAnchorManager* manager = GetReflectionProbeAnchorManager())
            manager->OnHierarchyChanged(accesses, count);
    }

    // userData is the manager that UpdateAnchors passes. The job index is not needed because a
    // call touches only the entries of the transforms it was given.
    void TransformsChanged(void* userData, uint32_t /*jobIndex*/, const TransformAccess* accesses, const uint64_t*,
        uint32_t count)
    {
        static_cast<ReflectionProbeAnchorManager*>(userData)->OnTransformsChanged(accesses, count);
    }

    // The world position from the hierarchy's local values: scaled, rotated and moved by each ancestor.
    Vector3f WorldPosition(const TransformAccess& access)
    {
        const TransformHierarchy& h = *access.hierarchy;
        // A transform's own rotation and scale do not move its own origin, so only its local
        // position enters the sum.
        Vector3f position = Vector3f(h.localPositions[access.index].x, h.localPositions[access.index].y,
            h.localPositions[access.index].z);
        // Walks up to the root, whose parent index is negative. Scale must come before rotation
        // and rotation before the offset: a local x of 1 under an unrotated parent with scale 2 at
        // x = 5 gives 1 * 2 + 5 = 7.
        for (int32_t i = h.parentIndex[access.index]; i >= 0; i = h.parentIndex[i])
        {
            const TransformTRS trs = h.GetLocalTRS(i);
            const Vector3f scaled(position.x * trs.scale.x, position.y * trs.scale.y, position.z * trs.scale.z);
            const Quaternionf rotation(trs.rotation.x, trs.rotation.y, trs.rotation.z, trs.rotation.w);
            position = RotateVectorByQuat(rotation, scaled) + Vector3f(trs.position.x, trs.position.y, trs.position.z);
        }
        return position;
    }
}

ReflectionProbeAnchorManager::ReflectionProbeAnchorManager() : m_Unresolved(kMemRenderer), m_Anchors(kMemRenderer) {}

void ReflectionProbeAnchorManager::Initialize()
{
    if (AnchorManagerSlot() != nullptr)
        return;
    ReflectionProbeAnchorManager* manager = LUDEX_NEW(ReflectionProbeAnchorManager, kMemRenderer)();
    manager->m_ChangeSystem = GetTransformChangeDispatch().RegisterSystem("ReflectionProbeAnchorManager::kChangeSystem",
        1);
    // Destroyed and released entries, and entries moved to another hierarchy (a new parent).
    manager->m_HierarchyChangeSystem = GetTransformHierarchyChangeDispatch().RegisterSystem(
        "ReflectionProbeAnchorManager::kHierarchyChangeSystem",
        kHierarchyEventDestroyed | kHierarchyEventStorageReleased | kHierarchyEventAccessChanged, &HierarchyChanged);
    // Published last, so code that gets the manager from the accessor finds both system handles
    // already set.
    AnchorManagerSlot() = manager;
}

void ReflectionProbeAnchorManager::Cleanup()
{
    ReflectionProbeAnchorManager* manager = AnchorManagerSlot();
    if (manager == nullptr)
        return;
    // The slot is emptied first, so the accessor answers null during the teardown. Both systems
    // are unregistered before the delete because the dispatchers would otherwise keep calling for
    // a manager that is gone.
    AnchorManagerSlot() = nullptr;
    GetTransformChangeDispatch().UnregisterSystem(manager->m_ChangeSystem);
    GetTransformHierarchyChangeDispatch().UnregisterSystem(manager->m_HierarchyChangeSystem);
    LUDEX_DELETE(manager, kMemRenderer);
}

ReflectionProbeAnchorManager* GetReflectionProbeAnchorManager()
{
    return AnchorManagerSlot();
}

// The two flags belong together: one reports moves, which refresh the cached position, the other
// reports destruction or a new hierarchy, which forces a new lookup. A transform without a
// hierarchy has no entry to flag.
void ReflectionProbeAnchorManager::SetInterest(Transform& transform, bool interested) const
{
    const TransformAccess access = transform.GetTransformAccess();
    if (access.hierarchy == nullptr)
        return;
    if (m_ChangeSystem >= 0)
        GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_ChangeSystem, interested);
    if (m_HierarchyChangeSystem >= 0)
        GetTransformHierarchyChangeDispatch().SetSystemInterested(*access.hierarchy, access.index,
            m_HierarchyChangeSystem, interested);
}

// Changes the record only on success. It leaves m_Unresolved alone, so the caller must add or
// remove the ID there to keep the set in step with the record's flag.
bool ReflectionProbeAnchorManager::Resolve(int32_t instanceID, AnchorRecord& record)
{
    Transform* transform = LoadedTransform(instanceID);
    if (transform == nullptr)
        return false;
    SetInterest(*transform, true);
    record.position = transform->GetPosition();
    record.unresolved = 0;
    return true;
}

void ReflectionProbeAnchorManager::AddAnchor(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    // operator[] creates a missing record with a count of 0, which is how the next test recognises
    // a first registration. Later calls for the same ID only raise the count.
    AnchorRecord& record = m_Anchors[instanceID];
    if (record.referenceCount == 0 && !Resolve(instanceID, record))
    {
        record.unresolved = 1;
        m_Unresolved.insert(instanceID);
    }
    ++record.referenceCount;
}

void ReflectionProbeAnchorManager::RemoveAnchor(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    auto it = m_Anchors.find(instanceID);
    if (it == m_Anchors.end())
        return;
    // With two users the count goes from 2 to 1 and the record stays; the next call brings it to 0
    // and the record goes.
    if (--it->second.referenceCount > 0)
        return;
    // A waiting anchor has no interest flags to clear, only its place in the waiting set. A
    // resolved one must have its flags cleared, or its changes would still be reported.
    if (it->second.unresolved != 0)
        m_Unresolved.erase(instanceID);
    else if (Transform* transform = LoadedTransform(instanceID))
        SetInterest(*transform, false);
    m_Anchors.erase(it);
}

void ReflectionProbeAnchorManager::UpdateAnchors()
{
    // Finished IDs are gathered first and erased after the loop, because erasing from the set
    // while iterating over it would disturb the iteration.
    dynamic_array<int32_t> resolved(kMemTempAlloc);
    for (int32_t id : m_Unresolved)
    {
        // An ID that no longer has a record is dropped from the waiting set as well.
        auto it = m_Anchors.find(id);
        if (it == m_Anchors.end())
            resolved.push_back(id);
        else if (Resolve(id, it->second))
            resolved.push_back(id);
    }
    for (int32_t id : resolved)
        m_Unresolved.erase(id);
    // The mask has one bit per system, so handle 3 gives 8. The check keeps a handle of -1 out of
    // the shift, and the 64-bit 1 allows handles above 31.
    if (m_ChangeSystem >= 0)
        GetTransformChangeDispatch().VisitChangedTransforms(uint64_t(1) << m_ChangeSystem, &TransformsChanged, this);
}

void ReflectionProbeAnchorManager::OnTransformsChanged(const TransformAccess* accesses, uint32_t count)
{
    // Each visited transform writes only its own entry.
    for (uint32_t i = 0; i < count; ++i)
    {
        const Transform* transform = accesses[i].hierarchy->owners[accesses[i].index];
        if (transform == nullptr)
            continue;
        // find, unlike operator[], cannot insert, so the map keeps its layout while changes are
        // being visited.
        auto it = m_Anchors.find(transform->GetInstanceID());
        if (it != m_Anchors.end())
            it->second.position = WorldPosition(accesses[i]);
    }
}

void ReflectionProbeAnchorManager::OnHierarchyChanged(const TransformAccess* accesses, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = accesses[i].hierarchy->owners[accesses[i].index];
        if (transform == nullptr)
            continue;
        // Interest is cleared on the entry named by the event. Resolve sets it again on whichever
        // entry the transform occupies at the next UpdateAnchors.
        if (m_ChangeSystem >= 0)
            GetTransformChangeDispatch().SetSystemInterested(*accesses[i].hierarchy, accesses[i].index, m_ChangeSystem,
                false);
        if (m_HierarchyChangeSystem >= 0)
            GetTransformHierarchyChangeDispatch().SetSystemInterested(*accesses[i].hierarchy, accesses[i].index,
                m_HierarchyChangeSystem, false);
        const int32_t id = transform->GetInstanceID();
        // The reference count is left as it is, since the users have not let go of the anchor. The
        // last cached position also stays readable until the new lookup.
        m_Anchors[id].unresolved = 1;
        m_Unresolved.insert(id);
    }
}

const ReflectionProbe* ReflectionProbeAnchorManager::GetAnchorBounds(const Transform* anchor,
    const AABB& rendererBounds, AABB& outBounds, int64_t& outProbeIndex, int32_t& outImportance) const
{
    // These defaults are the complete answer for a null anchor: the renderer's own bounds and no
    // probe.
    outBounds = rendererBounds;
    outProbeIndex = -1;
    outImportance = -1;
    if (anchor == nullptr)
        return nullptr;
    const GameObject* go = anchor->GetGameObjectPtr();
    const ReflectionProbe* probe = go != nullptr ? go->QueryComponent<ReflectionProbe>() : nullptr;
    // Only a cube probe that already has a data index can stand in for the selection. outBounds
    // then remains the renderer's own.
    if (probe != nullptr && probe->GetProbeType() == kReflectionProbeTypeCube && probe->dataIndex != -1)
    {
        outProbeIndex = int16_t(probe->dataIndex);
        outImportance = probe->GetImportance();
        return probe;
    }
    // Only the centre moves, the size stays. Extents of 1 with an anchor at x = 10 give a box from
    // 9 to 11 on x, wherever the renderer stands.
    outBounds = AABB(GetAnchorPosition(*anchor), rendererBounds.GetExtent());
    return nullptr;
}

Vector3f ReflectionProbeAnchorManager::GetAnchorPosition(const Transform& anchor) const
{
    // An anchor no renderer registered has no cached position: its transform's own.
    auto it = m_Anchors.find(anchor.GetInstanceID());
    return it != m_Anchors.end() ? it->second.position : anchor.GetPosition();
}

bool ReflectionProbeAnchorManager::IsAnchor(const Transform& transform) const
{
    // Also true for an anchor that is still waiting to be resolved, since its record exists from
    // the first AddAnchor.
    return m_Anchors.find(transform.GetInstanceID()) != m_Anchors.end();
}
