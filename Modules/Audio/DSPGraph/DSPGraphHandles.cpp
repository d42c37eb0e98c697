/*
 * Recycles the version-stamped handle nodes of the DSP graph and tracks memory that script jobs
 * allocate while they run. A handle stays valid while its version equals its node's, and releasing
 * the node ends that. Allocations go to the list set for the current thread, so a list must be
 * installed before a job runs and the previous one restored afterwards.
 */
#include "Modules/Audio/DSPGraph/DSPGraphHandles.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ThreadLocalKey.h"
#include "Runtime/Utilities/RuntimeStatic.h"

DSPHandleNode* DSPHandleFreeList::Pop()
{
    // The cast relies on link being the first member of DSPHandleNode, so both share one address.
    DSPHandleNode* node = reinterpret_cast<DSPHandleNode*>(m_Nodes.Pop());
    node->index.store(-1, std::memory_order_release);
    return node;
}

DSPHandle DSPHandleFreeList::PopHandle()
{
    DSPHandle handle;
    handle.node = Pop();
    // The version survives reuse: after a handle of version 0 is released, the next one on that
    // node carries 1, and old copies no longer match.
    handle.version = handle.node->version.load(std::memory_order_acquire);
    return handle;
}

void DSPHandleFreeList::Release(DSPHandleNode* node)
{
    node->index.store(-1, std::memory_order_release);
    // Bump before the push: once on the list, another thread may pop the node and read its
    // version.
    node->version.fetch_add(1, std::memory_order_acq_rel);
    Push(node);
}

DSPHandleNode* GetDSPPlaceholderHandleNode()
{
    // Version -1 differs from the 0 of a default handle, so pairing the two doesn't give a valid
    // handle.
    static DSPHandleNode s_Placeholder{{nullptr, {nullptr, nullptr, nullptr}}, {-1}, {-1}, 0};
    return &s_Placeholder;
}

// ---- per-job allocation lists -----------------------------------------------------------------

namespace
{
    // Deleted and made again at engine shutdown, deleted at exit.
    struct DSPJobAllocationKey
    {
        DSPJobAllocationKey() { InitCleanupRegistration::Register(&node, nullptr, &Cleanup, 0, this); }
        ~DSPJobAllocationKey() { InitCleanupRegistration::Unregister(&node); }
        DSPJobAllocationKey(const DSPJobAllocationKey&) = delete;
        DSPJobAllocationKey& operator=(const DSPJobAllocationKey&) = delete;

        static void Cleanup(void* userData) { static_cast<DSPJobAllocationKey*>(userData)->key.Renew(); }

        ThreadLocalKeyHolder key;
        InitCleanupRegistration node{};
    };

    DSPJobAllocationKey s_DSPJobAllocationKey;
}

DSPAllocationRecord** GetCurrentJobAllocationList()
{
    return static_cast<DSPAllocationRecord**>(s_DSPJobAllocationKey.key.Get());
}

DSPAllocationRecord** SetCurrentJobAllocationList(DSPAllocationRecord** list)
{
    // Handing back the old list lets scopes nest.
    DSPAllocationRecord** previous = GetCurrentJobAllocationList();
    s_DSPJobAllocationKey.key.Set(list);
    return previous;
}

void* DSPJobMalloc(size_t size, size_t alignment)
{
    DSPAllocationRecord** list = GetCurrentJobAllocationList();
    if (list == nullptr)
    {
        LUDEX_LOG_ERROR("Audio job allocations can only be made inside a running audio job");
        return nullptr;
    }
    if (alignment < 16)
        alignment = 16;
    DSPAllocationRecord* record = static_cast<DSPAllocationRecord*>(
        LUDEX_MALLOC_ALIGNED(kMemAudio, sizeof(DSPAllocationRecord), 16));
    record->block = LUDEX_MALLOC_ALIGNED(kMemAudio, size, alignment);
    record->size = size;
    record->alignment = alignment;
    // Linking at the head updates the owner's pointer itself; RunNode passes the node's own list,
    // so blocks outlive a single run.
    record->next = *list;
    *list = record;
    return record->block;
}

bool DSPJobFree(void* block)
{
    DSPAllocationRecord** list = GetCurrentJobAllocationList();
    // Walking the links rather than the records lets the head and later entries be unlinked the
    // same way.
    for (DSPAllocationRecord** link = list; link != nullptr && *link != nullptr; link = &(*link)->next)
    {
        DSPAllocationRecord* record = *link;
        if (record->block != block)
            continue;
        *link = record->next;
        LUDEX_FREE(kMemAudio, record->block);
        LUDEX_FREE(kMemAudio, record);
        return true;
    }
    LUDEX_LOG_ERROR("Audio job memory freed that the running audio job did not allocate");
    return false;
}

uint32_t CountDSPAllocations(const DSPAllocationRecord* head)
{
    uint32_t count = 0;
    for (; head != nullptr; head = head->next)
        ++count;
    return count;
}

uint32_t FreeDSPAllocationList(DSPAllocationRecord*& head)
{
    uint32_t count = 0;
    while (head != nullptr)
    {
        DSPAllocationRecord* record = head;
        // Read next before the record is freed; head ends up null, so a second call returns 0.
        head = record->next;
        LUDEX_FREE(kMemAudio, record->block);
        LUDEX_FREE(kMemAudio, record);
        ++count;
    }
    return count;
}
