/*
 * Keeps the position, rotation and scale of a whole transform tree in one shared storage block,
 * while each transform holds its own father pointer, child list and a serialized copy of its three
 * values. A TransformAccess pairs that block with the transform's entry index. Getters and setters
 * reach it through GetTransformAccess, which waits for running jobs first, and fall back to the
 * serialized copy while there is no storage. Setters mark changed-system bits on the entry and its
 * descendants, then queue the hierarchy for dispatch unless told not to. Transfer fills the links
 * and the copy, CheckConsistency repairs them, and AwakeFromLoad builds the storage if the tree
 * has none.
 */
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

LUDEX_IMPLEMENT_CLASS_FULL(Transform, Component, 4, "", &ProduceObjectOfType<Transform>, false, false,
    &Transform::InitializeClass, nullptr, &Transform::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Transform)

namespace
{
    const char* const kSource = "Runtime/Transform/Transform";
    // Bit number of the has-changed system in the change masks. It stays negative until
    // InitializeClass gets a handle, so users test the sign before they rely on the mask.
    int32_t s_HasChangedSystem = -1;
    // Shared by all nested path searches, including those that pass through
    // FindTransformWithAbsolutePath, so the limit covers the whole chain of calls.
    int32_t s_FindRecursionDepth = 0;

    TransformFloat4 NormalizeRotation(const Quaternionf& q)
    {
        // In double precision, so that large finite components do not overflow to a zero result.
        const double x = q.x, y = q.y, z = q.z, w = q.w;
        const double d = x * x + y * y + z * z + w * w;
        // The limit applies to the squared length, so anything shorter than about 1e-15 becomes
        // the identity, as does a NaN length because the comparison fails. For example (0, 0, 0,
        // 2) gives d = 4, s = 2 and the result (0, 0, 0, 1).
        if (d > 1e-30)
        {
            const double s = std::sqrt(d);
            return TransformFloat4(float(x / s), float(y / s), float(z / s), float(w / s));
        }
        return TransformFloat4(0.0f, 0.0f, 0.0f, 1.0f);
    }

    // Exact comparison that leaves out w, which carries no value for positions and scales. A NaN
    // component never compares equal, so storing one counts as a change.
    bool SameXYZ(const TransformFloat4& a, const TransformFloat4& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }

    // A setter's vector argument read one component at a time. Callers often build it in memory
    // with separate stores; a wider load spanning two of them (which the compiler would otherwise
    // use) cannot take its value from the pending stores and waits for both to reach the cache.
    TransformFloat4 LoadVectorArgument(const Vector3f& v)
    {
        const volatile Vector3f& source = v;
        return TransformFloat4(source.x, source.y, source.z, 0.0f);
    }
    // Here w matters because it is part of the rotation. A quaternion and its negation compare as
    // different although they rotate alike, so storing the negation marks a change.
    bool SameXYZW(const TransformFloat4& a, const TransformFloat4& b)
    {
        return SameXYZ(a, b) && a.w == b.w;
    }

    void OnDidAddComponent(void* receiver, int32_t, MessageArgument& argument)
    {
        Transform* transform = static_cast<Transform*>(receiver);
        Component* component = argument.GetData<Component*>();
        // Without storage there is no entry to update. Nothing is lost, because AssignEntries
        // recalculates the interests when the transform gets its first entry.
        if (!transform->HasHierarchy() || !component)
            return;
        const TransformAccess access = transform->GetTransformAccess();
        GetTransformChangeDispatch().AddClassInterests(*access.hierarchy, access.index, component->GetType());
        GetTransformHierarchyChangeDispatch().AddClassInterests(*access.hierarchy, access.index, component->GetType());
    }

    void OnDidRemoveComponent(void* receiver, int32_t, MessageArgument& argument)
    {
        Transform* transform = static_cast<Transform*>(receiver);
        Component* component = argument.GetData<Component*>();
        if (!transform->HasHierarchy() || !component)
            return;
        const TransformAccess access = transform->GetTransformAccess();
        // Removal recalculates the entry's interests instead of clearing bits, since another
        // component on the same object may still need the same system.
        GetTransformChangeDispatch().RecalculateInterestsIfClassKnown(*access.hierarchy, access.index,
            component->GetType());
        GetTransformHierarchyChangeDispatch().RecalculateInterestsIfClassKnown(*access.hierarchy, access.index,
            component->GetType());
    }

    // The path search has many return points; tying the decrement to the destructor keeps the
    // depth balanced on each of them.
    struct RecursionGuard
    {
        RecursionGuard() { ++s_FindRecursionDepth; }
        ~RecursionGuard() { --s_FindRecursionDepth; }
    };
}

void Transform::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<Transform>(), kOnDidAddComponent, &OnDidAddComponent,
        TypeOf<Component>());
    GetMessageHandler().RegisterMessageCallback(TypeOf<Transform>(), kOnDidRemoveComponent, &OnDidRemoveComponent,
        TypeOf<Component>());
    // Registers once, even if the class is initialized again. A failed registration leaves the
    // handle negative, and GetHasChanged and SetHasChanged then do nothing. A handle of 3 would
    // give the mask 8.
    if (s_HasChangedSystem < 0)
    {
        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        s_HasChangedSystem = dispatch.RegisterSystemForClass("gHasChangedDeprecatedSystem", TypeOf<Transform>(), 7);
        if (s_HasChangedSystem >= 0)
            dispatch.SetDeprecatedHasChangedMask(uint64_t(1) << s_HasChangedSystem);
    }
}

void Transform::CleanupClass()
{
    GetTransformChangeDispatch().UnregisterSystem(s_HasChangedSystem);
}

int32_t Transform::GetHasChangedSystemHandle()
{
    return s_HasChangedSystem;
}

uint64_t Transform::GetHasChangedSystemMask()
{
    // Masking with 63 keeps the shift defined for a handle of -1, but the result is then bit 63,
    // which belongs to no has-changed system. Callers must check the handle first.
    return uint64_t(1) << (uint32_t(s_HasChangedSystem) & 63);
}

static_assert(sizeof(Transform) <= 96, "a transform fills one 112-byte slot of the small-block heap");

// This path allocates the side block separately under the object's label; the destructor deletes
// it under the same label.
Transform::Transform(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode)
    , m_Father(nullptr)
    , m_TransformAccess{nullptr, 0}
    , m_SceneRenderer(nullptr)
    , m_Side(LUDEX_NEW(SideData, label)(label))
{
    m_Side->sceneRootNode.owner = this;
}

// Takes a side block that is already constructed, because the body writes to it.
// ProduceWithSideRoom uses this to place both objects in one allocation.
Transform::Transform(MemLabelId label, ObjectCreationMode mode, SideData* side)
    : Component(label, mode), m_Father(nullptr), m_TransformAccess{nullptr, 0}, m_SceneRenderer(nullptr), m_Side(side)
{
    m_Side->sceneRootNode.owner = this;
}

Object* Transform::ProduceWithSideRoom(MemLabelId label, ObjectCreationMode mode)
{
    // Rounds the object size up to the next multiple of the side block's alignment. With a size of
    // 88 and an alignment of 16, (88 + 15) & ~15 gives an offset of 96.
    constexpr size_t kSideOffset = (sizeof(Transform) + alignof(SideData) - 1) & ~(alignof(SideData) - 1);
    static_assert(kSideOffset + sizeof(SideData) <= 208, "a transform and its side block fill one 224-byte slot");
    void* memory = MallocInternal(kSideOffset + sizeof(SideData), alignof(Transform) > 16 ? alignof(Transform) : 16,
        label, kAllocateOptionNone, __FILE__, __LINE__);
    // The side block has to be constructed first, since the Transform constructor stores its owner
    // pointer in it. The flag tells the destructor that this block has no allocation of its own.
    SideData* side = new (static_cast<char*>(memory) + kSideOffset) SideData(label);
    side->inObjectBlock = true;
    return new (memory) Transform(label, mode, side);
}

Transform::~Transform()
{
    // A side block inside the object's own allocation only has its destructor run; its memory goes
    // when the transform's memory is released.
    if (m_Side->inObjectBlock)
        m_Side->~SideData();
    else
        LUDEX_DELETE(m_Side, GetMemoryLabel());
}

void Transform::Reset()
{
    Super::Reset();
    // Resets the serialized copy only. A transform that has storage keeps its stored values until
    // ApplySerializedTRS pushes the copy into the entry.
    m_Side->localRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_Side->localPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_Side->localScale = Vector3f(1.0f, 1.0f, 1.0f);
}

TransformAccess Transform::GetTransformAccess() const
{
    // Jobs may still be working on the shared arrays, so the fence is waited for and cleared
    // before the access is handed out. Code that uses m_TransformAccess directly skips this wait
    // and must sync first if it touches the values.
    TransformHierarchy* h = m_TransformAccess.hierarchy;
    if (h && !h->jobFence.IsEmpty())
        h->jobFence.SyncAndClear();
    return m_TransformAccess;
}

void Transform::QueueChanges()
{
    if (m_TransformAccess.hierarchy)
        GetTransformChangeDispatch().QueueTransformChange(m_TransformAccess);
}

// While storage exists it holds the current values and the serialized copy may be stale. This has
// to run before the storage is dropped or the copy is written out, and before the hierarchy
// pointer is cleared, since it does nothing without one.
void Transform::WriteBackTRS()
{
    if (!m_TransformAccess.hierarchy)
        return;
    const TransformTRS trs = m_TransformAccess.hierarchy->GetLocalTRS(m_TransformAccess.index);
    m_Side->localPosition = trs.position.ToVector();
    m_Side->localRotation = trs.rotation.ToQuaternion();
    m_Side->localScale = trs.scale.ToVector();
}

// The opposite direction of WriteBackTRS: the serialized copy overwrites the entry. Without
// storage it does nothing, and the copy is picked up later by AssignEntries.
void Transform::ApplySerializedTRS()
{
    if (!m_TransformAccess.hierarchy)
        return;
    m_TransformAccess.hierarchy->SetLocalTRS(m_TransformAccess.index,
        TransformFloat4::FromVector(m_Side->localPosition), TransformFloat4::FromQuaternion(m_Side->localRotation),
        TransformFloat4::FromVector(m_Side->localScale));
}

void Transform::RecalculateSystemInterests()
{
    if (!m_TransformAccess.hierarchy)
        return;
    GetTransformChangeDispatch().RecalculateInterests(*m_TransformAccess.hierarchy, m_TransformAccess.index);
    GetTransformHierarchyChangeDispatch().RecalculateInterests(*m_TransformAccess.hierarchy, m_TransformAccess.index);
}

uint32_t Transform::CountSubtree() const
{
    // A child that could not be loaded stays null until the repairs remove it; it gets no entry.
    uint32_t count = 1;
    // Must skip the same children as AssignEntries, because the count fixes the size of the
    // storage that AssignEntries fills. A root with a leaf child and a child that has one child of
    // its own gives 1 + 1 + 2 = 4.
    for (const Transform* child : m_Side->children)
        if (child)
            count += child->CountSubtree();
    return count;
}

uint32_t Transform::GetHierarchyTransformCount() const
{
    // Entry 0 is the root, so the answer is the size of the whole tree whichever member is asked,
    // and 0 without storage.
    return m_TransformAccess.hierarchy ? uint32_t(m_TransformAccess.hierarchy->subtreeSize[0]) : 0;
}

int32_t Transform::GetLastDescendantIndex() const
{
    const Transform* t = this;
    // In depth-first order the last entry of a subtree is found by following the last child down
    // to a leaf. A leaf returns its own index.
    while (!t->m_Side->children.empty())
        t = t->m_Side->children.back();
    return t->m_TransformAccess.index;
}

namespace
{
    // Numbers the subtree depth-first, parents before children, with one counter shared by the
    // whole recursion. For a root with children A and C, where A has a child B, the entries are
    // root 0, A 1, B 2, C 3. The size of A is then 3 - 1 = 2 and that of the root 4 - 0 = 4.
    void AssignEntries(Transform& u, TransformHierarchy& h, int32_t parent, int32_t& counter, uint64_t hasChangedMask)
    {
        const int32_t e = counter;
        // Read before the access is overwritten on the next line, because the old entry is the
        // source of the values copied below.
        const TransformAccess previous = u.GetTransformAccessNoSync();
        u.SetTransformAccessInternal(TransformAccess{&h, e});
        h.parentIndex[e] = parent;
        h.owners[e] = &u;
        if (previous.hierarchy)
        {
            // A transform that already had storage brings its values and masks along, so changes
            // not yet dispatched survive the move.
            TransformHierarchy& p = *previous.hierarchy;
            h.localPositions[e] = p.localPositions[previous.index];
            h.localRotationScales[e] = p.localRotationScales[previous.index];
            h.localTypeFlags[e] = p.localTypeFlags[previous.index];
            h.changedSystems[e] = p.changedSystems[previous.index];
            h.interestedSystems[e] = p.interestedSystems[previous.index];
            h.hierarchyInterest[e] = p.hierarchyInterest[previous.index];
        }
        else
        {
            // First storage for this transform: its values come from the serialized copy and it
            // starts out marked as changed for the has-changed system. ApplySerializedTRS and
            // RecalculateSystemInterests both work through the new access, so that must already be
            // set.
            u.ApplySerializedTRS();
            h.changedSystems[e] = hasChangedMask;
            h.interestedSystems[e] = hasChangedMask;
            h.hierarchyInterest[e] = 0;
            u.RecalculateSystemInterests();
        }
        // The hierarchy-wide masks are the union of the entries' masks and have to include each
        // entry added.
        h.anyChanged |= h.changedSystems[e];
        h.anyInterested |= h.interestedSystems[e];
        ++counter;
        for (Transform* child : u.GetChildrenInternal())
            if (child)
                AssignEntries(*child, h, e, counter, hasChangedMask);
        h.subtreeSize[e] = counter - e;
    }
}

void Transform::CreateHierarchyForTree()
{
    // Storage belongs to a whole tree, so the build starts at the topmost father no matter which
    // member asked for it.
    Transform* root = this;
    while (root->m_Father)
        root = root->m_Father;
    TransformHierarchy* old = root->m_TransformAccess.hierarchy;
    const uint32_t n = root->CountSubtree();
    TransformHierarchy* h = CreateTransformHierarchy(n, root->GetMemoryLabel());
    // The root uses entry 0, so only the other n - 1 entries are taken from the free range; a lone
    // root takes none.
    h->TakeFreeRange(int32_t(n) - 1);
    int32_t counter = 0;
    const uint64_t hasChangedMask = s_HasChangedSystem >= 0 ? uint64_t(1) << s_HasChangedSystem : 0;
    AssignEntries(*root, *h, -1, counter, hasChangedMask);
    QueueChanges();
    if (old)
    {
        // Members of the old storage that left the tree keep their values but no storage.
        for (int32_t e = 0, k = 0, size = old->subtreeSize[0]; k < size && e != -1; ++k, e = old->nextInOrder[e])
        {
            Transform* owner = old->owners[e];
            // AssignEntries has already pointed the members still in the tree at the new storage,
            // so an owner that still refers to the old one was left behind.
            if (owner && owner->m_TransformAccess.hierarchy == old)
            {
                owner->WriteBackTRS();
                owner->m_TransformAccess.hierarchy = nullptr;
            }
        }
    }
    // The old storage can only go now, since both AssignEntries and the write-back above read from
    // it.
    DestroyTransformHierarchy(old);
    GetTransformHierarchyChangeDispatch().DispatchSubtree(*h, 0, kHierarchyEventAccessChanged);
}

void Transform::ReleaseHierarchyStorage()
{
    TransformHierarchy* h = m_TransformAccess.hierarchy;
    if (!h)
        return;
    // Works on the whole tree, whichever member it is called on. Jobs are waited for first, then
    // listeners are told while the entries are still valid, and only then do the owners save their
    // values and let go.
    h->jobFence.SyncAndClear();
    GetTransformHierarchyChangeDispatch().DispatchSubtree(*h, 0, kHierarchyEventStorageReleased);
    for (int32_t e = 0; e != -1; e = h->nextInOrder[e])
    {
        Transform* owner = h->owners[e];
        owner->WriteBackTRS();
        owner->m_TransformAccess.hierarchy = nullptr;
    }
    DestroyTransformHierarchy(h);
}

void Transform::EnsureHierarchyCapacity(uint32_t extra)
{
    TransformHierarchy* h = GetTransformAccess().hierarchy;
    // Needs existing storage. Growing to twice the need leaves room for later additions: 10
    // transforms plus 3 extra need 13, so a capacity of 12 is replaced by one of 26.
    const uint32_t need = uint32_t(h->subtreeSize[0]) + extra;
    if (h->capacity < need)
        ResizeHierarchy(2 * need);
}

void Transform::ResizeHierarchy(uint32_t capacity)
{
    TransformHierarchy* old = GetTransformAccess().hierarchy;
    // A request that changes nothing, or that could not hold the transforms already present, is
    // ignored.
    if (old->capacity == capacity || capacity < uint32_t(old->subtreeSize[0]))
        return;
    Transform* root = old->owners[0];
    TransformHierarchy* h = CreateTransformHierarchy(capacity, root->GetMemoryLabel());
    TransformHierarchy::CopySubtreeToNewHierarchy(*old, 0, *h, 0, 0, 0, false);
    // Owners must point at the new storage before the old one is destroyed. Their entry indices
    // may differ afterwards, so a TransformAccess obtained before a resize must not be used after
    // it.
    h->AssignOwners(0);
    DestroyTransformHierarchy(old);
    GetTransformChangeDispatch().QueueHierarchy(*h);
    GetTransformHierarchyChangeDispatch().DispatchSubtree(*h, 0, kHierarchyEventAccessChanged);
}

void TransformHierarchy::AssignOwners(int32_t index)
{
    int32_t e = index;
    // Parents come before their children in this order, so a father inside the subtree already has
    // its new index when a child reads it. A father outside the subtree supplies the index it
    // holds now. Entry 0 always gets -1.
    for (int32_t k = 0; k < subtreeSize[index]; ++k)
    {
        Transform* owner = owners[e];
        owner->SetTransformAccessInternal(TransformAccess{this, e});
        Transform* father = owner->GetParent();
        parentIndex[e] = e == 0 || !father ? -1 : father->GetTransformAccessNoSync().index;
        e = nextInOrder[e];
    }
}

void TransformHierarchy::RebuildTransformLinks(Transform* const* sourceOwners, const int32_t* sourceToDestination,
    int32_t first)
{
    // Gives copied transforms the same links among themselves as their sources have. sourceOwners
    // is indexed by the new entry, sourceToDestination by the source entry: if a source child sits
    // at entry 5 and sourceToDestination[5] is 2, the new child is owners[2]. Source child lists
    // must hold no nulls, and the walk runs to the end of the order, not just to the end of one
    // subtree.
    for (int32_t e = first; e != -1; e = nextInOrder[e])
    {
        Transform* owner = owners[e];
        owner->SetTransformAccessInternal(TransformAccess{this, e});
        owner->SetParentInternal(parentIndex[e] == -1 ? nullptr : owners[parentIndex[e]]);
        Transform::TransformComList& children = owner->GetChildrenInternal();
        const Transform::TransformComList& sourceChildren = sourceOwners[e]->GetChildren();
        const size_t count = sourceChildren.size();
        children.resize_uninitialized(count);  // exactly as many as the source's when it grows
        for (size_t i = 0; i < count; ++i)
            children[i] = owners[sourceToDestination[sourceChildren[i]->GetTransformAccessNoSync().index]];
    }
}

void Transform::MarkAndQueue(uint64_t selfMask, uint64_t descendantMask, bool queue)
{
    // Does not check for storage or wait for jobs; callers must have gone through
    // GetTransformAccess and found a hierarchy.
    TransformHierarchy& h = *m_TransformAccess.hierarchy;
    h.MarkChanged(m_TransformAccess.index, selfMask, descendantMask);
    if (queue)
        GetTransformChangeDispatch().QueueHierarchy(h);
}

Vector3f Transform::GetLocalPosition() const
{
    const TransformAccess a = GetTransformAccess();
    return a.hierarchy ? a.hierarchy->localPositions[a.index].ToVector() : m_Side->localPosition;
}

Quaternionf Transform::GetLocalRotation() const
{
    const TransformAccess a = GetTransformAccess();
    return a.hierarchy ? a.hierarchy->localRotationScales[a.index].rotation.ToQuaternion() : m_Side->localRotation;
}

Vector3f Transform::GetLocalScale() const
{
    const TransformAccess a = GetTransformAccess();
    return a.hierarchy ? a.hierarchy->localRotationScales[a.index].scale.ToVector() : m_Side->localScale;
}

// The setters' common path: without storage only the serialized copy changes; with storage an
// unchanged value marks nothing, a changed one marks the entry and its descendants.
void Transform::StorePosition(TransformFloat4 position, uint64_t extra, uint64_t excluded, bool queue)
{
    const TransformAccess a = GetTransformAccess();
    if (!a.hierarchy)
    {
        m_Side->localPosition = position.ToVector();
        return;
    }
    TransformHierarchy& h = *a.hierarchy;
    TransformFloat4& stored = h.localPositions[a.index];
    if (SameXYZ(stored, position))
        return;
    stored = position;
    // Moving a transform also moves its descendants, so they get the translation bits but not the
    // self-only ones. Exclusion is applied before the extra bits, so a bit in both ends up set.
    // With selfOnlyMask 1, translationMask 6, excluded 2 and extra 8, the entry gets (7 & ~2) | 8
    // = 13 and its descendants (6 & ~2) | 8 = 12.
    h.MarkChanged(a.index, ((h.selfOnlyMask | h.translationMask) & ~excluded) | extra,
        (h.translationMask & ~excluded) | extra);
    if (queue)
        GetTransformChangeDispatch().QueueHierarchy(h);
}

void Transform::StoreRotation(const Quaternionf& rotation, uint64_t extra, bool queue)
{
    const TransformAccess a = GetTransformAccess();
    // Normalized before the comparison, so the argument (0, 0, 0, 2) over a stored (0, 0, 0, 1)
    // marks nothing.
    const TransformFloat4 q = NormalizeRotation(rotation);
    if (!a.hierarchy)
    {
        m_Side->localRotation = q.ToQuaternion();
        return;
    }
    TransformHierarchy& h = *a.hierarchy;
    TransformFloat4& stored = h.localRotationScales[a.index].rotation;
    if (SameXYZW(stored, q))
        return;
    stored = q;
    // Turning a transform swings its descendants around it, so they are marked for translation as
    // well as rotation.
    MarkAndQueue(h.selfOnlyMask | h.rotationMask | extra, h.translationMask | h.rotationMask | extra, queue);
}

void Transform::StoreScale(TransformFloat4 scale, uint64_t extra, bool queue)
{
    const TransformAccess a = GetTransformAccess();
    if (!a.hierarchy)
    {
        m_Side->localScale = scale.ToVector();
        return;
    }
    TransformHierarchy& h = *a.hierarchy;
    TransformFloat4& stored = h.localRotationScales[a.index].scale;
    if (SameXYZ(stored, scale))
        return;
    stored = scale;
    // The entry's type flags are derived from its scale, so they are refreshed after the new scale
    // is stored and before anyone is told of the change.
    h.UpdateLocalTransformType(a.index);
    MarkAndQueue(h.selfOnlyMask | h.scaleMask | extra, h.translationMask | h.rotationMask | h.scaleMask | extra, queue);
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    StorePosition(LoadVectorArgument(position), 0, 0, true);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    StoreRotation(rotation, 0, true);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    StoreScale(LoadVectorArgument(scale), 0, true);
}

void Transform::SetLocalPositionExcluding(const TransformFloat4& position, uint64_t excluded)
{
    // This variant and the WithExtraMask ones set the change bits but do not queue the hierarchy.
    // The caller queues it, for example once through QueueChanges after a batch of writes.
    StorePosition(position, 0, excluded, false);
}

void Transform::SetLocalPositionWithExtraMask(const TransformFloat4& position, uint64_t extra)
{
    StorePosition(position, extra, 0, false);
}

void Transform::SetLocalRotationWithExtraMask(const Quaternionf& rotation, uint64_t extra)
{
    StoreRotation(rotation, extra, false);
}

void Transform::SetLocalScaleWithExtraMask(const TransformFloat4& scale, uint64_t extra)
{
    StoreScale(scale, extra, false);
}

float Transform::GetLocalPoseComponent(PoseField field, int32_t component) const
{
    // Valid components are 0 to 2, plus 3 for the w of a rotation. Others read as 0, and the
    // matching setter ignores them.
    if (component < 0 || component > (field == kPoseRotation ? 3 : 2))
        return 0.0f;
    if (field == kPoseRotation)
        return GetLocalRotation()[component];
    return (field == kPosePosition ? GetLocalPosition() : GetLocalScale())[component];
}

void Transform::SetLocalPoseComponentWithExtraMask(PoseField field, int32_t component, float value, uint64_t extra)
{
    if (component < 0 || component > (field == kPoseRotation ? 3 : 2))
        return;
    if (field != kPoseRotation)
    {
        // Changes one component of the current value and sends the whole vector through the common
        // setter, so an unchanged value still marks nothing.
        Vector3f v = field == kPosePosition ? GetLocalPosition() : GetLocalScale();
        v[component] = value;
        if (field == kPosePosition)
            StorePosition(TransformFloat4::FromVector(v), extra, 0, false);
        else
            StoreScale(TransformFloat4::FromVector(v), extra, false);
        return;
    }
    const TransformAccess a = GetTransformAccess();
    if (!a.hierarchy)
    {
        m_Side->localRotation[component] = value;
        return;
    }
    TransformHierarchy& h = *a.hierarchy;
    // Indexing from x relies on x, y, z and w lying next to each other in this order.
    float* stored = &h.localRotationScales[a.index].rotation.x;
    if (stored[component] == value)
        return;
    // Stored without normalizing, so that a caller can write the components one after another.
    // From (0, 0, 0, 1), setting x to 0.6 and then w to 0.8 yields the unit quaternion (0.6, 0, 0,
    // 0.8); normalizing after the first write would have turned x into about 0.51.
    stored[component] = value;
    MarkAndQueue(h.selfOnlyMask | h.rotationMask | extra, h.translationMask | h.rotationMask | extra, false);
}

bool Transform::GetHasChanged() const
{
    const TransformAccess a = GetTransformAccess();
    // Without storage or a registered system there is no bit to look at, so the answer is false.
    // Reading does not clear the bit; SetHasChanged does that.
    if (!a.hierarchy || s_HasChangedSystem < 0)
        return false;
    return (a.hierarchy->changedSystems[a.index] & GetHasChangedSystemMask()) != 0;
}

void Transform::SetHasChanged(bool changed)
{
    const TransformAccess a = GetTransformAccess();
    if (!a.hierarchy || s_HasChangedSystem < 0)
        return;
    a.hierarchy->SetChangedSystems(a.index, GetHasChangedSystemMask(), changed);
}

TransformTypeFlags Transform::GetGlobalTransformType() const
{
    const TransformAccess a = GetTransformAccess();
    return a.hierarchy ? a.hierarchy->CalculateGlobalTransformType(a.index) : TransformTypeFlags(kTransformTypeNone);
}

Vector3f Transform::GetPosition() const
{
    const TransformAccess a = GetTransformAccess();
    if (!a.hierarchy)
        return m_Side->localPosition;
    const TransformHierarchy& h = *a.hierarchy;
    TransformFloat4 p = h.localPositions[a.index];
    // Carries the point up through the ancestors, applying scale, then rotation, then translation
    // at each. A local (1, 0, 0) under a parent with scale 2, a 90 degree turn about z and
    // position (5, 0, 0) becomes (2, 0, 0), then (0, 2, 0), then (5, 2, 0).
    for (int32_t i = h.parentIndex[a.index]; i != -1; i = h.parentIndex[i])
    {
        const TransformRotationScale& rs = h.localRotationScales[i];
        const TransformFloat4& t = h.localPositions[i];
        const float vx = p.x * rs.scale.x, vy = p.y * rs.scale.y, vz = p.z * rs.scale.z;
        const TransformFloat4& q = rs.rotation;
        // With t = 2 * cross(q.xyz, v), the rotated vector is v + q.w * t + cross(q.xyz, t). This
        // holds for unit quaternions only.
        const float tx = 2.0f * (q.y * vz - q.z * vy);
        const float ty = 2.0f * (q.z * vx - q.x * vz);
        const float tz = 2.0f * (q.x * vy - q.y * vx);
        p.x = vx + q.w * tx + (q.y * tz - q.z * ty) + t.x;
        p.y = vy + q.w * ty + (q.z * tx - q.x * tz) + t.y;
        p.z = vz + q.w * tz + (q.x * ty - q.y * tx) + t.z;
    }
    return p.ToVector();
}

Transform& Transform::GetRoot()
{
    // Entry 0 belongs to the root, which saves the climb; without storage the father chain is
    // followed.
    if (m_TransformAccess.hierarchy)
        return *m_TransformAccess.hierarchy->owners[0];
    Transform* t = this;
    while (t->m_Father)
        t = t->m_Father;
    return *t;
}

int Transform::GetDepth() const
{
    int depth = 0;
    for (const Transform* t = m_Father; t; t = t->m_Father)
        ++depth;
    return depth;
}

bool Transform::IsChildOf(const Transform& other) const
{
    // The walk starts at this transform, so a transform counts as a child of itself.
    for (const Transform* t = this; t; t = t->m_Father)
        if (t == &other)
            return true;
    return false;
}

Transform* Transform::FindChildRecursive(const char* name)
{
    // Depth-first with the transform itself tested first, so a match higher up on the same branch
    // wins over a deeper one.
    if (std::strcmp(GetName(), name) == 0)
        return this;
    for (Transform* child : m_Side->children)
        if (Transform* found = child->FindChildRecursive(name))
            return found;
    return nullptr;
}

LudexScene* Transform::GetScene()
{
    // A transform in a scene's root list knows its scene directly; others take it from their root.
    if (m_Side->sceneRootNode.IsInList())
        return m_Side->scene;
    return GetRoot().m_Side->scene;
}

void Transform::SendTransformMessage(const MessageIdentifier& message, MessageArgument& argument)
{
    if (m_GameObject)
        m_GameObject->SendMessageAny(message, argument);
    // Walks by index and reads the size again each time, because a message handler may change the
    // child list, which would invalidate an iterator.
    for (size_t i = 0; i < m_Side->children.size(); ++i)
        m_Side->children[i]->SendTransformMessage(message, argument);
}

void Transform::AppendChildWithoutStorage(Transform* child)
{
    // Sets the links in both directions but leaves any storage alone and does not check for an
    // earlier father or a duplicate. The caller must pass a child that is in no other list.
    child->m_Father = this;
    m_Side->children.push_back(child);
}

// Cuts the subtree out of its tree before its game objects are destroyed; the transform keeps
// its father pointer while it goes.
void Transform::RemoveFromParentForDestroy()
{
    TransformHierarchy* h = GetTransformAccess().hierarchy;
    if (h)
        GetTransformHierarchyChangeDispatch().DispatchSubtree(*h, m_TransformAccess.index, kHierarchyEventDestroyed);
    if (!m_Father)
    {
        if (!h)
            return;
        // A root takes the whole tree with it, so all owners let go of the storage before it is
        // destroyed. Values are not written back, as these transforms are going away.
        for (int32_t e = 0, k = 0, n = h->subtreeSize[0]; k < n; ++k, e = h->nextInOrder[e])
        {
            h->owners[e]->m_TransformAccess.hierarchy = nullptr;
            h->owners[e] = nullptr;
        }
        DestroyTransformHierarchy(h);
        return;
    }
    Transform* father = m_Father;
    TransformComList& siblings = father->m_Side->children;
    for (size_t i = 0; i < siblings.size(); ++i)
    {
        if (siblings[i] == this)
        {
            siblings.erase(siblings.begin() + i);
            break;
        }
    }
    if (h)
    {
        const int32_t first = m_TransformAccess.index;
        const int32_t size = h->subtreeSize[first];
        // Found while the subtree is still linked into the order, since the range is unlinked
        // below.
        const int32_t last = h->GetLastInSubtree(first);
        // Bounded by the count because the order continues past the subtree into whatever follows
        // it.
        for (int32_t e = first, k = 0; k < size; ++k, e = h->nextInOrder[e])
        {
            h->owners[e]->m_TransformAccess.hierarchy = nullptr;
            h->owners[e] = nullptr;
        }
        h->UnlinkRange(first, last);
        h->FreeRange(first, last);
        // Walks over the tree are bounded by subtreeSize, so the ancestors must shrink by the same
        // amount: removing 3 transforms from a tree of 10 leaves the root at 7.
        h->AddToSubtreeSizes(h->parentIndex[first], -size);
        if (father->HasHierarchy())
            GetTransformHierarchyChangeDispatch().DispatchAncestors(*h, father->m_TransformAccess.index,
                kHierarchyEventChildrenChanged);
    }
    // Sent last, so that handlers see the father's child list and storage already without this
    // subtree.
    if (father->m_GameObject)
    {
        MessageArgument argument;
        father->m_GameObject->SendMessageAny(kOnTransformChildrenChanged, argument);
    }
}

void Transform::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // The first member to awake builds the storage for its whole tree; the others then find it in
    // place.
    if (!m_TransformAccess.hierarchy)
        CreateHierarchyForTree();
    const TransformAccess a = GetTransformAccess();
    // In mode 0 the serialized values are pushed into the entry again, as storage may have existed
    // before them, and everything that depends on them is marked and queued.
    if (awakeMode == 0)
    {
        ApplySerializedTRS();
        TransformHierarchy& h = *a.hierarchy;
        MarkAndQueue(h.selfOnlyMask | h.translationMask | h.rotationMask | h.scaleMask,
            h.translationMask | h.rotationMask | h.scaleMask, true);
    }
    // Only roots are listed in a scene, at most once, and persistent objects are left out.
    if (!m_Father && !m_Side->sceneRootNode.IsInList() && !IsPersistent())
    {
        RuntimeSceneManager& manager = GetRuntimeSceneManager();
        // Roots read with a scene join the scene being integrated.
        LudexScene* scene = manager.GetIntegratingScene();
        // The choice falls on the scene being integrated, then the last loaded one, then the
        // active one. If there is none the root stays unlisted.
        if (!scene && manager.GetLoadedSceneCount() > 0)
            scene = manager.GetLoadedScenes().back();
        if (!scene)
            scene = manager.GetActiveScene();
        if (scene)
        {
            LudexScene::AddRoot(*scene, *this);
            if (m_GameObject)
                MoveGameObjectToScene(*m_GameObject, scene, nullptr);
        }
    }
}

void Transform::WillDestroy()
{
    Super::WillDestroy();
    if (!m_Father)
        LudexScene::RemoveRoot(*this);
    TransformHierarchy* h = m_TransformAccess.hierarchy;
    // After RemoveFromParentForDestroy has run the pointer is already null and nothing is left to
    // do. Otherwise the storage of the whole tree is released here, and the remaining members lose
    // their access to it.
    if (!h)
        return;
    h->jobFence.SyncAndClear();
    GetTransformHierarchyChangeDispatch().DispatchSubtree(*h, 0, kHierarchyEventDestroyed);
    int32_t e = 0;
    for (int32_t k = 0; k < h->subtreeSize[0]; ++k, e = h->nextInOrder[e])
    {
        if (h->owners[e])
            h->owners[e]->m_TransformAccess.hierarchy = nullptr;
        h->owners[e] = nullptr;
    }
    DestroyTransformHierarchy(h);
}

namespace
{
    void ZeroIfNotFinite(float& f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        // Infinities and NaNs are the floats whose exponent bits are all set: infinity is
        // 0x7F800000, while 1.0 is 0x3F800000 and passes. A bit test does not depend on how the
        // compiler treats NaN comparisons.
        if ((bits & 0x7F800000u) == 0x7F800000u)
            f = 0.0f;
    }
}

bool Transform::IsOnFatherCycle() const
{
    // Two walkers up the father chain meet only when the chain loops.
    const Transform* slow = this;
    const Transform* fast = this;
    do
    {
        // Checking both steps of the fast walker also covers the slow one, which only visits nodes
        // the fast one has passed.
        if (!fast->m_Father || !fast->m_Father->m_Father)
            return false;
        fast = fast->m_Father->m_Father;
        slow = slow->m_Father;
    } while (slow != fast);
    // The meeting point lies on the loop, so one round from there visits all its members. With
    // fathers A to B, B to C and C to B, the answer is true for B and C but false for A, which
    // merely leads into the loop.
    const Transform* t = slow;
    do
    {
        if (t == this)
            return true;
        t = t->m_Father;
    } while (t != slow);
    return false;
}

void Transform::CheckConsistency()
{
    Super::CheckConsistency();
    float* floats[] = {&m_Side->localRotation.x, &m_Side->localRotation.y, &m_Side->localRotation.z,
        &m_Side->localRotation.w, &m_Side->localPosition.x, &m_Side->localPosition.y, &m_Side->localPosition.z,
        &m_Side->localScale.x, &m_Side->localScale.y, &m_Side->localScale.z};
    // Must come before the length is computed, since a single NaN or infinity would spoil it.
    for (float* f : floats)
        ZeroIfNotFinite(*f);
    Quaternionf& q = m_Side->localRotation;
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    const double len = std::sqrt(x * x + y * y + z * z + w * w);
    // A quaternion too short to have a direction, such as one just zeroed, becomes the identity.
    // One of length 2 is divided by 2, and one already within 1e-5 of unit length keeps its exact
    // bits.
    if (len < 1e-5)
        q = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    else if (std::fabs(len - 1.0) >= 1e-5)
        q = Quaternionf(float(x / len), float(y / len), float(z / len), float(w / len));

    // The loop has to be broken before anything climbs to the root, because GetRoot and
    // CreateHierarchyForTree follow father pointers until they reach null. All entries for this
    // transform leave the father's list, then the pointer is cleared.
    if (m_Father && IsOnFatherCycle())
    {
        LogFormattedWithMode(kLogModeError, kSource, __LINE__, GetInstanceID(),
            "CheckConsistency: Transform is its own ancestor; made a root");
        TransformComList& siblings = m_Father->m_Side->children;
        for (size_t i = 0; i < siblings.size();)
        {
            if (siblings[i] == this)
                siblings.erase(siblings.begin() + i);
            else
                ++i;
        }
        m_Father = nullptr;
    }
    // Links must agree in both directions. A father that does not list this transform gets it
    // appended at the end, which changes another object's child list.
    if (m_Father)
    {
        bool listed = false;
        for (Transform* c : m_Father->m_Side->children)
            listed |= c == this;
        if (!listed)
            m_Father->m_Side->children.push_back(this);
    }
    // The index moves on only when the child is kept, because erasing shifts the next one into its
    // place.
    for (size_t i = 0; i < m_Side->children.size();)
    {
        Transform* child = m_Side->children[i];
        if (!child)
        {
            LogFormattedWithMode(kLogModeError, kSource, __LINE__, GetInstanceID(),
                "CheckConsistency: Transform child can't be loaded");
            m_Side->children.erase(m_Side->children.begin() + i);
            continue;
        }
        // The child's own father pointer decides: a transform listed here whose father is another
        // one is dropped from this list.
        if (child->m_Father != this)
        {
            m_Side->children.erase(m_Side->children.begin() + i);
            LogFormattedWithMode(kLogModeError, kSource, __LINE__, child->GetInstanceID(),
                "CheckConsistency: Transform child has another parent");
            continue;
        }
        bool removed = false;
        // Later repeats are removed and the first stays, so sibling order holds: A, B, A becomes
        // A, B.
        for (size_t j = i + 1; j < m_Side->children.size();)
        {
            if (m_Side->children[j] == child)
            {
                m_Side->children.erase(m_Side->children.begin() + j);
                removed = true;
            }
            else
                ++j;
        }
        if (removed)
            LogFormattedWithMode(kLogModeError, kSource, __LINE__, child->GetInstanceID(),
                "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent");
        ++i;
    }
}

Transform* Transform::FindRelativeTransformWithPath(const char* path, bool activeOnly)
{
    RecursionGuard guard;
    // Bounds the depth of the search; a path nested too deeply is treated as not found.
    if (s_FindRecursionDepth > 2000)
        return nullptr;
    if (*path == '\0')
        return this;
    // The third character is checked so that a child whose name merely starts with two dots is
    // still looked up by name.
    if (path[0] == '.' && path[1] == '.' && (path[2] == '\0' || path[2] == '/'))
    {
        // A path ending in ".." yields the father, which is null for a root; a longer one fails at
        // a root. Skipping three characters below drops the dots and the slash, so "../" also ends
        // at the father.
        if (path[2] == '\0' || !m_Father)
            return m_Father;
        return m_Father->FindRelativeTransformWithPath(path + 3, false);
    }
    if (path[0] == '/')
        return FindTransformWithAbsolutePath(path);
    const char* slash = std::strchr(path, '/');
    // The segment is not null-terminated when a slash follows, so its length is compared first and
    // then the bytes.
    const size_t length = slash ? size_t(slash - path) : std::strlen(path);
    for (size_t i = 0; i < m_Side->children.size(); ++i)
    {
        Transform* c = m_Side->children[i];
        // The active check applies to this level only, as the recursive calls pass false.
        if (activeOnly && (!c->m_GameObject || !c->m_GameObject->IsActive()))
            continue;
        const char* name = c->GetName();
        if (std::strlen(name) != length || std::memcmp(name, path, length) != 0)
            continue;
        if (!slash)
            return c;
        // A dead end does not stop the search; later siblings of the same name are tried. With two
        // children named "Arm" of which only the second has a "Hand", "Arm/Hand" is still found.
        if (Transform* found = c->FindRelativeTransformWithPath(slash + 1, false))
            return found;
    }
    return nullptr;
}

Transform* FindTransformWithAbsolutePath(const char* path)
{
    // With a leading slash the first name must belong to a root; without one, any object in the
    // active lists may match it.
    const bool rooted = *path == '/';
    const char* rest = rooted ? path + 1 : path;
    if (*rest == '\0')
        return nullptr;
    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    GameObjectListNode* sentinels[] = {&lists.tagged, &lists.untagged};
    for (GameObjectListNode* sentinel : sentinels)
    {
        // Both lists are circular and end at their sentinel, which holds no object. The tagged
        // list is searched first, so it wins when a name occurs in both.
        for (GameObjectListNode* node = sentinel->next; node != sentinel; node = node->next)
        {
            GameObject* go = node->object;
            const char* name = go->GetName();
            const size_t length = std::strlen(name);
            // The whole name must match: a root named "Cam" does not answer for "Camera".
            if (std::strncmp(name, rest, length) != 0 || (rest[length] != '\0' && rest[length] != '/'))
                continue;
            Transform* transform = go->QueryTransform();
            if (!transform || (rooted && transform->GetParent()))
                continue;
            const char* remaining = rest + length;
            // A single slash after the name is skipped, so "Cam/" finds the same transform as
            // "Cam".
            if (*remaining == '/')
                ++remaining;
            if (*remaining == '\0')
                return transform;
            // The rest of the path is resolved below this object, where the first level must be
            // active. If that fails, the next object of the same name gets its turn.
            if (Transform* found = transform->FindRelativeTransformWithPath(remaining, true))
                return found;
        }
    }
    return nullptr;
}

core::string CalculateTransformPath(const Transform& transform, const Transform* stop)
{
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    chain.reserve(32);
    // The stop transform is left out. For Root, Arm and Hand, stopping at Root gives "Arm/Hand"
    // and a null stop gives "Root/Arm/Hand". Starting at the stop itself gives an empty path, and
    // a stop that is no ancestor has no effect.
    for (const Transform* t = &transform; t && t != stop; t = t->GetParent())
        chain.push_back(t);
    core::string path(kMemString);
    path.reserve(512);
    // Names were collected from the bottom up, so they are appended in reverse.
    for (size_t i = chain.size(); i-- > 0;)
        AppendTransformPath(path, chain[i]->GetName());
    return path;
}

void AppendTransformPath(core::string& path, const char* name)
{
    // The separator goes only between names, so a path never gains a leading slash here.
    if (path.empty())
        path.assign(name);
    else
    {
        path += "/";
        path += name;
    }
}

namespace
{
    // The order of the calls in Transfer is the order of the fields in a sequential stream, so
    // reordering them changes the data layout. The same holds for SerializedVector3.
    struct SerializedQuaternion
    {
        LUDEX_DECLARE_SERIALIZE(Quaternionf)
        float x, y, z, w;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
            transfer.Transfer(z, "z");
            transfer.Transfer(w, "w");
        }
    };

    struct SerializedVector3
    {
        LUDEX_DECLARE_SERIALIZE(Vector3f)
        float x, y, z;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
            transfer.Transfer(z, "z");
        }
    };
}

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The storage holds the current values, so a streamed write refreshes the serialized copy
    // first.
    if constexpr (std::is_same_v<TransferFunction, StreamedWriteTransfer>)
        WriteBackTRS();
    SerializedQuaternion rotation{m_Side->localRotation.x, m_Side->localRotation.y, m_Side->localRotation.z,
        m_Side->localRotation.w};
    SerializedVector3 position{m_Side->localPosition.x, m_Side->localPosition.y, m_Side->localPosition.z};
    SerializedVector3 scale{m_Side->localScale.x, m_Side->localScale.y, m_Side->localScale.z};
    transfer.Transfer(rotation, "m_LocalRotation");
    transfer.Transfer(position, "m_LocalPosition");
    transfer.Transfer(scale, "m_LocalScale");
    // The members are assigned only by reading transfers; the others work on the local copies and
    // leave them as they are.
    if constexpr (TransferFunction::kIsReading)
    {
        m_Side->localRotation = Quaternionf(rotation.x, rotation.y, rotation.z, rotation.w);
        m_Side->localPosition = Vector3f(position.x, position.y, position.z);
        m_Side->localScale = Vector3f(scale.x, scale.y, scale.z);
    }
    // When an object is being copied its links are not transferred, so the target keeps its own
    // father and children.
    if ((transfer.GetFlags() & TransferInstructionFlags::CopyingObject) == 0)
    {
        // Both start from the current links: a read by name that finds no stored field keeps them.
        dynamic_array<PPtr<Transform>> children(kMemTempAlloc);
        PPtr<Transform> father(m_Father);
        children.resize_initialized(m_Side->children.size());
        for (size_t i = 0; i < m_Side->children.size(); ++i)
            children[i] = PPtr<Transform>(m_Side->children[i]);
        transfer.Transfer(children, "m_Children", 65);
        transfer.Align();
        transfer.Transfer(father, "m_Father", 1);
        // A remapping transfer is not a reading one by type, but it may replace the references, so
        // it is asked at run time whether the links must be resolved again.
        bool apply = TransferFunction::kIsReading;
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            apply = transfer.IsReadingPPtr();
        if (apply)
        {
            // Looked up without loading: a read on the loading thread must not integrate objects.
            const bool threaded = transfer.IsLoadingThread();
            m_Side->children.resize_initialized(children.size());
            // A reference that does not resolve, or resolves to another type, leaves a null child.
            // CountSubtree and AssignEntries skip it, and CheckConsistency removes it.
            for (size_t i = 0; i < children.size(); ++i)
                m_Side->children[i] = dynamic_ludex_cast<Transform>(
                    ResolveImmediateReference(children[i].GetInstanceID(), threaded));
            m_Father = dynamic_ludex_cast<Transform>(ResolveImmediateReference(father.GetInstanceID(), threaded));
        }
    }
    // Reading into a transform that already has storage must update its entry too, or the getters
    // would go on returning the old values.
    if constexpr (TransferFunction::kIsReading)
        ApplySerializedTRS();
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Transform)
