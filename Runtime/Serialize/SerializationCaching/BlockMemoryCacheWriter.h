// An in-memory sink of 256-byte blocks; growing it never moves written data. What it wrote is
// read back through a MemoryCacherReadBlocks over the same blocks.
#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"
#include "Runtime/Utilities/dynamic_array.h"

class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr size_t kBlockSize = 256;

    explicit BlockMemoryCacheWriter(MemLabelId label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    bool CompleteWriting(size_t size) override;
    void LockCacheBlock(size_t block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(size_t block) override;
    size_t GetCacheSize() const override { return kBlockSize; }
    core::string GetPathName() const override { return core::string("MemoryStream"); }
    size_t GetFileLength() const override { return m_Size; }

    uint8_t** GetCacheBlocks() { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    int32_t GetLockCount() const { return m_LockCount; }

private:
    void ResizeBlocks(size_t count);

    size_t m_Size;
    int32_t m_LockCount;
    MemLabelId m_Label;
    dynamic_array<uint8_t*> m_Blocks;
};
