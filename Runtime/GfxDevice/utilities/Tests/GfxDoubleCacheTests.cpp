/*
 * Checks a cache that maps a small key to a value made on demand by a creator functor. The tests
 * watch it from outside: bucket and element counts show growth and shrinking, a call counter shows
 * when the creator ran, and shared_ptr use counts show which tables are still alive. A replaced
 * table is freed by end-of-frame callbacks, which form a queue shared by all caches, so tests that
 * count drains empty it first and many empty it again at the end. The last test runs four threads
 * against one cache.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"

namespace
{
    // Two uint32_t fields leave no padding, so hashing or comparing the raw bytes of a key sees
    // the same thing as operator==. A field that brought in padding would break that.
    struct CacheLayout
    {
        uint32_t a;
        uint32_t b;
        bool operator==(const CacheLayout& o) const { return a == o.a && b == o.b; }
    };

    // The concurrency policy is left at its default here. The shared_ptr test below shows what
    // that means: a table replaced by growth survives one drain and goes with the second.
    typedef GfxDoubleCache<CacheLayout, intptr_t, GfxGenericHash<CacheLayout>, MemCmpEqualTo<CacheLayout>> LayoutCache;

    // The tests read calls after handing the functor to GetOrCreate, so they rely on the cache
    // calling this very object and not a copy of it.
    struct CountingCreator
    {
        int calls = 0;
        intptr_t operator()(const CacheLayout& k)
        {
            ++calls;
            // Key {1, 2} gives 1 * 1000 + 2 + 1 = 1003. The added 1 keeps key {0, 0} from giving
            // 0, a value that Find reports as a miss. Values stay distinct as long as b is below
            // 1000.
            return intptr_t(k.a) * 1000 + k.b + 1;
        }
    };

    // Drains whatever earlier tests queued so each test starts from a clean frame.
    void DrainFrames()
    {
        DrainAllEndOfFrameCallbacks();
    }
}

TEST(GfxDoubleCache, CreatesOnceAndFindsWithoutCreating)
{
    LayoutCache cache(kMemGfxDevice);
    CountingCreator creator;
    EXPECT_EQ(cache.Find(CacheLayout{1, 2}), nullptr);
    EXPECT_EQ(cache.GetOrCreate(CacheLayout{1, 2}, creator), 1003);
    EXPECT_EQ(cache.GetOrCreate(CacheLayout{1, 2}, creator), 1003);
    ASSERT_NE(cache.Find(CacheLayout{1, 2}), nullptr);
    EXPECT_EQ(*cache.Find(CacheLayout{1, 2}), 1003);
    EXPECT_EQ(creator.calls, 1);
    DrainFrames();
}

// A table of 32 buckets takes 16 entries, so half full is the limit: the 17th key moves to 64
// buckets and the 33rd to 128.
TEST(GfxDoubleCache, SeventeenthKeyGrowsTo64AndKeepsEveryEntry)
{
    DrainFrames();
    LayoutCache cache(kMemGfxDevice);
    CountingCreator creator;
    for (uint32_t i = 0; i < 16; ++i)
        cache.GetOrCreate(CacheLayout{i, 7}, creator);
    EXPECT_EQ(cache.GetBucketCount(), 32u);

    // A reference into the first table stays readable until the second drain after growth.
    const intptr_t* old = cache.Find(CacheLayout{3, 7});
    ASSERT_NE(old, nullptr);
    cache.GetOrCreate(CacheLayout{16, 7}, creator);
    EXPECT_EQ(cache.GetBucketCount(), 64u);
    TriggerEndOfFrameCallbacks();
    // 3 * 1000 + 7 + 1 = 3008, read from the replaced table through the old pointer.
    EXPECT_EQ(*old, 3008);  // still allocated after the first drain
    // The second drain ends the old table's life, so old must not be read from here on; the loop
    // below looks the keys up again.
    TriggerEndOfFrameCallbacks();

    for (uint32_t i = 0; i <= 16; ++i)
    {
        const intptr_t* v = cache.Find(CacheLayout{i, 7});
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(*v, intptr_t(i) * 1000 + 8);
    }
    // 16 more keys make 33 in all, one more than the 32 that 64 buckets take.
    for (uint32_t i = 17; i < 33; ++i)
        cache.GetOrCreate(CacheLayout{i, 7}, creator);
    EXPECT_EQ(cache.GetBucketCount(), 128u);
    EXPECT_EQ(creator.calls, 33);
    DrainFrames();
}

// Each table holds its own copy of every value, so a value's use count shows which tables live.
TEST(GfxDoubleCache, ReplacedTableLivesTwoDrainsOrDiesAtOnceUnderTheReadLockedPolicy)
{
    DrainFrames();
    typedef std::shared_ptr<int> Shared;
    // Inserts 17 keys so that the last one replaces the first table, and returns the value of key
    // 0. The loop's own copy is gone by then, so the caller holds the single reference outside the
    // cache's tables.
    const auto grow = [](auto& cache) {
        Shared first;
        for (uint32_t i = 0; i < 17; ++i)
        {
            Shared value = cache.GetOrCreate(CacheLayout{i, 0}, [](const CacheLayout& k) {
                return std::make_shared<int>(int(k.a));
            });
            if (i == 0)
                first = value;
        }
        return first;
    };
    GfxDoubleCache<CacheLayout, Shared, GfxGenericHash<CacheLayout>, MemCmpEqualTo<CacheLayout>> lockless(
        kMemGfxDevice);
    const Shared retiredLater = grow(lockless);
    EXPECT_EQ(3, retiredLater.use_count());  // ours, the new table's and the retired table's
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(3, retiredLater.use_count());
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(2, retiredLater.use_count());

    GfxDoubleCache<CacheLayout, Shared, GfxGenericHash<CacheLayout>, MemCmpEqualTo<CacheLayout>,
        GfxDoubleCacheConcurrencyPolicy::ReadLockedGet>
        readLocked(kMemGfxDevice);
    // No drain happens between the growth and the check below: a count of 2, ours and the new
    // table's, means the old table was destroyed during the insertion itself.
    const Shared retiredAtOnce = grow(readLocked);
    EXPECT_EQ(64u, readLocked.GetBucketCount());
    EXPECT_EQ(2, retiredAtOnce.use_count());
    DrainFrames();
}

// A creator may return 0 to say that there is no value. The entry is still stored, so the second
// GetOrCreate does not call the creator, yet Find answers nullptr just as for an unknown key.
TEST(GfxDoubleCache, NullValueIsStoredAndNeverRecreated)
{
    LayoutCache cache(kMemGfxDevice);
    int calls = 0;
    auto nullCreator = [&](const CacheLayout&) {
        ++calls;
        return intptr_t(0);
    };
    EXPECT_EQ(cache.GetOrCreate(CacheLayout{5, 5}, nullCreator), 0);
    EXPECT_EQ(cache.Find(CacheLayout{5, 5}), nullptr);
    EXPECT_EQ(cache.GetOrCreate(CacheLayout{5, 5}, nullCreator), 0);
    EXPECT_EQ(calls, 1);
}

TEST(GfxDoubleCache, CreatorThrowingLeavesNoEntryWithOrWithoutGrowth)
{
    // Keys present before the throwing creation: 16 fill the first table (the next one grows it), 3 leave room.
    for (uint32_t present : {16u, 3u})
    {
        DrainFrames();
        LayoutCache cache(kMemGfxDevice);
        CountingCreator creator;
        for (uint32_t i = 0; i < present; ++i)
            cache.GetOrCreate(CacheLayout{i, 1}, creator);
        auto throwing = [](const CacheLayout&) -> intptr_t { throw std::runtime_error("no value"); };
        const CacheLayout key{present, 1};
        EXPECT_THROW(cache.GetOrCreate(key, throwing), std::runtime_error);
        // With 16 keys present the table has already grown to 64 when the exception leaves
        // GetOrCreate, and the growth is kept although no entry was added.
        EXPECT_EQ(cache.GetBucketCount(), present == 16u ? 64u : 32u);
        EXPECT_EQ(cache.GetElementCount(), present);
        EXPECT_EQ(cache.Find(key), nullptr);
        // The failed attempt must not block the key: for 16 present keys the retry creates 16 *
        // 1000 + 1 + 1 = 16002.
        EXPECT_EQ(cache.GetOrCreate(key, creator), intptr_t(present) * 1000 + 2) << present;
        EXPECT_EQ(creator.calls, int(present) + 1);
        DrainFrames();
    }
}

TEST(GfxDoubleCache, ClearForgetsEntries)
{
    LayoutCache cache(kMemGfxDevice);
    CountingCreator creator;
    for (uint32_t i = 0; i < 40; ++i)
        cache.GetOrCreate(CacheLayout{i, 1}, creator);
    cache.Clear();
    // 40 keys had grown the table to 128 buckets; Clear goes back to the initial 32.
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    EXPECT_EQ(cache.Find(CacheLayout{1, 1}), nullptr);
    cache.GetOrCreate(CacheLayout{1, 1}, creator);
    // 40 creations before Clear and one more for the forgotten key.
    EXPECT_EQ(creator.calls, 41);
    DrainFrames();
}

TEST(GfxDoubleCache, ErasedKeysAreMissesAndComeBackThroughTheCreator)
{
    DrainFrames();
    LayoutCache cache(kMemGfxDevice);
    CountingCreator creator;
    for (uint32_t i = 0; i < 12; ++i)
        cache.GetOrCreate(CacheLayout{i, 2}, creator);
    EXPECT_TRUE(cache.Erase(CacheLayout{4, 2}));
    EXPECT_FALSE(cache.Erase(CacheLayout{4, 2}));
    EXPECT_FALSE(cache.Erase(CacheLayout{99, 2}));
    EXPECT_EQ(cache.Find(CacheLayout{4, 2}), nullptr);
    EXPECT_EQ(cache.GetElementCount(), 11u);
    int visited = 0;
    cache.ForEach([&](const CacheLayout&, intptr_t) { ++visited; });
    EXPECT_EQ(visited, 11);
    // Keys probing past the erased bucket are still found; the erased key is created again.
    for (uint32_t i = 0; i < 12; ++i)
    {
        if (i != 4)
        {
            EXPECT_NE(cache.Find(CacheLayout{i, 2}), nullptr) << i;
        }
    }
    EXPECT_EQ(cache.GetOrCreate(CacheLayout{4, 2}, creator), 4003);
    // 12 first creations plus one for the key that came back.
    EXPECT_EQ(creator.calls, 13);

    // Inserting and erasing over and over never fills the table with erased buckets.
    for (uint32_t i = 0; i < 1000; ++i)
    {
        // 1000 rounds in a table of 32 buckets work only if erased buckets are reused or swept.
        // The element count stays at 12 after each erase, so the bucket count has no reason to
        // move.
        cache.GetOrCreate(CacheLayout{100 + i, 3}, creator);
        EXPECT_TRUE(cache.Erase(CacheLayout{100 + i, 3}));
    }
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    EXPECT_EQ(cache.GetElementCount(), 12u);

    // Erases that leave few live entries shrink the table at the next insertion.
    for (uint32_t i = 0; i < 100; ++i)
        cache.GetOrCreate(CacheLayout{i, 5}, creator);
    // 12 older keys and 100 new ones make 112, above the 64 that 128 buckets take.
    EXPECT_EQ(cache.GetBucketCount(), 256u);
    for (uint32_t i = 0; i < 100; ++i)
        cache.Erase(CacheLayout{i, 5});
    cache.GetOrCreate(CacheLayout{7, 9}, creator);
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_NE(cache.Find(CacheLayout{i, 2}), nullptr) << i;
    DrainFrames();
}

TEST(GfxDoubleCache, ShrinkingHalvesTheTableWhileTheLiveEntriesAreBelowAFifthOfIt)
{
    DrainFrames();
    struct Case
    {
        uint32_t live;
        uint64_t buckets;
    };
    // From 256 buckets (shrink threshold 51) with the live entries left by erases, at the next
    // insertion.
    const Case cases[] = {{12, 32}, {30, 128}, {50, 128}, {51, 256}, {60, 256}};
    for (const Case& c : cases)
    {
        LayoutCache cache(kMemGfxDevice);
        CountingCreator creator;
        for (uint32_t i = 0; i < 100; ++i)
            cache.GetOrCreate(CacheLayout{i, 5}, creator);
        ASSERT_EQ(cache.GetBucketCount(), 256u);
        for (uint32_t i = c.live; i < 100; ++i)
            cache.Erase(CacheLayout{i, 5});
        cache.GetOrCreate(CacheLayout{7, 9}, creator);
        // 12 is below a fifth of 256, of 128 and of 64 (12.8), so three halvings lead to 32. 30 is
        // below 51 but not below a fifth of 128 (25.6), so one halving is enough. 51 sits on the
        // threshold and leaves the table alone.
        EXPECT_EQ(cache.GetBucketCount(), c.buckets) << c.live << " live";
        for (uint32_t i = 0; i < c.live; ++i)
            EXPECT_NE(cache.Find(CacheLayout{i, 5}), nullptr) << c.live << " live, key " << i;
        DrainFrames();
    }
}

TEST(GfxDoubleCacheConcurrent, ReadersAndWritersAgreeAndCreateEachKeyOnce)
{
    LayoutCache cache(kMemGfxDevice);
    std::atomic<int> creations{0};
    const int kThreads = 4;
    const uint32_t kKeys = 300;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value because the loop changes it while the thread runs. The rest is
        // captured by reference, which holds because the threads are joined before those locals go
        // away.
        threads.emplace_back([&, t] {
            for (uint32_t n = 0; n < kKeys; ++n)
            {
                // 7 shares no factor with 300, so each thread meets all 300 keys once, starting 13
                // keys apart: thread 1 begins 13, 20, 27. The threads therefore race for the same
                // keys.
                const uint32_t k = (n * 7 + uint32_t(t) * 13) % kKeys;
                const intptr_t v = cache.GetOrCreate(CacheLayout{k, 9}, [&](const CacheLayout& key) {
                    creations.fetch_add(1);
                    return intptr_t(key.a) + 1;
                });
                if (v != intptr_t(k) + 1)
                    wrong.fetch_add(1);
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    // 1200 lookups in all, but 300 creations: a thread that loses the race for a key must get the
    // winner's value.
    EXPECT_EQ(creations.load(), int(kKeys));
    DrainFrames();
}
