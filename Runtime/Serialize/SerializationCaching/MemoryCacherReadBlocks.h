// A block source over blocks that already lie in memory (an array of equally sized blocks).
#pragma once

#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"

class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(uint8_t** blocks, int32_t length, size_t blockSize);

    bool DirectRead(void* destination, size_t position, size_t size) override;
    bool LockCacheBlock(size_t block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(size_t) override {}
    size_t GetCacheSize() const override { return m_BlockSize; }
    core::string GetPathName() const override { return core::string("none"); }
    size_t GetFileLength() const override { return m_Length; }
    void* GetAddressOfMemory() override { return m_Blocks ? m_Blocks[0] : nullptr; }

private:
    uint8_t** m_Blocks;
    size_t m_Length;
    size_t m_BlockSize;
};
