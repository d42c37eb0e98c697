// The reader-writer lock: its state word, writers excluding readers and each other, and a woken
// writer ordered after every reader that held the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/Thread.h"

TEST(ReadWriteLock, StateCounts)
{
    ReadWriteLock lock;
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_EQ(lock.GetState(), 2u);
    lock.ReadUnlock();
    lock.ReadUnlock();
    lock.WriteLock();
    EXPECT_EQ(lock.GetState(), uint64_t(1) << 42);
    lock.WriteUnlock();
    EXPECT_EQ(lock.GetState(), 0u);
}

TEST(ReadWriteLockConcurrent, WritersExcludeReadersAndEachOther)
{
    ReadWriteLock lock;
    uint64_t a = 0, b = 0;  // written together under the write lock
    std::atomic<int> torn{0};
    std::atomic<int> readersInside{0};
    std::atomic<int> writerSawReaders{0};
    std::vector<Thread> threads(4);
    std::vector<std::function<void()>> bodies;
    for (int t = 0; t < 4; ++t)
    {
        const bool writer = t < 2;
        bodies.push_back([&, writer] {
            for (int i = 0; i < 3000; ++i)
            {
                if (writer)
                {
                    ReadWriteLock::AutoWriteLock l(lock);
                    if (readersInside.load() != 0)
                        writerSawReaders.fetch_add(1);
                    ++a;
                    ++b;
                }
                else
                {
                    ReadWriteLock::AutoReadLock l(lock);
                    readersInside.fetch_add(1);
                    if (a != b)
                        torn.fetch_add(1);
                    readersInside.fetch_sub(1);
                }
            }
        });
    }
    for (int t = 0; t < 4; ++t)
        ASSERT_TRUE(threads[t].Run(
            [](void* p) -> void* {
                (*static_cast<std::function<void()>*>(p))();
                return nullptr;
            },
            &bodies[t]));
    for (Thread& t : threads)
        t.WaitForExit();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(writerSawReaders.load(), 0);
    EXPECT_EQ(a, 6000u);
    EXPECT_EQ(lock.GetState(), 0u);
}

// A writer that waited for two readers must be ordered after both, not only after the one that
// left last and woke it. Only the lock may order them: the threads watch its state with plain
// relaxed loads, so the thread sanitizer reports the reader's access if the lock does not.
TEST(ReadWriteLockConcurrent, AWokenWriterComesAfterEveryReaderThatHeldTheLock)
{
    ReadWriteLock lock;
    int guarded = 7;
    int seenByReader = -1;
    auto writersWaiting = [&] { return (lock.GetState() >> ReadWriteLock::kWriterShift) > 0; };
    auto readersActive = [&] { return lock.GetState() & ReadWriteLock::kReaderMask; };
    lock.ReadLock();  // the reader that leaves last
    std::thread first([&] {
        lock.ReadLock();
        while (!writersWaiting())
            std::this_thread::yield();
        seenByReader = guarded;
        lock.ReadUnlock();
    });
    while (readersActive() != 2)
        std::this_thread::yield();
    std::thread writer([&] {
        lock.WriteLock();
        guarded = 8;
        lock.WriteUnlock();
    });
    while (readersActive() != 1 || !writersWaiting())
        std::this_thread::yield();
    lock.ReadUnlock();
    writer.join();
    first.join();
    EXPECT_EQ(seenByReader, 7);
    EXPECT_EQ(guarded, 8);
    EXPECT_EQ(lock.GetState(), 0u);
}
