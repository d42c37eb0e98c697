/*
 * Serves a file as fixed-size blocks from two slots, each with its own buffer, read command and
 * semaphore. LockCacheBlock looks for the block in the slots, reads it synchronously if neither
 * has it, and may queue the next block into the other slot. UnlockCacheBlock only lowers a count,
 * so the bytes stay for a later lock. A queued read owns its slot's buffer and command until
 * WaitForPending has taken its signal. DirectRead bypasses the slots.
 */
#include "Runtime/Serialize/SerializationCaching/FileCacherRead.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Logging/LogAssert.h"

FileCacherRead::FileCacherRead(MemLabelId label, const char* path, size_t cacheSize, bool readAhead)
    : m_Label(label), m_CacheSize(cacheSize), m_FileSize(0), m_Path(label), m_ReadAhead(readAhead)
{
    PathToAbsolutePath(path, m_Path);
    m_FileSize = static_cast<size_t>(::GetFileLength(m_Path.c_str()));
    for (int i = 0; i < 2; ++i)
    {
        m_Slots[i].data = nullptr;
        m_Slots[i].blockIndex = -1;
        m_Slots[i].locked = 0;
        m_Pending[i] = false;
        // The commands name the cacher's own path, which outlives them.
        m_SlotCommands[i].path.assign_external(m_Path.c_str(), m_Path.size());
        m_SlotCommands[i].userData = &m_Semaphores[i];
    }
    m_DirectCommand.path.assign_external(m_Path.c_str(), m_Path.size());
}

FileCacherRead::~FileCacherRead()
{
    // A queued read still writes into the slot's buffer and signals its semaphore, so it must
    // finish before either goes away.
    for (int i = 0; i < 2; ++i)
    {
        WaitForPending(i);
        LUDEX_FREE(m_Label, m_Slots[i].data);
    }
    AsyncReadCloseCachedFile(m_Path.c_str());
}

bool FileCacherRead::IsSlotInProgress(int slot) const
{
    return m_SlotCommands[slot].status.load(std::memory_order_acquire) == kAsyncReadInProgress;
}

void FileCacherRead::ReadCompleted(AsyncReadCommand* command, int32_t status)
{
    // The status is stored before the signal, so that the thread woken in WaitForPending sees the
    // final result.
    command->status.store(status, std::memory_order_release);
    static_cast<Semaphore*>(command->userData)->Signal();
}

void FileCacherRead::WaitForPending(int slot)
{
    // A queued read signals once, so its signal is taken once; without the flag a second wait
    // would block with no signal to come.
    if (!m_Pending[slot])
        return;
    m_Semaphores[slot].WaitForSignal(-1);
    m_Pending[slot] = false;
    // A read-ahead that failed leaves nothing usable in the slot.
    if (m_SlotCommands[slot].status.load(std::memory_order_acquire) != kAsyncReadComplete)
        m_Slots[slot].blockIndex = -1;
}

// A slot's block is allocated when the slot is first used: a file within one block never uses the
// second.
uint8_t* FileCacherRead::SlotData(int slot)
{
    if (!m_Slots[slot].data)
        m_Slots[slot].data = static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(m_Label, m_CacheSize, 16));
    return m_Slots[slot].data;
}

size_t FileCacherRead::BlockReadSize(size_t block) const
{
    const size_t offset = block * m_CacheSize;
    // With 100-byte blocks and a 250-byte file, block 2 gives 50 and block 3 gives 0.
    return offset < m_FileSize ? std::min(m_CacheSize, m_FileSize - offset) : 0;
}

bool FileCacherRead::ReadBlock(int slot, size_t block, bool async)
{
    const size_t offset = block * m_CacheSize;
    if (m_CacheSize == 0 || offset >= m_FileSize)
        return false;
    WaitForPending(slot);

    AsyncReadCommand& command = m_SlotCommands[slot];
    command.buffer = SlotData(slot);
    command.size = BlockReadSize(block);
    command.offset = offset;
    // Set before the read finishes, so that LockCacheBlock finds a block still on its way and
    // waits for it instead of reading it twice.
    m_Slots[slot].blockIndex = static_cast<int32_t>(block);
    if (async)
    {
        command.callback = &FileCacherRead::ReadCompleted;
        m_Pending[slot] = true;
        AsyncReadRequest(&command);
        // True means only that the read is queued; a failure shows later, when WaitForPending
        // empties the slot.
        return true;
    }
    command.callback = nullptr;
    AsyncReadSync(&command);
    if (command.status.load(std::memory_order_acquire) == kAsyncReadComplete)
        return true;
    DiscardSlot(slot);
    return false;
}

void FileCacherRead::DiscardSlot(int slot)
{
    m_Slots[slot].blockIndex = -1;
    std::memset(SlotData(slot), 0, m_CacheSize);
}

bool FileCacherRead::LockCacheBlock(size_t block, uint8_t** begin, uint8_t** end)
{
    const int32_t wanted = static_cast<int32_t>(block);
    int slot = -1;
    if (m_Slots[0].blockIndex == wanted)
        slot = 0;
    else if (m_Slots[1].blockIndex == wanted)
        slot = 1;

    bool ok = true;
    // When the lock counts do not decide, slot 1 is taken unless its read is still running, which
    // avoids waiting for that read.
    if (slot == -1)
    {
        // A slot another reader still holds is not taken while the other one is free.
        if ((m_Slots[0].locked > 0) != (m_Slots[1].locked > 0))
            slot = m_Slots[0].locked > 0 ? 1 : 0;
        else
            slot = IsSlotInProgress(1) ? 0 : 1;
        WaitForPending(slot);
        ok = ReadBlock(slot, block, false);
    }
    else
    {
        WaitForPending(slot);
        // The read-ahead of this block failed: read it again, once, on this thread.
        if (m_Slots[slot].blockIndex != wanted)
            ok = ReadBlock(slot, block, false);
    }

    Slot& chosen = m_Slots[slot];
    ++chosen.locked;
    *begin = SlotData(slot);
    *end = chosen.data + (ok ? BlockReadSize(block) : 0);
    if (!ok && BlockReadSize(block) > 0)
    {
        // The block exists but could not be read: a window of zeros, never stale bytes.
        DiscardSlot(slot);
        *end = chosen.data + BlockReadSize(block);
    }

    if (m_ReadAhead && ok)
    {
        const int other = 1 - slot;
        // While slot 1 holds block 3, slot 0 is filled with block 4; locking 4 finds it there and,
        // once 3 is unlocked, block 5 goes to slot 1. A slot whose read is still running is passed
        // over. After the file's last block ReadBlock refuses the request and nothing is queued.
        if (!IsSlotInProgress(other) && m_Slots[other].locked == 0 && m_Slots[other].blockIndex != wanted + 1)
            ReadBlock(other, block + 1, true);
    }
    // A block past the end is no error: it gives an empty window and true. False is left for a
    // block that exists but could not be read.
    return ok || BlockReadSize(block) == 0;
}

void FileCacherRead::UnlockCacheBlock(size_t block)
{
    for (Slot& slot : m_Slots)
    {
        if (slot.blockIndex == static_cast<int32_t>(block) && slot.locked > 0)
        {
            --slot.locked;
            return;
        }
    }
    // A slot emptied by a failed read, or one that served a block past the end, is unlocked too.
    for (Slot& slot : m_Slots)
    {
        if (slot.locked > 0)
        {
            --slot.locked;
            return;
        }
    }
}

bool FileCacherRead::DirectRead(void* destination, size_t position, size_t size)
{
    if (m_FileSize - position < size)
        LUDEX_LOG_ERROR("m_FileSize - position < size");
    // A command of its own leaves a read-ahead running in a slot undisturbed.
    m_DirectCommand.buffer = destination;
    m_DirectCommand.size = size;
    m_DirectCommand.offset = position;
    m_DirectCommand.callback = nullptr;
    AsyncReadSync(&m_DirectCommand);
    if (m_DirectCommand.status.load(std::memory_order_acquire) == kAsyncReadComplete)
        return true;
    std::memset(destination, 0, size);
    return false;
}
