/*
 * Tears down the on-disk caches and the global state that tracks them. A cache is reference
 * counted, and its last Release runs the destructor, which waits for the worker and then gives up
 * the lock files. References sit in the manager's own vector and in the shared list of the global
 * holder, and ClearCaches drops both. Shutdown deletes the manager before the holder, because the
 * manager's destructor calls GetHolder, which would allocate a new holder if the old one were
 * gone.
 */
#include "Runtime/VirtualFileSystem/CachingManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

namespace
{
    CachingManager* s_CachingManagerSlot = nullptr;
    CachingManager::Holder* s_CachingHolderSlot = nullptr;
    std::atomic<int> s_DestroyedCaches{0};

    RegisterRuntimeInitializeAndCleanup s_CachingManagerShutdown(nullptr, &CachingManager::Shutdown);
}

Cache* Cache::Create(MemLabelId label)
{
    return LUDEX_NEW(Cache, label)(label);
}

Cache::Cache(MemLabelId label) : m_Label(label), m_RefCount(1), m_Quit(false) {}

Cache::~Cache()
{
    m_Quit = true;
    // Waited for before the mutex is taken: a worker that needed the mutex to finish could
    // otherwise never exit.
    m_Worker.WaitForExit(true);
    m_Mutex.Lock();
    for (auto& lockFile : m_LockFiles)
    {
        FileSystemEntry* entry = lockFile.second;
        // AddLockFile leaves a null slot when it is given a null entry.
        if (entry == nullptr)
            continue;
        if (entry->owner)
            entry->owner->Lock(*entry, kFileLockRelease);
        entry->Delete(false);
        LUDEX_DELETE(entry, kMemFile);
        lockFile.second = nullptr;
    }
    m_Mutex.Unlock();
    s_DestroyedCaches.fetch_add(1, std::memory_order_relaxed);
}

void Cache::Release()
{
    // fetch_sub returns the count before the drop, so 1 means this was the last reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first, since m_Label goes away with the object.
    const MemLabelId label = m_Label;
    LUDEX_DELETE(this, label);
}

void Cache::AddLockFile(const core::string& key, FileSystemEntry* entry)
{
    m_Mutex.Lock();
    FileSystemEntry*& slot = m_LockFiles[key];
    if (slot && slot != entry)
        LUDEX_DELETE(slot, kMemFile);
    slot = entry;
    m_Mutex.Unlock();
}

int Cache::GetDestroyedCount()
{
    return s_DestroyedCaches.load(std::memory_order_relaxed);
}

CachingManager::~CachingManager()
{
    ClearCaches();
    std::vector<Cache*>().swap(m_Caches);
}

CachingManager::Holder& CachingManager::GetHolder()
{
    if (s_CachingHolderSlot == nullptr)
        s_CachingHolderSlot = LUDEX_NEW(Holder, kMemCachingManager)();
    return *s_CachingHolderSlot;
}

void CachingManager::ReleaseCacheList(Holder& holder)
{
    if (holder.list == nullptr)
        return;
    for (Cache* cache : *holder.list)
        cache->Release();
    LUDEX_DELETE(holder.list, kMemCachingManager);
    holder.list = nullptr;
}

void CachingManager::ClearCaches()
{
    // A cache that is in both lists needs two references, one for each release.
    ReleaseCacheList(GetHolder());
    for (Cache* cache : m_Caches)
        cache->Release();
    m_Caches.clear();
    m_Count = 0;
    m_Current = nullptr;
}

void CachingManager::SetManager(CachingManager* manager)
{
    // Only the pointer changes: a manager installed earlier is not deleted, and Shutdown no longer
    // reaches it.
    s_CachingManagerSlot = manager;
}

CachingManager* CachingManager::GetManager()
{
    return s_CachingManagerSlot;
}

void CachingManager::Shutdown(void*)
{
    if (s_CachingManagerSlot)
    {
        LUDEX_DELETE(s_CachingManagerSlot, kMemCachingManager);
        s_CachingManagerSlot = nullptr;
    }
    if (s_CachingHolderSlot)
    {
        // A list left without a manager would keep its caches' threads and lock files past exit.
        ReleaseCacheList(*s_CachingHolderSlot);
        LUDEX_DELETE(s_CachingHolderSlot, kMemCachingManager);
        s_CachingHolderSlot = nullptr;
    }
}
