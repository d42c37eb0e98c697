// Re-parenting and sibling order: the component links, the hierarchy storage, the change
// notifications, the messages and the scene membership of roots are kept consistent together.
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
    const char* const kTransformSource = "Runtime/Transform/Transform";
    const uint32_t kBusyActivation = GameObject::kActivatingChildren | GameObject::kActivatingComponents |
        GameObject::kDeactivatingChildren | GameObject::kDeactivatingComponents;

    const char* GameObjectName(const Transform* t)
    {
        return t && t->GetGameObjectPtr() ? t->GetGameObjectPtr()->GetName() : "";
    }

    // A queued root transform gets its tree's hierarchy data built anew.
    void RebuildQueuedRoot(Object& object)
    {
        Transform* transform = dynamic_ludex_cast<Transform>(&object);
        if (transform && transform->GetParent() == nullptr)
            transform->CreateHierarchyForTree();
    }
    const bool s_RootTransformSet = (AwakeFromLoadQueue::SetRootTransformCallback(&RebuildQueuedRoot), true);

    bool IsDestroying(const Transform* t)
    {
        // Null gives false, so a move to the root, which has no new parent, passes this test.
        return t && t->GetGameObjectPtr() && t->GetGameObjectPtr()->IsDestroying();
    }

    bool IsActivating(const Transform* t)
    {
        return t && t->GetGameObjectPtr() && (t->GetGameObjectPtr()->GetActivationState() & kBusyActivation) != 0;
    }

    void RemoveFirst(Transform::TransformComList& list, const Transform* t)
    {
        // Erasing keeps the order of the remaining siblings, which has to match the depth-first
        // order of their entries in storage.
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i] == t)
            {
                list.erase(list.begin() + i);
                return;
            }
        }
    }

    void SendChildrenChanged(Transform* t)
    {
        if (t && t->GetGameObjectPtr())
        {
            MessageArgument argument;
            t->GetGameObjectPtr()->SendMessageAny(kOnTransformChildrenChanged, argument);
        }
    }
}

// World pose saved before a move that keeps it.
struct Transform::SavedWorldPose
{
    Vector3f position;
    Quaternionf rotation;
    Matrix3x3f scale;
    Vector3f rectPosition;
    Vector2f rectSize;
    bool isRect = false;
};

// Returns true without messages or a new sibling order when the parent is already set, and false
// when the move is refused. Otherwise the order matters: message, saved pose, component links,
// storage, change marks, events, messages, scene. The pose has to be read while the old parent is
// still in effect, and the later steps rely on links and storage that agree.
bool Transform::SetParent(Transform* newParent, bool worldPositionStays)
{
    Transform* const oldParent = m_Father;
    GetTransformAccess();
    if (newParent)
        newParent->GetTransformAccess();
    if (newParent == oldParent)
        return true;
    if (!CanSetParent(oldParent, newParent))
        return false;

    MessageArgument noArgument;
    SendTransformMessage(kOnBeforeTransformParentChanged, noArgument);

    // The messages may have run code; the storage is read again from here on.
    const bool hasStorage = HasHierarchy() && (!newParent || newParent->HasHierarchy());
    SavedWorldPose saved;
    // When hasStorage is false no pose is saved or restored, and worldPositionStays has no effect.
    if (worldPositionStays && hasStorage)
        SaveWorldPose(saved);
    LudexScene* const oldScene = GetScene();
    const bool becomesRoot = newParent == nullptr;

    TransformHierarchy* const oldHierarchy = m_TransformAccess.hierarchy;
    const int32_t insertAfter = RelinkToParent(oldParent, newParent, hasStorage);
    if (!hasStorage)
    {
        ReparentWithoutStorage(oldParent, newParent, oldHierarchy);
    }
    else
    {
        const uint32_t events = ReparentStorage(oldParent, newParent, *oldHierarchy, insertAfter);
        MarkMovedAndRestoreWorldPose(saved, worldPositionStays);
        DispatchReparentEvents(oldParent, newParent, events);
    }

    NotifyParentChanged(oldParent, newParent, noArgument);
    UpdateSceneAfterReparent(oldParent, becomesRoot, oldScene);
    return true;
}

// Refusals, each logged: a destroyed transform or parent, a parent being (de)activated, or a cycle.
bool Transform::CanSetParent(Transform* oldParent, Transform* newParent) const
{
    if (IsDestroying(this))
    {
        LogFormattedWithMode(kLogModeError, kTransformSource, __LINE__, GetInstanceID(),
            "Cannot set the parent of the GameObject '%s' while it is being destroyed.", GameObjectName(this));
        return false;
    }
    if (IsDestroying(newParent))
    {
        LogFormattedWithMode(kLogModeError, kTransformSource, __LINE__, GetInstanceID(),
            "Cannot set the parent of the GameObject '%s' while its new parent '%s' is being destroyed",
            GameObjectName(this), GameObjectName(newParent));
        return false;
    }
    if (IsActivating(oldParent) || IsActivating(newParent))
    {
        LogFormattedWithMode(kLogModeError, kTransformSource, __LINE__, GetInstanceID(),
            "Cannot set the parent of the GameObject '%s' while activating or deactivating the parent GameObject '%s'.",
            GameObjectName(this), GameObjectName(oldParent ? oldParent : newParent));
        return false;
    }
    // A cycle is logged as well: the script call returns nothing, so a silent refusal would look
    // like success to the script.
    for (const Transform* p = newParent; p; p = p->m_Father)
    {
        // Climbs from the new parent to the root; meeting this transform means a cycle. With A
        // over B over C, A.SetParent(C) visits C, B, A and is refused, while A.SetParent(A)
        // matches at once. A null parent skips the loop.
        if (p != this)
            continue;
        if (newParent == this)
            LogFormattedWithMode(kLogModeError, kTransformSource, __LINE__, GetInstanceID(),
                "Cannot set the parent of the GameObject '%s' to itself.", GameObjectName(this));
        else
            LogFormattedWithMode(kLogModeError, kTransformSource, __LINE__, GetInstanceID(),
                "Cannot set the parent of the GameObject '%s' to its own descendant '%s'.", GameObjectName(this),
                GameObjectName(newParent));
        return false;
    }
    return true;
}

void Transform::SaveWorldPose(SavedWorldPose& saved)
{
    saved.isRect = GetType() == TypeOf<UI::RectTransform>();
    GetPositionAndRotation(saved.position, saved.rotation);
    saved.scale = GetWorldRotationAndScale();
    if (saved.isRect)
        static_cast<UI::RectTransform*>(this)->SaveStateBeforeReparent(saved.rectPosition, saved.rectSize);
}

// Moves the component links; returns the storage entry the subtree goes after (-1 without storage).
int32_t Transform::RelinkToParent(Transform* oldParent, Transform* newParent, bool hasStorage)
{
    if (oldParent)
        RemoveFirst(oldParent->m_Side->children, this);
    TransformHierarchy* const oldHierarchy = m_TransformAccess.hierarchy;
    int32_t insertAfter = -1;
    if (newParent)
    {
        // New slots are needed just when the subtree enters another hierarchy; within one, its
        // entries are relinked. A transform without an old parent is the root of its own
        // hierarchy, so the one being left is not resized here and the caller's oldHierarchy stays
        // valid.
        if (hasStorage && (!oldParent || oldHierarchy != newParent->m_TransformAccess.hierarchy))
            newParent->EnsureHierarchyCapacity(uint32_t(oldHierarchy->subtreeSize[m_TransformAccess.index]));
        // Has to be an entry outside the moved subtree, because LinkRange uses it after that
        // subtree is unlinked. It is read when this transform has left the old parent's children
        // and not yet joined the new one's. Following the last descendant matches the push_back
        // below.
        if (hasStorage)
            insertAfter = newParent->GetLastDescendantIndex();
        newParent->m_Side->children.push_back(this);
    }
    m_Father = newParent;
    return insertAfter;
}

// A tree that is not awake yet has no storage: a subtree moved into it gives its storage up (the
// values go back to the serialized fields), one moved out of it joins on its own awake.
void Transform::ReparentWithoutStorage(Transform* oldParent, Transform* newParent, TransformHierarchy* oldHierarchy)
{
    // Old storage here means that the new parent has none, as hasStorage would be true otherwise.
    // In the opposite case, a subtree without storage under a parent that has it, the new parent's
    // tree is built anew.
    if (oldHierarchy)
    {
        TransformHierarchy& oldH = *oldHierarchy;
        const int32_t first = m_TransformAccess.index;
        const int32_t n = oldH.subtreeSize[first];
        const int32_t last = oldH.GetLastInSubtree(first);
        for (int32_t e = first, k = 0; k < n; ++k, e = oldH.nextInOrder[e])
        {
            // Values are written back before the pointer is cleared and the slots are freed. The
            // loop still finds its way because it uses oldH and first, not the cleared access.
            oldH.owners[e]->WriteBackTRS();
            oldH.owners[e]->m_TransformAccess.hierarchy = nullptr;
        }
        if (oldParent)
        {
            oldH.UnlinkRange(first, last);
            oldH.AddToSubtreeSizes(oldParent->m_TransformAccess.index, -n);
            oldH.FreeRange(first, last);
        }
        else
            DestroyTransformHierarchy(&oldH);
    }
    else if (newParent && newParent->HasHierarchy())
        newParent->CreateHierarchyForTree();
}

// Moves the subtree's entries within its hierarchy, into the new parent's, or into a hierarchy of
// its own; returns the hierarchy events its entries get.
uint32_t Transform::ReparentStorage(Transform* oldParent, Transform* newParent, TransformHierarchy& oldH,
    int32_t insertAfter)
{
    const int32_t first = m_TransformAccess.index;
    const int32_t n = oldH.subtreeSize[first];
    const int32_t last = oldH.GetLastInSubtree(first);
    // Within one hierarchy the entries keep their slots, so a TransformAccess held elsewhere stays
    // valid and no access event is returned. Unlinking comes first, as an entry can be in the
    // chain just once. For a common ancestor the counts cancel out: with n = 3, a size of 10 goes
    // to 7 and back to 10.
    if (oldParent && newParent && &oldH == newParent->m_TransformAccess.hierarchy)
    {
        const int32_t oldParentIndex = oldParent->m_TransformAccess.index;
        oldH.UnlinkRange(first, last);
        oldH.AddToSubtreeSizes(oldParentIndex, -n);
        oldH.LinkRange(insertAfter, first, last);
        oldH.AddToSubtreeSizes(newParent->m_TransformAccess.index, n);
        oldH.AssignOwners(first);
        return kHierarchyEventParentChanged;
    }
    if (newParent)
    {
        TransformHierarchy& newH = *newParent->m_TransformAccess.hierarchy;
        int32_t newFirst, newLast;
        // The copy reads the source, so it has to run before the old range is unlinked and freed.
        // newFirst, newLast and insertAfter are slots of the new hierarchy; first and last belong
        // to the old one.
        TransformHierarchy::CopySubtreeToFreeSlots(oldH, first, newH, newFirst, newLast, 0, 0, 0, false);
        if (oldParent)
        {
            oldH.UnlinkRange(first, last);
            oldH.AddToSubtreeSizes(oldParent->m_TransformAccess.index, -n);
            oldH.FreeRange(first, last);
        }
        newH.LinkRange(insertAfter, newFirst, newLast);
        newH.AddToSubtreeSizes(newParent->m_TransformAccess.index, n);
        newH.AssignOwners(newFirst);
        if (!oldParent)
            DestroyTransformHierarchy(&oldH);
    }
    else
    {
        // Without a new parent there must be an old one, because SetParent returns early when both
        // are equal; oldParent is therefore used unchecked below. The subtree's root becomes entry
        // 0 of the new hierarchy.
        TransformHierarchy* newH = CreateTransformHierarchy(uint32_t(n), GetMemoryLabel());
        TransformHierarchy::CopySubtreeToNewHierarchy(oldH, first, *newH, 0, 0, 0, false);
        oldH.UnlinkRange(first, last);
        oldH.FreeRange(first, last);
        oldH.AddToSubtreeSizes(oldParent->m_TransformAccess.index, -n);
        newH->AssignOwners(0);
    }
    return kHierarchyEventAccessChanged | kHierarchyEventParentChanged;
}

void Transform::MarkMovedAndRestoreWorldPose(const SavedWorldPose& saved, bool worldPositionStays)
{
    TransformHierarchy& h = *m_TransformAccess.hierarchy;
    const uint64_t mask = GetTransformChangeDispatch().GetChangeMaskForInterests(23);
    h.MarkChanged(m_TransformAccess.index, mask, mask);
    QueueChanges();
    // With false, the local values stay and the world pose follows the new parent. With true, they
    // are recomputed: a transform at world x = 1 under a parent at x = 10, unrotated and unscaled,
    // gets local x = -9. The saved pose is filled by then, since this method runs just when
    // hasStorage is true.
    if (worldPositionStays)
    {
        h.SetWorldPose(m_TransformAccess.index, saved.position, saved.rotation, saved.scale);
        if (saved.isRect)
            static_cast<UI::RectTransform*>(this)->RestoreStateAfterReparent(saved.rectPosition, saved.rectSize, true);
    }
    // SetWorldPose marks changes without queueing them, so they are queued here.
    QueueChanges();
}

void Transform::DispatchReparentEvents(Transform* oldParent, Transform* newParent, uint32_t events)
{
    TransformHierarchyChangeDispatch& hierarchyDispatch = GetTransformHierarchyChangeDispatch();
    // Runs once links, sizes and accesses agree again, since callbacks may read them. An ancestor
    // common to both parents is reported twice, once per DispatchAncestors call.
    hierarchyDispatch.DispatchSubtree(*m_TransformAccess.hierarchy, m_TransformAccess.index, events);
    if (oldParent && oldParent->HasHierarchy())
        hierarchyDispatch.DispatchAncestors(*oldParent->m_TransformAccess.hierarchy, oldParent->m_TransformAccess.index,
            kHierarchyEventChildrenChanged);
    if (newParent)
        hierarchyDispatch.DispatchAncestors(*newParent->m_TransformAccess.hierarchy, newParent->m_TransformAccess.index,
            kHierarchyEventChildrenChanged);
}

void Transform::NotifyParentChanged(Transform* oldParent, Transform* newParent, MessageArgument& noArgument)
{
    // Comes before the messages, so receivers meet the active state that belongs to the new
    // parent.
    if (m_GameObject)
        m_GameObject->RefreshActiveState();
    SendTransformMessage(kOnTransformParentChanged, noArgument);
    SendChildrenChanged(oldParent);
    SendChildrenChanged(newParent);
}

// A transform that became a root joins its scene's roots, one that left the roots leaves them;
// a move between scenes takes the game object along.
void Transform::UpdateSceneAfterReparent(Transform* oldParent, bool becomesRoot, LudexScene* oldScene)
{
    // Null means the transform was a root and gained a parent, as SetParent returns early when old
    // and new are equal.
    if (oldParent)
    {
        // m_Father is tested again because the events and messages sent before may have given the
        // transform another parent.
        if (becomesRoot && !m_Father && oldScene && !IsPersistent())
            LudexScene::AddRoot(*oldScene, *this);
    }
    else
        LudexScene::RemoveRoot(*this);
    LudexScene* const newScene = GetScene();
    if (newScene != oldScene && m_GameObject)
        MoveGameObjectToScene(*m_GameObject, newScene, oldScene);
}

void Transform::SetSiblingIndex(int32_t index)
{
    const TransformAccess access = GetTransformAccess();
    Transform* const parent = m_Father;
    if (!parent)
        return;
    TransformComList& siblings = parent->m_Side->children;
    const uint32_t n = uint32_t(siblings.size());
    // A negative index becomes a huge unsigned value and so ends up last: -1 with n = 3 gives k =
    // 2, as does 7.
    const uint32_t i = uint32_t(index);
    if (i < n && siblings[i] == this)
        return;
    const uint32_t k = n == 0 ? 0 : (i >= n ? n - 1 : i);
    // k is the position after removal. In [A, B, C], moving A to 2 leaves [B, C] and inserts at
    // the end: [B, C, A]. At most n - 1, it fits the shortened list.
    RemoveFirst(siblings, this);
    siblings.insert(siblings.begin() + k, this);

    if (!access.hierarchy || !parent->HasHierarchy())
    {
        SendChildrenChanged(parent);
        return;
    }
    TransformHierarchy& h = *access.hierarchy;
    const int32_t first = access.index;
    const int32_t last = h.GetLastInSubtree(first);
    // Keeps the depth-first chain in step with the children order: the subtree goes after the last
    // descendant of the preceding sibling, or right after the parent if it is the first child. The
    // siblings list has to be reordered before this line.
    const int32_t insertAfter = k >= 1 ? siblings[k - 1]->GetLastDescendantIndex() : parent->m_TransformAccess.index;
    // The parent stays the same, so no subtree sizes change.
    h.UnlinkRange(first, last);
    h.LinkRange(insertAfter, first, last);
    GetTransformHierarchyChangeDispatch().DispatchAncestors(h, parent->m_TransformAccess.index,
        kHierarchyEventChildrenChanged);
    const uint64_t mask = GetTransformChangeDispatch().GetChangeMaskForInterests(32);
    h.MarkChanged(first, mask, mask);
    QueueChanges();
    SendChildrenChanged(parent);
}
