/*
 * Checks that several threads can read through one ArchiveStorageReader and get the right bytes.
 * One test makes two threads want the same compressed block at the same moment and counts the
 * cache loads; the other mixes block types and reads pseudo-random ranges that cross blocks.
 * Worker threads only store results or count mismatches, and the expectations run after the joins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestSupport.h"

class ArchiveConcurrentTests : public ArchiveFixture
{
};

TEST_F(ArchiveConcurrentTests, TwoThreadsDecompressASharedBlockOnce)
{
    ArchiveWriterOptions options;
    options.blockSize = 256 << 10;
    options.blockTypes = {1};
    // The data is exactly as long as one block, so both ranges fall in the same block.
    const std::string data = ArchiveTestData(256 << 10, 31);
    const std::string path = MakeArchive("shared.ludex3d", {{"big", data, 0}}, options);
    for (int round = 0; round < 3; ++round)
    {
        // Each round opens a new reader, so its cache starts empty and its load count at 0.
        ReaderHolder reader;
        ASSERT_EQ(Open(path, reader), 0);
        std::atomic<int> ready{0};
        std::string results[2];
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                // Both threads wait here until the other has arrived, which makes their first
                // reads likely to overlap.
                ready.fetch_add(1);
                while (ready.load() < 2)
                    std::this_thread::yield();
                results[t] = ReadRange(reader.reader, 1000 + t * 5000, 4000);
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_TRUE(results[0] == data.substr(1000, 4000));
        EXPECT_TRUE(results[1] == data.substr(6000, 4000));
        EXPECT_EQ(reader->GetCacheLoadCount(), 1u);
    }
}

TEST_F(ArchiveConcurrentTests, ThreadsReadMixedBlocksThroughOneReader)
{
    ArchiveWriterOptions options;
    options.blockSize = 20000;
    options.blockTypes = {0, 2, 1, 3};
    options.streamLzma = true;
    const std::string data = ArchiveTestData(200000, 41);
    ReaderHolder reader;
    ASSERT_EQ(Open(MakeArchive("mixed.ludex3d", {{"m", data, 0}}, options), reader), 0);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The seed depends only on the thread number, so each thread asks for the same ranges
            // on every run.
            uint32_t state = 7u + uint32_t(t);
            for (int i = 0; i < 150; ++i)
            {
                state = state * 1664525u + 1013904223u;
                const uint64_t position = (state >> 8) % data.size();
                // Lengths reach 30000 with blocks of 20000, so one read can touch three blocks.
                // Near the end of the data the read must come back short, just as substr cuts the
                // expected text.
                const uint64_t length = 1 + (state >> 4) % 30000;
                const std::string got = ReadRange(reader.reader, position, length);
                if (got != data.substr(size_t(position), size_t(length)))
                    mismatches.fetch_add(1);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
