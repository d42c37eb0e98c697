#include "Modules/Analytics/Dispatcher/DispatchEventData.h"

#include "Runtime/Allocator/MemoryMacros.h"

template<class T>
void DeleteDispatchEventData(T* record)
{
    record->~T();
    FreeWithLabel(record, kMemCloudService);
}

DispatchEventData::DispatchEventData() : typeName(kMemCloudService), json(kMemCloudService), endpoint(kMemCloudService)
{
}

DispatchEventData* DispatchEventData::Create()
{
    void* block = LUDEX_MALLOC_ALIGNED(kMemCloudService, sizeof(DispatchEventData), alignof(DispatchEventData));
    return block != nullptr ? new (block) DispatchEventData() : nullptr;
}

void DispatchEventData::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DeleteDispatchEventData(this);
}
