// The list of on-disk caches the engine can hold open, each with a worker thread and lock files.
// Nothing on the phone creates the manager or a cache; what exists is the teardown, run at
// engine shutdown, which releases whatever was created.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

class FileSystemEntry;

class Cache
{
public:
    // A cache with one reference, allocated under label.
    static Cache* Create(MemLabelId label);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; whoever drops the last destroys the cache.
    void Release();

    // Lock files the cache holds open; each is unlocked and deleted when the cache goes.
    // Takes over the entry, which must be allocated under kMemFile.
    void AddLockFile(const core::string& key, FileSystemEntry* entry);
    Thread& GetWorker() { return m_Worker; }

    // Caches destroyed so far (test support).
    static int GetDestroyedCount();

    // Through Create and Release only.
    explicit Cache(MemLabelId label);
    ~Cache();

private:
    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount;
    core::string m_Path;
    core::string m_Name;
    Thread m_Worker;
    Mutex m_Mutex;
    bool m_Quit;
    std::map<core::string, int32_t> m_Entries;
    std::map<core::string, FileSystemEntry*> m_LockFiles;
};

class CachingManager
{
public:
    CachingManager() = default;
    ~CachingManager();
    CachingManager(const CachingManager&) = delete;
    CachingManager& operator=(const CachingManager&) = delete;

    // Takes over one reference.
    void AddCache(Cache* cache) { m_Caches.push_back(cache); }
    // Releases the holder's shared list and the manager's own caches, once each, in order.
    void ClearCaches();

    // The 8-byte holder of the shared list, allocated on first use.
    struct Holder
    {
        std::vector<Cache*>* list;
    };
    static Holder& GetHolder();
    // Releases every cache in the holder's list, frees the list and empties the holder.
    static void ReleaseCacheList(Holder& holder);

    // Installs the manager in the global slot (it must be allocated under kMemCachingManager).
    static void SetManager(CachingManager* manager);
    static CachingManager* GetManager();
    // Engine shutdown: destroys the manager and frees the holder; registered at static initialisation.
    static void Shutdown(void* userData = nullptr);

private:
    std::vector<Cache*> m_Caches;
    int32_t m_Count = 0;
    void* m_Current = nullptr;
};
