// Per-class awake group and execution order, by runtime type index.
#pragma once

#include <atomic>
#include <cstdint>

struct ClassDescriptor;

class ExecutionOrderManager
{
public:
    enum { kNoGroup = 21, kMaxTypeIndices = 2048 };

    // Ignored for a class without a runtime type index.
    void SetClassGroup(const ClassDescriptor* type, int32_t group, int32_t order);
    // kNoGroup when the class has none.
    int32_t GetClassGroup(const ClassDescriptor* type) const;
    // The class's value (scripts carry no order of their own yet).
    int32_t GetExecutionOrder(int32_t instanceID, const ClassDescriptor* type) const;

private:
    // Queues on the loading thread and the main thread enter and read the same
    // classes at once.
    struct Entry
    {
        std::atomic<uint8_t> group{kNoGroup};
        std::atomic<int32_t> order{0};
    };
    Entry m_Entries[kMaxTypeIndices];
};

ExecutionOrderManager& GetExecutionOrderManager();
