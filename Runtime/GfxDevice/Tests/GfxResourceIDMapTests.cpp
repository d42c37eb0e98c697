/*
 * Exercises the map from ids to pointers, which stores its entries in pages of 1024 ids that are
 * created by the first write. Single-threaded tests cover page borders, ids out of range and
 * swapping; the last one lets several writers and a reader meet on pages that do not exist yet.
 * Each test uses its own map, so nothing carries over between them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Testing/LogCapture.h"

namespace
{
    // Turns a number into a recognizable pointer value that is only compared, never dereferenced.
    void* P(uintptr_t value)
    {
        return reinterpret_cast<void*>(value);
    }
}

TEST(GfxResourceIDMap, ReadsNeverAllocateAndPagesCoverTheirRange)
{
    GfxResourceIDMap map;
    EXPECT_EQ(map.GetResource(5000), nullptr);
    // 5000 >> 10 is 4, the page that covers ids 4096 to 5119. Reading from it must not have
    // created it.
    EXPECT_FALSE(map.HasPage(5000 >> 10));

    // 1023 is the last id of page 0 and 1024 the first of page 1, so an error in the page
    // arithmetic would show here.
    map.SetResource(1023, P(0x10));
    map.SetResource(1024, P(0x20));
    EXPECT_TRUE(map.HasPage(0));
    EXPECT_TRUE(map.HasPage(1));
    EXPECT_FALSE(map.HasPage(2));
    EXPECT_EQ(map.GetResource(1023), P(0x10));
    EXPECT_EQ(map.GetResource(1024), P(0x20));
    // An id that was never set reads as null even though its page exists.
    EXPECT_EQ(map.GetResource(1022), nullptr);

    // Unregistering keeps the page; the last valid id works.
    map.SetResource(1023, nullptr);
    EXPECT_EQ(map.GetResource(1023), nullptr);
    EXPECT_TRUE(map.HasPage(0));
    map.SetResource(GfxResourceIDMap::kMaxID, P(0x30));
    EXPECT_EQ(map.GetResource(0xFFFFF), P(0x30));

    map.FreeAllPages();
    EXPECT_EQ(map.GetResource(1024), nullptr);
    EXPECT_EQ(map.GetResource(0xFFFFF), nullptr);
    EXPECT_FALSE(map.HasPage(1));
}

TEST(GfxResourceIDMap, IdsPastTheLastLogAndChangeNothing)
{
    GfxResourceIDMap map;
    LogCapture log;
    map.SetResource(0x100000, P(0x10));
    EXPECT_EQ(map.GetResource(0x100000), nullptr);
    // The id out of range reads as null and cannot be written, so id 7 receives null and the call
    // logs twice.
    map.SwapResources(0x100000, 7);
    EXPECT_EQ(map.GetResource(7), nullptr);

    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 4u);  // set, get, and the swap's read and write
    EXPECT_EQ(entries[0].message, "Resource ID out of range in SetResource: 1048576 (max is 1048575)");
    EXPECT_EQ(entries[0].type, LogType_Error);
    EXPECT_EQ(entries[0].file, "Runtime/GfxDevice/GfxResourceIDMap");
    EXPECT_EQ(entries[1].message, "Resource ID out of range in GetResource: 1048576 (max is 1048575)");
    EXPECT_EQ(entries[2].message, entries[1].message);
    EXPECT_EQ(entries[3].message, entries[0].message);
}

TEST(GfxResourceIDMap, SwapExchangesValuesIncludingNull)
{
    GfxResourceIDMap map;
    map.SetResource(3, P(0x30));
    // Id 70000 lies on page 68, which does not exist yet, so the swap has to create it.
    map.SwapResources(3, 70000);
    EXPECT_EQ(map.GetResource(3), nullptr);
    EXPECT_EQ(map.GetResource(70000), P(0x30));

    map.SetResource(3, P(0x40));
    map.SwapResources(3, 70000);
    EXPECT_EQ(map.GetResource(3), P(0x30));
    EXPECT_EQ(map.GetResource(70000), P(0x40));
}

TEST(GfxResourceIDMapConcurrent, WritersRacingForOnePageShareIt)
{
    // Every thread writes its own ids of the same unallocated pages while readers look on; the
    // page created first must serve every writer, so no write is lost.
    GfxResourceIDMap map;
    constexpr int kThreads = 4;
    constexpr uint32_t kIdsPerThread = 512;
    // The first id of page 200. The 4 x 512 = 2048 ids that follow fill exactly pages 200 and 201.
    constexpr uint32_t kFirst = 200 * 1024;
    std::atomic<bool> go{false};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (uint32_t i = 0; i < kIdsPerThread; ++i)
            {
                // Ids are interleaved so that neighbours belong to different threads: thread 1 at
                // i = 2 writes 204800 + 8 + 1 = 204809.
                const uint32_t id = kFirst + i * kThreads + t;
                map.SetResource(id, P(id));
            }
            done.fetch_add(1);
        });
    }
    std::thread reader([&] {
        while (done.load() < kThreads)
        {
            // Samples every 97th id, 22 per pass, and repeats until all writers have finished.
            for (uint32_t id = kFirst; id < kFirst + kIdsPerThread * kThreads; id += 97)
            {
                void* value = map.GetResource(id);
                // Null only means that the id is not written yet; any other value must be the id
                // itself.
                if (value != nullptr && value != P(id))
                    ADD_FAILURE() << "id " << id << " read a foreign value";
            }
        }
    });
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    reader.join();

    // Read after all threads are joined, so every write must be visible and a null here is a lost
    // one.
    for (uint32_t id = kFirst; id < kFirst + kIdsPerThread * kThreads; ++id)
        ASSERT_EQ(map.GetResource(id), P(id)) << id;
    EXPECT_TRUE(map.HasPage(200));
    EXPECT_TRUE(map.HasPage(201));
    EXPECT_FALSE(map.HasPage(202));
}
