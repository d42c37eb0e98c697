// The collector: GC handles (strong and weak), collection, and uncollectable memory.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/Ostrel/OstrelInternal.h"

#include <gc/gc_inline.h>

namespace ostrel
{
    // ---- GC handles ---------------------------------------------------------------------------------
    // Handle value: (index << 1 | weak) + 1, so that -1 and 0 never name a handle.

    namespace
    {
        constexpr uint32_t kChunkSize = 1024;
        constexpr uint32_t kMaxChunks = 4096;

        struct HandleTable
        {
            std::mutex lock;
            void** chunks[kMaxChunks] = {};
            uint32_t count = 0;  // slots handed out so far
            std::vector<uint32_t> freeSlots;
            std::vector<uint8_t> inUse;  // a weak slot reads null once its object is gone, so track use apart
        };

        HandleTable& Strong()
        {
            static HandleTable* table = new HandleTable();
            return *table;
        }
        HandleTable& Weak()
        {
            static HandleTable* table = new HandleTable();
            return *table;
        }

        void** SlotAt(HandleTable& table, uint32_t index)
        {
            uint32_t chunk = index / kChunkSize;
            if (chunk >= kMaxChunks || table.chunks[chunk] == nullptr)
                return nullptr;
            return &table.chunks[chunk][index % kChunkSize];
        }

        // Caller holds the table lock.
        void** NewSlot(HandleTable& table, bool weak, uint32_t& index)
        {
            if (!table.freeSlots.empty())
            {
                index = table.freeSlots.back();
                table.freeSlots.pop_back();
                table.inUse[index] = 1;
                return SlotAt(table, index);
            }
            index = table.count;
            uint32_t chunk = index / kChunkSize;
            if (chunk >= kMaxChunks)
                return nullptr;
            if (table.chunks[chunk] == nullptr)
            {
                // Strong slots live in scanned memory; weak slots in memory the collector does not see.
                size_t bytes = kChunkSize * sizeof(void*);
                const CollectorCall call;
                table.chunks[chunk] = static_cast<void**>(
                    weak ? std::calloc(1, bytes) : GC_MALLOC_UNCOLLECTABLE(bytes));
                if (table.chunks[chunk] == nullptr)
                    return nullptr;
                std::memset(table.chunks[chunk], 0, bytes);
            }
            ++table.count;
            table.inUse.push_back(1);
            return SlotAt(table, index);
        }

        void* ReadWeakSlot(void* slot)
        {
            return *static_cast<void* volatile*>(slot);
        }
    }
}

// ---- the gate into the collector (ThreadSanitizer builds) ------------------------------------------

#if defined(LUDEX_TSAN)
namespace ostrel
{
    namespace
    {
        std::mutex& Gate()
        {
            static std::mutex* gate = new std::mutex();
            return *gate;
        }
        constinit thread_local unsigned t_GateDepth = 0;
    }

    CollectorCall::CollectorCall()
    {
        if (t_GateDepth++ == 0)
            LockReachably(Gate()).release();
    }

    CollectorCall::~CollectorCall()
    {
        if (--t_GateDepth == 0)
            Gate().unlock();
    }

    OutsideCollectorCall::OutsideCollectorCall() : m_Depth(t_GateDepth)
    {
        if (m_Depth == 0)
            return;
        t_GateDepth = 0;
        Gate().unlock();
    }

    OutsideCollectorCall::~OutsideCollectorCall()
    {
        if (m_Depth == 0)
            return;
        LockReachably(Gate()).release();
        t_GateDepth = m_Depth;
    }
}
#endif

// ---- allocation ---------------------------------------------------------------------------------
// Scanned objects come from free lists in the program's own thread-local storage, as the collector's
// inline allocation builds them: a pop without a call into the collector's shared library (and its
// thread-local lookup). The lists are a root range of their thread, so the objects on them stay
// reserved through collections (each one's first word links the next, and scanned objects are
// traced), and the range is removed when the thread ends.

namespace ostrel
{
    namespace
    {
        // The collector's byte at the end of every object (one-past-the-end pointers keep an object).
        size_t g_ExtraBytes = 1;
        // Whether the collector runs incrementally (and so reads what allocation reports as changed).
        bool g_TracksChanges = false;

        constinit thread_local void* t_FreeLists[GC_TINY_FREELISTS] = {};
        constinit thread_local bool t_FreeListsAreRoots = false;

        struct FreeListRoots
        {
            ~FreeListRoots()
            {
                const CollectorCall call;
                GC_remove_roots(t_FreeLists, t_FreeLists + GC_TINY_FREELISTS);
                std::memset(t_FreeLists, 0, sizeof(t_FreeLists));
                t_FreeListsAreRoots = false;
            }
        };

        __attribute__((noinline)) void MakeFreeListsRoots()
        {
            thread_local FreeListRoots roots;  // removes the range at thread exit
            (void)roots;
            const CollectorCall call;
            GC_add_roots(t_FreeLists, t_FreeLists + GC_TINY_FREELISTS);
            t_FreeListsAreRoots = true;
        }
    }

    void InitializeAllocation()
    {
        g_ExtraBytes = GC_get_all_interior_pointers() ? 1 : 0;
        g_TracksChanges = GC_is_incremental_mode() != 0;
    }

    // The collector's inline allocation (gc_inline.h) with lists that hold pointers or null only;
    // the change of a list is reported only to an incremental collector, the one that reads it.
    void* AllocateFromThreadLists(size_t size)
    {
        if (__builtin_expect(!t_FreeListsAreRoots, 0))
            MakeFreeListsRoots();
        const size_t granules = (size + g_ExtraBytes + GC_GRANULE_BYTES - 1) / GC_GRANULE_BYTES;
        if (__builtin_expect(granules >= GC_TINY_FREELISTS, 0))
        {
            const CollectorCall call;
            return GC_MALLOC(size);
        }
        void** list = &t_FreeLists[granules];
        void* entry = *list;
        if (__builtin_expect(entry == nullptr, 0))
        {
            LetCollectorSignalsIn();
            const CollectorCall call;
            GC_generic_malloc_many(GC_RAW_BYTES_FROM_INDEX(granules), GC_I_NORMAL, list);
            entry = *list;
            if (entry == nullptr)
                return GC_MALLOC(size);  // the collector's own way out of memory
        }
        void* next = *static_cast<void**>(entry);
        *list = next;
        *static_cast<void**>(entry) = nullptr;
        if (g_TracksChanges)
            GC_end_stubborn_change(list);
        __builtin_prefetch(next, 1);
        GC_reachable_here(next);
        return entry;
    }
}

using namespace ostrel;

// ---- GC handles --------------------------------------------------------------------------------------

uint32_t ostrel_api_gchandle_new(OstrelObject* object, bool)
{
    if (object == nullptr)
        return 0xFFFFFFFFu;
    HandleTable& table = Strong();
    const auto guard = LockReachably(table.lock);
    uint32_t index;
    void** slot = NewSlot(table, false, index);
    if (slot == nullptr)
        return 0xFFFFFFFFu;
    *slot = object;
    return (index << 1) + 1;
}

uint32_t ostrel_api_gchandle_new_weak(OstrelObject* object, bool)
{
    if (object == nullptr)
        return 0xFFFFFFFFu;
    HandleTable& table = Weak();
    const auto guard = LockReachably(table.lock);
    uint32_t index;
    void** slot = NewSlot(table, true, index);
    if (slot == nullptr)
        return 0xFFFFFFFFu;
    *slot = object;
    const CollectorCall call;
    GC_general_register_disappearing_link(slot, object);
    return ((index << 1) | 1) + 1;
}

OstrelObject* ostrel_api_gchandle_target(uint32_t handle)
{
    if (handle == 0 || handle == 0xFFFFFFFFu)
        return nullptr;
    uint32_t value = handle - 1;
    bool weak = (value & 1) != 0;
    HandleTable& table = weak ? Weak() : Strong();
    void** slot;
    {
        const auto guard = LockReachably(table.lock);
        slot = SlotAt(table, value >> 1);
    }
    if (slot == nullptr)
        return nullptr;
    if (!weak)
        return static_cast<Object*>(*slot);
    // Read under the collector's lock so that the link cannot be cleared halfway.
    const CollectorCall call;
    return static_cast<Object*>(GC_call_with_alloc_lock(ReadWeakSlot, slot));
}

void ostrel_api_gchandle_free(uint32_t handle)
{
    if (handle == 0 || handle == 0xFFFFFFFFu)
        return;
    uint32_t value = handle - 1;
    bool weak = (value & 1) != 0;
    HandleTable& table = weak ? Weak() : Strong();
    const auto guard = LockReachably(table.lock);
    uint32_t index = value >> 1;
    void** slot = SlotAt(table, index);
    if (slot == nullptr || index >= table.inUse.size() || !table.inUse[index])
        return;  // never handed out, or already freed
    if (weak)
    {
        const CollectorCall call;
        GC_unregister_disappearing_link(slot);
    }
    *slot = nullptr;
    table.inUse[index] = 0;
    table.freeSlots.push_back(index);
}

// ---- collector -------------------------------------------------------------------------------------

void ostrel_api_gc_collect(int)
{
    LetCollectorSignalsIn();
    const CollectorCall call;
    GC_gcollect();
}
int64_t ostrel_api_gc_used_size()
{
    const CollectorCall call;
    return int64_t(GC_get_heap_size() - GC_get_free_bytes());
}
int64_t ostrel_api_gc_heap_size()
{
    const CollectorCall call;
    return int64_t(GC_get_heap_size());
}
bool ostrel_api_gc_is_incremental()
{
    return GC_is_incremental_mode() != 0;
}

void ostrel_api_gc_set_time_slice(int64_t nanoseconds)
{
    R().timeSliceNs = nanoseconds;
    struct GC_timeval_s tv;
    tv.tv_ms = static_cast<unsigned long>(nanoseconds / 1000000);
    tv.tv_nsec = static_cast<unsigned long>(nanoseconds % 1000000);
    const CollectorCall call;
    GC_set_time_limit_tv(tv);
}

int64_t ostrel_api_gc_get_time_slice()
{
    return R().timeSliceNs;
}
bool ostrel_api_gc_collect_step()
{
    LetCollectorSignalsIn();
    const CollectorCall call;
    return GC_collect_a_little() != 0;
}

void* ostrel_api_alloc_fixed(size_t size)
{
    void* block;
    {
        const CollectorCall call;
        block = GC_MALLOC_UNCOLLECTABLE(size);
    }
    if (block != nullptr)
        std::memset(block, 0, size);
    return block;
}

void ostrel_api_free_fixed(void* block)
{
    const CollectorCall call;
    GC_FREE(block);
}

void* ostrel::AllocateScanned(size_t size)
{
    void* block;
    {
        const CollectorCall call;
        block = GC_MALLOC(size);
    }
    if (block == nullptr)
        Throw(ostrel_api_gchandle_target(g_Corlib.outOfMemoryHandle), nullptr, 0);
    return block;
}
