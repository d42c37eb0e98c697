/*
 * Keeps the registered sorting groups in a dense array, where a group's position is the index its
 * renderers carry, and links the groups that need recomputing in a circular list headed by
 * m_DirtyGroups. Changes reach MarkGroupDirty from renderers, from registration and from index
 * moves. Update then drains the list through Recompute and refreshes the table that
 * CopySortingData hands out. Table and array share their indices, so removing a group has to
 * renumber the one moved into its place.
 */
#include "Runtime/2D/Sorting/SortingGroupManager.h"

#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    SortingGroupManager* s_SortingGroupManager = nullptr;
    // The manager exists and holds a group.
    bool s_AnySortingGroups = false;

    void CreateSortingGroupManager(void*)
    {
        SortingGroupManager::Create();
    }
    void DestroySortingGroupManager(void*)
    {
        SortingGroupManager::Destroy();
    }
    RegisterRuntimeInitializeAndCleanup s_SortingGroupManagerRegistration(&CreateSortingGroupManager,
        &DestroySortingGroupManager);
}

// Climbs one candidate at a time: a group that is inactive, disabled or not registered is passed
// over and the search resumes above it.
SortingGroup* SortingGroupManager::FindEnclosingGroup(GameObject& start)
{
    GameObject* go = &start;
    while (go != nullptr)
    {
        SortingGroup* group = static_cast<SortingGroup*>(FindAncestorComponent(*go, TypeOf<SortingGroup>()));
        if (group == nullptr)
            return nullptr;
        if (group->IsActiveAndEnabled() && group->GetEnabled() && group->GetIndex() != SortingGroupManager::kNoGroup)
            return group;
        // The search restarts at the parent of the rejected group's object; starting from that
        // object again would find the same group forever.
        Transform* parent = group->GetGameObject().QueryTransform();
        parent = parent ? parent->GetParent() : nullptr;
        go = parent ? parent->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

void SortingGroupManager::Create()
{
    if (s_SortingGroupManager == nullptr)
        s_SortingGroupManager = LUDEX_NEW(SortingGroupManager, kMemManager)();
}

void SortingGroupManager::Destroy()
{
    LUDEX_DELETE(s_SortingGroupManager, kMemManager);
    s_SortingGroupManager = nullptr;
    s_AnySortingGroups = false;
}

const bool* SortingGroupManager::GetAnyGroupsWord()
{
    return &s_AnySortingGroups;
}

SortingGroupManager* SortingGroupManager::Get()
{
    return s_SortingGroupManager;
}

SortingGroupManager::SortingGroupManager() : m_Groups(kMemDynamicArray), m_SortingData(kMemDynamicArray) {}

uint32_t SortingGroupManager::MakeSortKey(int16_t sortingLayerValue, int16_t sortingOrder)
{
    // Adding 32768 maps the signed range onto 0 to 65535 in the same order, so a plain unsigned
    // comparison ranks by layer first and order second. Layer 0 with order 0 gives 0x80008000;
    // layer -1 with order 5 gives 0x7FFF8005, which sorts below it.
    const uint32_t layer = uint32_t(int32_t(sortingLayerValue) + 32768) & 0xFFFFu;
    const uint32_t order = uint32_t(int32_t(sortingOrder) + 32768) & 0xFFFFu;
    return (layer << 16) | order;
}

// A renderer that already carries a group index marks that group without a hierarchy search.
// Otherwise the nearest usable group above it is marked, and with none the renderer is reset to
// ungrouped in all its slots.
void SortingGroupManager::MarkRendererDirty(Renderer& renderer)
{
    const uint32_t groupIndex = renderer.GetSortingGroupID(0);
    if (groupIndex != kNoGroup)
    {
        MarkGroupDirty(groupIndex);
        return;
    }
    GameObject* go = renderer.GetGameObjectPtr();
    if (SortingGroup* group = go ? FindEnclosingGroup(*go) : nullptr)
    {
        MarkGroupDirty(group->GetIndex());
        return;
    }
    for (int32_t slot = 0; slot < renderer.GetSortingGroupSlotCount(); ++slot)
        renderer.SetSortingGroupID(slot, kNoGroup);
}

void SortingGroupManager::MarkGroupDirty(uint32_t groupIndex)
{
    if (groupIndex == kNoGroup || groupIndex >= m_Groups.size())
        return;
    SortingGroup& group = *m_Groups[groupIndex];
    group.SetDirty(true);
    if (group.GetIndex() == kNoGroup)
        return;
    SortingGroupListNode& node = group.GetListNode();
    // A group already at the head stays put; one linked further back is taken out and moved to the
    // front.
    if (m_DirtyGroups.next == &node)
        return;
    // Unlinking first joins the old neighbours, which would otherwise still point at a node that
    // has moved.
    if (node.IsLinked())
        node.Unlink();
    node.owner = &group;
    node.next = m_DirtyGroups.next;
    node.previous = &m_DirtyGroups;
    // The old head must be relinked before the list head's next is overwritten. In an empty list
    // that old head is m_DirtyGroups itself, so the two nodes end up pointing at each other.
    m_DirtyGroups.next->previous = &node;
    m_DirtyGroups.next = &node;
}

void SortingGroupManager::Update()
{
    if (m_Groups.empty())
        return;
    for (SortingGroupListNode* node = m_DirtyGroups.next; node != &m_DirtyGroups;)
    {
        // Read before Recompute, which takes the node off the list; an unlinked node's next is the
        // node itself.
        SortingGroupListNode* next = node->next;
        node->owner->Recompute();
        node = next;
    }
    m_SortingData.resize_initialized(m_Groups.size());
    for (size_t i = 0; i < m_Groups.size(); ++i)
    {
        SortingGroup& group = *m_Groups[i];
        // Nested groups get no refreshed entry, since their renderers carry the top-level index.
        // Top-level groups are refreshed whether or not they were dirty, so the position follows
        // the transform.
        if (group.GetParentIndex() != kNoGroup)
            continue;
        SortingGroupSortData& data = m_SortingData[i];
        const Transform* transform = group.GetGameObject().QueryTransform();
        data.position = transform ? transform->GetPosition() : Vector3f(0, 0, 0);
        data.unused = Vector3f(0, 0, 0);
        data.sortKey = group.GetSortKey();
    }
}

void SortingGroupManager::CopySortingData(dynamic_array<SortingGroupSortData>& out) const
{
    out.assign(m_SortingData.begin(), m_SortingData.end());
}

void SortingGroupManager::AddGroup(SortingGroup& group)
{
    if (group.GetIndex() != kNoGroup)
        return;
    group.SetIndex(uint32_t(m_Groups.size()));
    m_Groups.push_back(&group);
    s_AnySortingGroups = this == s_SortingGroupManager;
    // Must follow the push_back, because MarkGroupDirty ignores an index past the group count.
    MarkGroupDirty(group.GetIndex());
}

// Fills the hole with the last group, so removal needs no shifting. With A, B, C at 0, 1, 2,
// removing A leaves C at 0 and B at 1. Removing C itself writes it over itself and pops it, and no
// other group is renumbered.
void SortingGroupManager::RemoveGroup(SortingGroup& group)
{
    const uint32_t index = group.GetIndex();
    if (index == kNoGroup || index >= m_Groups.size() || m_Groups[index] != &group)
        return;
    // The list node is a member of the group, so it has to leave the list before the group can go
    // away.
    if (group.GetListNode().IsLinked())
        group.GetListNode().Unlink();
    SortingGroup* last = m_Groups.back();
    m_Groups[index] = last;
    m_Groups.pop_back();
    if (this == s_SortingGroupManager)
        s_AnySortingGroups = !m_Groups.empty();
    group.SetIndex(kNoGroup);
    if (last != &group)
    {
        // The moved group's renderers carry its old index: they take the new one.
        last->SetIndex(index);
        MarkGroupDirty(index);
    }
}
