// Job groups, job nodes and fences: the records every scheduling operation works on.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/AtomicList.h"
#include "Runtime/Threads/AtomicQueue.h"

struct JobGroup;

typedef void (*JobFunc)(void* userData);
typedef void (*JobForEachFunc)(void* userData, unsigned index);

// A handle on scheduled work: complete when the group is null or the group's tag has moved past
// this use of it (tag + 2 == version when scheduled).
struct JobFence
{
    JobGroup* group = nullptr;
    uint32_t version = 0;

    bool HasGroup() const { return group != nullptr; }
    void Clear()
    {
        group = nullptr;
        version = 0;
    }
    bool operator==(const JobFence& other) const { return group == other.group && version == other.version; }
};

// Job node: an AtomicNode whose data words are {function, user data, owning group}, plus flags.
struct alignas(16) JobInfo : AtomicNode
{
    static constexpr uint32_t kIndexMask = (1u << 29) - 1;
    static constexpr uint32_t kCallWithIndex = 1u << 29;
    static constexpr uint32_t kMaxJobIndex = kIndexMask;

    uint32_t flags;

    void* Function() const { return data[0]; }
    void* UserData() const { return data[1]; }
    JobGroup* Group() const { return static_cast<JobGroup*>(data[2]); }
    void SetFunction(void* f) { data[0] = f; }
    void SetUserData(void* u) { data[1] = u; }
    void SetGroup(JobGroup* g) { data[2] = g; }
    JobInfo* NextJob() const { return static_cast<JobInfo*>(_next); }
};

struct alignas(16) JobGroup
{
    static constexpr uint32_t kQueueReference = 0x80000000u;
    static constexpr uint32_t kCountMask = 0x7FFFFFFFu;

    AtomicList list;
    std::atomic<uint32_t> count;
    JobInfo* lastJob;
    JobFunc combineFunction;
    void* combineUserData;
    AtomicNode* node;
    JobFence* fenceArray;
    JobFence dependency;
    int32_t fenceCount;
    uint8_t priority;
    uint8_t isManual;
    uint16_t fenceArrayLabel;

    // The jobs this group adds to the pending count (a combine step is not a job).
    uint32_t JobCount() const
    {
        return (count.load(std::memory_order_acquire) & kCountMask) - (combineFunction ? 1u : 0u);
    }
};

// Nodes pass through lock-free lists whose stale readers may still load their links and data
// words after the node was handed on: write them atomically.
inline void StoreNodeNext(AtomicNode* node, AtomicNode* next)
{
    __atomic_store_n(&node->_next, next, __ATOMIC_RELAXED);
}
inline void StoreNodeData(AtomicNode* node, int i, void* value)
{
    __atomic_store_n(&node->data[i], value, __ATOMIC_RELAXED);
}

inline bool IsFenceVersionPending(uint64_t tag, uint32_t version)
{
    const uint32_t t = static_cast<uint32_t>(tag);
    return t == version - 2u || t == version - 1u;
}
