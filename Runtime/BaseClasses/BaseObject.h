// The root of every engine object: instance IDs, the engine-wide instance-ID map, the per-class
// object sets, creation by class, destruction, and the link to the managed wrapper.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassDescriptor.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Core/Containers/hash_set.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mutex;
class StreamedWriteTransfer;
class StreamedReadTransfer;
class PPtrRemapTransfer;
class TypeTreeBuilder;
class SafeBinaryRead;
struct EventEntry;

// Instance-ID hash for the 16-byte buckets of the ID map. IDs step by 2, so a run of 64
// consecutive IDs fills 32 neighbouring buckets: the objects of one clone or load share cache
// lines. Runs are spread by an odd multiply, which keeps distinct runs apart within any window
// of IDs smaller than the table (consecutive IDs never collide).
struct InstanceIDHash
{
    static constexpr uint32_t kRunBits = 6;
    uint32_t operator()(int32_t instanceID) const
    {
        const uint32_t id = static_cast<uint32_t>(instanceID);
        const uint32_t run = (id >> kRunBits) ^ (id >> 22);
        return ((run * 0x9E3779B1u) << (kRunBits + 3)) | ((id & ((1u << kRunBits) - 1)) << 3);
    }
};

// Buckets {stored hash, instance ID, Object*}.
typedef core::compact_hash_map<int32_t, Object*, InstanceIDHash> InstanceIDToObjectMap;

enum
{
    kMaxRuntimeTypeIndexSets = 1024,
    kRuntimeTypeIndexNotRegistered = 0x7FF,
};

// Bit 4 of the execution restrictions: inside Awake, CheckConsistency or OnValidate.
enum
{
    kExecutionRestrictionInsideAwakeOrValidate = 4
};

class Object
{
public:
    Object(MemLabelId label, ObjectCreationMode mode);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    virtual void WillDestroy() {}
    virtual void AwakeFromLoad(int32_t /*awakeMode*/) {}
    virtual void AwakeFromLoadThreaded() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void ResetOnCreate() {}
    // Answered true by script behaviours.
    virtual bool IsScriptBehaviour() const { return false; }
    // Answered true by script objects of the kinds a scene owns (script assets): loaded with a
    // scene, they are destroyed with it.
    virtual bool IsSceneOwned() const { return false; }
    virtual const ClassDescriptor* GetType() const;
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* /*name*/) {}
    // Answered true by the tag manager, textures, meshes, the preload data and the resource manager.
    virtual bool ShouldIgnoreInGarbageDependencyTracking() const { return false; }
    virtual void SetHideFlags(uint32_t flags) { StoreFlagBits(kHideFlagsMask, (flags & 0x7F) << kHideFlagsShift); }
    virtual int64_t GetRuntimeMemorySize() const { return 0; }
    virtual void SetCachedScriptingObject(ScriptingObjectPtr wrapper);
    // True for classes whose managed object comes from the script machinery (script behaviours):
    // the generic wrapper creation leaves them alone.
    virtual bool HasOwnManagedInstance() const { return false; }
    // Answered true by script behaviours, whose layout can differ per instance.
    virtual bool HasPerInstanceLayout() const { return false; }
    // Called when the object is produced from a file whose record names a script: script
    // behaviours take that script (and make its managed instance) before their data is read.
    virtual void BindStoredScript(Object& /*script*/) {}

    // One entry point per transfer kind; classes with fields override them (LUDEX_DECLARE_OBJECT_SERIALIZE).
    virtual void VirtualTransfer(StreamedWriteTransfer& transfer);
    virtual void VirtualTransfer(StreamedReadTransfer& transfer);
    virtual void VirtualTransfer(PPtrRemapTransfer& transfer);
    virtual void VirtualTransfer(TypeTreeBuilder& transfer);
    virtual void VirtualTransfer(SafeBinaryRead& transfer);

    // Object's own fields: none.
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }

    static const ClassDescriptor* GetTypeStatic() { return TypeOf<Object>(); }
    static const char* GetClassNameStatic() { return "Object"; }

    int32_t GetInstanceID() const { return m_InstanceID; }
    MemLabelId GetMemoryLabel() const { return MemLabelId::FromIdentifier(int(LoadFlags() & kMemLabelMask)); }
    uint32_t GetHideFlags() const { return (LoadFlags() & kHideFlagsMask) >> kHideFlagsShift; }
    bool IsPersistent() const { return (LoadFlags() & kPersistentBit) != 0; }
    // Protected objects survive the world unload of a single scene load.
    bool IsProtected() const { return (LoadFlags() & kProtectedBit) != 0; }
    void SetProtected(bool isProtected) { StoreFlagBits(kProtectedBit, isProtected ? uint32_t(kProtectedBit) : 0u); }
    uint32_t GetRuntimeTypeIndex() const { return LoadFlags() >> kTypeIndexShift; }
    // The class at the object's runtime type index (null before registration).
    const ClassDescriptor* GetTypeFromIndex() const;
    bool Is(const ClassDescriptor* type) const
    {
        return GetRuntimeTypeIndex() - type->runtimeTypeIndex < type->descendantCount;
    }
    template<class T>
    bool Is() const
    {
        return Is(TypeOf<T>());
    }
    const char* GetClassName() const { return GetType()->className; }
    EventEntry* GetEventIndex() const { return m_EventIndex; }
    // Event listeners: callback(userData, sender, eventCode).
    void AddEvent(void (*callback)(void*, Object*, int32_t), void* userData);
    void RemoveEvent(void (*callback)(void*, Object*, int32_t), void* userData);
    bool HasEvent(void (*callback)(void*, Object*, int32_t), void* userData) const;
    void InvokeEvent(int32_t eventCode);
    const ScriptingGCHandle& GetMonoReference() const { return m_MonoReference; }
    ScriptingObjectPtr GetCachedScriptingObject() const { return m_MonoReference.Resolve(); }

    // Life cycle and registration.
    static void StaticInitialize();
    static void StaticDestroy();
    static void LockObjectCreation();
    static void UnlockObjectCreation();
    static Mutex& GetObjectLock();
    static int32_t AllocateNextInstanceID();
    // Takes count consecutive IDs in one step: returns the first; the others follow it, counting
    // down by 2 as AllocateNextInstanceID would give them.
    static int32_t AllocateInstanceIDs(size_t count);
    static Object* RegisterInstanceID(Object* object);
    static void RegisterInstanceIDNoLock(Object* object);
    static void AddToMaps(Object* object);
    static void AddToMapsLocked(Object* object);
    static void AddToMapsWithType(Object* object);
    // Enters new objects (made but not entered yet) that already carry their instance IDs and type
    // indices, in order; the caller holds the object lock.
    static void AddToMapsBatch(Object* const* objects, size_t count);
    static void UnregisterInstanceID(Object* object);
    static void DestroyObject(Object* object);
    static void DestroyWithoutPersistentNotify(Object* object);
    static void DestroyUnlocked(Object* object);
    static void FreeUnregistered(Object* object);
    static void SetIsPersistent(Object* object, bool persistent);
    static Object* Produce(const ClassDescriptor* target, const ClassDescriptor* produced, int32_t instanceID,
        MemLabelId label, ObjectCreationMode mode);
    // The same with another factory of the produced class (one that makes it another way).
    static Object* ProduceWith(ObjectFactory factory, const ClassDescriptor* target, int32_t instanceID,
        MemLabelId label, ObjectCreationMode mode);

    // Lookups.
    static InstanceIDToObjectMap* GetInstanceIDToObjectMap() { return ms_IDToObject; }
    // Counts the entries removed from the ID map or given another object: pointers found by ID
    // still hold while the count is unchanged.
    static uint64_t GetIDMapChangeCount() { return ms_IDMapChanges.load(std::memory_order_relaxed); }
    static Object* IDToPointer(int32_t instanceID);
    static Object* IDToPointerThreadSafe(int32_t instanceID, bool threaded);
    static Object* FindInstanceIDInMemory(int32_t instanceID, bool lockedLookup);
    static bool IsObjectAvailable(int32_t instanceID);
    static void ClearInstanceIDsInMemory(int32_t* instanceIDs, int32_t count);
    static void FindObjectsOfType(const ClassDescriptor* type, dynamic_array<Object*>& out);
    static void FindInstanceIDsOfType(const ClassDescriptor* type, dynamic_array<int32_t>& out);
    static bool HasHideFlagValue4(const Object* object) { return (object->GetHideFlags() & 4) != 0; }
    static int32_t GetInstanceIDOffset();
    // Number of live objects in the set of one runtime type index.
    static size_t GetObjectCountOfTypeIndex(uint32_t index);

    // For the loading code: gives a produced object the ID it has in its file.
    void SetInstanceID(int32_t id) { m_InstanceID = id; }

protected:
    // Stores the class's runtime type index in the flags word.
    void CacheTypeIndex() { StoreFlagBits(kTypeIndexMask, (GetType()->runtimeTypeIndex & 0x7FF) << kTypeIndexShift); }

private:
    // The flags word: bits 0-11 memory label, 12 protected, 13-19 hide flags, 20 persistent,
    // 21-31 runtime type index. Atomic because the loading thread tests the class of an object
    // the main thread is integrating or changing.
    enum : uint32_t
    {
        kMemLabelMask = 0xFFFu,
        kProtectedBit = 1u << 12,
        kHideFlagsShift = 13,
        kHideFlagsMask = 0x7Fu << kHideFlagsShift,
        kPersistentBit = 1u << 20,
        kTypeIndexShift = 21,
        kTypeIndexMask = 0x7FFu << kTypeIndexShift,
    };
    uint32_t LoadFlags() const { return m_Flags.load(std::memory_order_relaxed); }
    void StoreFlagBits(uint32_t mask, uint32_t bits)
    {
        uint32_t old = m_Flags.load(std::memory_order_relaxed);
        // Unchanged bits skip the locked exchange.
        if ((old & mask) == bits)
            return;
        while (!m_Flags.compare_exchange_weak(old, (old & ~mask) | bits, std::memory_order_relaxed))
        {
        }
    }

    int32_t m_InstanceID;
    std::atomic<uint32_t> m_Flags;
    EventEntry* m_EventIndex;
    ScriptingGCHandle m_MonoReference;

    static InstanceIDToObjectMap* ms_IDToObject;
    static std::atomic<uint64_t> ms_IDMapChanges;
    static void NoteIDMapChange() { ms_IDMapChanges.fetch_add(1, std::memory_order_relaxed); }
    friend struct ObjectTestAccess;
};

uint32_t GetExecutionRestrictions();
uint32_t SetExecutionRestrictions(uint32_t restrictions);

// Helper for factories.
template<class T>
Object* ProduceObjectOfType(MemLabelId label, ObjectCreationMode mode)
{
    void* memory = MallocInternal(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, label, kAllocateOptionNone, __FILE__,
        __LINE__);
    return new (memory) T(label, mode);
}

template<class T>
inline T* dynamic_ludex_cast(Object* object)
{
    return object && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}
