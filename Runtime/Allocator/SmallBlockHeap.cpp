#include "Runtime/Allocator/SmallBlockHeap.h"

#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>

__thread SmallBlockHeapDetail::ThreadSlot SmallBlockHeapDetail::t_Slots[SmallBlockHeapDetail::kThreadSlots];

namespace
{
    inline uintptr_t SmallHeapThreadTag()
    {
        return static_cast<uintptr_t>(pthread_self());
    }
}

SmallBlockHeap::SmallBlockHeap(size_t reserveBytes, int32_t key)
    : m_Base(nullptr), m_Limit(0), m_RegionShift(0), m_Key(key), m_Caches(nullptr)
{
    for (auto& used : m_RegionUsed)
        used.store(0, std::memory_order_relaxed);
    // One power-of-two region per class (region 0 unused), at least a span each.
    int shift = 16;
    while ((size_t(2) << shift) * kClassCount <= reserveBytes && shift < 30)
        ++shift;
    if ((size_t(1) << shift) * kClassCount > reserveBytes)
        return;
    const size_t total = (size_t(1) << shift) * kClassCount;
    // Pages are backed only once touched. The range starts a huge page so that the regions' huge
    // page extents line up with the kernel's.
    const size_t mapped = total + kHugePageSize;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return;
    char* start = static_cast<char*>(p);
    char* base = reinterpret_cast<char*>(
        (reinterpret_cast<uintptr_t>(start) + kHugePageSize - 1) & ~uintptr_t(kHugePageSize - 1));
    if (base != start)
        munmap(start, size_t(base - start));
    munmap(base + total, size_t(start + mapped - (base + total)));
    m_Base = base;
    m_Limit = total;
    m_RegionShift = shift;
}

SmallBlockHeap::~SmallBlockHeap()
{
    // Blocks still live stay readable, as blocks of the C library heap would; an empty range goes.
    if (m_Base != nullptr && GetTotals().count == 0)
        munmap(m_Base, m_Limit);
    Cache* c = m_Caches.load(std::memory_order_acquire);
    while (c)
    {
        Cache* next = c->next;
        std::free(c);
        c = next;
    }
}

SmallBlockHeap::Cache* SmallBlockHeap::FindOrMakeCache()
{
    const uintptr_t self = SmallHeapThreadTag();
    Cache* found = nullptr;
    // This thread's own cache (its slot was taken by another heap), else one a finished thread left.
    for (Cache* c = m_Caches.load(std::memory_order_acquire); c && !found; c = c->next)
        if (c->owner.load(std::memory_order_relaxed) == self)
            found = c;
    for (Cache* c = m_Caches.load(std::memory_order_acquire); c && !found; c = c->next)
    {
        uintptr_t expected = 0;
        if (c->owner.load(std::memory_order_relaxed) == 0 &&
            c->owner.compare_exchange_strong(expected, self, std::memory_order_acq_rel))
            found = c;
    }
    if (!found)
    {
        found = static_cast<Cache*>(std::calloc(1, sizeof(Cache)));
        if (found == nullptr)
            return nullptr;
        found->owner.store(self, std::memory_order_relaxed);
        Cache* head = m_Caches.load(std::memory_order_relaxed);
        do
            found->next = head;
        while (!m_Caches.compare_exchange_weak(head, found, std::memory_order_release, std::memory_order_relaxed));
    }
    SmallBlockHeapDetail::ThreadSlot& slot =
        SmallBlockHeapDetail::t_Slots[m_Key & (SmallBlockHeapDetail::kThreadSlots - 1)];
    slot.key = m_Key;
    slot.cache = found;
    return found;
}

bool SmallBlockHeap::RefillSpan(Cache* cache, int sizeClass)
{
    const size_t slotSize = kSlotHeader + 16 * static_cast<size_t>(sizeClass);
    const size_t take = (kSpanSize / slotSize) * slotSize;
    const size_t regionSize = size_t(1) << m_RegionShift;
    const size_t at = m_RegionUsed[sizeClass].fetch_add(take, std::memory_order_relaxed);
    if (at + take > regionSize)
        return false;
    char* region = m_Base + (static_cast<size_t>(sizeClass) << m_RegionShift);
    // A class past its first huge page of blocks backs the extents it goes on to with huge pages:
    // the span that holds an extent's first byte asks for them before the extent is touched.
    const size_t firstExtent = (at + kHugePageSize - 1) / kHugePageSize;
    const size_t lastExtent = (at + take - 1) / kHugePageSize;
    for (size_t e = firstExtent > 0 ? firstExtent : 1; e <= lastExtent; ++e)
        madvise(region + e * kHugePageSize, kHugePageSize, MADV_HUGEPAGE);
    char* span = region + at;
    cache->spanCursor[sizeClass] = span;
    cache->spanEnd[sizeClass] = span + take;
    return true;
}

SmallBlockHeap::Totals SmallBlockHeap::GetTotals() const
{
    Totals t{0, 0, 0};
    for (Cache* c = m_Caches.load(std::memory_order_acquire); c; c = c->next)
    {
        t.bytes += c->bytes.load(std::memory_order_relaxed);
        t.count += c->count.load(std::memory_order_relaxed);
        t.payload += c->payload.load(std::memory_order_relaxed);
    }
    return t;
}

void SmallBlockHeap::ThreadCleanup()
{
    if (m_Base == nullptr)
        return;
    SmallBlockHeapDetail::ThreadSlot& slot =
        SmallBlockHeapDetail::t_Slots[m_Key & (SmallBlockHeapDetail::kThreadSlots - 1)];
    if (slot.key == m_Key)
        slot.cache = nullptr;
    const uintptr_t self = SmallHeapThreadTag();
    for (Cache* c = m_Caches.load(std::memory_order_acquire); c; c = c->next)
        if (c->owner.load(std::memory_order_relaxed) == self)
            c->owner.store(0, std::memory_order_release);
}
