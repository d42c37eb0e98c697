#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    constexpr uint64_t kLiveOne = uint64_t(1) << 32;
    constexpr uint64_t kUsedMask = 0xFFFFFFFFull;
    constexpr uint64_t kOverflowBit = 1u << 8;
    // Ownership of overflow allocations is recognised for alignments up to a page.
    constexpr size_t kMaxProbedDistance = 4096 + 16;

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
        return reinterpret_cast<AllocationHeader*>(const_cast<char*>(static_cast<const char*>(user)) - sizeof(AllocationHeader));
    }

    const char kLeakHint[] = "To Debug, enable the define: TLA_DEBUG_STACK_LEAK in ThreadsafeLinearAllocator. This will output the callstacks of the leaked allocations";
}

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int blockSize, int maxBlocks, int lifetimeFrames, bool checkAge, const char* name)
    : BaseAllocator(name, false)
    , m_Blocks(nullptr)
    , m_CurrentBlock(-1)
    , m_BlockCount(0)
    , m_OverflowCount(0)
    , m_BlockSize(blockSize)
    , m_LargestRequest(8 * blockSize)
    , m_MaxBlocks(maxBlocks)
    , m_LifetimeFrames(lifetimeFrames)
    , m_FrameCounter(0)
    , m_CheckAge(checkAge)
{
    for (auto& c : m_LiveByFrame)
        c.store(0, std::memory_order_relaxed);
    m_Blocks = static_cast<Block*>(std::malloc(sizeof(Block) * static_cast<size_t>(maxBlocks)));
    if (m_Blocks == nullptr)
    {
        m_MaxBlocks = 0;
        return;
    }
    for (int i = 0; i < maxBlocks; ++i)
        new(&m_Blocks[i]) Block{nullptr, 0, {0}, {0}};
    Mutex::AutoLock lock(m_Mutex);
    AcquireBlock(0);
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        const int64_t count = m_BlockCount.load();
        for (int64_t i = 0; i < count; ++i)
            std::free(m_Blocks[i].memory);
        m_BlockCount.store(0);
    }
    std::free(m_Blocks);
}

bool ThreadsafeLinearAllocator::ResetFreeBlock(int64_t index)
{
    Block& b = m_Blocks[index];
    uint64_t word = b.usedAndLive.load();
    if ((word >> 32) != 0)
        return false;
    if (!b.usedAndLive.compare_exchange_strong(word, 0))
        return false;
    b.wastedBytes.store(0);
    return true;
}

bool ThreadsafeLinearAllocator::AcquireBlock(size_t minimumSize)
{
    const int64_t current = m_CurrentBlock.load();
    const int64_t count = m_BlockCount.load();
    int64_t smallestFree = -1;
    for (int64_t i = 0; i < count; ++i)
    {
        if (i == current)
            continue;
        Block& b = m_Blocks[i];
        if ((b.usedAndLive.load() >> 32) != 0)
            continue;
        if (smallestFree < 0 || b.size < m_Blocks[smallestFree].size)
            smallestFree = i;
        if (static_cast<size_t>(b.size) >= minimumSize && ResetFreeBlock(i))
        {
            m_CurrentBlock.store(i);
            return true;
        }
    }

    size_t size = static_cast<size_t>(m_BlockSize);
    if (minimumSize > size)
        size = (minimumSize + size - 1) / size * size;

    if (count < m_MaxBlocks)
    {
        char* memory = static_cast<char*>(std::malloc(size));
        if (memory == nullptr)
            return false;
        Block& b = m_Blocks[count];
        b.memory = memory;
        b.size = static_cast<int32_t>(size);
        b.wastedBytes.store(0);
        b.usedAndLive.store(0);
        m_BlockCount.store(count + 1);
        m_CurrentBlock.store(count);
        AddReserved(static_cast<ptrdiff_t>(size));
        return true;
    }

    if (smallestFree >= 0 && m_Blocks[smallestFree].size < m_LargestRequest)
    {
        Block& b = m_Blocks[smallestFree];
        // Only a block that is still free may be replaced: hold it by marking it live.
        uint64_t expected = b.usedAndLive.load();
        if ((expected >> 32) != 0 || !b.usedAndLive.compare_exchange_strong(expected, kLiveOne))
            return false;
        char* memory = static_cast<char*>(std::malloc(size));
        if (memory == nullptr)
        {
            b.usedAndLive.fetch_sub(kLiveOne);
            return false;
        }
        const ptrdiff_t growth = static_cast<ptrdiff_t>(size) - b.size;
        std::free(b.memory);
        b.memory = memory;
        b.size = static_cast<int32_t>(size);
        b.wastedBytes.store(0);
        b.usedAndLive.store(0);
        m_CurrentBlock.store(smallestFree);
        AddReserved(growth);
        return true;
    }
    return false;
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t size)
{
    return GetMemoryManager().Allocate(size, 16, kMemTempOverflow, 0, __FILE__, __LINE__);
}

void ThreadsafeLinearAllocator::FreeOverflow(void* ptr)
{
    GetMemoryManager().Deallocate(ptr, kMemTempOverflow);
}

size_t ThreadsafeLinearAllocator::OverflowBlockSize(const void* ptr) const
{
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    return overflow != nullptr ? overflow->GetPtrSize(ptr) : 0;
}

bool ThreadsafeLinearAllocator::OverflowContains(const void* ptr) const
{
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    return overflow != nullptr && overflow->Contains(ptr);
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    const size_t need = size + alignment + 15;
    char* region = nullptr;
    uint64_t blockField = kOverflowBit;

    int64_t b = m_CurrentBlock.load(std::memory_order_acquire);
    if (need <= static_cast<size_t>(m_LargestRequest) && b != -1)
    {
        const uint64_t increment = kLiveOne + need;
        for (;;)
        {
            Block& block = m_Blocks[b];
            const uint64_t old = block.usedAndLive.fetch_add(increment);
            const uint64_t oldUsed = old & kUsedMask;
            if (static_cast<uint64_t>(block.size) >= oldUsed + need)
            {
                region = block.memory + oldUsed;
                blockField = static_cast<uint64_t>(b);
                break;
            }

            Mutex::AutoLock lock(m_Mutex);
            uint64_t expected = old + increment;
            if (!block.usedAndLive.compare_exchange_strong(expected, old))
            {
                block.usedAndLive.fetch_sub(kLiveOne);
                block.wastedBytes.fetch_add(static_cast<int32_t>(need));
            }
            if (m_CurrentBlock.load() == b && !AcquireBlock(need))
            {
                int64_t expectedCurrent = b;
                if (m_CurrentBlock.compare_exchange_strong(expectedCurrent, -1))
                    break;
            }
            b = m_CurrentBlock.load();
            if (b == -1)
                break;
        }
    }

    if (region == nullptr)
    {
        m_OverflowCount.fetch_add(1);
        region = static_cast<char*>(AllocateOverflow(need));
        if (region == nullptr)
            return nullptr;
        blockField = kOverflowBit;
    }

    char* user = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(region) + alignment + 15) & ~(uintptr_t(alignment) - 1));
    const uint32_t frame = m_FrameCounter.load(std::memory_order_relaxed) % kFrameSlots;
    AllocationHeader* h = HeaderOf(user);
    h->size = size;
    h->word = blockField | (static_cast<uint64_t>(user - region) << 9) | (uint64_t(kLiveTag) << 32) |
        (uint64_t(frame) << 56) | (uint64_t(m_LifetimeFrames & 0xF) << 60);
    m_LiveByFrame[frame].fetch_add(1, std::memory_order_relaxed);
    return user;
}

void ThreadsafeLinearAllocator::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    AllocationHeader* h = HeaderOf(ptr);
    if (h->Tag() != kLiveTag)
    {
        LUDEX_LOG_ERROR("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
        return;
    }
    const uint32_t allocatedFrame = h->Frame();
    if (m_CheckAge)
    {
        const uint32_t f = m_FrameCounter.load(std::memory_order_relaxed) % kFrameSlots;
        const uint32_t lifetime = h->Lifetime();
        const uint32_t now = f >= allocatedFrame ? f : f + kFrameSlots;
        if (now > allocatedFrame + lifetime)
            LUDEX_LOG_WARNING("Internal: deleting an allocation that is older than its permitted lifetime of %d frames (age = %d)",
                static_cast<int>(lifetime), static_cast<int>(now - allocatedFrame));
    }
    h->SetTag(kFreedTag);
    m_LiveByFrame[allocatedFrame].fetch_sub(1, std::memory_order_relaxed);

    if (h->IsOverflow())
    {
        FreeOverflow(static_cast<char*>(ptr) - h->Distance());
        m_OverflowCount.fetch_sub(1);
        return;
    }

    const int64_t index = h->BlockIndex();
    const uint64_t before = m_Blocks[index].usedAndLive.fetch_sub(kLiveOne);
    if ((before >> 32) == 1 && m_CurrentBlock.load() == -1)
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_CurrentBlock.load() == -1 && ResetFreeBlock(index))
            m_CurrentBlock.store(index);
    }
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* ptr)
{
    Deallocate(ptr);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    const size_t oldSize = HeaderOf(ptr)->size;
    if (oldSize >= size && (reinterpret_cast<uintptr_t>(ptr) & (alignment - 1)) == 0)
        return ptr;
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, ptr, oldSize < size ? oldSize : size);
    Deallocate(ptr);
    return moved;
}

int ThreadsafeLinearAllocator::GetBlockIndexOf(const void* ptr) const
{
    const char* p = static_cast<const char*>(ptr);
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
    // An overflow allocation starts its header's distance (16 up to the alignment + 15) after the
    // start of a TempOverflow block. The header is read only once such a block is found below ptr,
    // so a foreign pointer is never probed outside memory that belongs to it.
    for (size_t distance = 16; distance <= kMaxProbedDistance; distance += 16)
    {
        const char* region = static_cast<const char*>(ptr) - distance;
        // The header must lie inside that block.
        if (!OverflowContains(region) || OverflowBlockSize(region) < distance)
            continue;
        const AllocationHeader* h = HeaderOf(ptr);
        return h->IsOverflow() && h->Tag() == kLiveTag && h->Distance() == distance;
    }
    return false;
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* ptr) const
{
    return static_cast<size_t>(HeaderOf(ptr)->size);
}

size_t ThreadsafeLinearAllocator::GetAllocatedBytes() const
{
    size_t total = 0;
    const int64_t count = m_BlockCount.load();
    for (int64_t i = 0; i < count; ++i)
    {
        const uint64_t word = m_Blocks[i].usedAndLive.load();
        if ((word >> 32) != 0)
            total += (word & kUsedMask) - static_cast<size_t>(m_Blocks[i].wastedBytes.load());
    }
    return total;
}

void ThreadsafeLinearAllocator::LogLeakHint()
{
    LogMessageWithMode(kLeakHint, LogTypeToMode(LogType_Warning, true), __FILE__, __LINE__);
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    const uint32_t frame = m_FrameCounter.load(std::memory_order_relaxed);
    if (m_CheckAge && frame >= static_cast<uint32_t>(m_LifetimeFrames) &&
        m_LiveByFrame[(frame - static_cast<uint32_t>(m_LifetimeFrames)) % kFrameSlots].load() != 0)
    {
        LogMessageWithMode("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak",
            LogTypeToMode(LogType_Warning, true), __FILE__, __LINE__);
        LogLeakHint();
    }
    m_FrameCounter.store(frame + 1, std::memory_order_relaxed);

    if (!cleanup)
        return;
    const int64_t count = m_BlockCount.load();
    for (int64_t i = 0; i < count; ++i)
    {
        if ((m_Blocks[i].usedAndLive.load() >> 32) != 0)
        {
            LogMessageWithMode("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance",
                LogTypeToMode(LogType_Warning, true), __FILE__, __LINE__);
            LogLeakHint();
            break;
        }
    }
}
