/*
 * Exercises the file block source, mostly through a cached reader, with and without read-ahead.
 * The fixture writes pattern files and returns their bytes for comparison, and the tests look at
 * the source's two slots to see which block each one holds and whether a read is still pending.
 * Other tests cover blocks that stay locked, files that shrink after opening, and the release of
 * cached file handles. The last one lets several threads read one file at the same time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/FileCacherRead.h"
#include "Runtime/Serialize/SerializationCaching/ResourceImage.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Testing/LogCapture.h"
#include "Testing/ThreadState.h"

namespace
{
    const size_t kBlock = 4096;

    // The message contains the absolute path, so callers pass the result of Path and not the bare
    // file name.
    std::string CorruptMessage(const std::string& path, const char* detail)
    {
        return "The file '" + path + "' is corrupted! Remove it and launch ludex again!\n[" + detail + "]";
    }

}

class FileCacherReadTests : public ReadManagerTest
{
};

TEST_F(FileCacherReadTests, ReadsAFileThroughBothSlotsWithReadAhead)
{
    // The extra 100 bytes give the file a short last block.
    const std::vector<uint8_t> bytes = WritePattern("blocks.bin", kBlock * 6 + 100);
    for (bool readAhead : {false, true})
    {
        FileCacherRead cacher(kMemTest, "blocks.bin", kBlock, readAhead);
        EXPECT_EQ(std::string(cacher.GetPathName().c_str()), Path("blocks.bin")) << "the path is made absolute";
        EXPECT_EQ(cacher.GetFileLength(), bytes.size());

        CachedReader reader;
        // Starting at 10 puts every block boundary in the middle of a 4-byte value: block 1 begins
        // 4086 bytes into the range, and 4086 is not a multiple of 4.
        reader.InitRead(cacher, 10, bytes.size() - 10);
        std::vector<uint8_t> out(bytes.size() - 10);
        // Values one at a time across every block boundary, then the tail in bulk.
        for (size_t i = 0; i < kBlock * 5; i += 4)
            reader.Read(*reinterpret_cast<uint32_t*>(out.data() + i));
        reader.ReadBytes(out.data() + kBlock * 5, out.size() - kBlock * 5);
        EXPECT_EQ(0, std::memcmp(out.data(), bytes.data() + 10, out.size()));
        EXPECT_FALSE(reader.IsOutOfBounds());
        EXPECT_EQ(reader.End(), bytes.size());
    }
}

TEST_F(FileCacherReadTests, ABlockStillLockedIsNotReplaced)
{
    const std::vector<uint8_t> bytes = WritePattern("held.bin", kBlock * 8);
    for (bool readAhead : {false, true})
    {
        SCOPED_TRACE(readAhead ? "read-ahead" : "no read-ahead");
        FileCacherRead cacher(kMemTest, "held.bin", kBlock, readAhead);
        // One reader holds block 0 while others lock and unlock blocks elsewhere, in either slot order.
        uint8_t* held = nullptr;
        uint8_t* heldEnd = nullptr;
        ASSERT_TRUE(cacher.LockCacheBlock(0, &held, &heldEnd));
        // The order goes down, up and down again, so each new block must replace the previous one
        // and not the held block.
        for (size_t block : {5u, 2u, 7u, 3u})
        {
            uint8_t* begin = nullptr;
            uint8_t* end = nullptr;
            ASSERT_TRUE(cacher.LockCacheBlock(block, &begin, &end));
            // With block 0 held, the other slot is the only place left for a new block.
            EXPECT_NE(begin, held);
            EXPECT_EQ(0, std::memcmp(begin, bytes.data() + block * kBlock, kBlock));
            // A second reader of the held block shares it; its unlock leaves the first one's hold.
            uint8_t* shared = nullptr;
            ASSERT_TRUE(cacher.LockCacheBlock(0, &shared, &end));
            EXPECT_EQ(shared, held);
            // Block 0 was locked twice here, so this unlock gives back only the second hold.
            cacher.UnlockCacheBlock(0);
            cacher.UnlockCacheBlock(block);
        }
        // Let any read-ahead finish before looking at the held window.
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        ASSERT_TRUE(cacher.LockCacheBlock(4, &begin, &end));
        cacher.UnlockCacheBlock(4);
        // The first pointer is still in use after all the other loads, so its bytes must be
        // unchanged.
        EXPECT_EQ(0, std::memcmp(held, bytes.data(), kBlock));
        cacher.UnlockCacheBlock(0);
    }
}

TEST_F(FileCacherReadTests, LockingTheReadAheadBlockWaitsForItsRead)
{
    const std::vector<uint8_t> bytes = WritePattern("ahead.bin", kBlock * 8);
    FileCacherRead cacher(kMemTest, "ahead.bin", kBlock, true);

    // Keep the read thread busy so the read-ahead stays queued.
    WorkerGate gate;
    ASSERT_TRUE(gate.Hold(Path("ahead.bin")));

    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    // This succeeds while the read thread is blocked, so the requested block itself is not read by
    // that thread; only the read-ahead of block 5 waits there.
    ASSERT_TRUE(cacher.LockCacheBlock(4, &begin, &end));
    EXPECT_EQ(0, std::memcmp(begin, bytes.data() + 4 * kBlock, kBlock));
    // Which slot takes which block is not fixed, so the test looks it up.
    const int ahead = cacher.GetSlotBlock(0) == 5 ? 0 : 1;
    ASSERT_EQ(cacher.GetSlotBlock(ahead), 5) << "locking block 4 starts reading block 5 into the other slot";
    EXPECT_TRUE(cacher.IsSlotPending(ahead));
    EXPECT_TRUE(cacher.IsSlotInProgress(ahead));
    cacher.UnlockCacheBlock(4);

    // Release the read thread once this thread sleeps: locking block 5 must wait for that read.
    struct Releaser
    {
        WorkerGate* gate;
        pid_t waiter;
        static void* Run(void* data)
        {
            Releaser* self = static_cast<Releaser*>(data);
            // Signalling only after the waiter sleeps makes sure that the lock really had to wait
            // and did not find a finished read.
            test_threads::WaitUntilThreadSleeps(self->waiter);
            self->gate->release.Signal();
            return nullptr;
        }
    };
    // The thread id is taken here, on the thread that will wait; inside Run it would be the
    // releaser's own.
    Releaser release{&gate, test_threads::CurrentThreadId()};
    Thread releaser;
    ASSERT_TRUE(releaser.Run(&Releaser::Run, &release));
    ASSERT_TRUE(cacher.LockCacheBlock(5, &begin, &end));
    // The releaser uses objects on this stack, so it has to finish before they go away.
    releaser.WaitForExit();
    EXPECT_EQ(cacher.GetSlotBlock(ahead), 5);
    // Waiting for the read also settles the slot: it keeps block 5 but is no longer pending or in
    // progress.
    EXPECT_FALSE(cacher.IsSlotPending(ahead));
    EXPECT_FALSE(cacher.IsSlotInProgress(ahead));
    EXPECT_EQ(0, std::memcmp(begin, bytes.data() + 5 * kBlock, kBlock));
    cacher.UnlockCacheBlock(5);
}

TEST_F(FileCacherReadTests, OutOfRangeReadNamesTheFile)
{
    WritePattern("range.bin", 1000);
    LogCapture capture;
    FileCacherRead cacher(kMemTest, "range.bin", kBlock, false);
    CachedReader reader;
    // The range 900 to 1000 ends exactly where the file ends, so reading 200 bytes breaks both
    // limits at 1100.
    reader.InitRead(cacher, 900, 100);
    std::vector<uint8_t> out(200, 0xEE);
    reader.ReadBytes(out.data(), out.size());
    EXPECT_EQ(out, std::vector<uint8_t>(200, 0));
    // Past both the file's length and the read's range.
    EXPECT_EQ(capture.CountOfType(LogType_Error), 2u);
    EXPECT_TRUE(capture.Contains(CorruptMessage(Path("range.bin"), "Position out of bounds!")));
    reader.End();
}

// A block whose read fails is never handed out as data: its window is zeros and the reader reports
// the file as corrupt, once.
TEST_F(FileCacherReadTests, FailedBlockReadsAreNeverUsedAsData)
{
    for (bool readAhead : {false, true})
    {
        SCOPED_TRACE(readAhead ? "read-ahead" : "no read-ahead");
        // Written anew in each round, because the round before cut the file short.
        const std::vector<uint8_t> bytes = WritePattern("shrinking.bin", kBlock * 4);
        FileCacherRead cacher(kMemTest, "shrinking.bin", kBlock, readAhead);
        ASSERT_EQ(cacher.GetFileLength(), kBlock * 4);
        // The file shrinks after its length was taken.
        ASSERT_EQ(truncate(Path("shrinking.bin").c_str(), static_cast<off_t>(kBlock + kBlock / 2)), 0);

        // 6144 bytes are left: block 0 is whole, block 1 is half there, and the blocks after it
        // are gone, while the cacher still goes by the old length.
        LogCapture capture;
        CachedReader reader;
        reader.InitRead(cacher, 0, kBlock * 4);
        std::vector<uint8_t> out(kBlock * 3, 0xEE);
        // Eight divides the block size, so no value spans two blocks and the zeros begin exactly
        // at block 1.
        for (size_t i = 0; i < out.size(); i += 8)
            reader.Read(*reinterpret_cast<uint64_t*>(out.data() + i));
        EXPECT_EQ(0, std::memcmp(out.data(), bytes.data(), kBlock)) << "block 0 was read whole";
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + kBlock, out.end()), std::vector<uint8_t>(kBlock * 2, 0))
            << "the failed block and everything after it read as zeros";
        EXPECT_EQ(capture.CountOfType(LogType_Error), 1u);
        EXPECT_TRUE(capture.Contains(CorruptMessage(Path("shrinking.bin"), "Block could not be read!")));
        EXPECT_TRUE(reader.IsOutOfBounds());
        reader.End();
        // No slot may go on claiming block 1 after the failed read, or a later lock could take its
        // contents for file data.
        EXPECT_NE(cacher.GetSlotBlock(0), 1);
        EXPECT_NE(cacher.GetSlotBlock(1), 1);

        // A bulk read whose direct read fails also yields zeros.
        CachedReader bulk;
        // A new reader starts without the error of the first one, although both share the cacher.
        bulk.InitRead(cacher, 0, kBlock * 4);
        std::vector<uint8_t> all(kBlock * 4, 0xEE);
        bulk.ReadBytes(all.data(), all.size());
        // All four blocks read as zeros, block 0 included, although its bytes are still in the
        // file.
        EXPECT_EQ(all, std::vector<uint8_t>(kBlock * 4, 0));
        EXPECT_TRUE(bulk.IsOutOfBounds());
        bulk.End();
    }
}

TEST_F(FileCacherReadTests, DestroyingTheCacherClosesItsCachedFile)
{
    WritePattern("held.bin", 100);
    {
        // The inner scope destroys the cacher before the caches are searched. The 100 bytes take
        // two blocks of 64, so more than one block is involved.
        FileCacherRead cacher(kMemTest, "held.bin", 64, true);
        CachedReader reader;
        reader.InitRead(cacher, 0, 100);
        uint8_t out[100];
        reader.ReadBytes(out, 100);
        reader.End();
    }
    AsyncReadManagerThreaded* manager = GetAsyncReadManager();
    // The read thread and synchronous reads have separate file caches, each with its own mutex,
    // and both are held during the search. A result of -1 means that the path has no slot.
    Mutex::AutoLock workerLock(manager->GetWorkerCacheMutex());
    Mutex::AutoLock syncLock(manager->GetSyncCacheMutex());
    EXPECT_EQ(manager->GetWorkerCache().FindSlot(Path("held.bin").c_str()), -1);
    EXPECT_EQ(manager->GetSyncCache().FindSlot(Path("held.bin").c_str()), -1);
}

TEST_F(FileCacherReadTests, ResourceImageHoldsTheWholeFile)
{
    const std::vector<uint8_t> bytes = WritePattern("side.resS", 3000);
    ResourceImage image("side.resS");
    ASSERT_EQ(image.GetSize(), 3000u);
    EXPECT_EQ(0, std::memcmp(image.GetData(), bytes.data(), bytes.size()));

    LogCapture capture;
    // A missing file still gives an object, with size 0 and a logged error, so a caller has to
    // look at the size.
    ResourceImage missing("missing.resS");
    EXPECT_EQ(missing.GetSize(), 0u);
    EXPECT_TRUE(capture.Contains("Resource image couldn't be loaded completely"));
}

// Each thread reads the same file through its own cacher with read-ahead while the read thread
// serves all of them.
TEST_F(FileCacherReadTests, ConcurrentReadersWithReadAhead)
{
    // The path and the bytes are set before any thread starts and only read afterwards; the
    // failure count is the one field the threads write, hence atomic.
    struct Shared
    {
        std::string path;
        std::vector<uint8_t> bytes;
        std::atomic<int> failures{0};
    };
    Shared shared;
    shared.path = Path("shared.bin");
    // The length of 40977 is one more than a multiple of 4, which leaves a single byte for the
    // bulk read after the loop.
    shared.bytes = WritePattern("shared.bin", 1024 * 40 + 17);

    auto body = [](void* data) -> void* {
        Shared& shared = *static_cast<Shared*>(data);
        for (int round = 0; round < 4; ++round)
        {
            // A new cacher in every round opens and closes the file while other threads are still
            // reading it.
            FileCacherRead cacher(kMemTest, shared.path.c_str(), 1024, true);
            CachedReader reader;
            reader.InitRead(cacher, 0, shared.bytes.size());
            std::vector<uint8_t> out(shared.bytes.size());
            size_t i = 0;
            for (; i + 4 <= out.size(); i += 4)
                reader.Read(*reinterpret_cast<uint32_t*>(out.data() + i));
            reader.ReadBytes(out.data() + i, out.size() - i);
            reader.End();
            if (out != shared.bytes || reader.IsOutOfBounds())
                shared.failures++;
        }
        return nullptr;
    };
    Thread threads[3];
    for (Thread& thread : threads)
        ASSERT_TRUE(thread.Run(body, &shared));
    // All threads must be done before the count is read and before the shared data goes out of
    // scope.
    for (Thread& thread : threads)
        thread.WaitForExit();
    EXPECT_EQ(shared.failures.load(), 0);
}
