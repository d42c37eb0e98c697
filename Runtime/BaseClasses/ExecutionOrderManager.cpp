/*
 * Answers which awake group and execution order a class or object has, from one shared table
 * indexed by runtime type index. Type registrations write both values through SetClassGroup and
 * queries load them back; script behaviours bypass the table and ask an installed callback.
 * Queries by instance ID first find the object, then pass its type to the two-argument overload.
 */
#include "Runtime/BaseClasses/ExecutionOrderManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassDescriptor.h"
#include "Runtime/BaseClasses/TypeManager.h"

class MonoBehaviour;

static_assert(
    sizeof(RuntimeTypeArray::types) / sizeof(RuntimeTypeArray::types[0]) == ExecutionOrderManager::kMaxTypeIndices,
    "one entry per index the type registry can give");

namespace
{
    ExecutionOrderManager::ScriptExecutionOrderFunction g_ScriptExecutionOrderFunction = nullptr;

    bool HasIndex(const ClassDescriptor* type)
    {
        // Null types and indices of 2048 or more fail here, so callers never index past m_Entries.
        return type && type->runtimeTypeIndex < ExecutionOrderManager::kMaxTypeIndices;
    }
}

void ExecutionOrderManager::SetClassGroup(const ClassDescriptor* type, int32_t group, int32_t order)
{
    if (!HasIndex(type))
        return;
    // Relaxed stores keep each value whole but don't tie the two together: a concurrent reader may
    // see the new group with the old order.
    m_Entries[type->runtimeTypeIndex].group.store(group, std::memory_order_relaxed);
    m_Entries[type->runtimeTypeIndex].order.store(order, std::memory_order_relaxed);
}

int32_t ExecutionOrderManager::GetClassGroup(const ClassDescriptor* type) const
{
    return HasIndex(type) ? m_Entries[type->runtimeTypeIndex].group.load(std::memory_order_relaxed) : int32_t(kNoGroup);
}

int32_t ExecutionOrderManager::GetExecutionOrder(int32_t instanceID, const ClassDescriptor* type) const
{
    // Only script behaviours carry an order of their own.
    if (instanceID != 0 && type != nullptr && type->IsDerivedFrom(TypeOf<MonoBehaviour>()))
        if (const Object* object = Object::FindInstanceIDInMemory(instanceID, false))
            if (object->IsScriptBehaviour())
                return g_ScriptExecutionOrderFunction != nullptr ? g_ScriptExecutionOrderFunction(*object) : 0;
    // Also reached by a script class whose object isn't in memory; it then gets its class's order.
    return HasIndex(type) ? m_Entries[type->runtimeTypeIndex].order.load(std::memory_order_relaxed) : 0;
}

int32_t ExecutionOrderManager::GetExecutionOrder(int32_t instanceID) const
{
    const Object* object = instanceID != 0 ? Object::FindInstanceIDInMemory(instanceID, false) : nullptr;
    if (object == nullptr)
        return 0;
    return GetExecutionOrder(instanceID, object->GetType());
}

void ExecutionOrderManager::SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function)
{
    g_ScriptExecutionOrderFunction = function;
}

ExecutionOrderManager& GetExecutionOrderManager()
{
    static ExecutionOrderManager manager;
    return manager;
}
