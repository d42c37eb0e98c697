// The job temp allocator: scratch memory for multi-threaded work that lives a bounded number of
// frames. Each thread bumps its own block without atomics; a free by the block's owner takes no
// atomic either, a free by another thread one atomic decrement on the block. A block a thread gives up (full, or the thread ends) returns to the free set
// once its last allocation is freed; a thread's block whose allocations are all freed is rewound
// in place. Oversized requests and exhaustion go to label TempOverflow. Per-block counts by frame
// report allocations that outlive their lifetime.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/AllocationAddressTable.h"
#include "Runtime/Allocator/AllocatorLock.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

namespace ThreadsafeLinearAllocatorDetail
{
    constexpr int kThreadSlotCount = 8;
    constexpr uint64_t kOverflowBit = 1u << 8;

    // Sits just before every user pointer.
    struct AllocationHeader
    {
        uint64_t size;
        uint64_t word;

        uint32_t BlockIndex() const { return static_cast<uint32_t>(word & 0xFF); }
        bool IsOverflow() const { return (word & kOverflowBit) != 0; }
        size_t Distance() const { return static_cast<size_t>((word >> 9) & 0x7FFFFF); }
        uint32_t Tag() const { return static_cast<uint32_t>((word >> 32) & 0xFFFFFF); }
        uint32_t Frame() const { return static_cast<uint32_t>((word >> 56) & 0xF); }
        uint32_t Lifetime() const { return static_cast<uint32_t>(word >> 60); }
        void SetTag(uint32_t tag) { word = (word & ~(uint64_t(0xFFFFFF) << 32)) | (uint64_t(tag) << 32); }
    };

    inline AllocationHeader* HeaderOf(const void* user)
    {
        return reinterpret_cast<AllocationHeader*>(
            const_cast<char*>(static_cast<const char*>(user)) - sizeof(AllocationHeader));
    }

    // The calling thread's block in each allocator it used, found by the allocator's serial.
    struct ThreadSlot
    {
        uint64_t serial;
        int32_t block;
    };
    extern __thread ThreadSlot t_Slots[kThreadSlotCount];
}

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    static constexpr uint32_t kLiveTag = 0xD06F0D;
    static constexpr uint32_t kFreedTag = 0xCDCDCD;
    static constexpr int kFrameSlots = 16;
    // Blocks a thread can hold at once, one per allocator instance.
    static constexpr int kThreadSlots = ThreadsafeLinearAllocatorDetail::kThreadSlotCount;

    ThreadsafeLinearAllocator(int blockSize, int maxBlocks, int lifetimeFrames, bool checkAge, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    // Allocate's first step, a bump in the calling thread's own block: null, with nothing changed,
    // when the thread has no block or it lacks room. alignment is a multiple of 16.
    __attribute__((always_inline)) void* AllocateInThreadBlock(size_t size, size_t alignment)
    {
        if (__builtin_expect(size >= kMaxBlockRequest || alignment - 1 >= kMaxBlockRequest, 0))
            return nullptr;
        const int slot = FindThreadSlot();
        if (__builtin_expect(slot < 0, 0))
            return nullptr;
        const int blockIndex = ThreadsafeLinearAllocatorDetail::t_Slots[slot].block;
        if (__builtin_expect(blockIndex < 0, 0))
            return nullptr;
        Block& b = m_Blocks[blockIndex];
        const size_t need = size + alignment + 15;
        const uint32_t used = b.used.load(std::memory_order_relaxed);
        if (__builtin_expect(need > static_cast<size_t>(b.size) - used, 0))
            return nullptr;
        char* const region = b.memory + used;
        b.used.store(used + static_cast<uint32_t>(need), std::memory_order_relaxed);
        b.allocations.store(b.allocations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        const uint32_t frame = m_FrameCounter.load(std::memory_order_relaxed) % kFrameSlots;
        std::atomic<uint32_t>& count = b.allocatedByFrame[frame];
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        NoteBlockFrame(frame);
        char* const user = reinterpret_cast<char*>(
            (reinterpret_cast<uintptr_t>(region) + alignment + 15) & ~(uintptr_t(alignment) - 1));
        WriteHeader(user, size, static_cast<uint64_t>(blockIndex), static_cast<size_t>(user - region), frame);
        return user;
    }
    // Deallocate's first step, for a live block of the calling thread's own block freed in time:
    // false, with nothing changed, for any other pointer.
    __attribute__((always_inline)) bool DeallocateInThreadBlock(void* ptr)
    {
        if (__builtin_expect(ptr == nullptr, 0))
            return false;
        ThreadsafeLinearAllocatorDetail::AllocationHeader* h = ThreadsafeLinearAllocatorDetail::HeaderOf(ptr);
        if (__builtin_expect(h->Tag() != kLiveTag || h->IsOverflow(), 0))
            return false;
        const int slot = FindThreadSlot();
        if (__builtin_expect(
                slot < 0 || ThreadsafeLinearAllocatorDetail::t_Slots[slot].block != static_cast<int>(h->BlockIndex()),
                0))
            return false;
        const uint32_t allocatedFrame = h->Frame();
        if ((m_ExpiredFrames.load(std::memory_order_relaxed) >> allocatedFrame) & 1)
            return false;
        h->SetTag(kFreedTag);
        CountOwnerFree(m_Blocks[h->BlockIndex()], allocatedFrame);
        return true;
    }
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;
    size_t GetAllocatedBytes() const override;
    void FrameMaintenance(bool cleanup) override;
    bool HasFrameMaintenance() const override { return true; }
    // Gives up the calling thread's block.
    void ThreadCleanup() override;

    int GetBlockSize() const { return m_BlockSize; }
    int GetLargestRequest() const { return m_LargestRequest; }
    int GetLifetimeFrames() const { return m_LifetimeFrames; }
    int64_t GetBlockCount() const { return m_BlockCount.load(); }
    // The block the calling thread allocates from, -1 for none.
    int GetThreadBlock() const;
    int64_t GetOverflowCount() const { return m_OverflowCount.load(); }
    int32_t GetLiveCount(int block) const { return LiveCount(m_Blocks[block]); }
    int32_t GetBlockCapacity(int block) const { return m_Blocks[block].size; }
    bool IsBlockFree(int block) const { return m_Blocks[block].state.load() == kBlockFree; }
    // The block that serves a pointer, -1 for an overflow allocation.
    int GetBlockIndexOf(const void* ptr) const;

private:
    enum BlockState : int32_t
    {
        kBlockFree = 0,
        kBlockOwned = 1,
        kBlockRetired = 2
    };

    struct alignas(64) Block
    {
        char* memory;
        int32_t size;
        std::atomic<int32_t> state;
        // While owned: minus the frees by other threads; once retired: allocations less frees.
        std::atomic<int64_t> pending;
        // Written by the owning thread only. Its allocations and its own frees count up apart, so
        // a free does not wait on the store of the allocation before it.
        std::atomic<uint32_t> used;
        std::atomic<int64_t> allocations;
        std::atomic<int64_t> ownerFrees;
        std::atomic<uint32_t> allocatedByFrame[kFrameSlots];
        std::atomic<uint32_t> ownerFreedByFrame[kFrameSlots];
        // Any thread.
        std::atomic<uint32_t> freedByFrame[kFrameSlots];
    };

    static constexpr size_t kMaxBlockRequest = size_t(1) << 31;

    static int32_t LiveCount(const Block& b);
    // Allocations less the owner's frees.
    static int64_t OwnerLiveCount(const Block& b)
    {
        const int64_t frees = b.ownerFrees.load(std::memory_order_relaxed);
        return b.allocations.load(std::memory_order_relaxed) - frees;
    }
    static void CountOwnerFree(Block& b, uint32_t frame)
    {
        b.ownerFrees.store(b.ownerFrees.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        std::atomic<uint32_t>& count = b.ownerFreedByFrame[frame];
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    // Marks a frame slot as holding block allocations; the shared word is written only the first
    // time in the slot's use, so a thread bumping its block mostly reads a line it already has.
    void NoteBlockFrame(uint32_t frame)
    {
        if (__builtin_expect(((m_BlockFrames.load(std::memory_order_relaxed) >> frame) & 1) == 0, 0))
            m_BlockFrames.fetch_or(1u << frame, std::memory_order_relaxed);
    }
    int FindThreadSlot() const
    {
        for (int i = 0; i < kThreadSlots; ++i)
            if (ThreadsafeLinearAllocatorDetail::t_Slots[i].serial == m_Serial)
                return i;
        return -1;
    }
    void WriteHeader(char* user, size_t size, uint64_t blockField, size_t distance, uint32_t frame) const
    {
        ThreadsafeLinearAllocatorDetail::AllocationHeader* h = ThreadsafeLinearAllocatorDetail::HeaderOf(user);
        h->size = size;
        h->word = blockField | (static_cast<uint64_t>(distance) << 9) | (uint64_t(kLiveTag) << 32) |
            (uint64_t(frame) << 56) | (uint64_t(m_LifetimeFrames & 0xF) << 60);
    }
    // The frame slots past their lifetime when the frame counter has the given value.
    uint32_t ExpiredFramesAt(uint32_t frameCounter) const;
    // Whether a block made in the given frame slot has outlived its lifetime.
    bool IsPastLifetime(uint32_t allocatedFrame, uint32_t lifetime) const
    {
        const uint32_t f = m_FrameCounter.load(std::memory_order_relaxed) % kFrameSlots;
        const uint32_t now = f >= allocatedFrame ? f : f + kFrameSlots;
        return now > allocatedFrame + lifetime;
    }
    int TakeThreadSlot();
    // The calling thread's block is full: a new one, or null for the overflow path.
    char* AllocateSlow(size_t need, int slot, int& blockIndex);
    // Under m_Mutex: a free block of at least minimumSize made owned, or -1.
    int AcquireBlockLocked(size_t minimumSize);
    // The owner gives a block up; it is free once its last allocation goes.
    void RetireBlock(int index);
    void MakeBlockFree(int index);
    void* AllocateOverflow(size_t size);
    void FreeOverflow(void* region);
    void LogLeakHint();

    friend struct ThreadsafeLinearAllocatorThreads;

    Block* m_Blocks;
    std::atomic<int64_t> m_BlockCount;
    std::atomic<int64_t> m_OverflowCount;
    uint64_t m_Serial;
    int32_t m_BlockSize;
    int32_t m_LargestRequest;
    int32_t m_MaxBlocks;
    int32_t m_LifetimeFrames;
    mutable Mutex m_Mutex;
    std::atomic<uint32_t> m_FrameCounter;
    // One bit per frame slot that may hold live block allocations: set by an allocation, cleared
    // by the age check once the slot's block counts sum to zero, so the check does not read every
    // block while the slot was not used.
    std::atomic<uint32_t> m_BlockFrames;
    // One bit per frame slot whose allocations are past their lifetime at the current frame; 0 when
    // ages are not checked. Set with the frame counter.
    std::atomic<uint32_t> m_ExpiredFrames;
    std::atomic<int32_t> m_OverflowByFrame[kFrameSlots];
    // Overflow allocations by user pointer, so ownership is answered without reading headers.
    mutable AllocatorLock m_OverflowLock;
    AllocationAddressTable m_OverflowTable;
    bool m_CheckAge;
};
