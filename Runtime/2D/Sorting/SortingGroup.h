// The component that makes the renderers below it sort as one unit (SortingGroupManager). Its
// renderers are ranked by their own sorting keys, in hierarchy order where the keys are equal. A
// group inside another is ranked among the outer group's renderers by its own key and keeps its
// renderers together there; every renderer of the tree carries the top-level group's index.
#pragma once

#include <cstdint>

#include "Runtime/2D/Sorting/SortingGroupManager.h"
#include "Runtime/GameObjects/Behaviour.h"

class SortingGroup : public Behaviour
{
    LUDEX_DECLARE_OBJECT(SortingGroup, Behaviour)
public:
    SortingGroup(MemLabelId label, ObjectCreationMode mode);
    ~SortingGroup() override;

    void AttachToManagers() override;
    void DetachFromManagers() override;

    virtual bool IsActiveAndEnabled() const;
    // Leaves the dirty list, finds the group's parent group and ranks the renderers of the whole
    // tree under the top-level group, handing each that group's index and its rank.
    virtual void Recompute();

    int16_t GetSortingLayerValue() const { return m_SortingLayer; }
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingLayerValue(int16_t value);
    void SetSortingOrder(int16_t order);
    uint32_t GetSortKey() const { return SortingGroupManager::MakeSortKey(m_SortingLayer, m_SortingOrder); }

    uint32_t GetIndex() const { return m_Index; }
    void SetIndex(uint32_t index) { m_Index = index; }
    uint32_t GetParentIndex() const { return m_ParentIndex; }
    bool IsDirty() const { return m_Dirty != 0; }
    void SetDirty(bool dirty) { m_Dirty = dirty ? 1 : 0; }
    SortingGroupListNode& GetListNode() { return m_ListNode; }

private:
    // Every renderer below the group gets no group, and an enclosing group, if any, is marked.
    void ReleaseRenderers();
    // Ranks the members below the group from `rank` on, nested groups in their place.
    void RankMembers(uint32_t rootIndex, uint32_t& rank);

    int16_t m_SortingLayer;
    int16_t m_SortingOrder;
    uint8_t m_Dirty;
    uint32_t m_ParentIndex;
    uint32_t m_Index;
    SortingGroupListNode m_ListNode;
};
