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

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    static constexpr uint32_t kLiveTag = 0xD06F0D;
    static constexpr uint32_t kFreedTag = 0xCDCDCD;
    static constexpr int kFrameSlots = 16;
    // Blocks a thread can hold at once, one per allocator instance.
    static constexpr int kThreadSlots = 8;

    ThreadsafeLinearAllocator(int blockSize, int maxBlocks, int lifetimeFrames, bool checkAge, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;
    size_t GetAllocatedBytes() const override;
    void FrameMaintenance(bool cleanup) override;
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
        // Written by the owning thread only.
        std::atomic<uint32_t> used;
        std::atomic<int64_t> allocations;
        std::atomic<uint32_t> allocatedByFrame[kFrameSlots];
        // Any thread.
        std::atomic<uint32_t> freedByFrame[kFrameSlots];
    };

    static int32_t LiveCount(const Block& b);
    int FindThreadSlot() const;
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
    std::atomic<int32_t> m_OverflowByFrame[kFrameSlots];
    // Overflow allocations by user pointer, so ownership is answered without reading headers.
    mutable AllocatorLock m_OverflowLock;
    AllocationAddressTable m_OverflowTable;
    bool m_CheckAge;
};
