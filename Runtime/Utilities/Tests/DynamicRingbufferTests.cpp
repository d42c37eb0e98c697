/*
 * Exercises dynamic_ringbuffer as a queue for one writer and one reader. Writers and readers ask
 * for a contiguous range, learn how much was granted, and hand that amount back with the matching
 * End call; PushBack and PopFront do this for single elements. The tests follow total capacity to
 * see when blocks are added, dropped or refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "Runtime/Utilities/dynamic_ringbuffer.h"

TEST(DynamicRingbuffer, GrowsPastTheFirstBlockAndReaderFreesIt)
{
    dynamic_ringbuffer<int32_t> ring(kMemSerialization);
    EXPECT_EQ(1024u, ring.GetTotalCapacity());
    for (int32_t i = 0; i < 1500; ++i)
        ASSERT_TRUE(ring.PushBack(i));
    // The writer never blocks: a second block of twice the capacity took the overflow.
    EXPECT_EQ(1024u + 2048u, ring.GetTotalCapacity());

    size_t granted = 0;
    const int32_t* run = ring.BeginRead(5000, granted);
    ASSERT_EQ(1024u, granted);  // one block at a time
    for (size_t i = 0; i < granted; ++i)
        ASSERT_EQ(int32_t(i), run[i]);
    ring.EndRead(granted);

    run = ring.BeginRead(5000, granted);
    ASSERT_EQ(1500u - 1024u, granted);
    EXPECT_EQ(1024, run[0]);
    EXPECT_EQ(1499, run[granted - 1]);
    EXPECT_EQ(2048u, ring.GetTotalCapacity());  // the drained first block is gone
    ring.EndRead(granted);
    EXPECT_TRUE(ring.IsEmpty());

    // Writing goes on in the second block; a range never crosses the end of the storage.
    for (int32_t i = 0; i < 2048 - 476 - 10; ++i)
        ASSERT_TRUE(ring.PushBack(i));
    // Reading everything frees the slots at the front of the block; the wrapped write below needs
    // them to fit without a new block.
    ring.BeginRead(5000, granted);
    ring.EndRead(granted);
    int32_t* free = ring.BeginWrite(100, granted);
    ASSERT_NE(nullptr, free);
    EXPECT_EQ(10u, granted);
    ring.EndWrite(granted);
    ring.BeginWrite(100, granted);
    EXPECT_EQ(100u, granted);  // wrapped to the start of the same block
    EXPECT_EQ(2048u, ring.GetTotalCapacity());
}

TEST(DynamicRingbuffer, BoundedCapacityRefusesInsteadOfGrowing)
{
    dynamic_ringbuffer<int64_t> ring(kMemSerialization, 4);
    for (int64_t i = 0; i < 4; ++i)
        ASSERT_TRUE(ring.PushBack(i));
    // Starts at 1 so that the 0 expected below must have been written by BeginWrite.
    size_t granted = 1;
    ring.BeginWrite(1, granted);
    EXPECT_EQ(0u, granted);
    EXPECT_FALSE(ring.PushBack(9));
    int64_t value = -1;
    ASSERT_TRUE(ring.PopFront(value));
    EXPECT_EQ(0, value);
    EXPECT_TRUE(ring.PushBack(4));
    EXPECT_EQ(4u, ring.GetTotalCapacity());

    // Emptied by Destroy, the ring reads nothing and can be written again.
    ring.Destroy();
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(0u, ring.GetTotalCapacity());
    ASSERT_TRUE(ring.PushBack(7));
    ASSERT_TRUE(ring.PopFront(value));
    EXPECT_EQ(7, value);
}

TEST(DynamicRingbuffer, AGivenFirstBlockGrowsFromItsSizeAndIsTheSizeAgainAfterDestroy)
{
    dynamic_ringbuffer<int32_t> ring(kMemSerialization, ~uint64_t(0), 3);
    EXPECT_EQ(3u, ring.GetTotalCapacity());
    for (int32_t i = 0; i < 10; ++i)
        ASSERT_TRUE(ring.PushBack(i));
    // The first two blocks hold 3 + 6 = 9, so the tenth element needs the block of 12. Nothing has
    // been read yet, so all three still count.
    EXPECT_EQ(3u + 6u + 12u, ring.GetTotalCapacity());
    for (int32_t i = 0; i < 10; ++i)
    {
        int32_t value = -1;
        ASSERT_TRUE(ring.PopFront(value));
        EXPECT_EQ(i, value);
    }
    ring.Destroy();
    ASSERT_TRUE(ring.PushBack(7));
    EXPECT_EQ(3u, ring.GetTotalCapacity());

    // A first block of none holds one element.
    dynamic_ringbuffer<int32_t> tiny(kMemSerialization, ~uint64_t(0), 0);
    EXPECT_EQ(1u, tiny.GetTotalCapacity());
    ASSERT_TRUE(tiny.PushBack(1));
    ASSERT_TRUE(tiny.PushBack(2));
    int32_t value = 0;
    ASSERT_TRUE(tiny.PopFront(value));
    EXPECT_EQ(1, value);
    ASSERT_TRUE(tiny.PopFront(value));
    EXPECT_EQ(2, value);
}

TEST(DynamicRingbufferConcurrent, OneWriterOneReaderKeepOrderAcrossGrowth)
{
    dynamic_ringbuffer<uint32_t> ring(kMemSerialization);
    const uint32_t kCount = 100000;
    std::thread writer([&] {
        uint32_t next = 0;
        while (next < kCount)
        {
            size_t granted;
            // Asks for 300 or whatever is left, but may be granted less, so the fill and EndWrite
            // go by the granted count.
            uint32_t* slots = ring.BeginWrite(kCount - next < 300 ? kCount - next : 300, granted);
            for (size_t i = 0; i < granted; ++i)
                slots[i] = next++;
            ring.EndWrite(granted);
        }
    });
    uint32_t expected = 0;
    bool inOrder = true;
    // Stopping early on a wrong value cannot hang the join: the ring grows, so the writer finishes
    // without a reader.
    while (expected < kCount && inOrder)
    {
        size_t granted;
        // A read size other than the writer's 300 makes the runs start and end at shifting places
        // within the written ranges.
        const uint32_t* run = ring.BeginRead(257, granted);
        for (size_t i = 0; i < granted; ++i)
            inOrder = inOrder && run[i] == expected++;
        ring.EndRead(granted);
        if (granted == 0)
            std::this_thread::yield();
    }
    writer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(ring.IsEmpty());
}
