/*
 * Checks the read manager and its file cache with pattern files whose bytes are known. Most tests
 * go through the global functions and wait on the command's status. The two that depend on what is
 * waiting in the queue build their own manager and use a WorkerGate to keep its worker busy while
 * they fill it. The cache's eviction order is tested on a cache of its own, without threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <string>
#include <vector>

#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/File/OpenFileCache.h"
#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Testing/LogCapture.h"

namespace
{
    // Records the order in which commands complete.
    struct CompletionLog
    {
        Mutex mutex;
        std::vector<int> order;
        Semaphore done;

        // Runs on the worker thread. The command's offset serves as its number in the log, and -1
        // stands for a failed read. The entry is added before the signal, so a test that has
        // waited for all signals finds the order complete.
        static void Callback(AsyncReadCommand* command, int32_t status)
        {
            CompletionLog* log = static_cast<CompletionLog*>(command->userData);
            {
                Mutex::AutoLock lock(log->mutex);
                log->order.push_back(status == kAsyncReadComplete ? static_cast<int>(command->offset) : -1);
            }
            log->done.Signal();
        }
    };

    void Fill(AsyncReadCommand& command, const std::string& path, void* buffer, uint64_t offset, uint64_t size)
    {
        // Status, callback and priority keep their defaults, so the result lands in status unless
        // a test sets a callback.
        command.path.assign(path.c_str());
        command.buffer = buffer;
        command.offset = offset;
        command.size = size;
    }
}

class AsyncReadManagerTests : public ReadManagerTest
{
};

TEST_F(AsyncReadManagerTests, SynchronousAndQueuedReadsReportTheirStatus)
{
    const std::vector<uint8_t> bytes = WritePattern("data.bin", 5000);
    LogCapture capture;

    struct Case
    {
        const char* name;
        uint64_t offset;
        uint64_t size;
        int32_t expected;
    };
    // The fourth case asks for bytes 4900 to 5100 of a file of 5000; only 100 arrive, and a short
    // read counts as a failure.
    const Case cases[] = {
        {"data.bin", 100, 900, kAsyncReadComplete},
        {"data.bin", 0, 5000, kAsyncReadComplete},
        {"data.bin", 4000, 0, kAsyncReadComplete},  // zero-size read of an existing file
        {"data.bin", 4900, 200, kAsyncReadFailed},  // past the end
        {"missing.bin", 0, 10, kAsyncReadFailed},
    };
    for (const Case& c : cases)
    {
        for (bool queued : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (queued ? " queued" : " sync") + " at " + std::to_string(c.offset));
            // The extra byte keeps the vector non-empty, so the zero-size case still has a real
            // buffer address.
            std::vector<uint8_t> out(c.size + 1, 0xEE);
            AsyncReadCommand command;
            Fill(command, Path(c.name), out.data(), c.offset, c.size);
            if (queued)
            {
                AsyncReadRequest(&command);
                EXPECT_EQ(WaitForCommand(command), c.expected);
            }
            else
            {
                AsyncReadSync(&command);
                EXPECT_EQ(command.status.load(), c.expected);
            }
            if (c.expected == kAsyncReadComplete)
            {
                EXPECT_EQ(0, std::memcmp(out.data(), bytes.data() + c.offset, c.size));
            }
        }
    }
    const std::string message = "Could not open file " + Path("missing.bin") + " for read";
    EXPECT_TRUE(capture.Contains(message));
    // One error for each of the two attempts on missing.bin, synchronous and queued. A failed open
    // is not cached, so the second attempt tries and logs again, while the read past the end logs
    // nothing.
    EXPECT_EQ(capture.CountOfType(LogType_Error), 2u);
}

TEST_F(AsyncReadManagerTests, ChunksStopAtTheFirstShortRead)
{
    const std::vector<uint8_t> bytes = WritePattern("chunks.bin", 1000);
    std::vector<uint8_t> a(100, 0xEE), b(100, 0xEE), c(100, 0xEE), d(100, 0xEE);

    AsyncReadChunk good[] = {{a.data(), 0, 100}, {b.data(), 500, 100}};
    AsyncReadCommand whole;
    // The null buffer and zero size are not used, because a chunk count other than 0 makes the
    // worker read the chunks instead.
    Fill(whole, Path("chunks.bin"), nullptr, 0, 0);
    whole.chunks = good;
    whole.chunkCount = 2;
    AsyncReadRequest(&whole);
    EXPECT_EQ(WaitForCommand(whole), kAsyncReadComplete);
    EXPECT_EQ(0, std::memcmp(a.data(), bytes.data(), 100));
    EXPECT_EQ(0, std::memcmp(b.data(), bytes.data() + 500, 100));

    // The first chunk would end at 1050 in a file of 1000 bytes, so it gets only 50 and the
    // command fails before the second chunk, although that one could be read.
    AsyncReadChunk shortRead[] = {{c.data(), 950, 100}, {d.data(), 0, 100}};
    AsyncReadCommand failing;
    Fill(failing, Path("chunks.bin"), nullptr, 0, 0);
    failing.chunks = shortRead;
    failing.chunkCount = 2;
    AsyncReadRequest(&failing);
    EXPECT_EQ(WaitForCommand(failing), kAsyncReadFailed);
    EXPECT_EQ(d, std::vector<uint8_t>(100, 0xEE)) << "chunks after a short one are not read";
}

TEST_F(AsyncReadManagerTests, PriorityCommandIsServedBeforeWaitingOrdinaryOnes)
{
    WritePattern("order.bin", 64);
    uint8_t scratch[11][4];
    WorkerGate gate;
    CompletionLog log;
    AsyncReadCommand commands[11];
    // Declared last so that its thread is joined before anything it touches goes away.
    AsyncReadManagerThreaded manager;
    manager.Start();

    // With the worker held, all eleven commands are queued before it chooses one. Otherwise it
    // could serve the first ordinary commands before the priority one arrives.
    ASSERT_TRUE(gate.Hold(Path("order.bin"), &manager));
    EXPECT_STREQ(gate.threadName, "Loading.AsyncRe") << "the worker is named Loading.AsyncRead, cut to 15 characters";

    for (int i = 0; i < 11; ++i)
    {
        // The offset doubles as the command's number in the log; the last read ends at 10 + 4 =
        // 14, well inside the 64 bytes.
        Fill(commands[i], Path("order.bin"), scratch[i], static_cast<uint64_t>(i), 4);
        commands[i].callback = &CompletionLog::Callback;
        commands[i].userData = &log;
        commands[i].highPriority = i == 10 ? 1 : 0;
        manager.Request(&commands[i]);
    }
    gate.release.Signal();
    // One signal is awaited per command, with a time limit so that a lost command fails the test
    // instead of hanging it.
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(log.done.WaitForSignal(10000));

    // Command 10 was queued last but is the only one in the priority list; the others keep the
    // order in which they were queued.
    const std::vector<int> expected = {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(log.order, expected);
    // With a callback the manager leaves the status to the callback.
    for (const AsyncReadCommand& command : commands)
        EXPECT_EQ(command.status.load(), kAsyncReadInProgress);
}

TEST_F(AsyncReadManagerTests, CancelledCommandFailsWithoutTouchingAFile)
{
    LogCapture capture;
    uint8_t buffer[8] = {};
    AsyncReadCommand command;
    Fill(command, Path("does-not-exist.bin"), buffer, 0, 8);
    // Set before queueing, so the worker sees it before it opens anything. The file does not
    // exist, so an attempt to open it would log an error and show up in the count below.
    command.cancelled = 1;
    AsyncReadRequest(&command);
    EXPECT_EQ(WaitForCommand(command), kAsyncReadFailed);
    EXPECT_EQ(capture.Count(), 0u) << "a cancelled command opens no file";
}

TEST_F(AsyncReadManagerTests, DestroyingTheManagerCompletesQueuedCommands)
{
    WritePattern("drain.bin", 256);
    uint8_t scratch[8][16];
    // Commands, buffers and gate live outside the inner block because the manager's destructor, at
    // the end of that block, still runs the waiting commands.
    AsyncReadCommand commands[8];
    WorkerGate gate;
    {
        AsyncReadManagerThreaded manager;
        manager.Start();
        ASSERT_TRUE(gate.Hold(Path("drain.bin"), &manager));
        for (int i = 0; i < 8; ++i)
        {
            Fill(commands[i], Path("drain.bin"), scratch[i], static_cast<uint64_t>(i) * 16, 16);
            manager.Request(&commands[i]);
        }
        // The worker is let go just before the destructor asks it to quit. It may still have all
        // eight commands waiting and must drain them before it leaves, so no wait is needed before
        // the statuses are checked.
        gate.release.Signal();
    }
    for (const AsyncReadCommand& command : commands)
        EXPECT_EQ(command.status.load(), kAsyncReadComplete);
}

TEST_F(AsyncReadManagerTests, EleventhFileEvictsTheLeastRecentlyUsed)
{
    for (int i = 0; i < 11; ++i)
        WritePattern("f" + std::to_string(i), 8, static_cast<uint32_t>(i));
    OpenFileCache cache;
    // These opens give f0 to f9 the stamps 1 to 10. FindSlot changes no stamp, so the checks do
    // not disturb the order.
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_NE(cache.OpenFile(Path("f" + std::to_string(i)).c_str()), nullptr);
        EXPECT_EQ(cache.FindSlot(Path("f" + std::to_string(i)).c_str()), i) << "empty slots are taken from slot 0 on";
    }
    // f0 is used again, so f1 becomes the least recently used.
    File* first = cache.OpenFile(Path("f0").c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.OpenFile(Path("f0").c_str()), first);
    // Two more uses raised the stamp of f0 to 12, so the lowest is now 2, that of f1 in slot 1,
    // and f10 takes that slot.
    ASSERT_NE(cache.OpenFile(Path("f10").c_str()), nullptr);
    EXPECT_EQ(cache.FindSlot(Path("f10").c_str()), 1);
    EXPECT_EQ(cache.FindSlot(Path("f1").c_str()), -1);
    EXPECT_EQ(cache.FindSlot(Path("f0").c_str()), 0);

    uint8_t byte = 0;
    // Reading through the earlier pointer shows that the eviction left the file of f0 open.
    EXPECT_EQ(first->Read(3, &byte, 1), 1u);
    EXPECT_EQ(byte, PatternByte(3, 0));

    // A failed open leaves its slot empty, and it is the next one taken.
    LogCapture capture;
    // The lowest stamp is now 3, f2 in slot 2. That file is closed before the open is tried, so it
    // is lost even though the open fails.
    EXPECT_EQ(cache.OpenFile(Path("nope").c_str()), nullptr);
    EXPECT_EQ(cache.FindSlot(Path("f2").c_str()), -1);
    EXPECT_EQ(cache.GetSlotPath(2).size(), 0u);
    // The emptied slot has stamp 0, below all the others, so f1 goes there.
    ASSERT_NE(cache.OpenFile(Path("f1").c_str()), nullptr);
    EXPECT_EQ(cache.FindSlot(Path("f1").c_str()), 2);

    cache.CloseFile(Path("f1").c_str());
    EXPECT_EQ(cache.FindSlot(Path("f1").c_str()), -1);
    cache.CloseAll();
    EXPECT_EQ(cache.FindSlot(Path("f0").c_str()), -1);
}

TEST_F(AsyncReadManagerTests, CloseCachedFileClosesItInBothCaches)
{
    WritePattern("closing.bin", 32);
    uint8_t buffer[4];
    AsyncReadCommand queued;
    Fill(queued, Path("closing.bin"), buffer, 0, 4);
    // A queued read fills only the worker's cache and a synchronous one only the other, so both
    // kinds are needed before closing can be checked.
    AsyncReadRequest(&queued);
    ASSERT_EQ(WaitForCommand(queued), kAsyncReadComplete);
    AsyncReadCommand sync;
    Fill(sync, Path("closing.bin"), buffer, 0, 4);
    AsyncReadSync(&sync);
    ASSERT_EQ(sync.status.load(), kAsyncReadComplete);

    AsyncReadManagerThreaded* manager = GetAsyncReadManager();
    auto cached = [&](OpenFileCache& cache, Mutex& mutex) {
        // The global worker thread may use its cache at the same time, so even a lookup takes the
        // matching mutex.
        Mutex::AutoLock lock(mutex);
        return cache.FindSlot(Path("closing.bin").c_str()) != -1;
    };
    EXPECT_TRUE(cached(manager->GetWorkerCache(), manager->GetWorkerCacheMutex()));
    EXPECT_TRUE(cached(manager->GetSyncCache(), manager->GetSyncCacheMutex()));
    AsyncReadCloseCachedFile(Path("closing.bin").c_str());
    EXPECT_FALSE(cached(manager->GetWorkerCache(), manager->GetWorkerCacheMutex()));
    EXPECT_FALSE(cached(manager->GetSyncCache(), manager->GetSyncCacheMutex()));
}

// Several threads queue and execute reads of several files at once; every byte must arrive.
TEST_F(AsyncReadManagerTests, ConcurrentRequestsFromSeveralThreads)
{
    struct Shared
    {
        std::vector<std::string> paths;
        std::vector<std::vector<uint8_t>> files;
        std::atomic<int> failures{0};
    };
    struct Worker
    {
        Shared* shared;
        int index;
    };
    Shared shared;
    for (int i = 0; i < 3; ++i)
    {
        shared.paths.push_back(Path("c" + std::to_string(i)));
        // The seeds 0, 17 and 34 differ per file, so that bytes from the wrong file can be
        // noticed.
        shared.files.push_back(WritePattern("c" + std::to_string(i), 64 * 1024, static_cast<uint32_t>(i * 17)));
    }

    // The lambda captures nothing and can therefore be passed as a plain thread function; its data
    // comes in through the Worker pointer.
    auto body = [](void* data) -> void* {
        Worker* worker = static_cast<Worker*>(data);
        Shared& shared = *worker->shared;
        uint8_t buffer[1024];
        for (int i = 0; i < 60; ++i)
        {
            const int file = (worker->index + i) % 3;
            // Offsets stay below 63 x 1024 = 64512, so a read of 1024 bytes ends within the 65536
            // of the file. With i = 59 and index 3 the sum 244772 gives offset 51236.
            const uint64_t offset = static_cast<uint64_t>((i * 4099 + worker->index * 977) % (63 * 1024));
            AsyncReadCommand command;
            command.path.assign(shared.paths[file].c_str());
            command.buffer = buffer;
            command.offset = offset;
            command.size = sizeof(buffer);
            // Of the 60 rounds, 20 read synchronously, 20 are queued with priority and 20 without.
            if (i % 3 == 0)
                AsyncReadSync(&command);
            else
            {
                command.highPriority = i % 3 == 1;
                AsyncReadRequest(&command);
            }
            // The command and its buffer are on this thread's stack, so the round must not end
            // before the command completes. A synchronous command already has its final status
            // here.
            if (WaitForCommand(command) != kAsyncReadComplete ||
                std::memcmp(buffer, shared.files[file].data() + offset, sizeof(buffer)) != 0)
                shared.failures++;
        }
        return nullptr;
    };

    const int kThreads = 4;
    Thread threads[kThreads];
    Worker workers[kThreads];
    for (int i = 0; i < kThreads; ++i)
    {
        workers[i] = Worker{&shared, i};
        ASSERT_TRUE(threads[i].Run(body, &workers[i]));
    }
    // The threads use shared and workers, both locals of this test, so they are joined before the
    // result is read and those go away.
    for (Thread& thread : threads)
        thread.WaitForExit();
    EXPECT_EQ(shared.failures.load(), 0);
}
