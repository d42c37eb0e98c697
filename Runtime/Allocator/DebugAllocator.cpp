/*
 * Maps pages for each block and places the block as close below the trailing guard page as its
 * alignment allows. A header just before the block records how to get back to the start and length
 * of the mapping, so freeing needs no lookup table. Addresses come from an atomic hint that moves
 * forward, and Contains checks a pointer against that range before it reads the header's tag.
 */
#include "Runtime/Allocator/DebugAllocator.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
    struct BlockHeader
    {
        uint64_t size;
        uint16_t distance;
        uint16_t slack;
        uint32_t tag;
    };
    static_assert(sizeof(BlockHeader) == 16, "the header fills the 16 bytes before the block");

    inline BlockHeader* HeaderOf(const void* user)
    {
        return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(user)) - sizeof(BlockHeader));
    }
}

DebugAllocator::DebugAllocator(const char* name, int protectionMode)
    : BaseAllocator(name, false)
    , m_PageSize(static_cast<size_t>(sysconf(_SC_PAGESIZE)))
    , m_GuardSize(m_PageSize)
    , m_ProtectionMode(protectionMode)
    , m_FirstAddress(0)
    , m_NextAddress(0)
{
    void* probe = mmap(nullptr, m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe != MAP_FAILED)
    {
        // A mapping is accepted down to one guard size below its hint.
        m_FirstAddress = reinterpret_cast<uintptr_t>(probe);
        m_NextAddress.store(m_FirstAddress + m_PageSize);
        munmap(probe, m_PageSize);
    }
}

DebugAllocator::~DebugAllocator() {}

void* DebugAllocator::Map(size_t mapSize)
{
    for (int k = 0; k < 32; ++k)
    {
        // For a page-multiple mapSize the first step is mapSize itself; later ones skip ever
        // further, past an occupied stretch. With 4096-byte pages, 8192 bytes step 8192, then
        // 12288. The atomic add gives concurrent callers separate hints without a lock.
        const size_t step = (mapSize - 1 + (m_PageSize << k)) / m_GuardSize * m_GuardSize;
        const uintptr_t hint = m_NextAddress.fetch_add(step);
        void* p = mmap(reinterpret_cast<void*>(hint), mapSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
            0);
        if (p == MAP_FAILED)
            continue;
        // The hint does not bind the kernel, so a mapping placed more than a guard size below it
        // is given back and the next hint tried.
        if (reinterpret_cast<uintptr_t>(p) + m_GuardSize >= hint)
            return p;
        munmap(p, mapSize);
    }
    return nullptr;
}

void* DebugAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment > kMaxAlignment || size > (size_t(1) << 46))
        return nullptr;
    if (alignment < 16)
        alignment = 16;
    // Leaves room for the guard, the header and the alignment loss. With 4096-byte pages, size 100
    // and alignment 16 map 8192 bytes: the guard starts at 4096, the block at 3984 (3996 rounded
    // down) and the header at 3968. Distance is then 3984 and slack 8092.
    const size_t mapSize = (size + alignment + 2 * m_PageSize + 15) / m_PageSize * m_PageSize;
    char* mapping = static_cast<char*>(Map(mapSize));
    if (mapping == nullptr)
        return nullptr;

    char* const guard = mapping + mapSize - m_PageSize;
    if (m_ProtectionMode == kProtectionNoAccess)
    {
        mprotect(guard, m_PageSize, PROT_NONE);
        madvise(guard, m_PageSize, MADV_DONTNEED);
    }
    else if (m_ProtectionMode == kProtectionReadOnly)
    {
        mprotect(guard, m_PageSize, PROT_READ);
    }

    char* const user = reinterpret_cast<char*>(
        (reinterpret_cast<uintptr_t>(guard) - size) & ~(uintptr_t(alignment) - 1));
    const size_t slack = mapSize - size;
    BlockHeader* h = HeaderOf(user);
    h->size = size;
    h->distance = static_cast<uint16_t>(user - mapping);
    h->slack = static_cast<uint16_t>(slack);
    h->tag = kLiveTag;

    Mutex::AutoLock lock(m_Mutex);
    RegisterAllocationStats(size, slack);
    return user;
}

void DebugAllocator::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    BlockHeader* h = HeaderOf(ptr);
    // The fields are read out first because the header goes away with the mapping. Size plus slack
    // restores the mapped length, as in 100 + 8092 = 8192.
    const size_t size = h->size;
    const size_t slack = h->slack;
    char* const mapping = static_cast<char*>(ptr) - h->distance;
    h->tag = 0;
    {
        Mutex::AutoLock lock(m_Mutex);
        RegisterDeallocationStats(size, slack);
    }
    munmap(mapping, size + slack);
}

void* DebugAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    // The block moves even when it shrinks. If the new one cannot be made, the old one stays live
    // and unchanged.
    void* moved = Allocate(size, alignment);
    if (ptr != nullptr && moved != nullptr)
    {
        const size_t oldSize = HeaderOf(ptr)->size;
        std::memcpy(moved, ptr, oldSize < size ? oldSize : size);
        Deallocate(ptr);
    }
    return moved;
}

bool DebugAllocator::Contains(const void* ptr) const
{
    const uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
    // The lower bound leaves room for the header before the pointer; null fails here too.
    if (p < m_FirstAddress + sizeof(BlockHeader) || p >= m_NextAddress.load(std::memory_order_relaxed))
        return false;
    return HeaderOf(ptr)->tag == kLiveTag;
}

size_t DebugAllocator::GetPtrSize(const void* ptr) const
{
    return ptr ? static_cast<size_t>(HeaderOf(ptr)->size) : 0;
}
