// Blocks of a file on disk, read through the asynchronous read manager: two resident blocks, and
// optionally a read-ahead of the next block on the read thread while the current one is parsed.
#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"
#include "Runtime/Threads/Semaphore.h"

class FileCacherRead : public CacheReaderBase
{
public:
    FileCacherRead(MemLabelId label, const char* path, size_t cacheSize, bool readAhead);
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    bool DirectRead(void* destination, size_t position, size_t size) override;
    bool LockCacheBlock(size_t block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(size_t block) override;
    size_t GetCacheSize() const override { return m_CacheSize; }
    core::string GetPathName() const override { return m_Path; }
    size_t GetFileLength() const override { return m_FileSize; }

    // For tests: the block a slot holds (-1 when empty) and whether its read is still queued.
    int32_t GetSlotBlock(int slot) const { return m_Slots[slot].blockIndex; }
    bool IsSlotPending(int slot) const { return m_Pending[slot]; }
    bool IsSlotInProgress(int slot) const;

private:
    struct Slot
    {
        uint8_t* data;
        int32_t blockIndex;
        // Readers holding the slot's block.
        int32_t locked;
    };

    static void ReadCompleted(AsyncReadCommand* command, int32_t status);
    bool ReadBlock(int slot, size_t block, bool async);
    void WaitForPending(int slot);
    // Empties a slot whose read failed; its window then holds zeros.
    void DiscardSlot(int slot);
    uint8_t* SlotData(int slot);
    size_t BlockReadSize(size_t block) const;

    MemLabelId m_Label;
    size_t m_CacheSize;
    size_t m_FileSize;
    core::string m_Path;
    bool m_ReadAhead;
    Slot m_Slots[2];
    AsyncReadCommand m_SlotCommands[2];
    AsyncReadCommand m_DirectCommand;
    Semaphore m_Semaphores[2];
    bool m_Pending[2];
};
