// Unloading what nothing reaches: a mark-and-sweep over the loaded objects, rooted in the scene's
// components, the managers, objects flagged not to unload, what managed code reaches and the IDs
// that the unusedAssetRoots callbacks add. Unreached objects are destroyed through the batch delete.
#pragma once

#include <cstdint>
#include <vector>

class GenericSlowGarbageCollector;
class Object;

// The managed side of a collection, installed by the scripting layer: a walk that reports the
// instance IDs of the engine objects that managed code reaches. Reports may come from any thread.
struct ManagedReferenceWalk
{
    typedef void (*Report)(const int32_t* instanceIDs, int count, void* userData);
    // Null when there is nothing to walk (no managed runtime).
    void* (*begin)(Report report, void* userData);
    // Walks from the managed instance of a script behaviour, if it has one.
    void (*fromObject)(void* walk, Object* object);
    void (*fromStatics)(void* walk);
    void (*end)(void* walk);
};
// Null: only native references count.
void SetManagedReferenceWalk(const ManagedReferenceWalk* walk);

// Called on the main thread for each unreached object whose class hosts a managed object, before
// it is handed to the batch delete: the host's disable message. Installed by the scripting layer.
typedef void (*ManagedHostUnloadNotice)(Object& host);
void SetManagedHostUnloadNotice(ManagedHostUnloadNotice notice);

// Marks the object of the ID and queues its references; IDs that are not candidates (scene
// objects, managers, objects not loaded, 0) are ignored.
void MarkInstanceIDReachable(int32_t instanceID, GenericSlowGarbageCollector& collector);

struct GarbageCollectTimings
{
    double findLiveObjectsMs = 0;
    double createObjectMappingMs = 0;
    double markObjectsMs = 0;
    double managedWalkMs = 0;  // part of the marking
    double deleteObjectsMs = 0;
    double totalMs = 0;
    int32_t unloadedCount = 0;
    int32_t loadedCount = 0;
};

// With includeManagedReferences what managed objects reference counts; with keepRuntimeObjects
// every object not loaded from a file stays.
void GarbageCollectSharedAssets(bool includeManagedReferences, bool keepRuntimeObjects);
// The figures of the last collection.
const GarbageCollectTimings& GetLastGarbageCollectTimings();
