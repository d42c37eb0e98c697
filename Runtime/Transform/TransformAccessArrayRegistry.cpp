/*
 * Keeps a table from a transform's instance ID to the array slots that mirror its storage access,
 * and rewrites those slots from three hierarchy callbacks. Adding an entry fills the slot and
 * marks the transform's storage entry as of interest to the three systems; their callbacks get
 * batches of accesses and find the slots through the owner's ID. A changed access is copied into
 * the slots, a destroyed transform loses its table entry, and released storage nulls the slots but
 * keeps the entry and notes the ID as pending. Adding the transform again ends the pending state.
 */
#include "Runtime/Transform/TransformAccessArrayRegistry.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    struct Entry
    {
        // Points into the access array itself, so a callback updates the array in place and raises
        // the flag beside it.
        TransformAccess* slot;
        bool* arrayModified;
    };

    TransformAccessArrayHandles s_Handles = {-1, -1, -1};
    std::unordered_map<int32_t, std::vector<Entry>> s_Entries;
    std::unordered_set<int32_t> s_PendingResolve;

    // Reads the hierarchy without a null check, so the access must belong to a transform with
    // storage.
    void ClearInterests(const TransformAccess& access)
    {
        TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
        dispatch.SetSystemInterested(*access.hierarchy, access.index, s_Handles.change, false);
        dispatch.SetSystemInterested(*access.hierarchy, access.index, s_Handles.destroy, false);
        dispatch.SetSystemInterested(*access.hierarchy, access.index, s_Handles.clear, false);
    }

    // Clears the slots of every reported transform that has entries; returns its entry list.
    template<typename Found>
    void ForEachReported(const TransformAccess* accesses, uint32_t count, Found found)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const TransformAccess& access = accesses[i];
            // The ID is read through the owner pointer in the storage entry, so the owner must
            // still be readable when the callback runs.
            const int32_t id = access.hierarchy->owners[access.index]->GetInstanceID();
            auto it = s_Entries.find(id);
            // The iterator is not used again after the call, so the callee may erase the table
            // entry it points to.
            if (it != s_Entries.end())
                found(access, id, it);
        }
    }

    void OnAccessChanged(const TransformAccess* accesses, uint32_t count)
    {
        ForEachReported(accesses, count, [](const TransformAccess& access, int32_t, auto it) {
            for (Entry& e : it->second)
            {
                *e.slot = access;
                *e.arrayModified = true;
            }
        });
    }

    void DetachEntries(const TransformAccess& access, std::vector<Entry>& entries)
    {
        ClearInterests(access);
        for (Entry& e : entries)
        {
            *e.slot = TransformAccess{nullptr, 0};
            *e.arrayModified = true;
        }
    }

    void OnDestroyed(const TransformAccess* accesses, uint32_t count)
    {
        ForEachReported(accesses, count, [](const TransformAccess& access, int32_t id, auto it) {
            // Detaching comes before the erase because the entry list lives inside the table
            // element that the erase frees.
            DetachEntries(access, it->second);
            s_Entries.erase(it);
            s_PendingResolve.erase(id);
        });
    }

    void OnStorageReleased(const TransformAccess* accesses, uint32_t count)
    {
        ForEachReported(accesses, count, [](const TransformAccess& access, int32_t id, auto it) {
            DetachEntries(access, it->second);
            // The table entry stays, so the slots remain known to the registry while they hold a
            // null hierarchy.
            s_PendingResolve.insert(id);
        });
    }

    void RegisterHandles(void*)
    {
        TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
        s_Handles.change = dispatch.RegisterSystem("kTransformAccessArrayChangeHandle", kHierarchyEventAccessChanged,
            &OnAccessChanged);
        s_Handles.destroy = dispatch.RegisterSystem("kTransformAccessArrayDestroyHandle", kHierarchyEventDestroyed,
            &OnDestroyed);
        s_Handles.clear = dispatch.RegisterSystem("kTransformAccessArrayClearHandle", kHierarchyEventStorageReleased,
            &OnStorageReleased);
    }

    void UnregisterHandles(void*)
    {
        TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
        dispatch.UnregisterSystem(s_Handles.clear);
        dispatch.UnregisterSystem(s_Handles.destroy);
        dispatch.UnregisterSystem(s_Handles.change);
        s_Entries.clear();
        s_PendingResolve.clear();
    }

    // The handles keep their initial -1 until this registration runs RegisterHandles.
    RegisterRuntimeInitializeAndCleanup s_HandlesRegistration(&RegisterHandles, &UnregisterHandles, 0);
}

const TransformAccessArrayHandles& GetTransformAccessArrayHandles()
{
    return s_Handles;
}

void AddTransformAccessArrayEntry(Transform& transform, TransformAccess* slot, bool* arrayModified)
{
    const TransformAccess access = transform.GetTransformAccessNoSync();
    *slot = access;
    // A transform may fill several slots, in one array or in many; each call appends one more, and
    // a callback rewrites them all.
    s_Entries[transform.GetInstanceID()].push_back(Entry{slot, arrayModified});
    s_PendingResolve.erase(transform.GetInstanceID());
    // Without storage there is no entry index to carry interest bits, so the slot just holds the
    // access with the null hierarchy.
    if (!access.hierarchy)
        return;
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    dispatch.SetSystemInterested(*access.hierarchy, access.index, s_Handles.change, true);
    dispatch.SetSystemInterested(*access.hierarchy, access.index, s_Handles.destroy, true);
    dispatch.SetSystemInterested(*access.hierarchy, access.index, s_Handles.clear, true);
}

bool IsTransformAccessArrayPendingResolve(int32_t instanceID)
{
    return s_PendingResolve.count(instanceID) != 0;
}
