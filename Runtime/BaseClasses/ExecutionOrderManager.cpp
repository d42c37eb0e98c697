#include "Runtime/BaseClasses/ExecutionOrderManager.h"

#include "Runtime/BaseClasses/ClassDescriptor.h"

namespace
{
    bool HasIndex(const ClassDescriptor* type)
    {
        return type && type->runtimeTypeIndex < ExecutionOrderManager::kMaxTypeIndices;
    }
}

void ExecutionOrderManager::SetClassGroup(const ClassDescriptor* type, int32_t group, int32_t order)
{
    if (!HasIndex(type) || group < 0 || group > kNoGroup)
        return;
    m_Entries[type->runtimeTypeIndex].group.store(uint8_t(group), std::memory_order_relaxed);
    m_Entries[type->runtimeTypeIndex].order.store(order, std::memory_order_relaxed);
}

int32_t ExecutionOrderManager::GetClassGroup(const ClassDescriptor* type) const
{
    return HasIndex(type) ? m_Entries[type->runtimeTypeIndex].group.load(std::memory_order_relaxed) : int32_t(kNoGroup);
}

int32_t ExecutionOrderManager::GetExecutionOrder(int32_t, const ClassDescriptor* type) const
{
    return HasIndex(type) ? m_Entries[type->runtimeTypeIndex].order.load(std::memory_order_relaxed) : 0;
}

ExecutionOrderManager& GetExecutionOrderManager()
{
    static ExecutionOrderManager manager;
    return manager;
}
