#include "Runtime/2D/Sorting/SortingGroup.h"

#include <algorithm>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Renderer.h"

// No stored form yet: groups are made at run time.
LUDEX_IMPLEMENT_CLASS(SortingGroup, Behaviour, 1100, "")

namespace
{
    void CollectGroupRenderers(SortingGroup& group, bool includeInactive, dynamic_array<Renderer*>& out)
    {
        dynamic_array<Component*> found(kMemTempAlloc);
        GetComponentsInChildren(group.GetGameObject(), includeInactive, TypeOf<Renderer>(), found);
        for (Component* component : found)
            out.push_back(static_cast<Renderer*>(component));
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
    m_Dirty = 0;
    if (m_Index == SortingGroupManager::kNoGroup || GetGameObjectPtr() == nullptr)
        return;
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    CollectGroupRenderers(*this, false, renderers);
    // Hierarchy order where the renderers' own keys are equal.
    std::stable_sort(renderers.begin(), renderers.end(), [](const Renderer* a, const Renderer* b) {
        return a->GetSortingKey() < b->GetSortingKey();
    });
    uint32_t rank = 0;
    for (Renderer* renderer : renderers)
    {
        for (int32_t slot = 0; slot < renderer->GetSortingGroupSlotCount(); ++slot)
        {
            renderer->SetSortingGroupID(slot, m_Index);
            renderer->SetSortingGroupOrder(slot, std::min(rank, 0xFFFu));
        }
        ++rank;
    }
}

void SortingGroup::ReleaseRenderers()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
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
}
