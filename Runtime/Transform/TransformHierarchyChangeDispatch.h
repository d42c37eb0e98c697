// Tells systems, synchronously, about structural events of transforms: new storage entries, changed
// children or parents, destruction, replaced transform components and released storage.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Transform/TransformClassInterests.h"
#include "Runtime/Transform/TransformHierarchy.h"

struct ClassDescriptor;

// Bits, so one dispatch can carry several: a move into another hierarchy sends 1 | 4 = 5. The
// callback is not told which event fired.
enum TransformHierarchyEvent : uint32_t
{
    // Sent when re-parenting copies entries to another hierarchy: a TransformAccess kept for them
    // is then stale.
    kHierarchyEventAccessChanged = 1,
    // On re-parenting, goes to the parent and its ancestors up to the root, not just to the
    // parent.
    kHierarchyEventChildrenChanged = 2,
    // On re-parenting, goes to the whole moved subtree, including descendants whose direct parent
    // stays the same.
    kHierarchyEventParentChanged = 4,
    kHierarchyEventDestroyed = 8,
    kHierarchyEventTransformReplaced = 16,
    kHierarchyEventStorageReleased = 32,
};

class TransformHierarchyChangeDispatch
{
public:
    // A handle is a bit number in 32-bit words, so this cannot grow past 32.
    static constexpr int kMaxSystems = 31;
    // Dispatches of up to this many transforms use stack storage.
    static constexpr uint32_t kStackAccessCount = 124;

    // The array is temporary storage of the dispatch and is refilled for the next system: copy
    // what has to outlive the call.
    typedef void (*Callback)(const TransformAccess* accesses, uint32_t count);

    TransformHierarchyChangeDispatch();

    int32_t RegisterSystem(const char* name, uint32_t events, Callback callback);
    int32_t RegisterSystemForClass(const char* name, const ClassDescriptor* type, uint32_t events, Callback callback);
    void UnregisterSystem(int32_t& handle);
    void SetSystemInterested(TransformHierarchy& hierarchy, int32_t index, int32_t handle, bool interested);
    bool IsSystemInterested(const TransformHierarchy& hierarchy, int32_t index, int32_t handle) const;
    void AddClassInterests(TransformHierarchy& hierarchy, int32_t index, const ClassDescriptor* type);
    void RecalculateInterestsIfClassKnown(TransformHierarchy& hierarchy, int32_t index, const ClassDescriptor* type);
    void RecalculateInterests(TransformHierarchy& hierarchy, int32_t index);

    void DispatchSubtree(TransformHierarchy& hierarchy, int32_t index, uint32_t events);
    void DispatchAncestors(TransformHierarchy& hierarchy, int32_t index, uint32_t events);
    void DispatchSingle(TransformHierarchy& hierarchy, int32_t index, uint32_t events);

    uint32_t GetRegisteredSystems() const { return m_RegisteredSystems; }
    uint32_t GetClassFilteredSystems() const { return m_ClassInterests.GetFilteredSystems(); }
    // There is no range check: the handle must be 0 to 30, not the -1 of a failed registration.
    const char* GetSystemName(int32_t handle) const { return m_Systems[handle].name.c_str(); }
    // How the last dispatch held its temporary array (for tests).
    bool LastDispatchUsedHeap() const { return m_LastDispatchUsedHeap; }

private:
    struct System
    {
        // Zero marks the slot as free.
        uint32_t interestEvents = 0;
        Callback callback = nullptr;
        core::string name;
    };

    void Dispatch(TransformHierarchy& hierarchy, const int32_t* entries, uint32_t count, uint32_t events);

    uint32_t m_RegisteredSystems;
    System m_Systems[kMaxSystems];
    TransformClassInterests<uint32_t> m_ClassInterests;
    bool m_LastDispatchUsedHeap;
};

TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch();
