// Handles of the DSP graph and the output hooks: a handle is {node, version}; the node carries the
// object's slot and a version that every release bumps, so copies of a released handle turn
// invalid. Nodes come from lock-free free lists. Also the per-thread list of allocations a script job
// makes while it runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/ConcurrentFreeList.h"
#include "Runtime/Threads/AtomicQueue.h"

struct alignas(16) DSPHandleNode
{
    AtomicNode link;  // free-list link
    std::atomic<int32_t> index;
    std::atomic<int32_t> version;
    int32_t reserved;
};

struct DSPHandle
{
    DSPHandleNode* node = nullptr;
    int32_t version = 0;

    bool IsValid() const { return node != nullptr && node->version.load(std::memory_order_acquire) == version; }
    // The slot of a valid handle (-1 while none is assigned).
    int32_t Index() const { return node->index.load(std::memory_order_acquire); }
    bool HasSlot() const { return IsValid() && Index() >= 0; }
    void SetIndex(int32_t index) const { node->index.store(index, std::memory_order_release); }
};

// Handle nodes of one owner, over the engine's lock-free record pool (new nodes start at version 0).
class DSPHandleFreeList
{
public:
    DSPHandleFreeList(int prefill, MemLabelId label) : m_Nodes(sizeof(DSPHandleNode), prefill, label) {}

    // A node whose index is -1.
    DSPHandleNode* Pop();
    void Push(DSPHandleNode* node) { m_Nodes.Push(&node->link); }
    // A handle on a popped node at its current version.
    DSPHandle PopHandle();
    // Index -1, version + 1, node back on the list.
    void Release(DSPHandleNode* node);

private:
    ConcurrentFreeList m_Nodes;
};

// The shared node of free slots.
DSPHandleNode* GetDSPPlaceholderHandleNode();

// One allocation made by a script job: 32 bytes, linked into the list of the job that made it.
struct DSPAllocationRecord
{
    DSPAllocationRecord* next;
    void* block;
    size_t size;
    size_t alignment;
};
static_assert(sizeof(DSPAllocationRecord) == 32, "allocation records are 32 bytes");

// The list the running job's allocations go to (the address of its head), null outside jobs.
DSPAllocationRecord** GetCurrentJobAllocationList();
// Sets the list and answers the previous one.
DSPAllocationRecord** SetCurrentJobAllocationList(DSPAllocationRecord** list);
// Memory for the running job, recorded in its list; null (with an error) outside a job.
void* DSPJobMalloc(size_t size, size_t alignment);
// Frees a block of the running job's list; false (with an error) when the list does not hold it.
bool DSPJobFree(void* block);
// Frees every record of a list with its block and answers how many there were.
uint32_t FreeDSPAllocationList(DSPAllocationRecord*& head);
uint32_t CountDSPAllocations(const DSPAllocationRecord* head);

// Sets a list for the scope of one job run and restores the previous one.
class DSPJobAllocationScope
{
public:
    explicit DSPJobAllocationScope(DSPAllocationRecord** list) : m_Previous(SetCurrentJobAllocationList(list)) {}
    ~DSPJobAllocationScope() { SetCurrentJobAllocationList(m_Previous); }
    DSPJobAllocationScope(const DSPJobAllocationScope&) = delete;
    DSPJobAllocationScope& operator=(const DSPJobAllocationScope&) = delete;

private:
    DSPAllocationRecord** m_Previous;
};
