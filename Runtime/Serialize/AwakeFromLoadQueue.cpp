#include "Runtime/Serialize/AwakeFromLoadQueue.h"

#include <algorithm>

#include "Runtime/Allocator/ManagedTempMemScope.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ExecutionOrderManager.h"
#include "Runtime/Threads/Mutex.h"

namespace Ludex
{
    class Component;
}
class Collider;
class Collider2D;
class GameManager;
class GameObject;
class Texture;
class Transform;
class Animator;
class Material;
class Rigidbody;
class Rigidbody2D;
class Shader;
class Canvas;
class ParticleSystem;

namespace
{
    AwakeFromLoadQueue::BeforeAwakeFromDiskCallback s_BeforeAwakeFromDisk = nullptr;
    AwakeFromLoadQueue::RepairAloneCallback s_RepairAlone = nullptr;
    AwakeFromLoadQueue::RootTransformCallback s_RootTransform = nullptr;

    bool Derives(const ClassDescriptor* type, const ClassDescriptor* base)
    {
        return base->runtimeTypeIndex != ClassDescriptor::kUndefinedRuntimeTypeIndex && type->IsDerivedFrom(base);
    }

    // The live object of an ID, without loading anything.
    Object* FindInMemory(int32_t instanceID)
    {
        Mutex::AutoLock lock(Object::GetObjectLock());
        InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap();
        if (!map)
            return nullptr;
        auto it = map->find(instanceID);
        return it != map->end() ? it->second : nullptr;
    }
}

void AwakeFromLoadQueue::SetBeforeAwakeFromDiskCallback(BeforeAwakeFromDiskCallback callback)
{
    s_BeforeAwakeFromDisk = callback;
}

void AwakeFromLoadQueue::SetRepairAloneCallback(RepairAloneCallback callback)
{
    s_RepairAlone = callback;
}

void AwakeFromLoadQueue::SetRootTransformCallback(RootTransformCallback callback)
{
    s_RootTransform = callback;
}

void AwakeFromLoadQueue::ForEachRootTransform() const
{
    if (s_RootTransform == nullptr)
        return;
    // Objects destroyed since they were queued are skipped.
    for (const AwakeItem& item : m_Groups[kTransformGroup])
        if (Object* object = LiveObject(item))
            s_RootTransform(*object);
}

void AwakeFromLoadQueue::RepairAndAwakeAlone(Object& object)
{
    // Unrepaired, a component its game object did not list kept pointing at that game object after
    // it was destroyed.
    const uint32_t previous = SetExecutionRestrictions(kExecutionRestrictionInsideAwakeOrValidate);
    if (s_RepairAlone == nullptr || !s_RepairAlone(object))
        object.CheckConsistency();
    SetExecutionRestrictions(previous);
    object.AwakeFromLoad(3);
}

void AwakeFromLoadQueue::RegisterAwakeGroups()
{
    ExecutionOrderManager& manager = GetExecutionOrderManager();
    manager.SetClassGroup(TypeOf<Animator>(), 17, 0);
    manager.SetClassGroup(TypeOf<GameObject>(), 1, 0);
    manager.SetClassGroup(TypeOf<Material>(), 5, 0);
    manager.SetClassGroup(TypeOf<Rigidbody>(), 11, 0);
    manager.SetClassGroup(TypeOf<Shader>(), 4, 0);
    manager.SetClassGroup(TypeOf<Canvas>(), 8, 0);
    manager.SetClassGroup(TypeOf<ParticleSystem>(), 15, 0);
    manager.SetClassGroup(TypeOf<Rigidbody2D>(), 11, 0);
}

int32_t AwakeFromLoadQueue::GroupOfClass(const ClassDescriptor* type, bool scriptBacked)
{
    if (!type)
        return 7;
    // A load order outside the queue's groups counts as unset.
    const int32_t registered = GetExecutionOrderManager().GetClassGroup(type);
    if (registered >= 0 && registered < kGroupCount)
        return registered;
    if (Derives(type, TypeOf<Transform>()))
        return kTransformGroup;
    if (scriptBacked)
        return kScriptGroup;
    if (Derives(type, TypeOf<Collider2D>()) || Derives(type, TypeOf<Collider>()))
        return 13;
    if (Derives(type, TypeOf<Ludex::Component>()))
        return 16;
    if (Derives(type, TypeOf<GameManager>()))
        return 0;
    if (Derives(type, TypeOf<Texture>()))
        return 3;
    return 7;
}

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabelId label)
{
    for (dynamic_array<AwakeItem>& group : m_Groups)
        group.set_memory_label(label);
    // Class numbering may change between runs of the start-up; entering the groups is cheap.
    RegisterAwakeGroups();
}

void AwakeFromLoadQueue::Reserve(size_t count)
{
    for (int32_t g = 1; g < kGroupCount; ++g)
        m_Groups[g].reserve(count);
}

int32_t AwakeFromLoadQueue::GroupOf(Object& object)
{
    return GroupOfClass(object.GetType(), object.IsScriptBehaviour());
}

void AwakeFromLoadQueue::Add(Object& object)
{
    m_PointersLive = false;
    const ClassDescriptor* type = object.GetType();
    m_Groups[GroupOfClass(type, object.IsScriptBehaviour())].push_back(
        AwakeItem{&object, object.GetInstanceID(), type});
}

void AwakeFromLoadQueue::Add(Object* const* objects, size_t count)
{
    m_PointersLive = false;
    // A batch holds few classes (a clone's game objects and transforms take turns): the last few
    // are kept by the runtime type index every object caches (what Is<T> reads), with their type,
    // script kind and group, so an object of a kept class costs no virtual call. A class's type
    // and script kind are the same for each of its objects; a class is kept only when its index
    // names it.
    struct KnownClass
    {
        uint32_t typeIndex;
        const ClassDescriptor* type;
        uint8_t group;
    };
    KnownClass known[4] = {};
    size_t knownCount = 0;
    auto classOf = [&](Object& object) {
        const uint32_t typeIndex = object.GetRuntimeTypeIndex();
        for (size_t k = 0; k < knownCount; ++k)
            if (known[k].typeIndex == typeIndex)
                return known[k];
        const ClassDescriptor* type = object.GetType();
        const KnownClass found{typeIndex, type, uint8_t(GroupOfClass(type, object.IsScriptBehaviour()))};
        if (type != nullptr && typeIndex != kRuntimeTypeIndexNotRegistered &&
            (type->runtimeTypeIndex & 0x7FF) == typeIndex)
            known[knownCount < 4 ? knownCount++ : 3] = found;
        return found;
    };
    // In runs of up to kRun objects: the items and their groups first, then each group grown to
    // its count and filled.
    constexpr size_t kRun = 128;
    AwakeItem items[kRun];
    uint8_t groups[kRun];
    for (size_t first = 0; first < count; first += kRun)
    {
        const size_t end = std::min(count, first + kRun);
        size_t n = 0;
        size_t counts[kGroupCount] = {};
        for (size_t i = first; i < end; ++i)
            if (Object* object = objects[i])
            {
                const KnownClass kind = classOf(*object);
                items[n] = AwakeItem{object, object->GetInstanceID(), kind.type};
                groups[n++] = kind.group;
                ++counts[kind.group];
            }
        AwakeItem* next[kGroupCount];
        for (int32_t g = 0; g < kGroupCount; ++g)
            if (counts[g] != 0)
            {
                const size_t at = m_Groups[g].size();
                m_Groups[g].resize_uninitialized(at + counts[g]);
                next[g] = m_Groups[g].data() + at;
            }
        for (size_t i = 0; i < n; ++i)
            *next[groups[i]]++ = items[i];
    }
}

void AwakeFromLoadQueue::SetPointersLiveAt(uint64_t changeCount)
{
    m_LiveAt = changeCount;
    m_PointersLive = true;
}

inline Object* AwakeFromLoadQueue::LiveObject(const AwakeItem& item) const
{
    if (m_PointersLive && Object::GetIDMapChangeCount() == m_LiveAt)
        return item.object;
    return FindInMemory(item.instanceID);
}

bool AwakeFromLoadQueue::IsEmpty() const
{
    for (const dynamic_array<AwakeItem>& group : m_Groups)
        if (!group.empty())
            return false;
    return true;
}

void AwakeFromLoadQueue::RegisterAllObjects()
{
    Mutex::AutoLock lock(Object::GetObjectLock());
    for (dynamic_array<AwakeItem>& group : m_Groups)
        for (AwakeItem& item : group)
            Object::AddToMapsWithType(item.object);
}

void AwakeFromLoadQueue::AwakeGroup(dynamic_array<AwakeItem>& items, int32_t group, int32_t awakeMode, bool fromDisk)
{
    if (items.empty())
        return;
    if (fromDisk && awakeMode == 3 && s_BeforeAwakeFromDisk != nullptr)
        for (const AwakeItem& item : items)
            if (Object* object = LiveObject(item))
                s_BeforeAwakeFromDisk(*object);

    // The list is re-read each step: an awake call may destroy objects queued after it.
    AwakeEach(
        group, awakeMode, fromDisk, [&items] { return items.size(); }, [&](size_t i) { return LiveObject(items[i]); });
}

template<class Count, class ObjectAt>
void AwakeFromLoadQueue::AwakeEach(int32_t group, int32_t awakeMode, bool fromDisk, Count&& count, ObjectAt&& objectAt)
{
    // Temporary memory that awake calls lend to managed code lasts for the group.
    ManagedTempMemScope tempMemory;
    AwakeEachInScope(group, awakeMode, fromDisk, count, objectAt);
}

template<class Count, class ObjectAt>
void AwakeFromLoadQueue::AwakeEachInScope(int32_t group, int32_t awakeMode, bool fromDisk, Count&& count,
    ObjectAt&& objectAt)
{
    uint32_t previous = 0;
    const bool restrict = fromDisk && group == kGameObjectGroup;
    if (restrict)
        previous = SetExecutionRestrictions(kExecutionRestrictionInsideAwakeOrValidate);
    for (size_t i = 0; i < count(); ++i)
        if (Object* object = objectAt(i))
            object->AwakeFromLoad(awakeMode);
    if (restrict)
        SetExecutionRestrictions(previous);
}

bool AwakeFromLoadQueue::AwakeTwoClasses(Object* const* objects, size_t count, const ClassDescriptor* first,
    const ClassDescriptor* second, uint64_t liveAt, int32_t awakeMode)
{
    if (awakeMode == 3 || count > kMaxDirectBatch || first == nullptr || second == nullptr)
        return false;
    RegisterAwakeGroups();
    const ClassDescriptor* const types[2] = {first, second};
    int32_t groups[2];
    for (int32_t c = 0; c < 2; ++c)
    {
        // The class's objects carry its index (what Add's kept classes check); scripts' groups sort
        // by execution order.
        const uint32_t index = types[c]->runtimeTypeIndex;
        groups[c] = GroupOfClass(types[c], false);
        if (index == kRuntimeTypeIndexNotRegistered || (index & 0x7FF) != index || groups[c] == kScriptGroup ||
            GroupOfClass(types[c], true) != groups[c])
            return false;
    }
    if (groups[0] == groups[1])
        return false;
    // Each object's class (2 for a null one) and ID, taken before any object wakes.
    uint8_t classes[kMaxDirectBatch];
    int32_t ids[kMaxDirectBatch];
    size_t counts[2] = {};
    int32_t last[2] = {};
    for (size_t i = 0; i < count; ++i)
    {
        classes[i] = 2;
        const Object* object = objects[i];
        if (!object)
            continue;
        const uint32_t index = object->GetRuntimeTypeIndex();
        const int c = index == first->runtimeTypeIndex ? 0 : index == second->runtimeTypeIndex ? 1 : -1;
        if (c < 0)
            return false;
        ids[i] = object->GetInstanceID();
        if (counts[c] != 0 && ids[i] <= last[c])
            return false;
        last[c] = ids[i];
        ++counts[c];
        classes[i] = uint8_t(c);
    }
    // The lower group first; an empty one is passed over.
    const int32_t order[2] = {groups[0] < groups[1] ? 0 : 1, groups[0] < groups[1] ? 1 : 0};
    // Each group's temporary memory lasts for the group, as in the queue's pass; the two share one
    // pooled stack, emptied between them.
    ManagedTempMemScope tempMemory;
    bool woken = false;
    for (const int32_t c : order)
        if (counts[c] != 0)
        {
            if (woken)
                tempMemory.Renew();
            woken = true;
            AwakeEachInScope(
                groups[c], awakeMode, true, [count] { return count; },
                [&](size_t i) -> Object* {
                    if (classes[i] != c)
                        return nullptr;
                    return Object::GetIDMapChangeCount() == liveAt ? objects[i] : FindInMemory(ids[i]);
                });
        }
    return true;
}

void AwakeFromLoadQueue::AwakeAll(int32_t awakeMode)
{
    // Sorted without a stable sort's scratch block: items of one ID are the same object, so the
    // ID decides every other tie. A group queued in order (a clone's copies) is left as it is.
    const auto byID = [](const AwakeItem& a, const AwakeItem& b) { return a.instanceID < b.instanceID; };
    for (dynamic_array<AwakeItem>& items : m_Groups)
        if (!std::is_sorted(items.begin(), items.end(), byID))
            std::sort(items.begin(), items.end(), byID);
    // Scripts by their execution order, then in file order; their Start calls are queued as they wake.
    const ExecutionOrderManager& manager = GetExecutionOrderManager();
    dynamic_array<AwakeItem>& scripts = m_Groups[kScriptGroup];
    std::sort(scripts.begin(), scripts.end(), [&](const AwakeItem& a, const AwakeItem& b) {
        const int32_t oa = manager.GetExecutionOrder(a.instanceID, a.classRecord);
        const int32_t ob = manager.GetExecutionOrder(b.instanceID, b.classRecord);
        if (oa != ob)
            return oa < ob;
        return a.instanceID < b.instanceID;
    });
    // Objects read from disk are repaired, every one of them, before any wakes. Components go
    // before game objects, so that one a game object lost from its list is back before the game
    // object looks for its transform.
    if (awakeMode == 3)
    {
        const uint32_t previous = SetExecutionRestrictions(kExecutionRestrictionInsideAwakeOrValidate);
        for (int32_t g = kGroupCount - 1; g >= 0; --g)
            for (size_t i = 0; i < m_Groups[g].size(); ++i)
                if (Object* object = LiveObject(m_Groups[g][i]))
                    object->CheckConsistency();
        SetExecutionRestrictions(previous);
    }
    for (int32_t g = 0; g < kGroupCount; ++g)
        AwakeGroup(m_Groups[g], g, awakeMode, true);
}

void AwakeFromLoadQueue::AwakeAllByExecutionOrder(int32_t awakeMode)
{
    const ExecutionOrderManager& manager = GetExecutionOrderManager();
    dynamic_array<AwakeItem>& scripts = m_Groups[kScriptGroup];
    std::sort(scripts.begin(), scripts.end(), [&](const AwakeItem& a, const AwakeItem& b) {
        const int32_t oa = manager.GetExecutionOrder(a.instanceID, a.classRecord);
        const int32_t ob = manager.GetExecutionOrder(b.instanceID, b.classRecord);
        if (oa != ob)
            return oa < ob;
        return a.instanceID > b.instanceID;
    });
    for (int32_t g = 0; g < kGroupCount; ++g)
        AwakeGroup(m_Groups[g], g, awakeMode, false);
}

void AwakeFromLoadQueue::Clear()
{
    for (dynamic_array<AwakeItem>& group : m_Groups)
    {
        group.clear_dealloc();
    }
    m_PointersLive = false;
}
