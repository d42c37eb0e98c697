// The in-memory block sink: block counts after completion, blocks made on demand, and growth that
// keeps written blocks where they are.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Serialize/SerializationCaching/BlockMemoryCacheWriter.h"

TEST(BlockMemoryCacheWriterTests, CompletedSizeSetsBlockCount)
{
    struct Case
    {
        size_t size;
        size_t blocks;
    };
    // The expected count is size / 256 + 1, so an exact multiple has one block more than its data
    // fills: 255 gives 1, 256 gives 2, and 0 still keeps one.
    const Case cases[] = {{0, 1}, {1, 1}, {255, 1}, {256, 2}, {257, 2}, {1000, 4}, {256 * 300, 301}};
    BlockMemoryCacheWriter sink(kMemTest);
    EXPECT_EQ(sink.GetBlockCount(), 0u);
    for (const Case& c : cases)
    {
        EXPECT_TRUE(sink.CompleteWriting(c.size));
        EXPECT_EQ(sink.GetBlockCount(), c.blocks) << c.size;
        EXPECT_EQ(sink.GetFileLength(), c.size);
    }
    EXPECT_EQ(sink.GetCacheSize(), 256u);
}

TEST(BlockMemoryCacheWriterTests, LockingMakesMissingBlocksAndKeepsExistingOnes)
{
    BlockMemoryCacheWriter sink(kMemTest);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    // Locking block 5 of an empty sink also makes blocks 0 to 4, hence six; the loop at the end
    // checks that none of them is null.
    sink.LockCacheBlock(5, &begin, &end);
    EXPECT_EQ(sink.GetBlockCount(), 6u);
    EXPECT_EQ(end - begin, 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(begin) % 16, 0u);
    EXPECT_EQ(sink.GetLockCount(), 1);
    sink.UnlockCacheBlock(5);
    EXPECT_EQ(sink.GetLockCount(), 0);

    sink.LockCacheBlock(2, &begin, &end);
    std::memset(begin, 0x5A, 256);
    sink.UnlockCacheBlock(2);
    uint8_t* again = nullptr;
    // Locking a block that exists must return the same memory with its bytes untouched.
    sink.LockCacheBlock(2, &again, &end);
    sink.UnlockCacheBlock(2);
    EXPECT_EQ(sink.GetBlockCount(), 6u);
    EXPECT_EQ(again, begin);
    EXPECT_EQ(again[0], 0x5A);
    EXPECT_EQ(again[255], 0x5A);
    for (size_t i = 0; i < sink.GetBlockCount(); ++i)
        EXPECT_NE(sink.GetCacheBlocks()[i], nullptr);
}

TEST(BlockMemoryCacheWriterTests, GrowingPastTheFirstListKeepsBlocksInPlace)
{
    BlockMemoryCacheWriter sink(kMemTest);
    std::vector<uint8_t*> first;
    for (size_t b = 0; b < 256; ++b)
    {
        uint8_t *begin, *end;
        sink.LockCacheBlock(b, &begin, &end);
        // Each block is filled with its own index, so a block that was moved, swapped or
        // overwritten by later growth shows up below.
        std::memset(begin, int(b), 256);
        sink.UnlockCacheBlock(b);
        first.push_back(begin);
    }
    // The list of block pointers outgrows its first room several times over.
    uint8_t *begin, *end;
    sink.LockCacheBlock(1200, &begin, &end);
    sink.UnlockCacheBlock(1200);
    ASSERT_EQ(sink.GetBlockCount(), 1201u);
    for (size_t b = 0; b < 256; ++b)
    {
        ASSERT_EQ(sink.GetCacheBlocks()[b], first[b]);
        EXPECT_EQ(first[b][0], uint8_t(b));
        EXPECT_EQ(first[b][255], uint8_t(b));
    }
    // Completing a shorter stream frees the blocks past it and keeps the ones before.
    EXPECT_TRUE(sink.CompleteWriting(256 * 10 + 3));
    // 2563 bytes end 3 bytes into block 10, so blocks 0 to 10 stay. Byte 7 of that block lies past
    // the new length and still holds its old value.
    EXPECT_EQ(sink.GetBlockCount(), 11u);
    EXPECT_EQ(sink.GetCacheBlocks()[10], first[10]);
    EXPECT_EQ(first[10][7], 10);
}
