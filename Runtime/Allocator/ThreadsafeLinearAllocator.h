// The job temp allocator: scratch memory for multi-threaded work that lives a bounded number of
// frames. Any thread allocates with one atomic add on the current block; blocks are recycled once
// all their allocations are freed; oversized requests and exhaustion go to label TempOverflow.
// A per-frame count of live allocations reports allocations that outlive their lifetime.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    static constexpr uint32_t kLiveTag = 0xD06F0D;
    static constexpr uint32_t kFreedTag = 0xCDCDCD;
    static constexpr int kFrameSlots = 16;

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

    int GetBlockSize() const { return m_BlockSize; }
    int GetLargestRequest() const { return m_LargestRequest; }
    int GetLifetimeFrames() const { return m_LifetimeFrames; }
    int64_t GetBlockCount() const { return m_BlockCount.load(); }
    int64_t GetCurrentBlock() const { return m_CurrentBlock.load(); }
    int64_t GetOverflowCount() const { return m_OverflowCount.load(); }
    int32_t GetWastedBytes(int block) const { return m_Blocks[block].wastedBytes.load(); }
    int32_t GetLiveCount(int block) const { return static_cast<int32_t>(m_Blocks[block].usedAndLive.load() >> 32); }
    int32_t GetBlockCapacity(int block) const { return m_Blocks[block].size; }
    // The block that serves a pointer, -1 for an overflow allocation.
    int GetBlockIndexOf(const void* ptr) const;

private:
    struct Block
    {
        char* memory;
        int32_t size;
        std::atomic<int32_t> wastedBytes;
        // Used bytes in the low half, live allocations in the high half.
        std::atomic<uint64_t> usedAndLive;
    };

    bool AcquireBlock(size_t minimumSize);
    // Makes a free block current again with nothing used; false when it gained an allocation meanwhile.
    bool ResetFreeBlock(int64_t index);
    void* AllocateOverflow(size_t size);
    void FreeOverflow(void* ptr);
    bool OverflowContains(const void* ptr) const;
    size_t OverflowBlockSize(const void* ptr) const;
    void LogLeakHint();

    Block* m_Blocks;
    std::atomic<int64_t> m_CurrentBlock;
    std::atomic<int64_t> m_BlockCount;
    std::atomic<int64_t> m_OverflowCount;
    int32_t m_BlockSize;
    int32_t m_LargestRequest;
    int32_t m_MaxBlocks;
    int32_t m_LifetimeFrames;
    Mutex m_Mutex;
    std::atomic<uint32_t> m_FrameCounter;
    std::atomic<int32_t> m_LiveByFrame[kFrameSlots];
    bool m_CheckAge;
};
