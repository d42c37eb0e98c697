/*
 * Checks that caches are destroyed with their last reference, judged by a destroyed count that
 * carries on from one test to the next. The manager tests therefore read the count first and
 * compare against that start value. The holder is shared state too, so a test that fills it calls
 * Shutdown before it ends. The last test looks at a lock file on disk instead of the count.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/VirtualFileSystem/CachingManager.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/VirtualFileSystem/Tests/VirtualFileSystemFixture.h"

namespace
{
    TEST(CachingManagerTest, ShutdownWithNothingCreatedFreesNothing)
    {
        const int destroyed = Cache::GetDestroyedCount();
        CachingManager::Shutdown();
        CachingManager::Shutdown();
        EXPECT_EQ(nullptr, CachingManager::GetManager());
        EXPECT_EQ(destroyed, Cache::GetDestroyedCount());
    }

    TEST(CachingManagerTest, ACacheSharedByTheListAndTheManagerGoesWithItsLastReference)
    {
        const int destroyed = Cache::GetDestroyedCount();
        Cache* shared = Cache::Create(kMemCachingManager);
        Cache* own = Cache::Create(kMemCachingManager);
        // Create gives one reference and this adds a second, one for the list and one for the
        // manager. Without it, releasing the list would destroy a cache the manager still points
        // to.
        shared->Retain();

        CachingManager::Holder& holder = CachingManager::GetHolder();
        holder.list = LUDEX_NEW(std::vector<Cache*>, kMemCachingManager)();
        holder.list->push_back(shared);
        CachingManager* manager = LUDEX_NEW(CachingManager, kMemCachingManager)();
        manager->AddCache(own);
        manager->AddCache(shared);
        CachingManager::SetManager(manager);

        // The holder's list goes first: the shared cache survives it.
        CachingManager::ReleaseCacheList(holder);
        EXPECT_EQ(nullptr, holder.list);
        EXPECT_EQ(destroyed, Cache::GetDestroyedCount());

        CachingManager::Shutdown();
        // The two are own and shared; shared counts once although it had two owners.
        EXPECT_EQ(destroyed + 2, Cache::GetDestroyedCount());
        EXPECT_EQ(nullptr, CachingManager::GetManager());
    }

    TEST(CachingManagerTest, ShutdownReleasesAListHeldWithoutAManager)
    {
        const int destroyed = Cache::GetDestroyedCount();
        CachingManager::Holder& holder = CachingManager::GetHolder();
        holder.list = LUDEX_NEW(std::vector<Cache*>, kMemCachingManager)();
        holder.list->push_back(Cache::Create(kMemCachingManager));

        CachingManager::Shutdown();
        EXPECT_EQ(destroyed + 1, Cache::GetDestroyedCount());
    }

    class CachingManagerFilesTest : public VirtualFileSystemFixture
    {
    };

    TEST_F(CachingManagerFilesTest, ADestroyedCacheUnlocksAndDeletesItsLockFiles)
    {
        const std::string path = Path("bundle.lock");
        // A separate entry on the same path, because the heap entry below is handed to the cache
        // and is not touched after Release.
        FileSystemEntry probe(path.c_str());
        ASSERT_TRUE(probe.CreateFile());
        FileSystemEntry* entry = LUDEX_NEW(FileSystemEntry, kMemFile)(path.c_str());
        ASSERT_TRUE(entry->Lock(kFileLockExclusive));
        Cache* cache = Cache::Create(kMemCachingManager);
        cache->AddLockFile(core::string("bundle"), entry);
        cache->Release();
        EXPECT_FALSE(probe.Exists());
        EXPECT_NE(0, access(path.c_str(), F_OK));
    }
}
