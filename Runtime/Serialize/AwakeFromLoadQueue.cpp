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
    const ClassDescriptor* type = object.GetType();
    m_Groups[GroupOfClass(type, object.IsScriptBehaviour())].push_back(
        AwakeItem{&object, object.GetInstanceID(), type});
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
    if (fromDisk && awakeMode == 3 && s_BeforeAwakeFromDisk != nullptr)
        for (const AwakeItem& item : items)
            if (Object* object = FindInMemory(item.instanceID))
                s_BeforeAwakeFromDisk(*object);

    // Temporary memory that awake calls lend to managed code lasts for the group.
    ManagedTempMemScope tempMemory;
    uint32_t previous = 0;
    const bool restrict = fromDisk && group == kGameObjectGroup;
    if (restrict)
        previous = SetExecutionRestrictions(kExecutionRestrictionInsideAwakeOrValidate);
    // The list is re-read each step: an awake call may destroy objects queued after it.
    for (size_t i = 0; i < items.size(); ++i)
        if (Object* object = FindInMemory(items[i].instanceID))
            object->AwakeFromLoad(awakeMode);
    if (restrict)
        SetExecutionRestrictions(previous);
}

void AwakeFromLoadQueue::AwakeAll(int32_t awakeMode)
{
    // Sorted without a stable sort's scratch block: items of one ID are the same object, so the
    // ID decides every other tie.
    for (dynamic_array<AwakeItem>& items : m_Groups)
        std::sort(items.begin(), items.end(), [](const AwakeItem& a, const AwakeItem& b) {
            return a.instanceID < b.instanceID;
        });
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
                if (Object* object = FindInMemory(m_Groups[g][i].instanceID))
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
}
