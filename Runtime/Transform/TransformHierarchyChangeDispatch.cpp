/*
 * Delivers structural transform events to registered callbacks, synchronously. A system's slot
 * number is both its handle and its bit in an entry's hierarchyInterest word. An event enters with
 * a subtree, a chain of ancestors or a single entry; the entry indices are gathered first, then
 * filtered system by system through the event mask and the interest bit. A system with matches
 * gets them in one callback per dispatch.
 */
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/dynamic_array.h"

static RuntimeStatic<TransformHierarchyChangeDispatch, true> s_TransformHierarchyChangeDispatch(kMemDefault, 8);

// Made before, and destroyed after, the start-up nodes of order 0 that register systems.
[[maybe_unused]] static const bool s_DispatchNodeOrdered =
    (s_TransformHierarchyChangeDispatch.GetRegistration().order = -2, true);

TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch()
{
    return *s_TransformHierarchyChangeDispatch;
}

TransformHierarchyChangeDispatch::TransformHierarchyChangeDispatch()
    : m_RegisteredSystems(0), m_LastDispatchUsedHeap(false)
{
}

// Takes the lowest slot whose interestEvents is zero, so events must not be zero: such a slot
// would still count as free and go to the next registration. Returns -1 when the 31 slots are in
// use.
int32_t TransformHierarchyChangeDispatch::RegisterSystem(const char* name, uint32_t events, Callback callback)
{
    for (int32_t slot = 0; slot < kMaxSystems; ++slot)
    {
        if (m_Systems[slot].interestEvents != 0)
            continue;
        m_Systems[slot].interestEvents = events;
        m_Systems[slot].callback = callback;
        m_Systems[slot].name.assign(name ? name : "");
        m_RegisteredSystems |= 1u << slot;
        return slot;
    }
    LUDEX_LOG_AT(kLogModeError, "Runtime/Transform/TransformHierarchyChangeDispatch", __LINE__,
        "TransformHierarchyChangeDispatch only supports up to 31 systems");
    return -1;
}

int32_t TransformHierarchyChangeDispatch::RegisterSystemForClass(const char* name, const ClassDescriptor* type,
    uint32_t events, Callback callback)
{
    const int32_t handle = RegisterSystem(name, events, callback);
    // A failed registration has to leave here: -1 is no valid shift count for the class bit below.
    if (handle < 0)
        return handle;
    m_ClassInterests.AddSystem(1u << handle, type);
    return handle;
}

// Writes -1 back through the reference, so a second call with the same variable does nothing.
void TransformHierarchyChangeDispatch::UnregisterSystem(int32_t& handle)
{
    if (handle < 0 || handle >= kMaxSystems)
    {
        handle = -1;
        return;
    }
    const uint32_t bit = 1u << handle;
    m_RegisteredSystems &= ~bit;
    m_Systems[handle].interestEvents = 0;
    m_Systems[handle].callback = nullptr;
    m_Systems[handle].name.assign("");
    m_ClassInterests.RemoveSystem(bit);
    handle = -1;
}

void TransformHierarchyChangeDispatch::SetSystemInterested(TransformHierarchy& h, int32_t index, int32_t handle,
    bool interested)
{
    if (handle < 0 || handle >= kMaxSystems)
        return;
    if (interested)
        h.hierarchyInterest[index] |= 1u << handle;
    else
        h.hierarchyInterest[index] &= ~(1u << handle);
}

bool TransformHierarchyChangeDispatch::IsSystemInterested(const TransformHierarchy& h, int32_t index,
    int32_t handle) const
{
    return handle >= 0 && handle < kMaxSystems && (h.hierarchyInterest[index] & (1u << handle)) != 0;
}

void TransformHierarchyChangeDispatch::AddClassInterests(TransformHierarchy& h, int32_t index,
    const ClassDescriptor* type)
{
    // Adds bits without clearing others, so interests set through SetSystemInterested survive.
    h.hierarchyInterest[index] |= m_ClassInterests.GetSystems(type);
}

void TransformHierarchyChangeDispatch::RecalculateInterestsIfClassKnown(TransformHierarchy& h, int32_t index,
    const ClassDescriptor* type)
{
    if (m_ClassInterests.IsKnown(type))
        RecalculateInterests(h, index);
}

void TransformHierarchyChangeDispatch::RecalculateInterests(TransformHierarchy& h, int32_t index)
{
    h.hierarchyInterest[index] = m_ClassInterests.Recalculate(h.hierarchyInterest[index], h.owners[index]);
}

void TransformHierarchyChangeDispatch::Dispatch(TransformHierarchy& h, const int32_t* entries, uint32_t count,
    uint32_t events)
{
    TransformAccess stackAccesses[kStackAccessCount];
    dynamic_array<TransformAccess> heapAccesses(kMemTempAlloc);
    TransformAccess* accesses = stackAccesses;
    // 124 entries stay on the stack, 125 go to temporary memory. One place per entry is enough,
    // since the array is refilled for each system.
    m_LastDispatchUsedHeap = count > kStackAccessCount;
    if (m_LastDispatchUsedHeap)
    {
        heapAccesses.resize_uninitialized(count);
        accesses = heapAccesses.data();
    }
    for (int32_t s = 0; s < kMaxSystems; ++s)
    {
        const System& system = m_Systems[s];
        // One shared bit is enough: a system with events 6 (children 2, parent 4) is called for
        // events 5 (access 1, parent 4), because 6 & 5 is 4.
        if ((system.interestEvents & events) == 0 || count == 0 || !system.callback)
            continue;
        uint32_t collected = 0;
        // Interest bits are read anew for each system, but the indices were gathered before the
        // first callback; callbacks must therefore leave these entries in their slots.
        for (uint32_t k = 0; k < count; ++k)
            if (h.hierarchyInterest[entries[k]] & (1u << s))
                accesses[collected++] = TransformAccess{&h, entries[k]};
        if (collected)
            system.callback(accesses, collected);
    }
}

void TransformHierarchyChangeDispatch::DispatchSubtree(TransformHierarchy& h, int32_t index, uint32_t events)
{
    const uint32_t n = uint32_t(h.subtreeSize[index]);
    int32_t stackEntries[kStackAccessCount];
    dynamic_array<int32_t> heapEntries(kMemTempAlloc);
    int32_t* entries = stackEntries;
    if (n > kStackAccessCount)
    {
        heapEntries.resize_uninitialized(n);
        entries = heapEntries.data();
    }
    // Follows the depth-first links, where a subtree is one unbroken run starting at its root; its
    // slots need not be consecutive.
    int32_t e = index;
    for (uint32_t k = 0; k < n; ++k)
    {
        entries[k] = e;
        e = h.nextInOrder[e];
    }
    Dispatch(h, entries, n, events);
}

void TransformHierarchyChangeDispatch::DispatchAncestors(TransformHierarchy& h, int32_t index, uint32_t events)
{
    if (index == -1)
        return;
    dynamic_array<int32_t> entries(kMemTempAlloc);
    // Collects the entry itself first, then its parents up to the root: with 7 under 3 under 0 the
    // list is 7, 3, 0.
    for (int32_t e = index; e != -1; e = h.parentIndex[e])
        entries.push_back(e);
    Dispatch(h, entries.data(), uint32_t(entries.size()), events);
}

void TransformHierarchyChangeDispatch::DispatchSingle(TransformHierarchy& h, int32_t index, uint32_t events)
{
    Dispatch(h, &index, 1, events);
}
