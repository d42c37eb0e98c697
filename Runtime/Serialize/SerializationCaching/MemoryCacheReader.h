// A block source and a block sink over one growable byte array: the blocks are the array's own
// memory, so nothing is copied between a block cache and the array.
#pragma once

#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"
#include "Runtime/Utilities/dynamic_array.h"

class MemoryCacheReader : public CacheReaderBase
{
public:
    static constexpr size_t kBlockSize = 256;

    explicit MemoryCacheReader(const dynamic_array<uint8_t>& array) : m_Array(&array), m_LockCount(0) {}

    bool DirectRead(void* destination, size_t position, size_t size) override;
    bool LockCacheBlock(size_t block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(size_t) override { --m_LockCount; }
    size_t GetCacheSize() const override { return kBlockSize; }
    core::string GetPathName() const override { return core::string("MemoryStream"); }
    size_t GetFileLength() const override { return m_Array->size(); }
    void* GetAddressOfMemory() override { return const_cast<uint8_t*>(m_Array->data()); }
    bool IsContiguousInMemory() const override { return true; }

private:
    const dynamic_array<uint8_t>* m_Array;
    int32_t m_LockCount;
};

class MemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr size_t kBlockSize = 256;

    explicit MemoryCacheWriter(dynamic_array<uint8_t>& array) : m_Array(&array), m_LockCount(0) {}

    // Sizes the array to exactly the written length.
    bool CompleteWriting(size_t size) override;
    void LockCacheBlock(size_t block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(size_t) override { --m_LockCount; }
    size_t GetCacheSize() const override { return kBlockSize; }
    core::string GetPathName() const override { return core::string("MemoryStream"); }
    size_t GetFileLength() const override { return m_Array->size(); }

private:
    dynamic_array<uint8_t>* m_Array;
    int32_t m_LockCount;
};
