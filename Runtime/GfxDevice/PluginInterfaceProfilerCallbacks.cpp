// The profiler callbacks tables plug-ins find in the registry (versions 1 and 2): category and
// marker creation callbacks through adapters in four fixed slots each, marker event callbacks as
// records chained to their markers, frame callbacks straight to the profiler manager. Removed
// marker event records are freed two profiler frames later, since another thread may be running
// one while it is removed.
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/ThreadRegistry.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // The adapters receive the address of a slot as their user data, so the slots sit in fixed
    // arrays that do not move while an adapter is registered.
    const int kPluginCallbackSlots = 4;

    // A null callback marks the slot as free; TakeSlot and both adapters rely on this.
    struct PluginCallbackSlot
    {
        void* callback = nullptr;
        void* userData = nullptr;
    };

    // Pairs a record with its marker, because taking a record out of a chain needs the list head
    // of the marker it was added to.
    struct MarkerEventEntry
    {
        ProfilerMarker* marker;
        ProfilerMarkerCallbackNode* record;
    };

    // All state shared by the callback functions, in one heap object made at start-up and
    // destroyed at shutdown. Its alignment of 64 must be matched by the allocation in
    // CreatePluginProfilerCallbacks.
    struct alignas(64) PluginProfilerCallbacksState
    {
        PluginProfilerCallbacksState()
            : markerEvents(kMemProfiler)
            , retired{dynamic_array<ProfilerMarkerCallbackNode*>(kMemProfiler),
                  dynamic_array<ProfilerMarkerCallbackNode*>(kMemProfiler)}
        {
        }

        ReadWriteSpinLock categoryLock;
        PluginCallbackSlot categorySlots[kPluginCallbackSlots];
        ReadWriteSpinLock markerCreatedLock;
        PluginCallbackSlot markerCreatedSlots[kPluginCallbackSlots];
        int markerCreatedCount = 0;
        // Guards the markerEvents list; the chains that hang from the markers are changed through
        // the profiler manager.
        ReadWriteLock markerEventLock;
        dynamic_array<MarkerEventEntry> markerEvents;
        Mutex freeListMutex;
        // Removed records wait here. The list at index `receiving` takes new ones, while the other
        // holds those from before the last swap and is the next to be freed.
        dynamic_array<ProfilerMarkerCallbackNode*> retired[2];
        int receiving = 0;
    };

    // Null before creation and from shutdown on; the calls that need the state then return -1.
    PluginProfilerCallbacksState* s_ProfilerState = nullptr;
    PluginProfilerCallbacks s_ProfilerTableV1 = {};
    PluginProfilerCallbacks s_ProfilerTableV2 = {};

    void CategoryAdapter(uint16_t category, void* userData)
    {
        const PluginCallbackSlot& slot = *static_cast<PluginCallbackSlot*>(userData);
        // Removal empties the slot before it unregisters the adapter, so the adapter can still be
        // called for a slot with no callback.
        if (slot.callback == nullptr)
            return;
        // Zeroed first, so the color stays 0 when the category has none. The description lives on
        // the stack, so a callback must copy what it wants to keep after it returns.
        PluginProfilerCategoryDesc desc = {};
        desc.id = category;
        const uint8_t* color = GetProfilerCategoryColor(category);
        // The first byte goes lowest: 0x11, 0x22, 0x33, 0x44 become 0x44332211. Each byte is
        // widened to unsigned before its shift, so a last byte of 0x80 or more does not shift into
        // the sign bit of an int.
        if (color)
            desc.color = uint32_t(color[0]) | uint32_t(color[1]) << 8 | uint32_t(color[2]) << 16 |
                uint32_t(color[3]) << 24;
        desc.name = GetProfilerCategoryName(category);
        reinterpret_cast<PluginProfilerCategoryCallback>(slot.callback)(&desc, slot.userData);
    }

    void MarkerCreatedAdapter(const ProfilerMarker* marker, void* userData)
    {
        const PluginCallbackSlot& slot = *static_cast<PluginCallbackSlot*>(userData);
        if (slot.callback)
            reinterpret_cast<PluginProfilerMarkerCreatedCallback>(slot.callback)(marker, slot.userData);
    }

    // Takes a free slot for the callback; -1 when all four are in use.
    int TakeSlot(ReadWriteSpinLock& lock, PluginCallbackSlot* slots, void* callback, void* userData)
    {
        // The lock covers both the search and the write; otherwise two threads could claim the
        // same free slot.
        ReadWriteSpinLock::AutoWriteLock guard(lock);
        for (int i = 0; i < kPluginCallbackSlots; ++i)
        {
            if (slots[i].callback == nullptr)
            {
                slots[i].callback = callback;
                slots[i].userData = userData;
                return i;
            }
        }
        return -1;
    }

    // Empties the first slot in which both callback and user data match, and returns its index so
    // the caller can unregister the adapter with the same slot address. A pair added twice holds
    // two slots, and each release frees one of them.
    int ReleaseSlot(ReadWriteSpinLock& lock, PluginCallbackSlot* slots, void* callback, void* userData)
    {
        ReadWriteSpinLock::AutoWriteLock guard(lock);
        for (int i = 0; i < kPluginCallbackSlots; ++i)
        {
            if (slots[i].callback == callback && slots[i].userData == userData)
            {
                slots[i] = PluginCallbackSlot();
                return i;
            }
        }
        return -1;
    }

    // A null callback is refused: stored, it would mark its slot free while an adapter stays registered.
    int32_t AddCategoryCreatedCallback(PluginProfilerCategoryCallback callback, void* userData)
    {
        ProfilerManager* manager = GetProfilerManagerPtr();
        if (manager == nullptr || s_ProfilerState == nullptr || callback == nullptr)
            return -1;
        const int slot = TakeSlot(s_ProfilerState->categoryLock, s_ProfilerState->categorySlots,
            reinterpret_cast<void*>(callback), userData);
        if (slot < 0)
            return -1;
        // The slot is filled before the adapter is registered, so the adapter has a callback to
        // forward to from its first call.
        manager->RegisterCreateCategoryCallback(&CategoryAdapter, &s_ProfilerState->categorySlots[slot]);
        return 0;
    }

    int32_t RemoveCategoryCreatedCallback(PluginProfilerCategoryCallback callback, void* userData)
    {
        ProfilerManager* manager = GetProfilerManagerPtr();
        if (manager == nullptr || s_ProfilerState == nullptr)
            return -1;
        const int slot = ReleaseSlot(s_ProfilerState->categoryLock, s_ProfilerState->categorySlots,
            reinterpret_cast<void*>(callback), userData);
        // An unknown pair is a failure here, whereas RemoveMarkerCreatedCallback answers 0 for it.
        if (slot < 0)
            return -1;
        manager->UnregisterCreateCategoryCallback(&CategoryAdapter, &s_ProfilerState->categorySlots[slot]);
        return 0;
    }

    // A null callback is refused, as for category callbacks.
    int32_t AddMarkerCreatedCallback(PluginProfilerMarkerCreatedCallback callback, void* userData)
    {
        ProfilerManager* manager = GetProfilerManagerPtr();
        if (manager == nullptr || s_ProfilerState == nullptr || callback == nullptr)
            return -1;
        const int slot = TakeSlot(s_ProfilerState->markerCreatedLock, s_ProfilerState->markerCreatedSlots,
            reinterpret_cast<void*>(callback), userData);
        if (slot < 0)
            return -1;
        {
            // TakeSlot released this same lock when it returned, so taking it again here does not
            // deadlock.
            ReadWriteSpinLock::AutoWriteLock guard(s_ProfilerState->markerCreatedLock);
            ++s_ProfilerState->markerCreatedCount;
        }
        manager->RegisterCreateMarkerCallback(&MarkerCreatedAdapter, &s_ProfilerState->markerCreatedSlots[slot]);
        return 0;
    }

    int32_t RemoveMarkerCreatedCallback(PluginProfilerMarkerCreatedCallback callback, void* userData)
    {
        ProfilerManager* manager = GetProfilerManagerPtr();
        if (manager == nullptr || s_ProfilerState == nullptr)
            return -1;
        const int slot = ReleaseSlot(s_ProfilerState->markerCreatedLock, s_ProfilerState->markerCreatedSlots,
            reinterpret_cast<void*>(callback), userData);
        if (slot < 0)
            return 0;  // nothing registered under that pair: still a success
        {
            ReadWriteSpinLock::AutoWriteLock guard(s_ProfilerState->markerCreatedLock);
            --s_ProfilerState->markerCreatedCount;
        }
        manager->UnregisterCreateMarkerCallback(&MarkerCreatedAdapter, &s_ProfilerState->markerCreatedSlots[slot]);
        return 0;
    }

    // A null marker has no chain to join and a null callback would be called by every event: both refused.
    int32_t AddMarkerEventCallback(const ProfilerMarker* marker, PluginProfilerMarkerEventCallback callback,
        void* userData)
    {
        ProfilerManager* manager = GetProfilerManagerPtr();
        if (manager == nullptr || s_ProfilerState == nullptr || marker == nullptr || callback == nullptr)
            return -1;
        // The record is built in raw memory and later released with LUDEX_FREE alone, without a
        // destructor call, so its type must stay one that needs no destruction.
        void* block = LUDEX_MALLOC_ALIGNED(kMemProfiler, sizeof(ProfilerMarkerCallbackNode), 16);
        ProfilerMarkerCallbackNode* record = new (block) ProfilerMarkerCallbackNode{callback, userData, nullptr};
        ProfilerMarker* target = const_cast<ProfilerMarker*>(marker);
        {
            // Removal and shutdown search this list, not the chains, so each chained record needs
            // an entry here to be found and freed.
            ReadWriteLock::AutoWriteLock guard(s_ProfilerState->markerEventLock);
            s_ProfilerState->markerEvents.push_back(MarkerEventEntry{target, record});
        }
        manager->AddMarkerCallback(record, target->GetCallbackListHead());
        return 0;
    }

    // Works in three steps: moves the matching entries out of the list under its lock, takes their
    // records out of the marker chains, then retires the records. A null userData matches any user
    // data. Returns -1 when nothing matched.
    int32_t RemoveMarkerEventCallback(const ProfilerMarker* marker, PluginProfilerMarkerEventCallback callback,
        void* userData)
    {
        ProfilerManager* manager = GetProfilerManagerPtr();
        if (manager == nullptr || s_ProfilerState == nullptr)
            return -1;
        dynamic_array<MarkerEventEntry> taken(kMemTempAlloc);
        {
            ReadWriteLock::AutoWriteLock guard(s_ProfilerState->markerEventLock);
            dynamic_array<MarkerEventEntry>& list = s_ProfilerState->markerEvents;
            for (size_t i = 0; i < list.size();)
            {
                const MarkerEventEntry& entry = list[i];
                const bool matches = (marker == nullptr || entry.marker == marker) &&
                    entry.record->function == callback && (userData == nullptr || entry.record->userData == userData);
                if (!matches)
                {
                    ++i;
                    continue;
                }
                // The copy must come first: `entry` refers to list[i], which the next line
                // overwrites. The last element fills the gap and i stays put so that it is tested
                // too. With A, B, C and A matching, the list becomes C, B and C is examined next.
                taken.push_back(entry);
                list[i] = list.back();
                list.pop_back();
                // With a given marker one call removes one record, so a callback added twice to
                // that marker takes two calls. A null marker goes on through the whole list.
                if (marker != nullptr)
                    break;
            }
        }
        if (taken.empty())
            return -1;
        // Unchaining has to precede retiring: a record still in a chain when its list is freed
        // would leave the marker pointing at released memory.
        for (const MarkerEventEntry& entry : taken)
            manager->RemoveMarkerCallback(entry.record, entry.marker->GetCallbackListHead());
        Mutex::AutoLock lock(s_ProfilerState->freeListMutex);
        for (const MarkerEventEntry& entry : taken)
            s_ProfilerState->retired[s_ProfilerState->receiving].push_back(entry.record);
        return 0;
    }

    // A null callback is refused: every profiler frame would call it.
    int32_t AddFrameCallback(PluginProfilerFrameCallback callback, void* userData)
    {
        ProfilerManager* manager = GetProfilerManagerPtr();
        if (manager == nullptr || callback == nullptr)
            return -1;
        // The callback goes to the manager as it is, with no slot or record, so s_ProfilerState is
        // not checked here.
        manager->RegisterFrameCallback(callback, userData);
        return 0;
    }

    int32_t RemoveFrameCallback(PluginProfilerFrameCallback callback, void* userData)
    {
        ProfilerManager* manager = GetProfilerManagerPtr();
        if (manager == nullptr)
            return -1;
        // Answers 0 whenever the manager exists; whether the pair had been registered is not
        // reported.
        manager->UnregisterFrameCallback(callback, userData);
        return 0;
    }

    // Straight to the thread registry, which tells a new callback of every running thread at once; a null
    // callback is refused, since that call would be made at once.
    int32_t AddThreadCreatedCallback(PluginProfilerThreadCallback callback, void* userData)
    {
        ThreadRegistry* registry = GetThreadRegistry();
        if (registry == nullptr || callback == nullptr)
            return -1;
        registry->AddThreadCreatedCallback(callback, userData);
        return 0;
    }
    int32_t RemoveThreadCreatedCallback(PluginProfilerThreadCallback callback, void* userData)
    {
        ThreadRegistry* registry = GetThreadRegistry();
        if (registry == nullptr)
            return -1;
        registry->RemoveThreadCreatedCallback(callback, userData);
        return 0;
    }
    // Fills the last two entries of the version 2 table, so calling them does nothing and reports
    // success.
    int32_t ReservedProfilerCall(void*)
    {
        return 0;
    }

    // Frees the records retired before the last frame boundary; the newer list receives from now on.
    void RetireMarkerEventRecords(void*)
    {
        PluginProfilerCallbacksState* state = s_ProfilerState;
        if (state == nullptr)
            return;
        Mutex::AutoLock lock(state->freeListMutex);
        // With both lists empty there is nothing to free, and either list can go on receiving.
        if (state->retired[0].empty() && state->retired[1].empty())
            return;
        // Say a record is retired into list 0 while `receiving` is 0. The next frame frees list 1
        // and makes it the receiver; the frame after that frees list 0 and the record with it.
        const int older = 1 - state->receiving;
        for (ProfilerMarkerCallbackNode* record : state->retired[older])
            LUDEX_FREE(kMemProfiler, record);
        state->retired[older].clear();
        state->receiving = older;
    }

    void CreatePluginProfilerCallbacks(void*)
    {
        // The object is built in place in aligned memory, so shutdown has to call the destructor
        // itself before it frees the block.
        void* block = LUDEX_MALLOC_ALIGNED(kMemProfiler, sizeof(PluginProfilerCallbacksState), 64);
        s_ProfilerState = new (block) PluginProfilerCallbacksState();
        if (ProfilerManager* manager = GetProfilerManagerPtr())
            manager->RegisterFrameCallback(&RetireMarkerEventRecords, nullptr);
        // The order must follow the fields of PluginProfilerCallbacks. Each add and remove pair
        // shares one signature, so swapping the two would still compile.
        s_ProfilerTableV2 = {AddCategoryCreatedCallback, RemoveCategoryCreatedCallback, AddMarkerCreatedCallback,
            RemoveMarkerCreatedCallback, AddMarkerEventCallback, RemoveMarkerEventCallback, AddFrameCallback,
            RemoveFrameCallback, AddThreadCreatedCallback, RemoveThreadCreatedCallback, ReservedProfilerCall,
            ReservedProfilerCall};
        // Version 1 has the same ten calls; its two reserved entries are null instead of callable.
        s_ProfilerTableV1 = s_ProfilerTableV2;
        s_ProfilerTableV1.ReservedA = nullptr;
        s_ProfilerTableV1.ReservedB = nullptr;
        if (PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry())
        {
            // The registry receives the addresses of the static tables, which are filled by this
            // point, so a plug-in that finds one can call it right away.
            registry->AddInterface(kPluginProfilerCallbacksGUID, &s_ProfilerTableV1);
            registry->AddInterface(kPluginProfilerCallbacksV2GUID, &s_ProfilerTableV2);
        }
    }

    // Detaches everything from the profiler manager first and frees memory afterwards, so that the
    // manager is not left holding slots or records that are gone.
    void DestroyPluginProfilerCallbacks(void*)
    {
        PluginProfilerCallbacksState* state = s_ProfilerState;
        if (state == nullptr)
            return;
        if (ProfilerManager* manager = GetProfilerManagerPtr())
        {
            // Only slots in use have an adapter registered with the manager.
            for (PluginCallbackSlot& slot : state->categorySlots)
                if (slot.callback)
                    manager->UnregisterCreateCategoryCallback(&CategoryAdapter, &slot);
            manager->UnregisterFrameCallback(&RetireMarkerEventRecords, nullptr);
            for (PluginCallbackSlot& slot : state->markerCreatedSlots)
                if (slot.callback)
                    manager->UnregisterCreateMarkerCallback(&MarkerCreatedAdapter, &slot);
            // The guard ends with this block. It must be released before the state is destroyed,
            // because the lock is a member of that state.
            ReadWriteLock::AutoWriteLock guard(state->markerEventLock);
            for (const MarkerEventEntry& entry : state->markerEvents)
                manager->RemoveMarkerCallback(entry.record, entry.marker->GetCallbackListHead());
        }
        {
            Mutex::AutoLock lock(state->freeListMutex);
            for (dynamic_array<ProfilerMarkerCallbackNode*>& list : state->retired)
            {
                for (ProfilerMarkerCallbackNode* record : list)
                    LUDEX_FREE(kMemProfiler, record);
                list.clear();
            }
        }
        // Removal takes a record out of markerEvents before it joins a retired list, so none is in
        // both and none is freed twice.
        for (const MarkerEventEntry& entry : state->markerEvents)
            LUDEX_FREE(kMemProfiler, entry.record);
        // Cleared before the destructor runs, so a later call finds null and returns instead of
        // using the destroyed state.
        s_ProfilerState = nullptr;
        state->~PluginProfilerCallbacksState();
        LUDEX_FREE(kMemProfiler, state);
    }

    // The registry must already exist when this start-up function runs, or neither table is added;
    // the registry's own registration uses -10.
    RegisterRuntimeInitializeAndCleanup s_PluginProfilerCallbacksRegistration(CreatePluginProfilerCallbacks,
        DestroyPluginProfilerCallbacks, -9);
}
