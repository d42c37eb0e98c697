/*
 * Keeps the registry of live objects: a map from instance ID to object and one set per runtime
 * type, with g_ObjectLock guarding both on the locking paths. ProduceWith builds an object, gives
 * it a type index and an ID, and in most modes enters it in both tables. Destruction takes it out
 * again before its destructor runs and its memory is freed. Lookups that miss the map turn to the
 * PersistentManager. ObjectModelStartup has to run before anything is registered, and methods
 * marked NoLock or Unlocked leave locking to the caller.
 */
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EventManager.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // By instance ID, which an object keeps while it is in its set: the objects of one clone or load
    // land in neighbouring buckets, as in the ID map, instead of one random line each.
    struct ObjectByInstanceIDHash
    {
        uint32_t operator()(const Object* object) const { return InstanceIDHash()(object->GetInstanceID()); }
    };
}

typedef core::hash_set<Object*, ObjectByInstanceIDHash> ObjectSet;

InstanceIDToObjectMap* Object::ms_IDToObject = nullptr;
std::atomic<uint64_t> Object::ms_IDMapChanges{0};

namespace
{
    Mutex g_ObjectLock;
    // Counts down in twos from -10, so the first ID handed out is -12 and IDs made here are
    // negative and even.
    std::atomic<int64_t> g_InstanceIDCounter{-10};
    ObjectSet* g_TypeSets = nullptr;
    MemLabelId* g_BaseObjectLabel = nullptr;
    uint32_t g_ExecutionRestrictions = 0;

    void ObjectModelStartup(void*)
    {
        g_BaseObjectLabel = LUDEX_NEW(MemLabelId, kMemBaseObject)(kMemBaseObject);
        // StaticInitialize registers Object's own type, so the type manager is created first;
        // shutdown goes the other way round.
        TypeManager::Create();
        Object::StaticInitialize();
    }

    void ObjectModelShutdown(void*)
    {
        Object::StaticDestroy();
        TypeManager::Destroy();
        LUDEX_DELETE(g_BaseObjectLabel, kMemBaseObject);
        g_BaseObjectLabel = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_ObjectModelRegistration(ObjectModelStartup, ObjectModelShutdown, 0);

    // Null for an index beyond the per-type sets.
    ObjectSet* TypeSetOf(const Object* object)
    {
        const uint32_t index = object->GetRuntimeTypeIndex();
        return g_TypeSets && index < kMaxRuntimeTypeIndexSets ? &g_TypeSets[index] : nullptr;
    }
}

// ID 0 marks an object not yet registered. The type-index bits start all set and are replaced once
// the real type is known, because a base constructor cannot see the final type.
Object::Object(MemLabelId label, ObjectCreationMode)
    : m_InstanceID(0), m_Flags((uint32_t(label.identifier) & kMemLabelMask) | kTypeIndexMask), m_EventIndex(nullptr)
{
}

Object::~Object() {}

const ClassDescriptor* Object::GetType() const
{
    return TypeOf<Object>();
}

const ClassDescriptor* Object::GetTypeFromIndex() const
{
    return RuntimeTypeIndexToType(GetRuntimeTypeIndex());
}

void Object::VirtualTransfer(StreamedWriteTransfer&) {}
void Object::VirtualTransfer(StreamedReadTransfer&) {}
void Object::VirtualTransfer(PPtrRemapTransfer&) {}
void Object::VirtualTransfer(TypeTreeBuilder&) {}
void Object::VirtualTransfer(SafeBinaryRead&) {}

// A wrapper is held through a strong handle in place of any earlier one. Null detaches the current
// wrapper, which UnregisterInstanceID relies on when an object dies.
void Object::SetCachedScriptingObject(ScriptingObjectPtr wrapper)
{
    if (wrapper)
    {
        m_MonoReference.Release();
        m_MonoReference.AcquireStrong(wrapper);
        return;
    }
    if (!m_MonoReference.HasTarget())
        return;
    // A strong reference keeps the object pointer at hand; for other kinds the target has to be
    // asked of the handle. Either way it is read before Release gives the handle up.
    ScriptingObjectPtr current = m_MonoReference.GetWeakness() == GCHANDLE_STRONG
        ? m_MonoReference.m_Object
        : ScriptingApi::GCHandleTarget(m_MonoReference.GetHandle());
    // The managed side now sees a destroyed object as null.
    ScriptingObjectSetNativePtr(current, nullptr);
    m_MonoReference.Release();
}

void Object::StaticInitialize()
{
    ms_IDToObject = LUDEX_NEW(InstanceIDToObjectMap, kMemBaseObject)(kMemBaseObject);
    ms_IDToObject->resize(65536);
    // Raw memory filled by placement new, which is why StaticDestroy runs each destructor by hand
    // before freeing the block.
    g_TypeSets = static_cast<ObjectSet*>(LUDEX_MALLOC(kMemBaseObject, sizeof(ObjectSet) * kMaxRuntimeTypeIndexSets));
    for (int i = 0; i < kMaxRuntimeTypeIndexSets; ++i)
        new (&g_TypeSets[i]) ObjectSet(kMemHashMap);

    ClassRegistration r;
    r.className = "Object";
    r.classNamespace = "";
    r.moduleName = "Core";
    r.persistentTypeID = 0;
    r.size = int32_t(sizeof(Object));
    r.isAbstract = true;
    r.destination = &TypeContainer<Object>::rtti;
    RegisterNativeType(r);
}

void Object::StaticDestroy()
{
    LUDEX_DELETE(ms_IDToObject, kMemBaseObject);
    ms_IDToObject = nullptr;
    if (g_TypeSets)
    {
        for (int i = 0; i < kMaxRuntimeTypeIndexSets; ++i)
            g_TypeSets[i].~ObjectSet();
        LUDEX_FREE(kMemBaseObject, g_TypeSets);
        g_TypeSets = nullptr;
    }
}

void Object::LockObjectCreation()
{
    g_ObjectLock.Lock();
}
void Object::UnlockObjectCreation()
{
    g_ObjectLock.Unlock();
}
Mutex& Object::GetObjectLock()
{
    return g_ObjectLock;
}

int32_t Object::AllocateNextInstanceID()
{
    // fetch_add returns the old value, so 2 is taken off again: from -10 the counter moves to -12
    // and -12 is returned. Being atomic, this needs no lock.
    return int32_t(g_InstanceIDCounter.fetch_add(-2) - 2);
}

// Reserves a run and returns its first ID, with the rest following in steps of -2. From -10, a
// count of 3 returns -12, leaves the counter at -16 and gives the caller -12, -14 and -16.
int32_t Object::AllocateInstanceIDs(size_t count)
{
    return int32_t(g_InstanceIDCounter.fetch_add(-2 * int64_t(count)) - 2);
}

Object* Object::RegisterInstanceID(Object* object)
{
    Mutex::AutoLock lock(g_ObjectLock);
    RegisterInstanceIDNoLock(object);
    return object;
}

// The ID and type index come before AddToMaps, which files the object by both. The caller provides
// the locking.
void Object::RegisterInstanceIDNoLock(Object* object)
{
    object->m_InstanceID = AllocateNextInstanceID();
    object->CacheTypeIndex();
    AddToMaps(object);
}

void Object::AddToMaps(Object* object)
{
    // One probe: an entry already under the ID takes the new object.
    auto entered = ms_IDToObject->emplace_entry(object->m_InstanceID, object);
    // Only replacing an entry here, or erasing one on unregistering, is noted as a change; adding
    // a new ID is not.
    if (!entered.second)
    {
        entered.first->second = object;
        NoteIDMapChange();
    }
    if (ObjectSet* set = TypeSetOf(object))
        set->insert(object);
}

// Does the work of AddToMaps for many objects, taking no lock. IDs and type indexes must be set
// already, and no object may be in its class set yet, because that insert skips the search for
// duplicates.
void Object::AddToMapsBatch(Object* const* objects, size_t count)
{
    if (count == 0)
        return;
    // Grown once up front, as growing inside the loop would waste the fetches already made for the
    // map's buckets.
    ms_IDToObject->reserve(ms_IDToObject->size() + count);
    // Buckets are fetched a few objects ahead, so the cache misses of a batch overlap. Each
    // object's hashes and class set are worked out once, as its buckets are fetched, and kept for
    // its inserts (the two tables hash an object alike, by its ID, so that is one hash).
    constexpr size_t kAhead = 16;
    uint32_t idHashes[kAhead];
    uint32_t setHashes[kAhead];
    ObjectSet* sets[kAhead];
    auto fetch = [&](size_t i) {
        const Object* object = objects[i];
        const uint32_t idHash = InstanceIDHash()(object->m_InstanceID);
        const uint32_t setHash = ObjectByInstanceIDHash()(object);
        ObjectSet* set = TypeSetOf(object);
        ms_IDToObject->prefetch_hashed(idHash);
        if (set)
            set->prefetch_hashed(setHash);
        idHashes[i % kAhead] = idHash;
        setHashes[i % kAhead] = setHash;
        sets[i % kAhead] = set;
    };
    // Fills the ring with the first 16 objects; after that, each turn of the main loop fetches one
    // more.
    for (size_t i = 0; i < count && i < kAhead; ++i)
        fetch(i);
    for (size_t i = 0; i < count; ++i)
    {
        Object* object = objects[i];
        // The slot is read out before the fetch further down, which reuses it: objects 3 and 19
        // share slot 3.
        const uint32_t idHash = idHashes[i % kAhead];
        const uint32_t setHash = setHashes[i % kAhead];
        ObjectSet* set = sets[i % kAhead];
        if (i + kAhead < count)
            fetch(i + kAhead);
        auto entered = ms_IDToObject->emplace_entry_hashed(idHash, object->m_InstanceID, object);
        if (!entered.second)
        {
            entered.first->second = object;
            NoteIDMapChange();
        }
        // A new object is in no class set yet: no search for it past a free bucket.
        if (set)
            set->insert_absent_hashed(setHash, object);
    }
}

void Object::AddEvent(EventCallback callback, void* userData)
{
    // The manager returns the head of this object's event list, which may differ from the one
    // passed in, so it has to be stored back.
    m_EventIndex = GetEventManager().AddEvent(callback, userData, m_EventIndex);
}

void Object::RemoveEvent(EventCallback callback, void* userData)
{
    m_EventIndex = GetEventManager().RemoveEvent(m_EventIndex, callback, userData);
}

bool Object::HasEvent(EventCallback callback, void* userData) const
{
    return GetEventManager().HasEvent(m_EventIndex, callback, userData);
}

void Object::InvokeEvent(int32_t eventCode)
{
    GetEventManager().InvokeEvent(m_EventIndex, this, eventCode);
}

void Object::AddToMapsLocked(Object* object)
{
    Mutex::AutoLock lock(g_ObjectLock);
    AddToMaps(object);
}

void Object::AddToMapsWithType(Object* object)
{
    object->CacheTypeIndex();
    AddToMaps(object);
}

// Order matters: event callbacks run while the object can still be found by ID, WillDestroy runs
// after it has left the tables but still has its ID, and only then are the ID and the wrapper
// cleared. Through DestroyWithoutPersistentNotify all of this, callbacks included, happens with
// g_ObjectLock held.
void Object::UnregisterInstanceID(Object* object)
{
    if (object->m_EventIndex)
    {
        EventEntry* head = object->m_EventIndex;
        GetEventManager().InvokeEvent(head, object, kWillDestroyEvent);
        // The field is read again instead of using head, since a callback may have changed it
        // through AddEvent or RemoveEvent.
        GetEventManager().RemoveAll(object->m_EventIndex);
        object->m_EventIndex = nullptr;
    }
    // The map is null after StaticDestroy, and objects destroyed later still have to pass through
    // here.
    if (ms_IDToObject)
    {
        // Only the object's own entry: an object that was never entered (made on the loading
        // thread with a given ID) must not remove another object registered under that ID.
        auto it = ms_IDToObject->find(object->m_InstanceID);
        // Erased through a constant iterator: the form that returns the next entry would walk the
        // empty buckets after this one on every destruction.
        if (it != ms_IDToObject->end() && it->second == object)
        {
            ms_IDToObject->erase(InstanceIDToObjectMap::const_iterator(it));
            NoteIDMapChange();
        }
    }
    // The set hashes by instance ID, so this must come before the ID is zeroed or the entry would
    // not be found.
    if (ObjectSet* set = TypeSetOf(object))
        set->erase(object);
    object->WillDestroy();
    object->m_InstanceID = 0;
    if (object->m_MonoReference.HasTarget())
        object->SetCachedScriptingObject(nullptr);
}

// Persistent objects are first withdrawn from the PersistentManager. That call is made before this
// path takes g_ObjectLock.
void Object::DestroyObject(Object* object)
{
    if (!object)
        return;
    if (object->IsPersistent())
    {
        if (PersistentManager* pm = GetPersistentManagerPtr())
            pm->MakeObjectUnpersistent(object->m_InstanceID, 1);
        else
            SetIsPersistent(object, false);
    }
    DestroyWithoutPersistentNotify(object);
}

void Object::DestroyWithoutPersistentNotify(Object* object)
{
    if (!object)
        return;
    Mutex::AutoLock lock(g_ObjectLock);
    DestroyUnlocked(object);
}

void Object::DestroyUnlocked(Object* object)
{
    if (!object)
        return;
    UnregisterInstanceID(object);
    FreeUnregistered(object);
}

void Object::FreeUnregistered(Object* object)
{
    if (!object)
        return;
    // The label is kept inside the object, so it is copied out before the destructor ends the
    // object's life.
    const MemLabelId label = object->GetMemoryLabel();
    object->~Object();
    FreeWithLabel(object, label);
}

void Object::SetIsPersistent(Object* object, bool persistent)
{
    object->StoreFlagBits(kPersistentBit, persistent ? uint32_t(kPersistentBit) : 0u);
}

// Gives null for a type without a factory.
Object* Object::Produce(const ClassDescriptor* target, const ClassDescriptor* produced, int32_t instanceID,
    MemLabelId label, ObjectCreationMode mode)
{
    if (!produced || !produced->factory)
        return nullptr;
    return ProduceWith(produced->factory, target, instanceID, label, mode);
}

// Returns null when the factory fails or when the result is not of the target type. With a given
// ID, a mode other than the two default ones sets the ID but leaves the object out of the tables.
// With ID 0, a new ID is allocated and the object is entered in every mode, under the lock except
// in kCreateObjectDefaultNoLock.
Object* Object::ProduceWith(ObjectFactory factory, const ClassDescriptor* target, int32_t instanceID, MemLabelId label,
    ObjectCreationMode mode)
{
    Object* object = factory(label, mode);
    if (!object)
        return nullptr;

    // No other thread can reach the new object before it enters the maps, so its type index takes
    // a plain store: a locked exchange would wait for the constructor's stores to reach the cache.
    const uint32_t typeBits = (object->GetType()->runtimeTypeIndex & 0x7FF) << kTypeIndexShift;
    // Only the type-index field is replaced; the label and other flag bits stay as the constructor
    // left them. The mask keeps 11 bits, so indexes up to 2047 fit.
    object->m_Flags.store((object->LoadFlags() & ~kTypeIndexMask) | typeBits, std::memory_order_relaxed);
    if (instanceID != 0)
    {
        object->m_InstanceID = instanceID;
        if (mode == kCreateObjectDefaultNoLock)
            AddToMaps(object);
        else if (mode == kCreateObjectDefault)
            AddToMapsLocked(object);
    }
    else if (mode == kCreateObjectDefaultNoLock)
    {
        object->m_InstanceID = AllocateNextInstanceID();
        AddToMaps(object);
    }
    else
    {
        Mutex::AutoLock lock(g_ObjectLock);
        object->m_InstanceID = AllocateNextInstanceID();
        AddToMaps(object);
    }

    // The object may already be in the tables, so a mismatch goes through full destruction and not
    // a bare free.
    if (target && !object->Is(target))
    {
        object->Reset();
        // DestroyObject takes g_ObjectLock itself, which the no-lock mode leaves to the caller.
        if (mode == kCreateObjectDefaultNoLock)
            DestroyUnlocked(object);
        else
            DestroyObject(object);
        return nullptr;
    }
    return object;
}

// IDs from the counter are negative and have nothing stored to load, so only positive ones reach
// the manager.
Object* Object::IDToPointer(int32_t instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    PersistentManager* pm = GetPersistentManagerPtr();
    return pm ? pm->LoadObjectForLookup(instanceID) : nullptr;
}

// The threaded path leaves the map alone and relies on the manager. The other reads the map
// without the lock, then may load the object on a miss.
Object* Object::IDToPointerThreadSafe(int32_t instanceID, bool threaded)
{
    if (threaded)
    {
        PersistentManager* pm = GetPersistentManagerPtr();
        return pm ? pm->GetOrProduceObject(instanceID, 0) : nullptr;
    }
    if (instanceID == 0)
        return nullptr;
    if (ms_IDToObject)
    {
        auto* entry = ms_IDToObject->find_value(instanceID);
        if (entry && entry->second)
            return entry->second;
    }
    return IDToPointer(instanceID);
}

// Without lockedLookup, a miss goes on to IDToPointer and may load a positive ID.
Object* Object::FindInstanceIDInMemory(int32_t instanceID, bool lockedLookup)
{
    if (!lockedLookup)
        return IDToPointerThreadSafe(instanceID, false);
    {
        // The inner scope releases the lock before the manager is called, so the two are not held
        // up by each other.
        Mutex::AutoLock lock(g_ObjectLock);
        if (ms_IDToObject)
        {
            auto it = ms_IDToObject->find(instanceID);
            if (it != ms_IDToObject->end() && it->second)
                return it->second;
        }
    }
    PersistentManager* pm = GetPersistentManagerPtr();
    return pm ? pm->FindCompletedObject(instanceID) : nullptr;
}

bool Object::IsObjectAvailable(int32_t instanceID)
{
    if (ms_IDToObject)
    {
        auto it = ms_IDToObject->find(instanceID);
        // An entry can hold a null pointer, which does not count as available; the manager is
        // asked instead.
        if (it != ms_IDToObject->end() && it->second)
            return true;
    }
    PersistentManager* pm = GetPersistentManagerPtr();
    return pm ? pm->IsObjectAvailable(instanceID) : false;
}

void Object::ClearInstanceIDsInMemory(int32_t* instanceIDs, int32_t count)
{
    // Called on the loading thread while the main thread enters objects.
    Mutex::AutoLock lock(g_ObjectLock);
    if (!ms_IDToObject)
        return;
    // Zeroes the IDs already in the map and leaves the rest in place: with only 6 present, {4, 6,
    // 8} becomes {4, 0, 8}.
    for (int32_t i = 0; i < count; ++i)
        if (ms_IDToObject->contains(instanceIDs[i]))
            instanceIDs[i] = 0;
}

// Always by instance ID ascending: the type sets' order is their hash's, and nothing may depend
// on it.
void Object::FindObjectsOfType(const ClassDescriptor* type, dynamic_array<Object*>& out)
{
    if (!type || !g_TypeSets)
        return;
    // Results are appended, and only the part from here on is sorted, so the caller's earlier
    // entries keep their places.
    const size_t first = out.size();
    dynamic_array<const ClassDescriptor*> types(kMemTempAlloc);
    ::FindAllDerivedTypes(type, types, false);
    for (const ClassDescriptor* t : types)
    {
        // Such a type has no set, as TypeSetOf gives null for it, so its objects are not listed.
        if (t->runtimeTypeIndex >= kMaxRuntimeTypeIndexSets)
            continue;
        for (Object* o : g_TypeSets[t->runtimeTypeIndex])
            out.push_back(o);
    }
    std::sort(out.begin() + first, out.end(), [](Object* a, Object* b) {
        // Counter IDs run downwards, so among those the newer object comes first: -14 before -12.
        return a->GetInstanceID() < b->GetInstanceID();
    });
}

void Object::FindInstanceIDsOfType(const ClassDescriptor* type, dynamic_array<int32_t>& out)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(type, objects);
    for (Object* o : objects)
        out.push_back(o->GetInstanceID());
}

// Counts objects of exactly this type, not of types derived from it; an index without a set gives
// 0.
size_t Object::GetObjectCountOfTypeIndex(uint32_t index)
{
    return g_TypeSets && index < kMaxRuntimeTypeIndexSets ? g_TypeSets[index].size() : 0;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
int32_t Object::GetInstanceIDOffset()
{
    return int32_t(offsetof(Object, m_InstanceID));
}
#pragma GCC diagnostic pop

uint32_t GetExecutionRestrictions()
{
    return g_ExecutionRestrictions;
}

// Replaces the whole value and returns the old one, so a caller can put it back afterwards.
uint32_t SetExecutionRestrictions(uint32_t restrictions)
{
    const uint32_t previous = g_ExecutionRestrictions;
    g_ExecutionRestrictions = restrictions;
    return previous;
}
