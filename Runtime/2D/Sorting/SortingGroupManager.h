// The engine's sorting groups: every renderer below a group in the transform hierarchy sorts as
// one unit with the group's layer, order and position. Renderers report sorting changes; once a
// frame the changed groups recompute and a table with one entry per top-level group is rebuilt,
// which cameras copy before sorting. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;
class Renderer;
class SortingGroup;

struct SortingGroupSortData
{
    Vector3f position;
    Vector3f unused;  // always zero
    uint32_t sortKey;
};

// A node of the manager's intrusive list of dirty groups; a node linked nowhere points to itself.
struct SortingGroupListNode
{
    SortingGroupListNode* next = this;
    SortingGroupListNode* previous = this;
    SortingGroup* owner = nullptr;

    bool IsLinked() const { return next != this; }
    void Unlink()
    {
        previous->next = next;
        next->previous = previous;
        next = previous = this;
    }
};

class SortingGroupManager
{
public:
    enum : uint32_t
    {
        kNoGroup = 0xFFFFF
    };

    static void Create();
    static void Destroy();
    // Null before Create and after Destroy.
    static SortingGroupManager* Get();
    // True while the manager holds a group (its update has work): the player loop's word.
    static const bool* GetAnyGroupsWord();

    // ((layer + 32768) mod 65536) << 16 | (order + 32768).
    static uint32_t MakeSortKey(int16_t sortingLayerValue, int16_t sortingOrder);

    // The nearest group at or above the game object that is active, enabled and registered.
    static SortingGroup* FindEnclosingGroup(GameObject& start);

    void MarkRendererDirty(Renderer& renderer);
    // An index of kNoGroup or past the group count is ignored.
    void MarkGroupDirty(uint32_t groupIndex);
    void Update();
    void CopySortingData(dynamic_array<SortingGroupSortData>& out) const;

    // Registration of the groups: the index is the group's place in the list; removing swaps the
    // last group into the hole.
    void AddGroup(SortingGroup& group);
    void RemoveGroup(SortingGroup& group);
    size_t GetGroupCount() const { return m_Groups.size(); }
    SortingGroup* GetGroup(uint32_t index) const { return index < m_Groups.size() ? m_Groups[index] : nullptr; }
    const dynamic_array<SortingGroupSortData>& GetSortingData() const { return m_SortingData; }
    bool IsDirtyListEmpty() const { return !m_DirtyGroups.IsLinked(); }

    SortingGroupManager();

private:
    dynamic_array<SortingGroup*> m_Groups;
    dynamic_array<SortingGroupSortData> m_SortingData;
    SortingGroupListNode m_DirtyGroups;
};
