// In-memory file content shared by reference count, and the IFile over it.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

// The content of one in-memory file. Starts with one reference; releasing the last one destroys
// it and frees it under its label. Ranges never written read as zeros.
class MemoryFileData
{
public:
    explicit MemoryFileData(MemLabelId label) : m_Label(label), m_RefCount(1) {}
    MemoryFileData(const MemoryFileData&) = delete;
    MemoryFileData& operator=(const MemoryFileData&) = delete;
    virtual ~MemoryFileData() = default;

    // Locks the data and yields all bytes in one piece (null when empty) until UnlockContiguous.
    virtual bool LockContiguous(void*& bytes) = 0;
    virtual void UnlockContiguous(void* bytes) = 0;
    virtual uint64_t Read(uint64_t position, uint64_t size, void* destination) = 0;
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* source) = 0;
    virtual void SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    // A new, unshared copy (label File, one reference).
    virtual MemoryFileData* Clone() = 0;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t RefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount;
};

// Bytes kept in fixed-size blocks; grows without copying, unwritten blocks take no memory.
class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize, MemLabelId objectLabel = kMemFile);
    ~MultiBlocksMemoryFileData() override;

    bool LockContiguous(void*& bytes) override;
    void UnlockContiguous(void* bytes) override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetLength(uint64_t length) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

    size_t BlockCount() const { return m_Blocks.size(); }
    bool IsBlockAllocated(size_t index) const { return index < m_Blocks.size() && m_Blocks[index] != nullptr; }

private:
    void FreeBlocksFrom(size_t first);

    MemLabelId m_DataLabel;
    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Length;
    Mutex m_Mutex;
};

// Bytes kept in one array, which may be a view of caller memory.
class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    // With bytes and a size: a view of them, owned (freed with the label) when takeOwnership is
    // set. Without bytes: an empty array with the size reserved.
    SingleBlockMemoryFileData(MemLabelId label, void* bytes, uint64_t size, bool takeOwnership,
        MemLabelId objectLabel = kMemFile);
    ~SingleBlockMemoryFileData() override;

    bool LockContiguous(void*& bytes) override;
    void UnlockContiguous(void* bytes) override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetLength(uint64_t length) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

private:
    bool Reserve(uint64_t capacity);

    MemLabelId m_DataLabel;
    uint8_t* m_Bytes;
    uint64_t m_Length;
    uint64_t m_Capacity;
    bool m_IsView;  // caller memory that may not grow
    bool m_Owned;
    Mutex m_Mutex;
};

// An open handle on one MemoryFileData with its own position and open mode.
class MemoryFile : public IFile
{
public:
    // Takes a reference on data; without data the file makes its own multi-block data.
    MemoryFile(MemLabelId label, MemoryFileData* data, int32_t mode);
    ~MemoryFile() override;

    bool IsOpen() override { return m_Data != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(uint64_t size, void* buffer, uint64_t* read) override;
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* written) override;
    bool Write(uint64_t size, const void* data, uint64_t* written) override;
    bool Seek(int64_t offset, int32_t origin) override;
    uint64_t Position() override { return m_Data ? m_Position : 0; }
    bool SetLength(uint64_t length) override;
    uint64_t Size() override { return m_Data ? m_Data->Size() : 0; }
    bool Flush() override { return true; }

    MemoryFileData* GetData() { return m_Data; }

private:
    MemoryFileData* m_Data;
    int32_t m_Mode;
    MemLabelId m_Label;
    uint64_t m_Position;
};

// An entry that reads (or writes) the bytes through a memory file owned by its adapter.
FileSystemEntry CreateMemoryFileEntry(MemLabelId label, int32_t mode, void* bytes, uint64_t size, bool takeOwnership);
