// A batch of objects destroyed together: queued in order, unregistered and destroyed in that
// order when flushed. Room is fixed at the start (at most 256); a full batch flushes by itself.
#pragma once

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class HierarchyDeletionBatch
{
public:
    static constexpr size_t kMaxBatchSize = 256;

    explicit HierarchyDeletionBatch(size_t count);
    ~HierarchyDeletionBatch() { Flush(); }
    HierarchyDeletionBatch(const HierarchyDeletionBatch&) = delete;
    HierarchyDeletionBatch& operator=(const HierarchyDeletionBatch&) = delete;

    void Add(Object* object);
    void Flush();

    // Called with each object just before it is destroyed (tests watch the order).
    static void (*s_WillDeleteHook)(Object* object);

private:
    dynamic_array<Object*> m_Objects;
    size_t m_Capacity;
};
