/*
 * Serves short-lived allocations by moving an offset through blocks that each belong to one
 * thread, so the bump path and the owner's frees need no lock. A block goes from free to owned, to
 * retired when its thread gives it up, and back to free with its last allocation. Whatever no
 * block can serve goes to the kMemTempOverflow label and is recorded by address. A header before
 * each pointer carries size, frame, origin and a live or freed tag. Where s_InstanceLock and
 * m_Mutex are both held, s_InstanceLock comes first.
 */
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace ThreadsafeLinearAllocatorDetail
{
    // Starts zeroed in a new thread, and serial 0 means unused. A used entry pairs an allocator's
    // serial with the block this thread owns there, or -1.
    __thread ThreadSlot t_Slots[kThreadSlotCount];
}

namespace TlaDetail = ThreadsafeLinearAllocatorDetail;

namespace
{
    const char kLeakHint[] =
        "To Debug, enable the define: TLA_DEBUG_STACK_LEAK in ThreadsafeLinearAllocator. This will output the callstacks of the leaked allocations";

    // Live instances, so that a thread that ends can give its blocks back.
    constexpr int kMaxInstances = 64;
    // Serial 0 marks an empty entry. Threads remember the serial rather than a pointer, so a new
    // allocator at an old address is not mistaken for the one that was there.
    struct Instance
    {
        uint64_t serial;
        ThreadsafeLinearAllocator* allocator;
    };
    // Guards the table and keeps its pointers usable: the destructor must take this lock to remove
    // its entry before it frees anything.
    AllocatorLock s_InstanceLock;
    Instance s_Instances[kMaxInstances];
    // Starts at 1 because 0 means empty, both here and in the thread slots.
    std::atomic<uint64_t> s_NextSerial{1};

    // The caller holds s_InstanceLock and may use the result for as long as it does. Null means
    // the allocator is gone; callers rule out serial 0 beforehand.
    ThreadsafeLinearAllocator* FindInstanceLocked(uint64_t serial)
    {
        for (const Instance& i : s_Instances)
            if (i.serial == serial)
                return i.allocator;
        return nullptr;
    }
}

struct ThreadsafeLinearAllocatorThreads
{
    // Gives every block the calling thread holds back to its allocator.
    static void ReleaseAll()
    {
        AllocatorLock::AutoLock lock(s_InstanceLock);
        for (TlaDetail::ThreadSlot& slot : TlaDetail::t_Slots)
        {
            if (slot.serial == 0)
                continue;
            ThreadsafeLinearAllocator* allocator = FindInstanceLocked(slot.serial);
            // For an allocator already destroyed there is no block to give back, and clearing the
            // slot is enough.
            if (allocator != nullptr && slot.block >= 0)
            {
                Mutex::AutoLock blockLock(allocator->m_Mutex);
                allocator->RetireBlock(slot.block);
            }
            slot.serial = 0;
            slot.block = -1;
        }
    }
};

namespace
{
    // Its destructor runs when the thread ends. TakeThreadSlot arms it, so a thread that took no
    // slot skips the work. The slots need no destruction and are still readable at that point.
    struct ThreadExitRelease
    {
        bool armed = false;
        ~ThreadExitRelease()
        {
            if (armed)
                ThreadsafeLinearAllocatorThreads::ReleaseAll();
        }
    };
    thread_local ThreadExitRelease t_ExitRelease;
}

// Registers the instance, builds the Block array and makes the first block. The limit of 256 keeps
// block indices within 0 to 255, as an index shares its header field with the overflow bit. If the
// array cannot be allocated, m_MaxBlocks becomes 0 and requests go to the overflow label.
ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int blockSize, int maxBlocks, int lifetimeFrames, bool checkAge,
    const char* name)
    : BaseAllocator(name, false)
    , m_Blocks(nullptr)
    , m_BlockCount(0)
    , m_OverflowCount(0)
    , m_Serial(s_NextSerial.fetch_add(1))
    , m_BlockSize(blockSize)
    , m_LargestRequest(8 * blockSize)
    , m_MaxBlocks(maxBlocks > 256 ? 256 : maxBlocks)
    , m_LifetimeFrames(lifetimeFrames)
    , m_FrameCounter(0)
    , m_BlockFrames(0)
    , m_ExpiredFrames(0)
    , m_CheckAge(checkAge)
{
    // Computed in the body because it depends on the lifetime and the check flag.
    m_ExpiredFrames.store(ExpiredFramesAt(0), std::memory_order_relaxed);
    for (auto& c : m_OverflowByFrame)
        c.store(0, std::memory_order_relaxed);
    {
        AllocatorLock::AutoLock lock(s_InstanceLock);
        for (Instance& i : s_Instances)
        {
            if (i.serial == 0)
            {
                i.serial = m_Serial;
                i.allocator = this;
                break;
            }
        }
    }
    // Room for at least one Block avoids a request of zero bytes. The size is a multiple of the
    // alignment, as aligned_alloc expects, because sizeof(Block) is.
    m_Blocks = static_cast<Block*>(
        std::aligned_alloc(alignof(Block), sizeof(Block) * static_cast<size_t>(m_MaxBlocks > 0 ? m_MaxBlocks : 1)));
    if (m_Blocks == nullptr)
    {
        m_MaxBlocks = 0;
        return;
    }
    for (int i = 0; i < m_MaxBlocks; ++i)
    {
        // All Block objects exist from the start and the array does not move, so other threads can
        // index it without a lock. m_BlockCount tells how many have memory.
        Block* b = new (&m_Blocks[i]) Block();
        b->memory = nullptr;
        b->size = 0;
    }
    // The first block is made at once; the first thread that allocates takes it.
    Mutex::AutoLock lock(m_Mutex);
    const int first = AcquireBlockLocked(0);
    if (first >= 0)
        MakeBlockFree(first);
}

// Leaves the instance table first, so a thread ending later finds no allocator for its slot and
// keeps away from the memory released here. Pointers into the blocks end with it.
ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    {
        AllocatorLock::AutoLock lock(s_InstanceLock);
        for (Instance& i : s_Instances)
            if (i.serial == m_Serial)
                i = Instance{0, nullptr};
    }
    {
        Mutex::AutoLock lock(m_Mutex);
        const int64_t count = m_BlockCount.load();
        for (int64_t i = 0; i < count; ++i)
            std::free(m_Blocks[i].memory);
        m_BlockCount.store(0);
    }
    // Runs to m_MaxBlocks and not to m_BlockCount, since the constructor built that many objects.
    for (int i = 0; i < m_MaxBlocks; ++i)
        m_Blocks[i].~Block();
    std::free(m_Blocks);
}

int32_t ThreadsafeLinearAllocator::LiveCount(const Block& b)
{
    switch (b.state.load(std::memory_order_acquire))
    {
        // While a block is owned, frees by other threads push pending below zero. Five made, two
        // freed by the owner and one elsewhere gives 3 + (-1) = 2.
        case kBlockOwned: return static_cast<int32_t>(OwnerLiveCount(b) + b.pending.load());
        case kBlockRetired: return static_cast<int32_t>(b.pending.load());
        default: return 0;
    }
}

// Called when the thread has no slot for this allocator. Returns -1 when the slots are taken by
// other live allocators, and the request then goes to the overflow label. The slots are private to
// the thread; the lock is for the instance table.
int ThreadsafeLinearAllocator::TakeThreadSlot()
{
    t_ExitRelease.armed = true;
    AllocatorLock::AutoLock lock(s_InstanceLock);
    for (int i = 0; i < kThreadSlots; ++i)
    {
        // Empty, or left over from an allocator that is gone.
        if (TlaDetail::t_Slots[i].serial == 0 || FindInstanceLocked(TlaDetail::t_Slots[i].serial) == nullptr)
        {
            TlaDetail::t_Slots[i].serial = m_Serial;
            TlaDetail::t_Slots[i].block = -1;
            return i;
        }
    }
    return -1;
}

// -1 covers both a thread without a slot and a slot whose block was given up.
int ThreadsafeLinearAllocator::GetThreadBlock() const
{
    const int slot = FindThreadSlot();
    return slot >= 0 ? TlaDetail::t_Slots[slot].block : -1;
}

// Callers hold m_Mutex. The per-frame counts are left alone, because FrameMaintenance works with
// their differences over the allocator's whole life.
void ThreadsafeLinearAllocator::MakeBlockFree(int index)
{
    Block& b = m_Blocks[index];
    b.used.store(0, std::memory_order_relaxed);
    b.allocations.store(0, std::memory_order_relaxed);
    b.ownerFrees.store(0, std::memory_order_relaxed);
    b.pending.store(0, std::memory_order_relaxed);
    // Stored last with release order, so whoever reads kBlockFree with acquire order also sees the
    // counts at zero.
    b.state.store(kBlockFree, std::memory_order_release);
}

// Called by the owning thread with m_Mutex held; it moves the owner's count into pending. With 5
// live by the owner's count and 2 freed elsewhere, pending goes from -2 to 3, and the third free
// from then on empties the block. With -5 the sum is 0 and the block becomes free here.
void ThreadsafeLinearAllocator::RetireBlock(int index)
{
    Block& b = m_Blocks[index];
    const int64_t allocations = OwnerLiveCount(b);
    b.state.store(kBlockRetired, std::memory_order_release);
    // From here the last free (or this call, when nothing is live) makes the block free.
    if (b.pending.fetch_add(allocations, std::memory_order_acq_rel) + allocations == 0)
        MakeBlockFree(index);
}

// The caller holds m_Mutex and gets an owned block or -1. The order is: the first free block that
// is large enough, a new block, then the smallest free block with its memory exchanged for a
// larger piece.
int ThreadsafeLinearAllocator::AcquireBlockLocked(size_t minimumSize)
{
    const int64_t count = m_BlockCount.load();
    int64_t smallestFree = -1;
    for (int64_t i = 0; i < count; ++i)
    {
        Block& b = m_Blocks[i];
        if (b.state.load(std::memory_order_acquire) != kBlockFree)
            continue;
        if (smallestFree < 0 || b.size < m_Blocks[smallestFree].size)
            smallestFree = i;
        if (static_cast<size_t>(b.size) >= minimumSize)
        {
            b.state.store(kBlockOwned, std::memory_order_relaxed);
            return static_cast<int>(i);
        }
    }

    size_t size = static_cast<size_t>(m_BlockSize);
    // Rounds up to whole multiples of the block size: with 4096, a request of 5000 gives 9095 /
    // 4096 = 2 blocks, or 8192 bytes.
    if (minimumSize > size)
        size = (minimumSize + size - 1) / size * size;

    if (count < m_MaxBlocks)
    {
        char* memory = static_cast<char*>(std::malloc(size));
        if (memory == nullptr)
            return -1;
        Block& b = m_Blocks[count];
        b.memory = memory;
        b.size = static_cast<int32_t>(size);
        b.state.store(kBlockOwned, std::memory_order_relaxed);
        // Raised after memory and size are set, so a thread that walks the blocks without the lock
        // does not reach a half-filled entry.
        m_BlockCount.store(count + 1);
        AddReserved(static_cast<ptrdiff_t>(size));
        return static_cast<int>(count);
    }

    if (smallestFree >= 0 && m_Blocks[smallestFree].size < m_LargestRequest)
    {
        // A free block has no allocations and no owner: its memory can be replaced.
        Block& b = m_Blocks[smallestFree];
        // The new memory is obtained before the old is freed, so a failure leaves the block intact
        // and still free.
        char* memory = static_cast<char*>(std::malloc(size));
        if (memory == nullptr)
            return -1;
        const ptrdiff_t growth = static_cast<ptrdiff_t>(size) - b.size;
        std::free(b.memory);
        b.memory = memory;
        b.size = static_cast<int32_t>(size);
        b.state.store(kBlockOwned, std::memory_order_relaxed);
        AddReserved(growth);
        return static_cast<int>(smallestFree);
    }
    return -1;
}

// Reached when the thread's block cannot take the request. It starts that block over or exchanges
// it for another; the result is the start of a block with this request as its first allocation.
// blockIndex is written on success only.
char* ThreadsafeLinearAllocator::AllocateSlow(size_t need, int slot, int& blockIndex)
{
    if (slot < 0)
        slot = TakeThreadSlot();
    if (slot < 0)
        return nullptr;
    const int current = TlaDetail::t_Slots[slot].block;
    if (current >= 0)
    {
        // Everything made in the block has been freed: start it over.
        Block& b = m_Blocks[current];
        // Ten made, six freed here and four elsewhere: 4 + (-4) = 0. The acquire pairs with the
        // release in the other threads' frees, so they are done with the memory before it is
        // reused.
        const int64_t live = OwnerLiveCount(b) + b.pending.load(std::memory_order_acquire);
        if (live == 0 && need <= static_cast<size_t>(b.size))
        {
            // Nothing is live, so no other thread touches the counts.
            b.pending.store(0, std::memory_order_relaxed);
            b.used.store(static_cast<uint32_t>(need), std::memory_order_relaxed);
            b.allocations.store(1, std::memory_order_relaxed);
            b.ownerFrees.store(0, std::memory_order_relaxed);
            blockIndex = current;
            return b.memory;
        }
    }
    Mutex::AutoLock lock(m_Mutex);
    if (current >= 0)
    {
        // Retiring comes before acquiring: a block that is empty but too small becomes free here
        // and can be picked or enlarged right away.
        RetireBlock(current);
        // Cleared before the outcome is known. If no block is found, the thread must not go on
        // using one it has retired.
        TlaDetail::t_Slots[slot].block = -1;
    }
    const int index = AcquireBlockLocked(need);
    if (index < 0)
        return nullptr;
    TlaDetail::t_Slots[slot].block = index;
    Block& b = m_Blocks[index];
    b.used.store(static_cast<uint32_t>(need), std::memory_order_relaxed);
    b.allocations.store(1, std::memory_order_relaxed);
    b.ownerFrees.store(0, std::memory_order_relaxed);
    blockIndex = index;
    return b.memory;
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t size)
{
    // Quiet: a caller that may fail gets null; the memory manager reports for the others.
    return GetMemoryManager().Allocate(size, 16, kMemTempOverflow, kAllocateOptionMayFail, __FILE__, __LINE__);
}

// Takes the start of the region, not the user's pointer, which lies at least 16 bytes further on.
void ThreadsafeLinearAllocator::FreeOverflow(void* region)
{
    GetMemoryManager().Deallocate(region, kMemTempOverflow);
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    if (void* p = AllocateInThreadBlock(size, alignment))
        return p;
    // Room for the 16-byte header plus whatever alignment may skip. For 10 bytes aligned to 64
    // that is 89. From a region at 1000, user becomes 1079 rounded down to 1024, leaving 24 bytes
    // in front and ending at 1034, before 1089.
    const size_t need = size + alignment + 15;
    char* region = nullptr;
    int blockIndex = -1;

    if (need <= static_cast<size_t>(m_LargestRequest))
    {
        const int slot = FindThreadSlot();
        if (slot >= 0 && TlaDetail::t_Slots[slot].block >= 0)
        {
            Block& b = m_Blocks[TlaDetail::t_Slots[slot].block];
            const uint32_t used = b.used.load(std::memory_order_relaxed);
            // The subtraction is unsigned and relies on used not exceeding the block's size, which
            // this check preserves.
            if (need <= static_cast<size_t>(b.size) - used)
            {
                region = b.memory + used;
                blockIndex = TlaDetail::t_Slots[slot].block;
                b.used.store(used + static_cast<uint32_t>(need), std::memory_order_relaxed);
                // A plain load and store will do, since only the owner writes this count. It is
                // atomic for the sake of threads that read it.
                b.allocations.store(b.allocations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            }
        }
        if (region == nullptr)
            region = AllocateSlow(need, slot, blockIndex);
    }

    char* user;
    const uint32_t frame = m_FrameCounter.load(std::memory_order_relaxed) % kFrameSlots;
    if (region != nullptr)
    {
        // The mask requires alignment to be a power of two. The distance from region is between 16
        // and alignment + 15, so the header fits in front.
        user = reinterpret_cast<char*>(
            (reinterpret_cast<uintptr_t>(region) + alignment + 15) & ~(uintptr_t(alignment) - 1));
        std::atomic<uint32_t>& count = m_Blocks[blockIndex].allocatedByFrame[frame];
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        NoteBlockFrame(frame);
    }
    else
    {
        // Raised before the address is recorded, because Contains skips the table while the count
        // is below 1. The failure paths take it back.
        m_OverflowCount.fetch_add(1);
        region = static_cast<char*>(AllocateOverflow(need));
        if (region == nullptr)
        {
            m_OverflowCount.fetch_sub(1);
            return nullptr;
        }
        user = reinterpret_cast<char*>(
            (reinterpret_cast<uintptr_t>(region) + alignment + 15) & ~(uintptr_t(alignment) - 1));
        bool recorded;
        {
            AllocatorLock::AutoLock lock(m_OverflowLock);
            recorded = m_OverflowTable.Insert(user);
        }
        // An allocation that could not be recorded would be denied by Contains later, so it is
        // returned and the request fails.
        if (!recorded)
        {
            FreeOverflow(region);
            m_OverflowCount.fetch_sub(1);
            return nullptr;
        }
        m_OverflowByFrame[frame].fetch_add(1, std::memory_order_relaxed);
    }

    const uint64_t blockField = blockIndex >= 0 ? static_cast<uint64_t>(blockIndex) : TlaDetail::kOverflowBit;
    // The distance is stored because alignment may have moved user, and an overflow region has to
    // be freed by its start.
    WriteHeader(user, size, blockField, static_cast<size_t>(user - region), frame);
    return user;
}

// Frees on any thread. The inline path is tried first; what it declines is checked, tagged, and
// sent to the overflow label, the owner's counts or the shared pending count.
void ThreadsafeLinearAllocator::Deallocate(void* ptr)
{
    if (ptr == nullptr || DeallocateInThreadBlock(ptr))
        return;
    TlaDetail::AllocationHeader* h = TlaDetail::HeaderOf(ptr);
    if (h->Tag() != kLiveTag)
    {
        LUDEX_LOG_ERROR("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
        return;
    }
    const uint32_t allocatedFrame = h->Frame();
    if (m_CheckAge && IsPastLifetime(allocatedFrame, h->Lifetime()))
    {
        const uint32_t f = m_FrameCounter.load(std::memory_order_relaxed) % kFrameSlots;
        const uint32_t lifetime = h->Lifetime();
        // Slots wrap at 16: allocated in slot 14 and freed in slot 1, now is 17 and the age 3.
        // Ages are known modulo 16, so 18 frames would read as 2.
        const uint32_t now = f >= allocatedFrame ? f : f + kFrameSlots;
        LUDEX_LOG_WARNING(
            "Internal: deleting an allocation that is older than its permitted lifetime of %d frames (age = %d)",
            static_cast<int>(lifetime), static_cast<int>(now - allocatedFrame));
    }
    // Written before any count drops, since after that the memory may already serve another
    // allocation.
    h->SetTag(kFreedTag);

    if (h->IsOverflow())
    {
        {
            AllocatorLock::AutoLock lock(m_OverflowLock);
            // Removed before the region is freed: the same address could be handed out again at
            // once, and a late removal would strike the new entry.
            m_OverflowTable.Remove(ptr);
        }
        m_OverflowByFrame[allocatedFrame].fetch_sub(1, std::memory_order_relaxed);
        FreeOverflow(static_cast<char*>(ptr) - h->Distance());
        m_OverflowCount.fetch_sub(1);
        return;
    }

    const int index = static_cast<int>(h->BlockIndex());
    Block& b = m_Blocks[index];
    const int slot = FindThreadSlot();
    if (slot >= 0 && TlaDetail::t_Slots[slot].block == index)
    {
        // The owner frees into its own block: only it writes these counts.
        CountOwnerFree(b, allocatedFrame);
        return;
    }
    b.freedByFrame[allocatedFrame].fetch_add(1, std::memory_order_relaxed);
    // Only a retired block can reach 0 from 1: this was its last allocation.
    if (b.pending.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Waits for a RetireBlock still in progress. Until the state says free, AcquireBlockLocked
        // passes the block over, so nobody reuses it meanwhile.
        Mutex::AutoLock lock(m_Mutex);
        MakeBlockFree(index);
    }
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* ptr)
{
    Deallocate(ptr);
    return true;
}

// A fitting, aligned block is returned unchanged with its recorded size, so 300 shrunk to 100
// still reports 300 and can grow back in place. If a move fails, the result is null and ptr
// remains valid.
void* ThreadsafeLinearAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    const size_t oldSize = TlaDetail::HeaderOf(ptr)->size;
    if (oldSize >= size && (reinterpret_cast<uintptr_t>(ptr) & (alignment - 1)) == 0)
        return ptr;
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, ptr, oldSize < size ? oldSize : size);
    Deallocate(ptr);
    return moved;
}

// Gives up the calling thread's block in this allocator alone. Allocations in it stay valid and
// can be freed from any thread; a later allocation takes a slot anew.
void ThreadsafeLinearAllocator::ThreadCleanup()
{
    const int slot = FindThreadSlot();
    if (slot < 0)
        return;
    if (TlaDetail::t_Slots[slot].block >= 0)
    {
        Mutex::AutoLock lock(m_Mutex);
        RetireBlock(TlaDetail::t_Slots[slot].block);
    }
    TlaDetail::t_Slots[slot].serial = 0;
    TlaDetail::t_Slots[slot].block = -1;
}

int ThreadsafeLinearAllocator::GetBlockIndexOf(const void* ptr) const
{
    const char* p = static_cast<const char*>(ptr);
    // The lock is needed because AcquireBlockLocked may exchange a free block's memory during the
    // search.
    Mutex::AutoLock lock(m_Mutex);
    const int64_t count = m_BlockCount.load();
    for (int64_t i = 0; i < count; ++i)
        if (p >= m_Blocks[i].memory && p < m_Blocks[i].memory + m_Blocks[i].size)
            return static_cast<int>(i);
    return -1;
}

bool ThreadsafeLinearAllocator::Contains(const void* ptr) const
{
    if (ptr == nullptr)
        return false;
    if (GetBlockIndexOf(ptr) >= 0)
        return true;
    if (m_OverflowCount.load() < 1)
        return false;
    // Overflow allocations are recorded by address: a foreign block's memory is never read.
    AllocatorLock::AutoLock lock(m_OverflowLock);
    return m_OverflowTable.Contains(ptr);
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* ptr) const
{
    return static_cast<size_t>(TlaDetail::HeaderOf(ptr)->size);
}

// Adds the used space of blocks that hold something live, including headers, padding and parts
// already freed: 1000 bytes used with one small allocation left still count as 1000. Overflow
// memory is not included, and without a lock the sum is a snapshot.
size_t ThreadsafeLinearAllocator::GetAllocatedBytes() const
{
    size_t total = 0;
    const int64_t count = m_BlockCount.load();
    for (int64_t i = 0; i < count; ++i)
        if (LiveCount(m_Blocks[i]) != 0)
            total += m_Blocks[i].used.load(std::memory_order_relaxed);
    return total;
}

void ThreadsafeLinearAllocator::LogLeakHint()
{
    LogMessageWithMode(kLeakHint, LogTypeToMode(LogType_Warning, true), __FILE__, __LINE__);
}

uint32_t ThreadsafeLinearAllocator::ExpiredFramesAt(uint32_t frameCounter) const
{
    if (!m_CheckAge)
        return 0;
    // Slot a has expired when (f - a) mod 16 exceeds the lifetime: at f = 0 those are slots 1 to
    // 15 - lifetime, and the set turns with f.
    const uint32_t slots = static_cast<uint32_t>(kFrameSlots);
    const uint32_t f = frameCounter % slots;
    const uint32_t lifetime = static_cast<uint32_t>(m_LifetimeFrames) & 0xF;
    // For a lifetime of 4 this is 0xFFE, slots 1 to 11. At f = 2 it turns to slots 3 to 13: slot
    // 13 is 5 frames old and expired, slot 14 is 4 and still allowed. A lifetime of 15 leaves no
    // slot.
    const uint32_t atZero = ((1u << (slots - lifetime)) - 1u) & ~1u;
    return ((atZero << f) | (atZero >> (slots - f))) & 0xFFFFu;
}

// Ends a frame: examines the one slot about to pass its lifetime, then advances the counter. The
// counter is loaded and stored separately, so calls must not overlap.
void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    const uint32_t frame = m_FrameCounter.load(std::memory_order_relaxed);
    if (m_CheckAge && frame >= static_cast<uint32_t>(m_LifetimeFrames))
    {
        // Per-block counts summed: exact whenever no thread allocates or frees meanwhile.
        const uint32_t slot = (frame - static_cast<uint32_t>(m_LifetimeFrames)) % kFrameSlots;
        int64_t live = m_OverflowByFrame[slot].load();
        if ((m_BlockFrames.load(std::memory_order_relaxed) >> slot) & 1)
        {
            int64_t blockLive = 0;
            const int64_t count = m_BlockCount.load();
            // The counts are not reset and may wrap. The unsigned difference survives that: 2 made
            // after a wrap less 0xFFFFFFFF freed gives 3.
            for (int64_t i = 0; i < count; ++i)
                blockLive += static_cast<int32_t>(m_Blocks[i].allocatedByFrame[slot].load(std::memory_order_relaxed) -
                    m_Blocks[i].ownerFreedByFrame[slot].load(std::memory_order_relaxed) -
                    m_Blocks[i].freedByFrame[slot].load(std::memory_order_relaxed));
            // The slot is next written when the counter comes round to it, so clearing here loses
            // no allocation; a slot that still holds some is summed again next time.
            if (blockLive == 0)
                m_BlockFrames.fetch_and(~(1u << slot), std::memory_order_relaxed);
            live += blockLive;
        }
        if (live != 0)
        {
            LogMessageWithMode(
                "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak",
                LogTypeToMode(LogType_Warning, true), __FILE__, __LINE__);
            LogLeakHint();
        }
    }
    m_FrameCounter.store(frame + 1, std::memory_order_relaxed);
    // Counter and expired set describe the same frame and have to move together.
    m_ExpiredFrames.store(ExpiredFramesAt(frame + 1), std::memory_order_relaxed);

    if (!cleanup)
        return;
    const int64_t count = m_BlockCount.load();
    for (int64_t i = 0; i < count; ++i)
    {
        if (LiveCount(m_Blocks[i]) != 0)
        {
            LogMessageWithMode(
                "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance",
                LogTypeToMode(LogType_Warning, true), __FILE__, __LINE__);
            LogLeakHint();
            // One report is enough, however many blocks still hold allocations.
            break;
        }
    }
}
