/*
 * Unloads the loaded objects that no root reaches. GCFindLiveObjects copies the object map into
 * entries, GCFilterEntries drops scene game objects and transforms, and BuildMap indexes the rest
 * by instance ID. References, managers, callback IDs and managed reports all go through Mark,
 * which stacks newly marked entries for GCMarkLoop to visit; what stays unmarked is deleted.
 * Entries are addressed by index from BuildMap on, so the vector must not be reordered after that.
 */
#include "Runtime/PreloadManager/GarbageCollectSharedAssets.h"

#include <atomic>
#include <mutex>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PreloadManager/UnloadUnusedAssets.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/PlatformTime.h"

namespace
{
    // One word holds the type index in the low 29 bits and the state in the top three. Type index
    // 5 on a marked, persistent object gives 5 + 2^29 + 2^30 = 1610612741.
    enum GCEntryBits : uint32_t
    {
        kGCClassIndexMask = (1u << 29) - 1,
        kGCMarkedBit = 1u << 29,
        kGCPersistentBit = 1u << 30,
        kGCRootBit = 1u << 31,
    };

    const uint32_t kGCDontUnloadHideFlag = 32;
    const int kGCManagerSlotCount = 20;

    Mutex& GCLock()
    {
        static Mutex lock;
        return lock;
    }

    GarbageCollectTimings g_LastGCTimings;
    std::atomic<const ManagedReferenceWalk*> g_ManagedReferenceWalk{nullptr};
    std::atomic<ManagedHostUnloadNotice> g_ManagedHostUnloadNotice{nullptr};

    double GCMillisecondsSince(uint64_t start)
    {
        // Ticks times the ratio gives nanoseconds: at a ratio of 1, 2,500,000 ticks come out as
        // 2.5 ms.
        return double(GetHighPrecisionTicks() - start) * GetUnloadReportTicksToNanosecondsRatio() / 1e6;
    }

    struct InstallGarbageCollect
    {
        // Runs during static initialisation, whose order across source files is not fixed, so the
        // setter must not depend on another file's constructed globals.
        InstallGarbageCollect() { SetUnloadUnusedAssetsFunction(&GarbageCollectSharedAssets); }
    } s_InstallGarbageCollect;
}

struct GCObjectEntry
{
    // Not owned. The pointer is used until the sweep has copied the instance IDs, before the
    // unload notices run.
    Object* object;
    uint32_t flags;
};

// The collection's state: candidate entries, an open-addressing map from instance ID to entry
// (twice the entries in size) and the stack of marked entries still to visit.
class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    std::vector<GCObjectEntry> entries;
    // Parallel to slotEntries. Key 0 marks an empty slot, which is why Mark turns ID 0 away.
    std::vector<int32_t> slotKeys;
    std::vector<uint32_t> slotEntries;
    uint32_t slotMask = 0;
    // Indices into entries. An index is pushed once, when its marked bit is set, so reference
    // cycles end.
    std::vector<uint32_t> pending;
    std::mutex foundMutex;
    std::vector<int32_t> found;

    void BuildMap()
    {
        // 100 entries ask for 200 slots and get 256. At most half the table is filled, so a probe
        // loop meets an empty slot and ends, and the power of two lets slotMask do the wrapping.
        uint32_t size = 16;
        while (size < entries.size() * 2)
            size <<= 1;
        slotMask = size - 1;
        slotKeys.assign(size, 0);
        slotEntries.assign(size, 0);
        for (uint32_t i = 0; i < entries.size(); ++i)
        {
            if (entries[i].flags & kGCMarkedBit)
                continue;
            uint32_t slot = Hash(entries[i].object->GetInstanceID());
            // Linear probing that wraps from the last slot to 0. Mark probes the same way, so
            // change both loops together.
            while (slotKeys[slot] != 0)
                slot = (slot + 1) & slotMask;
            slotKeys[slot] = entries[i].object->GetInstanceID();
            slotEntries[slot] = i;
        }
    }

    // The odd multiplier sends consecutive IDs to different slots; ID 3 in a table of 256 slots
    // lands in slot 19.
    uint32_t Hash(int32_t id) const { return (uint32_t(id) * 2654435761u) & slotMask; }

    void MarkEntry(uint32_t index)
    {
        if (entries[index].flags & kGCMarkedBit)
            return;
        entries[index].flags |= kGCMarkedBit;
        pending.push_back(index);
    }

    void Mark(int32_t id)
    {
        if (id == 0 || slotKeys.empty())
            return;
        for (uint32_t slot = Hash(id); slotKeys[slot] != 0; slot = (slot + 1) & slotMask)
            if (slotKeys[slot] == id)
            {
                MarkEntry(slotEntries[slot]);
                return;
            }
    }

    int32_t GenerateInstanceID(int32_t oldInstanceID, uint32_t) override
    {
        // The remap transfer serves as a reference visitor here: handing back the ID it was given
        // leaves the reference's value as it was.
        Mark(oldInstanceID);
        return oldInstanceID;
    }

    static void ReportManaged(const int32_t* instanceIDs, int count, void* userData)
    {
        GenericSlowGarbageCollector& self = *static_cast<GenericSlowGarbageCollector*>(userData);
        // Reports can come from other threads, so they are just queued; GCMarkLoop marks them on
        // the collecting thread, and entries and pending need no lock.
        std::lock_guard<std::mutex> lock(self.foundMutex);
        self.found.insert(self.found.end(), instanceIDs, instanceIDs + count);
    }

    bool TakeFound(int32_t& id)
    {
        std::lock_guard<std::mutex> lock(foundMutex);
        if (found.empty())
            return false;
        id = found.back();
        found.pop_back();
        return true;
    }
};

void MarkInstanceIDReachable(int32_t instanceID, GenericSlowGarbageCollector& collector)
{
    collector.Mark(instanceID);
}

namespace
{
    // A component outside any game object (a script behaviour made on its own) is no scene
    // component: it is collected like an asset.
    bool GCCountsAsComponent(Object* object)
    {
        return object->Is<Component>() && static_cast<Component*>(object)->GetGameObjectPtr() != nullptr;
    }

    void GCFindLiveObjects(GenericSlowGarbageCollector& gc, bool keepRuntimeObjects)
    {
        // Held for the whole scan, since an insert or erase on another thread would disturb the
        // iteration.
        Mutex::AutoLock lock(Object::GetObjectLock());
        InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap();
        if (!map)
            return;
        gc.entries.reserve(map->size());
        for (auto& slot : *map)
        {
            Object* object = slot.second;
            if (!object)
                continue;
            uint32_t flags = object->GetRuntimeTypeIndex() & kGCClassIndexMask;
            const bool persistent = object->IsPersistent();
            if (persistent)
                flags |= kGCPersistentBit;
            // Hide flags of 52 (32 + 16 + 4) contain the bit and make a root. The marked bit is
            // set later, once the map is built.
            if ((object->GetHideFlags() & kGCDontUnloadHideFlag) || (keepRuntimeObjects && !persistent))
                flags |= kGCRootBit;
            gc.entries.push_back(GCObjectEntry{object, flags});
        }
    }

    // Scene objects leave the candidates: game objects and transforms go, scene components are
    // marked at once. Marked entries stay in the list so their references are visited.
    void GCFilterEntries(GenericSlowGarbageCollector& gc)
    {
        std::vector<GCObjectEntry>& entries = gc.entries;
        for (size_t i = 0; i < entries.size();)
        {
            Object* object = entries[i].object;
            const bool persistent = (entries[i].flags & kGCPersistentBit) != 0;
            if (!persistent && (object->Is<GameObject>() || object->Is<Transform>()))
            {
                // The last entry fills the gap and i stays put, so the moved entry is tested next.
                // A dropped object can be neither marked nor deleted, as the sweep goes over
                // entries.
                entries[i] = entries.back();
                entries.pop_back();
                continue;
            }
            if (!persistent && GCCountsAsComponent(object))
                entries[i].flags |= kGCRootBit;
            ++i;
        }
    }

    void GCVisit(GenericSlowGarbageCollector& gc, Object* object, const ManagedReferenceWalk* managed, void* walk)
    {
        if (GameObject* go = dynamic_ludex_cast<GameObject>(object))
            for (int i = 0; i < go->GetComponentCount(); ++i)
                if (Component* c = go->GetComponentAtIndex(i))
                    gc.Mark(c->GetInstanceID());
        // Children and parent are both followed, so one reached transform keeps the persistent
        // transforms above and below it.
        if (Transform* t = dynamic_ludex_cast<Transform>(object))
        {
            for (int i = 0; i < t->GetChildrenCount(); ++i)
                gc.Mark(t->GetChild(i).GetInstanceID());
            if (t->GetParent())
                gc.Mark(t->GetParent()->GetInstanceID());
        }
        // A null walk means there is no managed walk or it has ended. managed can be null then
        // too, so this test guards both.
        if (walk && object->IsScriptBehaviour())
            managed->fromObject(walk, object);
        PPtrRemapTransfer remap(0, &gc, false);
        object->VirtualTransfer(remap);
    }

    void GCMarkLoop(GenericSlowGarbageCollector& gc, const ManagedReferenceWalk* managed, void* walk)
    {
        for (;;)
        {
            // Reported IDs go before the stack, and a visit can add to both, so the loop returns
            // when both are empty. The explicit stack keeps long reference chains from turning
            // into deep recursion.
            int32_t foundID = 0;
            if (gc.TakeFound(foundID))
            {
                gc.Mark(foundID);
                continue;
            }
            if (gc.pending.empty())
                return;
            const uint32_t index = gc.pending.back();
            gc.pending.pop_back();
            GCVisit(gc, gc.entries[index].object, managed, walk);
        }
    }
}

void GarbageCollectSharedAssets(bool includeManagedReferences, bool keepRuntimeObjects)
{
    Mutex::AutoLock gcLock(GCLock());
    GarbageCollectTimings timings;
    const uint64_t start = GetHighPrecisionTicks();
    const size_t loadedBefore = Object::GetInstanceIDToObjectMap() ? Object::GetInstanceIDToObjectMap()->size() : 0;

    GenericSlowGarbageCollector gc;
    GCFindLiveObjects(gc, keepRuntimeObjects);
    GCFilterEntries(gc);
    timings.findLiveObjectsMs = GCMillisecondsSince(start);

    uint64_t phase = GetHighPrecisionTicks();
    gc.BuildMap();
    for (uint32_t i = 0; i < gc.entries.size(); ++i)
        if (gc.entries[i].flags & kGCRootBit)
            gc.MarkEntry(i);
    timings.createObjectMappingMs = GCMillisecondsSince(phase);

    phase = GetHighPrecisionTicks();
    for (int slot = 0; slot < kGCManagerSlotCount; ++slot)
        if (Object* manager = GetManagerFromContext(slot))
            gc.Mark(manager->GetInstanceID());

    const ManagedReferenceWalk* managed = includeManagedReferences
        ? g_ManagedReferenceWalk.load(std::memory_order_acquire)
        : nullptr;
    void* walk = nullptr;
    if (managed)
    {
        const uint64_t walkStart = GetHighPrecisionTicks();
        walk = managed->begin(&GenericSlowGarbageCollector::ReportManaged, &gc);
        // managedWalkMs covers begin, fromStatics and end; the fromObject calls inside GCMarkLoop
        // count towards markObjectsMs alone.
        timings.managedWalkMs += GCMillisecondsSince(walkStart);
    }

    dynamic_array<int32_t> roots(kMemTempAlloc);
    GlobalCallbacks::Get().unusedAssetRoots.Invoke(roots);
    for (int32_t id : roots)
        gc.Mark(id);
    if (walk)
    {
        const uint64_t walkStart = GetHighPrecisionTicks();
        managed->fromStatics(walk);
        timings.managedWalkMs += GCMillisecondsSince(walkStart);
    }
    GCMarkLoop(gc, managed, walk);
    if (walk)
    {
        const uint64_t walkStart = GetHighPrecisionTicks();
        managed->end(walk);
        timings.managedWalkMs += GCMillisecondsSince(walkStart);
        // IDs reported up to the end of the walk may still be queued, and leaving them unmarked
        // would delete reachable objects. The null walk stops GCVisit from using the ended one.
        GCMarkLoop(gc, managed, nullptr);
    }
    timings.markObjectsMs = GCMillisecondsSince(phase);

    const size_t loadedAfterMark = Object::GetInstanceIDToObjectMap() ? Object::GetInstanceIDToObjectMap()->size() : 0;
    constexpr int kLoadedDuringUnloadLogLine = 294;
    // Marking should leave the set of loaded objects as it is. If the count moves, say from 5000
    // to 5001, the error is logged and the collection carries on.
    if (loadedAfterMark != loadedBefore)
        LUDEX_LOG_AT(kLogModeError, "Runtime/Misc/GarbageCollectSharedAssets", kLoadedDuringUnloadLogLine,
            "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");

    phase = GetHighPrecisionTicks();
    std::vector<int32_t> unused;
    std::vector<int32_t> hosts;
    for (const GCObjectEntry& entry : gc.entries)
        if (!(entry.flags & kGCMarkedBit))
        {
            unused.push_back(entry.object->GetInstanceID());
            if (IsManagedObjectHostClass(entry.object->GetType()))
                hosts.push_back(unused.back());
        }
    // Scripts run here and may destroy objects: each host is looked up again by its ID.
    if (ManagedHostUnloadNotice notice = g_ManagedHostUnloadNotice.load(std::memory_order_acquire))
        for (int32_t id : hosts)
            if (Object* host = Object::FindInstanceIDInMemory(id, true))
                notice(*host);
    BatchDeleteObjects(unused.data(), unused.size());
    timings.deleteObjectsMs = GCMillisecondsSince(phase);
    timings.totalMs = GCMillisecondsSince(start);
    // Counts the IDs handed to the batch delete, including a host that a notice has already
    // destroyed.
    timings.unloadedCount = int32_t(unused.size());
    timings.loadedCount = Object::GetInstanceIDToObjectMap() ? int32_t(Object::GetInstanceIDToObjectMap()->size()) : 0;
    g_LastGCTimings = timings;

    // The unload statistics: details of a verbose console.
    if (!IsConsoleVerbose())
        return;
    LUDEX_LOG("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", timings.unloadedCount,
        timings.loadedCount);
    LUDEX_LOG(
        "Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
        timings.totalMs, timings.findLiveObjectsMs, timings.createObjectMappingMs, timings.markObjectsMs,
        timings.deleteObjectsMs);
}

void SetManagedReferenceWalk(const ManagedReferenceWalk* walk)
{
    // The release store pairs with the collection's acquire load, so a table filled in before this
    // call is seen complete. Just the pointer is kept: the table must outlive the collections that
    // use it.
    g_ManagedReferenceWalk.store(walk, std::memory_order_release);
}

void SetManagedHostUnloadNotice(ManagedHostUnloadNotice notice)
{
    g_ManagedHostUnloadNotice.store(notice, std::memory_order_release);
}

const GarbageCollectTimings& GetLastGarbageCollectTimings()
{
    // Refers to the shared figures, which the next collection overwrites; copy them to compare two
    // runs.
    return g_LastGCTimings;
}
