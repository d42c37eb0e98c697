/*
 * Gives the renderers under a top-level group one shared group id and rising orders. The setters
 * only mark a group dirty; Recompute climbs to the topmost enclosing group and has RankMembers
 * walk that whole tree. Groups refer to one another by manager index, with kNoGroup standing for
 * none. Detaching takes the id off the renderers and marks them and the groups below dirty, so
 * that the remaining groups can rank them again.
 */
#include "Runtime/2D/Sorting/SortingGroup.h"

#include <algorithm>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Transform/Transform.h"

// No stored form yet: groups are made at run time.
LUDEX_IMPLEMENT_CLASS(SortingGroup, Behaviour, 1100, "")

namespace
{
    // Unlike CollectMembers, this also reaches the renderers below nested groups.
    void CollectGroupRenderers(SortingGroup& group, bool includeInactive, dynamic_array<Renderer*>& out)
    {
        dynamic_array<Component*> found(kMemTempAlloc);
        GetComponentsInChildren(group.GetGameObject(), includeInactive, TypeOf<Renderer>(), found);
        for (Component* component : found)
            out.push_back(static_cast<Renderer*>(component));
    }

    // A renderer or a nested group, ranked among its group's other members by its key.
    struct GroupMember
    {
        uint32_t key;
        // Exactly one of renderer and group is set, and RankMembers tells the two kinds apart by
        // group.
        Renderer* renderer;
        SortingGroup* group;
    };

    SortingGroup* RegisteredGroupOn(GameObject& go)
    {
        SortingGroup* group = go.QueryComponent<SortingGroup>();
        // A disabled or unregistered group counts as absent, so the renderers below it join the
        // group above directly.
        if (group == nullptr || !group->IsActiveAndEnabled() || !group->GetEnabled() ||
            group->GetIndex() == SortingGroupManager::kNoGroup)
            return nullptr;
        return group;
    }

    // The active renderers on the transform's game object and below it, in hierarchy order; a child
    // carrying a registered group joins as that group alone.
    void CollectMembers(Transform& transform, bool isGroupRoot, dynamic_array<GroupMember>& out)
    {
        GameObject* go = transform.GetGameObjectPtr();
        if (go == nullptr || !go->IsActive())
            return;
        // The group being ranked must not be collected as its own member, or RankMembers would
        // call itself without end.
        if (!isGroupRoot)
        {
            if (SortingGroup* nested = RegisteredGroupOn(*go))
            {
                out.push_back({nested->GetSortKey(), nullptr, nested});
                return;
            }
        }
        for (int c = 0, n = go->GetComponentCount(); c < n; ++c)
        {
            Component* component = go->GetComponentAtIndex(c);
            if (component != nullptr && component->Is<Renderer>())
            {
                Renderer* renderer = static_cast<Renderer*>(component);
                out.push_back({renderer->GetSortingKey(), renderer, nullptr});
            }
        }
        for (int i = 0, n = transform.GetChildrenCount(); i < n; ++i)
            CollectMembers(transform.GetChild(i), false, out);
    }

    SortingGroup* EnclosingGroupOf(const SortingGroup& group)
    {
        // The search starts at the parent, so that a group is not found as its own enclosing
        // group.
        Transform* transform = group.GetGameObject().QueryTransform();
        Transform* parent = transform ? transform->GetParent() : nullptr;
        GameObject* go = parent ? parent->GetGameObjectPtr() : nullptr;
        return go ? SortingGroupManager::FindEnclosingGroup(*go) : nullptr;
    }
}

SortingGroup::SortingGroup(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_SortingLayer(0)
    , m_SortingOrder(0)
    , m_Dirty(0)
    , m_ParentIndex(SortingGroupManager::kNoGroup)
    , m_Index(SortingGroupManager::kNoGroup)
{
    m_ListNode.owner = this;
}

// The list node is part of this object, so it has to leave its list before the memory goes.
SortingGroup::~SortingGroup()
{
    if (m_ListNode.IsLinked())
        m_ListNode.Unlink();
}

bool SortingGroup::IsActiveAndEnabled() const
{
    return GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
}

void SortingGroup::AttachToManagers()
{
    if (SortingGroupManager* manager = SortingGroupManager::Get())
        manager->AddGroup(*this);
}

void SortingGroup::DetachFromManagers()
{
    // The group leaves the manager first, so the renderers and groups that ReleaseRenderers marks
    // dirty are marked after its removal.
    if (SortingGroupManager* manager = SortingGroupManager::Get())
        manager->RemoveGroup(*this);
    ReleaseRenderers();
}

void SortingGroup::SetSortingLayerValue(int16_t value)
{
    m_SortingLayer = value;
    if (SortingGroupManager* manager = SortingGroupManager::Get())
        manager->MarkGroupDirty(m_Index);
}

void SortingGroup::SetSortingOrder(int16_t order)
{
    m_SortingOrder = order;
    if (SortingGroupManager* manager = SortingGroupManager::Get())
        manager->MarkGroupDirty(m_Index);
}

void SortingGroup::Recompute()
{
    if (m_ListNode.IsLinked())
        m_ListNode.Unlink();
    // Cleared before the early return, so an unregistered group is not left marked.
    m_Dirty = 0;
    if (m_Index == SortingGroupManager::kNoGroup || GetGameObjectPtr() == nullptr)
        return;
    // A nested group is ranked as one member of the group above it: the top-level group ranks
    // the whole tree again.
    SortingGroup* parent = EnclosingGroupOf(*this);
    m_ParentIndex = parent ? parent->GetIndex() : SortingGroupManager::kNoGroup;
    SortingGroup* root = this;
    // With A above B above C, recomputing C records B as its parent, then climbs through B to A,
    // and A ranks all three groups.
    while (parent != nullptr)
    {
        root = parent;
        parent = EnclosingGroupOf(*root);
    }
    root->m_ParentIndex = SortingGroupManager::kNoGroup;
    uint32_t rank = 0;
    root->RankMembers(root->m_Index, rank);
}

// The rank is passed by reference and runs on through nested groups, so their renderers stay
// together. With a renderer of key 5, a nested group of key 10 holding two renderers, and a
// renderer of key 20, the ranks are 0, 1 and 2, then 3, all under the root's index.
void SortingGroup::RankMembers(uint32_t rootIndex, uint32_t& rank)
{
    Transform* transform = GetGameObject().QueryTransform();
    if (transform == nullptr)
        return;
    dynamic_array<GroupMember> members(kMemTempAlloc);
    CollectMembers(*transform, true, members);
    // Hierarchy order where the keys are equal.
    std::stable_sort(members.begin(), members.end(), [](const GroupMember& a, const GroupMember& b) {
        return a.key < b.key;
    });
    for (const GroupMember& member : members)
    {
        if (member.group != nullptr)
        {
            // The manager's walk may still visit it; its dirty byte is cleared here.
            member.group->m_ParentIndex = m_Index;
            member.group->m_Dirty = 0;
            member.group->RankMembers(rootIndex, rank);
            continue;
        }
        Renderer& renderer = *member.renderer;
        for (int32_t slot = 0; slot < renderer.GetSortingGroupSlotCount(); ++slot)
        {
            renderer.SetSortingGroupID(slot, rootIndex);
            // The order is capped at 4095, so renderers ranked beyond that share the last value.
            // The slots of one renderer share one rank, which advances per renderer.
            renderer.SetSortingGroupOrder(slot, std::min(rank, 0xFFFu));
        }
        ++rank;
    }
}

void SortingGroup::ReleaseRenderers()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    // Inactive renderers are included, because they may still carry an id from when they were
    // active.
    CollectGroupRenderers(*this, true, renderers);
    SortingGroupManager* manager = SortingGroupManager::Get();
    for (Renderer* renderer : renderers)
    {
        for (int32_t slot = 0; slot < renderer->GetSortingGroupSlotCount(); ++slot)
            renderer->SetSortingGroupID(slot, SortingGroupManager::kNoGroup);
        // An enclosing group takes them at its next recompute.
        if (manager)
            manager->MarkRendererDirty(*renderer);
    }
    // Groups below take their own place again: top-level, or nested in an enclosing group.
    dynamic_array<Component*> groups(kMemTempAlloc);
    GetComponentsInChildren(GetGameObject(), true, TypeOf<SortingGroup>(), groups);
    for (Component* component : groups)
    {
        // The search also returns this group, which is detaching and must not be queued again.
        if (component != this && manager)
            manager->MarkGroupDirty(static_cast<SortingGroup*>(component)->GetIndex());
    }
}
