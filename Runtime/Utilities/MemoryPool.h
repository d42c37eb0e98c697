// Fixed-size blocks carved out of large chunks and kept on an intrusive free list. Not thread-safe.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class MemoryPool
{
public:
    // blockSize is raised to 8 (a free block holds the next pointer); chunkSize is rounded up to 4 KiB.
    MemoryPool(MemLabelId label, int32_t blockSize, int32_t chunkSize, int32_t alignment = 16);
    // Frees every chunk; blocks still handed out become invalid.
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // A block of blockSize bytes, or null when no memory could be had.
    void* Allocate();
    // Logs and answers null when the request exceeds the block size.
    void* Allocate(uint32_t requestedSize);
    // Last freed, first reused; null is ignored.
    void Deallocate(void* block);

    uint32_t GetBlockSize() const { return m_BlockSize; }
    int32_t GetChunkSize() const { return m_ChunkSize; }
    int32_t GetBlocksPerChunk() const { return m_BlocksPerChunk; }
    size_t GetChunkCount() const { return m_Chunks.size(); }
    // The pool's name for reports; not copied, so a static text. "" until set.
    void SetName(const char* name) { m_Name = name ? name : ""; }
    const char* GetName() const { return m_Name; }

private:
    void AddChunk();

    uint32_t m_BlockSize;
    int32_t m_ChunkSize;
    int32_t m_BlocksPerChunk;
    dynamic_array<void*> m_Chunks;
    void* m_FreeList;
    int32_t m_Alignment;
    MemLabelId m_Label;
    const char* m_Name = "";
};

// Appends the pool to the process-wide list of pools.
void RegisterMemoryPool(MemoryPool* pool);
// Takes every entry of the pool out of the list; for a pool about to be destroyed.
void UnregisterMemoryPool(MemoryPool* pool);
size_t GetRegisteredMemoryPoolCount();
// How many entries of the list are the pool.
size_t CountMemoryPoolRegistrations(const MemoryPool* pool);
