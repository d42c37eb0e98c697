#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Testing/LogCapture.h"

namespace
{
    struct Big
    {
        uint8_t bytes[10000];
    };
    struct Quad
    {
        uint32_t v[4];
    };
    struct alignas(8) Wide
    {
        uint64_t a;
        uint64_t b;
    };
    struct Triple
    {
        uint32_t v[3];
    };

    template<typename W, typename R>
    void RunPair(W& writer, R& reader)
    {
        Thread w, r;
        ASSERT_TRUE(w.Run(
            [](void* p) -> void* {
                (*static_cast<W*>(p))();
                return nullptr;
            },
            &writer));
        ASSERT_TRUE(r.Run(
            [](void* p) -> void* {
                (*static_cast<R*>(p))();
                return nullptr;
            },
            &reader));
        w.WaitForExit();
        r.WaitForExit();
    }
}

TEST(ThreadedStreamBuffer, GrowableBufferGrowsAndReadsBack)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 0, kMemTest);
    EXPECT_EQ(buffer.GetMaxNonStreamingSize(), 2147483647);
    for (uint32_t i = 0; i < 1024; ++i)
        buffer.WriteValueType<uint32_t>(i);
    EXPECT_EQ(buffer.GetCurrentSize(), 4096);
    buffer.WriteValueType<uint32_t>(1024);  // doubles
    buffer.WriteValueType(Wide{7, 9});      // aligned to 8
    buffer.WriteSubmitData();
    for (uint32_t i = 0; i <= 1024; ++i)
        ASSERT_EQ(*buffer.ReadValueType<uint32_t>(), i);
    const Wide* wide = buffer.ReadValueType<Wide>();
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 8, 0u);
    EXPECT_EQ(wide->b, 9u);
    EXPECT_EQ(buffer.GetCurrentSize(), 4104 + 16);  // 4100 rounded up to 8, then 16

    ThreadedStreamBuffer big(ThreadedStreamBuffer::kModeGrowable, 4096, kMemTest);
    Big value;
    std::memset(value.bytes, 0x5A, sizeof(value.bytes));
    big.WriteValueType(value);
    big.WriteSubmitData();
    EXPECT_EQ(big.GetCurrentSize(), 10000);
    EXPECT_EQ(big.ReadValueType<Big>()->bytes[9999], 0x5A);

    big.ResetGrowable();
    EXPECT_EQ(big.GetCurrentSize(), 0);
}

TEST(ThreadedStreamBuffer, ReadOnlyViewReadsItsBytesAndStopsAtTheEnd)
{
    uint32_t data[25];
    for (uint32_t i = 0; i < 25; ++i)
        data[i] = i * 3;
    ThreadedStreamBuffer view(data, 100);
    for (uint32_t i = 0; i < 25; ++i)
        ASSERT_EQ(*view.ReadValueType<uint32_t>(), i * 3);
    LogCapture capture;
    EXPECT_EQ(view.ReadValueType<uint32_t>(), nullptr);
    EXPECT_EQ(capture.CountOfType(LogType_Error), 1u);
}

TEST(ThreadedStreamBuffer, ValueThatDoesNotFitBeforeTheEndGoesToOffsetZero)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 64, kMemTest);
    EXPECT_EQ(buffer.GetMaxNonStreamingSize(), 32);
    const uint8_t* base = static_cast<const uint8_t*>(buffer.GetReadDataPointer());
    for (uint32_t i = 0; i < 3; ++i)
        buffer.WriteValueType(Quad{{i, i, i, i}});
    buffer.WriteSubmitData();
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(buffer.ReadValueType<Quad>()->v[3], i);
    buffer.ReadReleaseData();
    // 48 + 24 > 64: the tail is skipped on both sides.
    buffer.WriteValueType(Triple{{1, 2, 3}});
    buffer.WriteValueType(Triple{{4, 5, 6}});
    buffer.WriteSubmitData();
    const Triple* a = buffer.ReadValueType<Triple>();
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(a), base + 48);
    const Triple* b = buffer.ReadValueType<Triple>();
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(b), base);
    EXPECT_EQ(b->v[2], 6u);
    buffer.ReadReleaseData();
}

namespace
{
    std::atomic<int> s_WriterBlocks{0};
    std::atomic<int> s_ReaderBlocks{0};
    void CountWriterBlock(bool blocking)
    {
        if (blocking)
            s_WriterBlocks.fetch_add(1);
    }
    void CountReaderBlock(bool blocking)
    {
        if (blocking)
            s_ReaderBlocks.fetch_add(1);
    }
    // A side pauses until the other has gone to sleep since 'before' (a pause of fixed length can end
    // before the other side's spin does on a slow or busy machine); gives up after five seconds.
    void WaitForMore(const std::atomic<int>& count, int before)
    {
        for (int i = 0; i < 10000 && count.load() <= before; ++i)
            Thread::Sleep(0.0005);
    }
}

TEST(ThreadedStreamBufferConcurrent, MixedValuesThroughASmallRing)
{
    constexpr uint32_t kCount = 60000;
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 256, kMemTest);
    std::atomic<uint32_t> mismatches{0};
    auto writer = [&] {
        for (uint32_t i = 0; i < kCount; ++i)
        {
            switch (i % 3)
            {
                case 0: buffer.WriteValueType<uint32_t>(i); break;
                case 1: buffer.WriteValueType(Wide{i, ~uint64_t(i)}); break;
                default: buffer.WriteValueType(Triple{{i, i + 1, i + 2}}); break;
            }
            buffer.WriteSubmitData();
        }
    };
    auto reader = [&] {
        for (uint32_t i = 0; i < kCount; ++i)
        {
            bool ok;
            switch (i % 3)
            {
                case 0: ok = *buffer.ReadValueType<uint32_t>() == i; break;
                case 1:
                {
                    const Wide* w = buffer.ReadValueType<Wide>();
                    ok = w->a == i && w->b == ~uint64_t(i);
                    break;
                }
                default:
                {
                    const Triple* t = buffer.ReadValueType<Triple>();
                    ok = t->v[0] == i && t->v[2] == i + 2;
                    break;
                }
            }
            if (!ok)
                mismatches.fetch_add(1);
            buffer.ReadReleaseData();
        }
    };
    RunPair(writer, reader);
    EXPECT_EQ(mismatches.load(), 0u);
}

TEST(ThreadedStreamBufferConcurrent, BothSidesBlockAndWakeWithoutLosingASignal)
{
    // The writer pauses between bursts until the reader has run dry and slept; the reader pauses
    // until the writer has filled the ring and slept. A lost wake-up hangs the test.
    s_WriterBlocks = 0;
    s_ReaderBlocks = 0;
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 128, kMemTest);
    buffer.SetWriterBlockCallback(&CountWriterBlock);
    buffer.SetReaderBlockCallback(&CountReaderBlock);
    constexpr uint32_t kBursts = 60;
    constexpr uint32_t kPerBurst = 100;
    std::atomic<uint32_t> mismatches{0};
    auto writer = [&] {
        uint32_t n = 0;
        for (uint32_t burst = 0; burst < kBursts; ++burst)
        {
            const int readerBlocksBefore = s_ReaderBlocks.load();
            for (uint32_t i = 0; i < kPerBurst; ++i, ++n)
            {
                buffer.WriteValueType(Quad{{n, n, n, n}});
                buffer.WriteSubmitData();
            }
            if (burst % 2 == 0)
                WaitForMore(s_ReaderBlocks, readerBlocksBefore);
        }
    };
    auto reader = [&] {
        uint32_t n = 0;
        for (uint32_t burst = 0; burst < kBursts; ++burst)
        {
            const int writerBlocksBefore = s_WriterBlocks.load();
            for (uint32_t i = 0; i < kPerBurst; ++i, ++n)
            {
                const Quad* q = buffer.ReadValueType<Quad>();
                if (q->v[0] != n || q->v[3] != n)
                    mismatches.fetch_add(1);
                buffer.ReadReleaseData();
            }
            if (burst % 2 == 1 && burst + 1 < kBursts)
                WaitForMore(s_WriterBlocks, writerBlocksBefore);
        }
    };
    RunPair(writer, reader);
    EXPECT_EQ(mismatches.load(), 0u);
    EXPECT_GT(s_WriterBlocks.load(), 0);
    EXPECT_GT(s_ReaderBlocks.load(), 0);
}

TEST(ThreadedStreamBufferConcurrent, StreamingDataLargerThanTheRingArrivesComplete)
{
    constexpr int32_t kSize = 100000;
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 1024, kMemTest);
    std::vector<uint8_t> source(kSize), target(kSize, 0);
    for (int32_t i = 0; i < kSize; ++i)
        source[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    uint32_t trailer = 0;
    auto writer = [&] {
        buffer.WriteStreamingData(source.data(), kSize, 1, 4, 4096);  // chunks cut to the ring's half
        buffer.WriteStreamingData(source.data(), 1001, 1, 16, 100);   // aligned chunks, odd length
        buffer.WriteValueType<uint32_t>(0xC0FFEE);
        buffer.WriteSubmitData();
    };
    auto reader = [&] {
        buffer.ReadStreamingData(target.data(), kSize, 1, 4, 4096);
        buffer.ReadStreamingData(nullptr, 1001, 1, 16, 100);  // skipped
        trailer = *buffer.ReadValueType<uint32_t>();
        buffer.ReadReleaseData();
    };
    RunPair(writer, reader);
    EXPECT_EQ(source, target);
    EXPECT_EQ(trailer, 0xC0FFEEu);
}

TEST(ThreadedStreamBuffer, ValueLargerThanTheRingIsRefused)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 64, kMemTest);
    struct Huge
    {
        uint32_t v[20];
    };
    LogCapture capture;
    buffer.WriteValueType(Huge{});
    EXPECT_EQ(buffer.ReadValueType<Huge>(), nullptr);
    EXPECT_EQ(capture.CountOfType(LogType_Error), 2u);
}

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

namespace
{
    ThreadedStreamBuffer* s_SpinBuffer;
    int s_SpinCalls;
    int s_WaitHookCalls;
    bool SpinThenWrite()
    {
        // Plays the writer from inside the reader's wait: data appears on the fifth miss.
        if (++s_SpinCalls == 5)
        {
            s_SpinBuffer->WriteValueType<uint32_t>(77);
            s_SpinBuffer->WriteSubmitData();
        }
        return s_SpinCalls >= 5;
    }
    void CountWaitHook(ThreadedStreamBuffer*)
    {
        ++s_WaitHookCalls;
    }
}

TEST(ThreadedStreamBuffer, ReaderSpinCallbackAndWaitHookRunWhileDataIsMissing)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 64, kMemTest);
    s_SpinBuffer = &buffer;
    s_SpinCalls = 0;
    s_WaitHookCalls = 0;
    buffer.SetReaderSpinCallback(&SpinThenWrite);
    buffer.SetReaderWaitHook(&CountWaitHook);
    EXPECT_EQ(*buffer.ReadValueType<uint32_t>(), 77u);
    EXPECT_EQ(s_SpinCalls, 5);
    EXPECT_EQ(s_WaitHookCalls, 5);
    buffer.ReadReleaseData();
}
