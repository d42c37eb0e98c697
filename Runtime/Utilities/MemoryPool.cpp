/*
 * Carves large chunks into equal blocks and links the free ones through their own first bytes.
 * Allocate pops the head of that list and adds a chunk when it is empty; Deallocate pushes a block
 * back. Chunks are released only by the destructor, so a pool never shrinks while it lives. A
 * separate process-wide list holds pointers to registered pools without owning them.
 */
#include "Runtime/Utilities/MemoryPool.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // Blocks of odd sizes may hold their link unaligned.
    inline void* LoadLink(const void* block)
    {
        void* p;
        std::memcpy(&p, block, sizeof(p));
        return p;
    }
    inline void StoreLink(void* block, void* next)
    {
        std::memcpy(block, &next, sizeof(next));
    }

    struct RegisteredPools
    {
        explicit RegisteredPools(MemLabelId label) : pools(label) {}
        dynamic_array<MemoryPool*> pools;
    };
    RuntimeStatic<RegisteredPools, true> s_RegisteredPools(kMemPoolAlloc, 16, "Utilities", "RegisteredPools");
}

MemoryPool::MemoryPool(MemLabelId label, int32_t blockSize, int32_t chunkSize, int32_t alignment)
    : m_BlockSize(blockSize < 8 ? 8u : static_cast<uint32_t>(blockSize))
    , m_ChunkSize((chunkSize + 4095) & ~4095)
    , m_Chunks(label)
    , m_FreeList(nullptr)
    , m_Alignment(alignment)
    , m_Label(label)
{
    // The rounding turns 5000 into 8192 but leaves 0 at 0, so zero and negative sizes are raised
    // to one 4 KiB unit here.
    if (m_ChunkSize < 4096)
        m_ChunkSize = 4096;
    // Needs the final sizes: 4096 with blocks of 100 bytes gives 40 blocks and 96 unused bytes.
    m_BlocksPerChunk = static_cast<int32_t>(static_cast<uint32_t>(m_ChunkSize) / m_BlockSize);
}

MemoryPool::~MemoryPool()
{
    for (void* chunk : m_Chunks)
        LUDEX_FREE(m_Label, chunk);
    m_Chunks.clear_dealloc();
    m_FreeList = nullptr;
}

void MemoryPool::AddChunk()
{
    // The count is 0 when a block is larger than a chunk; the last link would then be written in
    // front of the chunk.
    if (m_BlocksPerChunk <= 0)
    {
        LUDEX_LOG_AT(kLogModeError, "Runtime/Utilities/MemoryPool", __LINE__, "out of memory!");
        return;
    }
    uint8_t* chunk = static_cast<uint8_t*>(
        MallocInternal(m_ChunkSize, m_Alignment, m_Label, kAllocateOptionMayFail, __FILE__, __LINE__));
    if (chunk == nullptr)
    {
        LUDEX_LOG_AT(kLogModeError, "Runtime/Utilities/MemoryPool", __LINE__, "out of memory!");
        return;
    }
    m_Chunks.push_back(chunk);
    for (int32_t i = 0; i + 1 < m_BlocksPerChunk; ++i)
        StoreLink(chunk + i * m_BlockSize, chunk + (i + 1) * m_BlockSize);
    // With three blocks, 0 links to 1, 1 to 2, and 2 to the previous head, so the new chunk goes
    // in front of the list.
    StoreLink(chunk + (m_BlocksPerChunk - 1) * m_BlockSize, m_FreeList);
    m_FreeList = chunk;
}

void* MemoryPool::Allocate()
{
    if (m_FreeList == nullptr)
    {
        AddChunk();
        // AddChunk returns no result; a head that is still null is how its failure shows.
        if (m_FreeList == nullptr)
            return nullptr;
    }
    void* block = m_FreeList;
    m_FreeList = LoadLink(block);
    return block;
}

void* MemoryPool::Allocate(uint32_t requestedSize)
{
    if (requestedSize > m_BlockSize)
    {
        LUDEX_LOG_AT(kLogModeError, "Runtime/Utilities/MemoryPool", __LINE__,
            "requested larger amount than block size! requested: %d, blocksize: %d", static_cast<int>(requestedSize),
            static_cast<int>(m_BlockSize));
        return nullptr;
    }
    return Allocate();
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    // The link overwrites the start of the block, so its old contents are gone once it is freed.
    StoreLink(block, m_FreeList);
    m_FreeList = block;
}

void RegisterMemoryPool(MemoryPool* pool)
{
    s_RegisteredPools->pools.push_back(pool);
}

size_t GetRegisteredMemoryPoolCount()
{
    return s_RegisteredPools->pools.size();
}

void UnregisterMemoryPool(MemoryPool* pool)
{
    dynamic_array<MemoryPool*>& pools = s_RegisteredPools->pools;
    size_t kept = 0;
    // Kept entries slide down in place and keep their order; kept never passes i, so no unread
    // entry is overwritten. Removing A from A, B, A leaves B.
    for (size_t i = 0; i < pools.size(); ++i)
        if (pools[i] != pool)
            pools[kept++] = pools[i];
    pools.resize_uninitialized(kept);
}

size_t CountMemoryPoolRegistrations(const MemoryPool* pool)
{
    size_t count = 0;
    for (const MemoryPool* p : s_RegisteredPools->pools)
        count += p == pool ? 1 : 0;
    return count;
}
