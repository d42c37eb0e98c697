// The repairs of a game object's component list after loading: repeated and missing entries,
// broken back references, and a single Transform at the front.
#include <algorithm>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    const char* const kRepairSource = "Runtime/BaseClasses/GameObject";
}

// The full repair, which may add or merge transforms; the base class's checks run first.
void GameObject::CheckConsistency()
{
    Super::CheckConsistency();
    RepairComponentList(false);
}

void GameObject::RepairAlone()
{
    RepairComponentList(true);
}

// Sorting brings repeats together without comparing every pair. IDs 7, 9, 7, 7 sort to 7 at places
// 0, 2, 3 and 9 at place 1; places 2 and 3 are dropped, and 7, 9 remain in their old order.
// Several empty slots form one run with ID 0, so one of them is left for the caller to remove.
void GameObject::RemoveDuplicateComponentEntries()
{
    // Sorted by instance ID (0 for an empty slot), then by place: each run's first is the entry kept.
    struct Listed
    {
        int32_t id;
        uint32_t index;
        bool operator<(const Listed& other) const { return id != other.id ? id < other.id : index < other.index; }
    };
    const size_t count = m_Component.size();
    dynamic_array<Listed> listed(kMemTempAlloc);
    listed.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        listed[i] = Listed{m_Component[i].component ? m_Component[i].component->GetInstanceID() : 0, uint32_t(i)};
    std::sort(listed.begin(), listed.end());
    // The kept entries that had repeats, with how many, told in the list's order.
    dynamic_array<std::pair<uint32_t, uint32_t>> repeated(kMemTempAlloc);
    // Stays empty until the first repeat is found, so a list without repeats costs no flags.
    dynamic_array<uint8_t> dropped(kMemTempAlloc);
    for (size_t run = 0; run < count;)
    {
        size_t end = run + 1;
        while (end < count && listed[end].id == listed[run].id)
            ++end;
        if (end - run > 1)
        {
            if (dropped.empty())
                dropped.resize_initialized(count, uint8_t(0));
            repeated.push_back(std::make_pair(listed[run].index, uint32_t(end - run - 1)));
            for (size_t k = run + 1; k < end; ++k)
                dropped[listed[k].index] = 1;
        }
        run = end;
    }
    if (repeated.empty())
        return;
    // Runs were found in ID order; sorting by the kept entry's place puts the messages in list
    // order, one for each dropped entry.
    std::sort(repeated.begin(), repeated.end());
    for (const std::pair<uint32_t, uint32_t>& kept : repeated)
    {
        const ClassDescriptor* type = RuntimeTypeIndexToType(uint32_t(m_Component[kept.first].typeIndex));
        for (uint32_t k = 0; k < kept.second; ++k)
            LogFormattedWithMode(kLogModeError, kRepairSource, __LINE__, GetInstanceID(),
                "Object %s (named '%s') has multiple entries of the same %s component. Removing it!", GetClassName(),
                GetName(), type ? type->className : "");
    }
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
        if (!dropped[i])
            m_Component[kept++] = m_Component[i];
    m_Component.resize_uninitialized(kept);
}

// The order of the steps matters: empty and unavailable entries go before the back references are
// read, since that loop uses each component without a null test, and the type indices are
// refreshed before EnsureSingleTransform picks out transforms by them.
void GameObject::RepairComponentList(bool alone)
{
    // Entries listing the same component twice: the later ones go.
    RemoveDuplicateComponentEntries();
    // Components that could not be loaded. Alone, the listed components may not be entered yet: one
    // that was read is there.
    size_t kept = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int32_t id = m_Component[i].component ? m_Component[i].component->GetInstanceID() : 0;
        if (alone ? m_Component[i].component != nullptr : Object::IsObjectAvailable(id))
            m_Component[kept++] = m_Component[i];
        else
            LogFormattedWithMode(kLogModeError, kRepairSource, __LINE__, GetInstanceID(),
                "Component could not be loaded when loading game object. Cleaning up!");
    }
    m_Component.resize_uninitialized(kept);
    RefreshComponentTypeIndices();
    // Back references.
    kept = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = m_Component[i].component;
        GameObject* owner = component->GetGameObjectPtr();
        // A component that names no owner is taken over by the object that lists it. One that
        // names another object stays with that object and only leaves this list.
        if (owner == nullptr)
        {
            component->SetGameObjectInternal(this);
            LogFormattedWithMode(kLogModeError, kRepairSource, __LINE__, GetInstanceID(),
                "Component (%s) has a broken GameObject reference. Fixing!", component->GetClassName());
        }
        else if (owner != this)
        {
            LogFormattedWithMode(kLogModeError, kRepairSource, __LINE__, GetInstanceID(),
                "Component (%s) added to multiple GameObjects! Removing it!", component->GetClassName());
            continue;
        }
        m_Component[kept++] = m_Component[i];
    }
    // Adopting a component leaves the entries as they were; the list counts as changed only when
    // one was dropped.
    if (kept != m_Component.size())
    {
        m_Component.resize_uninitialized(kept);
        ComponentListChanged();
    }
    // Alone, a transform that names this object but is not listed may not have been repaired yet.
    if (alone)
        return;
    if (!EnsureSingleTransform())
    {
        if (IsPersistent())
            LogFormattedWithMode(kLogModeError, kRepairSource, __LINE__, GetInstanceID(),
                "Prefab has multiple Transform components! Removing them automatically would not be safe.");
        else
            LogFormattedWithMode(kLogModeError, kRepairSource, __LINE__, GetInstanceID(),
                "GameObject has multiple Transform components! Merged into single one.");
    }
}

void GameObject::DropMergedTransform(size_t index)
{
    // Out of the list, it no longer names this object as its own: else it would keep pointing here
    // after this object is destroyed without it. It stays alive; the load it came with still holds it.
    Component* merged = m_Component[index].component;
    if (merged->GetGameObjectPtr() == this)
        merged->SetGameObjectInternal(nullptr);
    // Copied before the erase, because ComponentErased needs the entry after it has left the list.
    const ComponentPair erased = m_Component[index];
    m_Component.erase(m_Component.begin() + index);
    ComponentErased(index, erased);
}

// Returns false when more than one transform was found, merged or not. A persistent object is left
// unchanged in that case; otherwise one transform ends up at the front. Adding a missing one
// returns true, so the caller reports no duplicates.
bool GameObject::EnsureSingleTransform()
{
    const ClassDescriptor* transformType = TypeOf<Transform>();
    int first = -1;
    bool several = false;
    bool mergedDiffering = false;
    for (size_t i = 0; i < m_Component.size();)
    {
        // One unsigned comparison for "Transform or derived from it". If Transform had index 10
        // and a count of 2, then 10 and 11 give 0 and 1 and pass, while 9 wraps to a huge number
        // and fails.
        if (uint32_t(m_Component[i].typeIndex) - transformType->runtimeTypeIndex >= transformType->descendantCount)
        {
            ++i;
            continue;
        }
        if (first < 0)
        {
            first = int(i);
            ++i;
            continue;
        }
        several = true;
        if (IsPersistent())
            return false;
        Transform* c = static_cast<Transform*>(m_Component[i].component);
        Transform* f = static_cast<Transform*>(m_Component[first].component);
        // Same class: the first one keeps its own values and takes over the children only. After
        // one merge of differing classes any further transform is handled this way too, so that
        // the values already copied are not overwritten. The index stays put, as the erase moved
        // the next entry into it.
        if (c->GetType() == f->GetType() || mergedDiffering)
        {
            MergeTransforms(c, f, false);
            DropMergedTransform(i);
            continue;
        }
        mergedDiffering = true;
        // The more derived class (the rectangle transform) wins and takes the other's values.
        if (f->GetType() != transformType)
        {
            MergeTransforms(c, f, true);
            DropMergedTransform(i);
        }
        else
        {
            // The later one wins here and the first is erased, so the winner moves down by one. In
            // T, A, R with first = 0 and i = 2, the list becomes A, R, the kept one is at 1, and i
            // = 2 already stands past it.
            MergeTransforms(f, c, true);
            DropMergedTransform(size_t(first));
            first = int(i) - 1;
        }
    }
    if (first < 0)
    {
        LogFormattedWithMode(kLogModeError, kRepairSource, __LINE__, GetInstanceID(),
            "Transform component could not be found on game object. Adding one!");
        Transform* transform = static_cast<Transform*>(AddComponent(*this, transformType));
        RuntimeSceneManager& manager = GetRuntimeSceneManager();
        // The new transform belongs among the roots of the last loaded scene. It leaves its
        // present scene's roots before it joins the others, so that it is not listed in two
        // scenes.
        if (transform && manager.GetLoadedSceneCount() > 0)
        {
            LudexScene* last = manager.GetLoadedScenes().back();
            LudexScene* current = transform->GetSceneInternal();
            if (last && current != last)
            {
                if (current)
                    LudexScene::RemoveRoot(*transform);
                LudexScene::AddRoot(*last, *transform);
                MoveGameObjectToScene(*this, last, current);
            }
        }
        // Neither -1 (not listed) nor 0 (already in front) needs a move.
        const int index = GetComponentIndex(transform);
        if (index > 0)
            MoveComponentToFront(size_t(index));
        return true;
    }
    if (first > 0)
        MoveComponentToFront(size_t(first));
    return !several;
}

// Erase and insert keep the order of the others: A, B, T becomes T, A, B. The entries that stood
// before it all change their index, so the list is reported as changed as a whole.
void GameObject::MoveComponentToFront(size_t index)
{
    const ComponentPair pair = m_Component[index];
    m_Component.erase(m_Component.begin() + index);
    m_Component.insert(m_Component.begin(), pair);
    ComponentListChanged();
}

// Rewires the parent, child and scene links by hand, with the hierarchy storage released first and
// built again at the end. The source ends without parent or children but stays alive; taking it
// out of its game object is the caller's part.
void MergeTransforms(Transform* source, Transform* target, bool copyValues)
{
    source->ReleaseHierarchyStorage();
    target->ReleaseHierarchyStorage();
    // A target below the source or one of its children leaves its parent first: taking the source's
    // children would make them its ancestors (a cycle that no walk to the root leaves).
    Transform::TransformComList& children = source->GetChildrenInternal();
    // Looks for the source or one of its listed children among the target's ancestors. The child
    // list is searched as well because in damaged data a child's parent link need not lead back to
    // the source.
    bool below = false;
    for (Transform* above = target->GetParent(); above && !below; above = above->GetParent())
        below = above == source || std::find(children.begin(), children.end(), above) != children.end();
    if (below)
    {
        Transform::TransformComList& siblings = target->GetParent()->GetChildrenInternal();
        siblings.erase(std::remove(siblings.begin(), siblings.end(), target), siblings.end());
        target->SetParentInternal(nullptr);
    }
    // Roots and values are read before the links change: once the source is detached, its old root
    // could no longer be reached from it.
    Transform* sourceRoot = &source->GetRoot();
    Transform* targetRoot = &target->GetRoot();
    const Vector3f position = source->GetSerializedPosition();
    const Quaternionf rotation = source->GetSerializedRotation();
    const Vector3f scale = source->GetSerializedScale();

    // A target above the source keeps its place: the source's place is below it.
    bool targetAbove = false;
    for (Transform* above = source->GetParent(); above && !targetAbove; above = above->GetParent())
        targetAbove = above == target;
    LudexScene* sourceScene = source->GetSceneInternal();
    if (!targetAbove && sourceScene != target->GetSceneInternal())
    {
        if (target->GetSceneInternal())
            LudexScene::RemoveRoot(*target);
        if (sourceScene)
            LudexScene::AddRoot(*sourceScene, *target);
    }
    if (Transform* parent = source->GetParent())
    {
        source->SetParentInternal(nullptr);
        Transform::TransformComList& siblings = parent->GetChildrenInternal();
        for (size_t i = 0; i < siblings.size(); ++i)
        {
            if (siblings[i] != source)
                continue;
            // The target takes the source's slot, so the order among siblings holds: A, source, B
            // becomes A, target, B. As a child it no longer belongs among its scene's roots. A
            // target that has a parent, or is an ancestor of the source, stays where it is and the
            // source is just removed.
            if (target->GetParent() == nullptr && !targetAbove)
            {
                if (target->GetSceneInternal())
                    LudexScene::RemoveRoot(*target);
                siblings[i] = target;
                target->SetParentInternal(parent);
            }
            else
                siblings.erase(siblings.begin() + i);
            break;
        }
    }
    Transform::TransformComList& targetChildren = target->GetChildrenInternal();
    for (Transform* child : children)
    {
        // The target must not become its own child, and a child it already lists must not be
        // listed twice.
        if (child == target)
            continue;
        bool present = false;
        for (Transform* t : targetChildren)
            present |= t == child;
        if (present)
            continue;
        child->SetParentInternal(target);
        targetChildren.push_back(child);
    }
    children.clear();

    if (copyValues)
    {
        target->SetSerializedTRS(position, rotation, scale);
        // A rectangle transform also keeps an anchored position, which takes x and y of the
        // source's position: (3, 4, 5) gives (3, 4).
        if (UI::RectTransform* rect = dynamic_ludex_cast<UI::RectTransform>(target))
            rect->SetAnchoredPositionWithoutNotification(Vector2f(position.x, position.y));
    }
    // Storage for the target's tree comes first. The two old roots may belong to other trees whose
    // storage was released above, so each gets its own only if it still has none. A source that
    // was its own root is passed over, as it is on its way out.
    target->CreateHierarchyForTree();
    if (!sourceRoot->HasHierarchy() && sourceRoot != source)
        sourceRoot->CreateHierarchyForTree();
    if (!targetRoot->HasHierarchy())
        targetRoot->CreateHierarchyForTree();
}
