/*
 * Keeps files open between reads in a fixed table of slots and finds them by the exact path text.
 * Each use stamps its slot with a rising counter, and a miss reuses the slot with the lowest
 * stamp. Nothing here locks, so threads that share a cache must hold a mutex around both the
 * lookup and the use of the returned File, which stays owned by the cache.
 */
#include "Runtime/File/OpenFileCache.h"

#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

OpenFileCache::OpenFileCache(MemLabelId label) : m_Label(label), m_UseCounter(0) {}

OpenFileCache::~OpenFileCache()
{
    CloseAll();
}

File* OpenFileCache::OpenFile(const AsyncReadCommand& command)
{
    return OpenFile(command.path.c_str());
}

File* OpenFileCache::OpenFile(const char* path)
{
    ++m_UseCounter;
    for (Slot& slot : m_Slots)
    {
        if (!slot.path.empty() && slot.path == path)
        {
            slot.stamp = m_UseCounter;
            return &slot.file;
        }
    }

    Slot* victim = &m_Slots[0];
    for (Slot& slot : m_Slots)
    {
        // Empty slots have stamp 0 and so go first; the strict comparison picks the lowest index
        // among equals.
        if (slot.stamp < victim->stamp)
            victim = &slot;
    }
    if (victim->file.IsValid())
        victim->file.Close();

    if (victim->file.Open(path, kReadPermission, 0))
    {
        victim->stamp = m_UseCounter;
        victim->path.assign(path);
        return &victim->file;
    }

    LUDEX_LOG_ERROR("Could not open file %s for read", path);
    // The old file is already closed, so the slot is marked empty.
    victim->stamp = 0;
    victim->path.clear();
    return nullptr;
}

void OpenFileCache::CloseFile(const char* path)
{
    for (Slot& slot : m_Slots)
    {
        if (!slot.path.empty() && slot.path == path)
        {
            slot.file.Close();
            slot.path.clear();
            slot.stamp = 0;
            return;
        }
    }
}

void OpenFileCache::CloseAll()
{
    for (Slot& slot : m_Slots)
    {
        if (slot.file.IsValid())
            slot.file.Close();
        slot.path.clear();
        slot.stamp = 0;
    }
}

int OpenFileCache::FindSlot(const char* path) const
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (!m_Slots[i].path.empty() && m_Slots[i].path == path)
            return i;
    }
    return -1;
}
