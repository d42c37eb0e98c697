// Blocks of up to 256 bytes for the default allocator, served from per-thread caches over one
// reserved address range, cut into one region per size class (a 16-byte step). A block keeps the
// default allocator's layout (16-byte slot header: 0xAB fill, pad word 17, size header), so its size
// and raw pointer read the same way. Ownership is exact: a pointer is a block when it lies in the
// range, on a slot boundary of its class's region, and its size header is set (freed blocks have it
// cleared).
//
// A class's region is backed by huge pages past its first 2 MB where the kernel gives them on
// request: a pass over many blocks of one class then misses the TLB once per 2 MB, not per 4 KB,
// while a process with few blocks of each class keeps its small pages.
//
// A freed block joins the freeing thread's cache. Statistics are kept per cache by its owning
// thread alone and summed on read, so they are exact whenever no thread is allocating.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace SmallBlockHeapDetail
{
    // The calling thread's cache of a few heaps, keyed by the heap's key.
    struct ThreadSlot
    {
        int32_t key;
        void* cache;
    };
    constexpr int kThreadSlots = 8;
    extern __thread ThreadSlot t_Slots[kThreadSlots];

    // Slot sizes in 16-byte units (1 + class) and their reciprocals for a division by multiply,
    // exact for dividends below 2^32 / units (a region holds at most 2^26 units).
    struct Reciprocals
    {
        uint64_t value[18];
        constexpr Reciprocals() : value()
        {
            for (int c = 0; c < 18; ++c)
                value[c] = ((uint64_t(1) << 32) + c) / (uint64_t(c) + 1);
        }
    };
    inline constexpr Reciprocals kReciprocals;
}

class SmallBlockHeap
{
public:
    static constexpr size_t kMaxSize = 256;
    static constexpr size_t kSlotHeader = 16;
    static constexpr size_t kSpanSize = 64 * 1024;  // what a cache takes from a region at once
    static constexpr int kClassCount = 17;          // class c holds payloads of up to 16 * c bytes
    static constexpr size_t kHugePageSize = 2 * 1024 * 1024;
    // A freed block holds its link and, after it, the block freed this many frees before it.
    static constexpr int kFarLinks = 8;

    struct Totals
    {
        int64_t bytes;    // requested bytes of live blocks
        int64_t count;    // live blocks
        int64_t payload;  // slot payload bytes of live blocks (requested bytes rounded up to 16)
    };

    // key tells apart heaps that live at the same address one after another.
    SmallBlockHeap(size_t reserveBytes, int32_t key);
    ~SmallBlockHeap();
    SmallBlockHeap(const SmallBlockHeap&) = delete;
    SmallBlockHeap& operator=(const SmallBlockHeap&) = delete;

    bool IsActive() const { return m_Base != nullptr; }
    bool InRange(const void* p) const { return static_cast<size_t>(static_cast<const char*>(p) - m_Base) < m_Limit; }

    // A block for 1..kMaxSize bytes at 16-byte alignment, null when the range is used up.
    [[gnu::always_inline]] void* Allocate(size_t size)
    {
        Cache* cache = GetCache();
        if (__builtin_expect(cache == nullptr, 0))
            return nullptr;
        const int sizeClass = static_cast<int>((size + 15) >> 4);
        char* user = PopFreed(cache, sizeClass);
        if (__builtin_expect(user == nullptr, 0))
        {
            const size_t slotSize = kSlotHeader + 16 * static_cast<size_t>(sizeClass);
            if (cache->spanCursor[sizeClass] == cache->spanEnd[sizeClass] && !RefillSpan(cache, sizeClass))
                return nullptr;
            user = cache->spanCursor[sizeClass] + kSlotHeader;
            cache->spanCursor[sizeClass] += slotSize;
        }
        return Stamp(cache, user, size, sizeClass);
    }

    // Allocate's common case alone, with no call on its way: the calling thread's cache exists and
    // holds a freed block of the class. Null otherwise, and Allocate then takes the request.
    [[gnu::always_inline]] void* AllocateFreed(size_t size)
    {
        Cache* cache = FindCache();
        if (__builtin_expect(cache == nullptr, 0))
            return nullptr;
        const int sizeClass = static_cast<int>((size + 15) >> 4);
        char* user = PopFreed(cache, sizeClass);
        if (__builtin_expect(user == nullptr, 0))
            return nullptr;
        return Stamp(cache, user, size, sizeClass);
    }

    // For a pointer InRange: frees it and returns its requested size, or 0 when it is not a live block.
    [[gnu::always_inline]] size_t Free(void* p)
    {
        if (!IsLiveBlock(p))
            return 0;
        Cache* cache = GetCache();
        if (__builtin_expect(cache == nullptr, 0))
            return 0;
        char* user = static_cast<char*>(p);
        uint64_t header;
        std::memcpy(&header, user - 8, 8);
        const size_t size = static_cast<size_t>(header >> 1);
        const int sizeClass = static_cast<int>((size + 15) >> 4);
        const uint64_t cleared = 0;
        std::memcpy(user - 8, &cleared, 8);
        void* next = cache->freeList[sizeClass];
        std::memcpy(user, &next, sizeof(next));
        // The block freed kFarLinks frees before: kFarLinks places down the list unless blocks of
        // the class were taken since. Only ever loaded ahead, never followed.
        uint8_t& far = cache->farAt[sizeClass];
        std::memcpy(user + sizeof(next), &cache->farLinks[sizeClass][far], sizeof(next));
        cache->farLinks[sizeClass][far] = user;
        far = (far + 1) & (kFarLinks - 1);
        cache->freeList[sizeClass] = user;
        cache->Add(-static_cast<int64_t>(size), -1, -16 * sizeClass);
        return size;
    }

    // For a pointer InRange.
    bool IsLiveBlock(const void* p) const
    {
        const size_t offset = static_cast<size_t>(static_cast<const char*>(p) - m_Base);
        const size_t sizeClass = offset >> m_RegionShift;
        const size_t inRegion = offset & ((size_t(1) << m_RegionShift) - 1);
        if (sizeClass == 0 || (inRegion & 15) != 0 || inRegion < kSlotHeader)
            return false;
        // Slots are cut from the region's start without gaps: the slot index by a multiply.
        const uint64_t units = (inRegion - kSlotHeader) >> 4;
        const uint64_t slot = (units * SmallBlockHeapDetail::kReciprocals.value[sizeClass]) >> 32;
        if (slot * (sizeClass + 1) != units)
            return false;
        uint64_t header;
        std::memcpy(&header, static_cast<const char*>(p) - 8, 8);
        return header != 0;
    }

    Totals GetTotals() const;
    // The calling thread is ending: its cache is left for another thread to adopt.
    void ThreadCleanup();

private:
    struct Cache
    {
        void* freeList[kClassCount];
        // The class's last kFarLinks freed blocks, in a ring at farAt.
        void* farLinks[kClassCount][kFarLinks];
        uint8_t farAt[kClassCount];
        char* spanCursor[kClassCount];
        char* spanEnd[kClassCount];
        // Written by the owning thread only, read by anyone for the sums.
        std::atomic<int64_t> bytes;
        std::atomic<int64_t> count;
        std::atomic<int64_t> payload;
        std::atomic<uintptr_t> owner;  // the owning thread, 0 when free to adopt
        Cache* next;

        void Add(int64_t b, int64_t c, int64_t pl)
        {
            bytes.store(bytes.load(std::memory_order_relaxed) + b, std::memory_order_relaxed);
            count.store(count.load(std::memory_order_relaxed) + c, std::memory_order_relaxed);
            payload.store(payload.load(std::memory_order_relaxed) + pl, std::memory_order_relaxed);
        }
    };

    // The calling thread's cache of this heap when its slot holds it, else null.
    Cache* FindCache()
    {
        SmallBlockHeapDetail::ThreadSlot& slot =
            SmallBlockHeapDetail::t_Slots[m_Key & (SmallBlockHeapDetail::kThreadSlots - 1)];
        return __builtin_expect(slot.key == m_Key, 1) ? static_cast<Cache*>(slot.cache) : nullptr;
    }
    Cache* GetCache()
    {
        if (Cache* cache = FindCache(); __builtin_expect(cache != nullptr, 1))
            return cache;
        return FindOrMakeCache();
    }
    // The class's last freed block, or null.
    [[gnu::always_inline]] static char* PopFreed(Cache* cache, int sizeClass)
    {
        char* user = static_cast<char*>(cache->freeList[sizeClass]);
        if (__builtin_expect(user != nullptr, 1))
        {
            void* next;
            char* far;
            std::memcpy(&next, user, sizeof(next));
            std::memcpy(&far, user + sizeof(next), sizeof(far));
            cache->freeList[sizeClass] = next;
            // Freed blocks are often long out of the cache, and each allocation reads the link of
            // the block it takes. The block kFarLinks places down (as it was when freed) is loaded
            // now, whole: a run of allocations finds each block and its link loaded and waits on
            // no miss after another, and the object made in it misses on none of its lines. The
            // next block is loaded too, for a list whose far links went stale.
            __builtin_prefetch(next, 1, 3);
            PrefetchSlot(far, sizeClass);
        }
        return user;
    }
    // Loads a freed block's slot (its header and payload) for writing.
    [[gnu::always_inline]] static void PrefetchSlot(char* user, int sizeClass)
    {
        if (user == nullptr)
            return;
        const uintptr_t first = (reinterpret_cast<uintptr_t>(user) - kSlotHeader) & ~uintptr_t(63);
        const uintptr_t end = reinterpret_cast<uintptr_t>(user) + 16 * static_cast<uintptr_t>(sizeClass);
        for (uintptr_t line = first; line < end; line += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(line), 1, 3);
    }
    // The default allocator's header for a 16-aligned block (fill, pad word, size header), counted.
    [[gnu::always_inline]] static void* Stamp(Cache* cache, char* user, size_t size, int sizeClass)
    {
        const uint64_t fillAndPad = 0xABABABABull | (uint64_t((8u << 1) | 1u) << 32);
        const uint64_t header = (static_cast<uint64_t>(size) << 1) | 1u;
        std::memcpy(user - 16, &fillAndPad, 8);
        std::memcpy(user - 8, &header, 8);
        cache->Add(static_cast<int64_t>(size), 1, 16 * sizeClass);
        return user;
    }
    Cache* FindOrMakeCache();
    bool RefillSpan(Cache* cache, int sizeClass);

    char* m_Base;
    size_t m_Limit;
    int m_RegionShift;
    int32_t m_Key;
    std::atomic<size_t> m_RegionUsed[kClassCount];  // bytes handed to caches, per class
    std::atomic<Cache*> m_Caches;
};
