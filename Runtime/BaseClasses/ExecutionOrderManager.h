// Per-class awake group and execution order, by runtime type index.
#pragma once

#include <atomic>
#include <cstdint>

struct ClassDescriptor;
class Object;

class ExecutionOrderManager
{
public:
    // Runtime type indices are dense, numbered once before any class sets its orders, and bounded by
    // the registry's own table, which this one matches; so every real type has an entry from the start,
    // and no index past the registered ones (where a grown table would read 0) can be asked for.
    enum
    {
        kNoGroup = 21,
        kMaxTypeIndices = 2048
    };

    // Both values are kept as given; ignored for a class without a runtime type index.
    void SetClassGroup(const ClassDescriptor* type, int32_t group, int32_t order);
    // kNoGroup when the class has none.
    int32_t GetClassGroup(const ClassDescriptor* type) const;
    // Load order and execution order of a class: the names the type registrations use.
    void SetOrders(const ClassDescriptor* type, int32_t loadOrder, int32_t executionOrder)
    {
        SetClassGroup(type, loadOrder, executionOrder);
    }
    int32_t GetLoadOrder(const ClassDescriptor* type) const { return GetClassGroup(type); }
    // A script behaviour answers its script's order (through the installed function, 0 without
    // one); other objects their class's value; an ID without an object answers 0.
    int32_t GetExecutionOrder(int32_t instanceID) const;
    // The same with the class given by the caller.
    int32_t GetExecutionOrder(int32_t instanceID, const ClassDescriptor* type) const;
    // True when a's order is below b's.
    bool CompareExecutionOrder(int32_t a, int32_t b) const { return GetExecutionOrder(a) < GetExecutionOrder(b); }

    // Installed by the scripting layer: the execution order of a script behaviour.
    typedef int32_t (*ScriptExecutionOrderFunction)(const Object& object);
    static void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function);

private:
    // Queues on the loading thread and the main thread enter and read the same
    // classes at once.
    struct Entry
    {
        std::atomic<int32_t> group{kNoGroup};
        std::atomic<int32_t> order{0};
    };
    Entry m_Entries[kMaxTypeIndices];
};

ExecutionOrderManager& GetExecutionOrderManager();
