/*
 * Serves each request from one of two places: m_Small for small sizes with modest alignment, and
 * the LL heap for the rest and for whatever m_Small declines. An LL block carries an 8-byte
 * header, with padding before it when the alignment calls for it, and is recorded in m_Table under
 * m_Lock. On free, reallocation and ownership queries, m_Small.InRange picks the path. On the
 * large path the table is asked before the header is read, so a foreign pointer is never
 * dereferenced. The statistics add m_Small's totals to the counters in BaseAllocator, which follow
 * the large blocks.
 */
#include "Runtime/Allocator/LudexDefaultAllocator.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

namespace
{
#if defined(LUDEX_ASAN)
    // The address sanitizer sees each block only when it comes from the C library.
    constexpr size_t kDefaultAllocatorSmallReserve = 0;
#else
    // 1 GiB, handed to m_Small as its reserve.
    constexpr size_t kDefaultAllocatorSmallReserve = size_t(1) << 30;
#endif
}

// The base class is constructed before the members, so the inherited m_Index is there when m_Small
// takes it.
template<class LL>
LudexDefaultAllocator<LL>::LudexDefaultAllocator(const char* name)
    : BaseAllocator(name, false), m_Small(kDefaultAllocatorSmallReserve, m_Index), m_SmallPeak(0), m_LastNodeBytes(0)
{
}

// The two parts are read one after the other, not under a common lock, so with other threads
// allocating the sum is no exact snapshot.
template<class LL>
size_t LudexDefaultAllocator<LL>::GetAllocatedBytes() const
{
    return BaseAllocator::GetAllocatedBytes() + static_cast<size_t>(m_Small.GetTotals().bytes);
}

template<class LL>
int32_t LudexDefaultAllocator<LL>::GetAllocationCount() const
{
    return BaseAllocator::GetAllocationCount() + static_cast<int32_t>(m_Small.GetTotals().count);
}

template<class LL>
size_t LudexDefaultAllocator<LL>::GetOverheadBytes() const
{
    // A small block counts the flat overhead plus its slot's rounding.
    const SmallBlockHeap::Totals t = m_Small.GetTotals();
    // Two blocks of 20 bytes in slots of 32 give 2 * 23 + 64 - 40 = 70.
    return BaseAllocator::GetOverheadBytes() +
        static_cast<size_t>(t.count * static_cast<int64_t>(kBlockOverhead) + t.payload - t.bytes);
}

template<class LL>
size_t LudexDefaultAllocator<LL>::GetReservedBytes() const
{
    const SmallBlockHeap::Totals t = m_Small.GetTotals();
    // The small part equals its allocated bytes plus its overhead: the same two blocks give 46 +
    // 64 = 110, which is 40 + 70.
    return BaseAllocator::GetReservedBytes() +
        static_cast<size_t>(t.count * static_cast<int64_t>(kBlockOverhead) + t.payload);
}

template<class LL>
size_t LudexDefaultAllocator<LL>::GetPeakBytes() const
{
    // Small blocks keep no shared counter: their part of the peak is taken whenever it is read.
    const size_t current = GetAllocatedBytes();
    size_t peak = m_SmallPeak.load(std::memory_order_relaxed);
    const size_t base = BaseAllocator::GetPeakBytes();
    const size_t seen = current > base ? current : base;
    // A failed exchange reloads peak, so the loop ends once this thread has stored its value or
    // another has stored one at least as large. The stored peak therefore never goes down.
    while (seen > peak && !m_SmallPeak.compare_exchange_weak(peak, seen, std::memory_order_relaxed))
    {
    }
    return seen > peak ? seen : peak;
}

template<class LL>
LudexDefaultAllocator<LL>::~LudexDefaultAllocator()
{
}

// Valid only for a live block with a header written by WriteHeader. The header's low bit says
// whether a pad word exists; without it the four bytes before the header must not be read, as they
// may lie outside the block.
template<class LL>
size_t LudexDefaultAllocator<LL>::GetPadding(const void* user)
{
    const char* header = static_cast<const char*>(user) - 8;
    uint64_t h;
    std::memcpy(&h, header, 8);
    if (!(h & 1))
        return 0;
    uint32_t padWord;
    std::memcpy(&padWord, header - 4, 4);
    return padWord >> 1;
}

// Returns the requested size, without padding or header. Nothing is checked, so the caller must
// already know that the block is live.
template<class LL>
size_t LudexDefaultAllocator<LL>::GetPtrSize(const void* ptr) const
{
    uint64_t h;
    std::memcpy(&h, static_cast<const char*>(ptr) - 8, 8);
    return static_cast<size_t>(h >> 1);
}

template<class LL>
void* LudexDefaultAllocator<LL>::WriteHeader(void* raw, size_t size, size_t alignment)
{
    const uintptr_t r = reinterpret_cast<uintptr_t>(raw);
    // Gives the bytes to skip so that raw + pad + 8 is a multiple of alignment, which must be a
    // power of two. With raw at 0x1010 and alignment 16, raw + 8 is 0x1018, pad is 8 and the user
    // pointer is 0x1020.
    const size_t pad = (alignment - 1) & static_cast<size_t>(-(r + 8));
    char* header = static_cast<char*>(raw) + pad;
    // Size 100 with padding is stored as 201, and without padding as 200.
    const uint64_t h = (static_cast<uint64_t>(size) << 1) | (pad != 0 ? 1 : 0);
    std::memcpy(header, &h, 8);
    if (pad != 0)
    {
        // A pad of 8 is stored as 17, and GetPadding shifts it back to 8.
        const uint32_t padWord = static_cast<uint32_t>(pad << 1) | 1;
        std::memcpy(header - 4, &padWord, 4);
        if (pad >= 5)
            std::memset(static_cast<char*>(raw), 0xAB, pad - 4);
    }
    return header + 8;
}

// Charges only the change in the table's node memory since the last call. The difference is signed
// because the table may shrink: going from 4096 to 6144 bytes adds 2048, and going back takes them
// off. The caller holds m_Lock, which guards m_LastNodeBytes.
template<class LL>
void LudexDefaultAllocator<LL>::UpdateNodeOverheadLocked()
{
    const size_t nodeBytes = m_Table.GetNodeBytes();
    if (nodeBytes != m_LastNodeBytes)
    {
        AddOverheadLocked(static_cast<ptrdiff_t>(nodeBytes) - static_cast<ptrdiff_t>(m_LastNodeBytes));
        m_LastNodeBytes = nodeBytes;
    }
}

template<class LL>
bool LudexDefaultAllocator<LL>::Register(void* user, size_t size)
{
    AllocatorLock::AutoLock lock(m_Lock);
    // Inserting comes first, so a refused block leaves the statistics untouched.
    if (!m_Table.Insert(user))
        return false;
    RegisterAllocationStatsLocked(size, kBlockOverhead);
    UpdateNodeOverheadLocked();
    return true;
}

template<class LL>
void* LudexDefaultAllocator<LL>::Unregister(void* user)
{
    AllocatorLock::AutoLock lock(m_Lock);
    // Removal doubles as the ownership test: a second free of the same pointer finds no entry,
    // unless the address has been handed out again in between.
    if (!m_Table.Remove(user))
        return nullptr;
    // The block is ours: its header can be read.
    RegisterDeallocationStatsLocked(GetPtrSize(user), kBlockOverhead);
    UpdateNodeOverheadLocked();
    return GetRawPointer(user);
}

template<class LL>
void* LudexDefaultAllocator<LL>::Allocate(size_t size, size_t alignment)
{
    // Null can also mean that the small heap could not take a small request, so a small block may
    // live on the large path. That is why frees test the address and not the size.
    if (void* p = AllocateSmall(size, alignment))
        return p;
    return AllocateLarge(size, alignment);
}

template<class LL>
__attribute__((noinline)) void* LudexDefaultAllocator<LL>::AllocateLarge(size_t size, size_t alignment)
{
    // Room for the 8-byte header, up to alignment - 1 bytes of padding and the payload: size 100
    // with alignment 16 asks for 123 bytes.
    void* raw = LL::Malloc(size + alignment + 7);
    if (!raw)
        return nullptr;
    void* user = WriteHeader(raw, size, alignment);
    if (!Register(user, size))
    {
        // Never hand out a block that could not be found again.
        LL::Free(raw);
        return nullptr;
    }
    return user;
}

template<class LL>
void LudexDefaultAllocator<LL>::Deallocate(void* ptr)
{
    if (!ptr)
        return;
    if (m_Small.InRange(ptr))
    {
        if (m_Small.Free(ptr) == 0)
            LUDEX_LOG_ERROR("Freeing a block that the allocator '%s' never recorded", m_Name);
        return;
    }
    void* raw = Unregister(ptr);
    if (!raw)
    {
        // Not a block of this allocator: its header cannot be trusted, so it is left alone.
        LUDEX_LOG_ERROR("Freeing a block that the allocator '%s' never recorded", m_Name);
        return;
    }
    // Freed only after the table entry is gone: the C library may give the address to another
    // thread at once, and that thread must be able to record it.
    LL::Free(raw);
}

// Works like Deallocate but logs nothing: false tells the caller that the block is not this
// allocator's.
template<class LL>
bool LudexDefaultAllocator<LL>::TryDeallocate(void* ptr)
{
    if (!ptr)
        return false;
    if (m_Small.InRange(ptr))
        return m_Small.Free(ptr) != 0;
    return TryDeallocateLarge(ptr);
}

template<class LL>
__attribute__((noinline)) bool LudexDefaultAllocator<LL>::TryDeallocateLarge(void* ptr)
{
    void* raw = Unregister(ptr);
    if (!raw)
        return false;
    LL::Free(raw);
    return true;
}

template<class LL>
bool LudexDefaultAllocator<LL>::Contains(const void* ptr) const
{
    if (m_Small.InRange(ptr))
        return m_Small.IsLiveBlock(ptr);
    // Only large blocks need m_Lock, since it guards m_Table.
    AllocatorLock::AutoLock lock(m_Lock);
    return m_Table.Contains(ptr);
}

template<class LL>
void* LudexDefaultAllocator<LL>::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (!ptr)
        return Allocate(size, alignment);
    bool owned;
    void* result = TryReallocate(ptr, size, alignment, owned);
    if (!owned)
        LUDEX_LOG_ERROR("Reallocating a block that the allocator '%s' never recorded", m_Name);
    return result;
}

// Null has two meanings here, and owned tells them apart: false for a pointer that is not ours,
// true for a failed allocation.
template<class LL>
void* LudexDefaultAllocator<LL>::TryReallocate(void* ptr, size_t size, size_t alignment, bool& owned)
{
    owned = false;
    if (!ptr)
        return nullptr;
    if (m_Small.InRange(ptr))
    {
        if (!m_Small.IsLiveBlock(ptr))
            return nullptr;
        owned = true;
        return ReallocateSmall(ptr, size, alignment);
    }
    size_t oldSize = 0;
    size_t oldPad = 0;
    void* oldRaw;
    {
        AllocatorLock::AutoLock lock(m_Lock);
        if (!m_Table.Contains(ptr))
            return nullptr;
        oldSize = GetPtrSize(ptr);
        oldPad = GetPadding(ptr);
        // Keeping the block in place needs 8 + oldPad + size to fit in size + alignment + 7. A
        // block with pad 40 that is now asked for with alignment 16 would need size + 48 bytes but
        // get size + 23, losing up to 25 bytes of payload.
        if (oldPad > alignment - 1)
            oldRaw = nullptr;  // handled below without taking the block out first
        else
        {
            // The entry goes before realloc runs, because realloc may release the old address for
            // another thread to receive and record.
            m_Table.Remove(ptr);
            RegisterDeallocationStatsLocked(oldSize, kBlockOverhead);
            UpdateNodeOverheadLocked();
            oldRaw = static_cast<char*>(ptr) - 8 - oldPad;
        }
    }
    owned = true;
    if (!oldRaw)
    {
        // The block was made with a larger alignment than asked now: realloc could cut off
        // payload that sits behind the old padding, so move it to a fresh block instead.
        void* fresh = Allocate(size, alignment);
        if (!fresh)
            return nullptr;
        std::memcpy(fresh, ptr, size < oldSize ? size : oldSize);
        Deallocate(ptr);
        return fresh;
    }
    return ReallocateUnregistered(ptr, oldRaw, oldSize, size, alignment);
}

template<class LL>
void* LudexDefaultAllocator<LL>::ReallocateUnregistered(void* ptr, void* oldRaw, size_t oldSize, size_t size,
    size_t alignment)
{
    const size_t oldPad = static_cast<size_t>(static_cast<char*>(ptr) - 8 - static_cast<char*>(oldRaw));
    void* raw = LL::Realloc(oldRaw, size + alignment + 7);
    if (!raw)
    {
        // A failed realloc leaves header and payload as they were, so only the table entry and the
        // statistics have to be put back.
        Register(ptr, oldSize);  // the old block stays valid
        return nullptr;
    }
    const uintptr_t r = reinterpret_cast<uintptr_t>(raw);
    const size_t newPad = (alignment - 1) & static_cast<size_t>(-(r + 8));
    // Realloc keeps the payload at its old offset from raw, but the new raw may need another pad.
    // With alignment 64, a raw at 16 past a multiple has pad 40 and one at 32 past has pad 24, so
    // the payload moves from offset 48 to 32. The ranges can overlap, hence memmove, and it must
    // run before WriteHeader, which could overwrite payload still at the old offset.
    if (newPad != oldPad)
    {
        const size_t keep = size < oldSize ? size : oldSize;
        std::memmove(static_cast<char*>(raw) + 8 + newPad, static_cast<char*>(raw) + 8 + oldPad, keep);
    }
    void* user = WriteHeader(raw, size, alignment);
    if (!Register(user, size))
    {
        LL::Free(raw);
        return nullptr;
    }
    return user;
}

// Moves the block even when it shrinks. The fresh block may come from either path, so a small
// block can grow into a large one.
template<class LL>
void* LudexDefaultAllocator<LL>::ReallocateSmall(void* ptr, size_t size, size_t alignment)
{
    const size_t oldSize = GetPtrSize(ptr);
    void* fresh = Allocate(size, alignment);
    if (!fresh)
        return nullptr;  // the old block stays valid
    std::memcpy(fresh, ptr, size < oldSize ? size : oldSize);
    m_Small.Free(ptr);
    return fresh;
}

// The member bodies are in this file, so another LL type needs its own instantiation line here.
template class LudexDefaultAllocator<LowLevelAllocator>;
