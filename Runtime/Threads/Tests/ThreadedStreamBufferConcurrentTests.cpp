// The threaded ring with a writer and a reader thread: mixed values, both sides blocking and
// waking, streamed data larger than the ring, and the wake-ups when the other side publishes in
// the window between a thread's announcement that it sleeps and its sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
    struct StreamQuad
    {
        uint32_t v[4];
    };
    struct alignas(8) StreamWide
    {
        uint64_t a;
        uint64_t b;
    };
    struct StreamTriple
    {
        uint32_t v[3];
    };

    template<typename W, typename R>
    void RunStreamPair(W& writer, R& reader)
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
                case 1: buffer.WriteValueType(StreamWide{i, ~uint64_t(i)}); break;
                default: buffer.WriteValueType(StreamTriple{{i, i + 1, i + 2}}); break;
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
                    const StreamWide* w = buffer.ReadValueType<StreamWide>();
                    ok = w->a == i && w->b == ~uint64_t(i);
                    break;
                }
                default:
                {
                    const StreamTriple* t = buffer.ReadValueType<StreamTriple>();
                    ok = t->v[0] == i && t->v[2] == i + 2;
                    break;
                }
            }
            if (!ok)
                mismatches.fetch_add(1);
            buffer.ReadReleaseData();
        }
    };
    RunStreamPair(writer, reader);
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
                buffer.WriteValueType(StreamQuad{{n, n, n, n}});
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
                const StreamQuad* q = buffer.ReadValueType<StreamQuad>();
                if (q->v[0] != n || q->v[3] != n)
                    mismatches.fetch_add(1);
                buffer.ReadReleaseData();
            }
            if (burst % 2 == 1 && burst + 1 < kBursts)
                WaitForMore(s_WriterBlocks, writerBlocksBefore);
        }
    };
    RunStreamPair(writer, reader);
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
    RunStreamPair(writer, reader);
    EXPECT_EQ(source, target);
    EXPECT_EQ(trailer, 0xC0FFEEu);
}

namespace
{
    // The window tests: the sleeping side's block callback runs after it announced its sleep and
    // looked at the other side's position once more, just before it waits. The callback lets the
    // other thread publish one step and waits until it has: that publication must wake the sleeper.
    // The other thread moves only when let, so every step of the stream passes through the window.
    struct StreamWindow
    {
        ThreadedStreamBuffer* buffer = nullptr;
        std::atomic<int> permits{0};
        std::atomic<int> blocks{0};
        bool watchWriterPosition = false;
    };
    StreamWindow* s_StreamWindow;

    void OpenStreamWindow(bool blocking)
    {
        if (!blocking)
            return;
        StreamWindow& window = *s_StreamWindow;
        window.blocks.fetch_add(1);
        auto position = [&window] {
            return window.watchWriterPosition
                ? window.buffer->GetPublishedWritePosition()
                : window.buffer->GetPublishedReadPosition();
        };
        const uint32_t before = position();
        window.permits.fetch_add(1);
        while (position() == before)
            Thread::YieldProcessor();
    }

    // Waits until the count passes `done` or `finished` is set.
    void WaitForStreamPermit(const std::atomic<int>& permits, int done, const std::atomic<bool>* finished)
    {
        while (permits.load() <= done && (finished == nullptr || !finished->load()))
            Thread::YieldProcessor();
    }
}

TEST(ThreadedStreamBufferConcurrent, AReaderIsWokenByDataSubmittedAfterItAnnouncedItsSleep)
{
    constexpr int kValues = 40;
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 64, kMemTest);
    StreamWindow window;
    window.buffer = &buffer;
    window.watchWriterPosition = true;
    s_StreamWindow = &window;
    buffer.SetReaderBlockCallback(&OpenStreamWindow);
    int mismatches = 0;
    auto writer = [&] {
        for (int i = 0; i < kValues; ++i)
        {
            WaitForStreamPermit(window.permits, i, nullptr);
            buffer.WriteValueType<uint32_t>(static_cast<uint32_t>(i) * 3 + 1);
            buffer.WriteSubmitData();
        }
    };
    auto reader = [&] {
        for (int i = 0; i < kValues; ++i)
        {
            if (*buffer.ReadValueType<uint32_t>() != static_cast<uint32_t>(i) * 3 + 1)
                ++mismatches;
            buffer.ReadReleaseData();
        }
    };
    RunStreamPair(writer, reader);
    EXPECT_EQ(mismatches, 0);
    // Every value was missing when the reader asked for it.
    EXPECT_EQ(window.blocks.load(), kValues);
}

TEST(ThreadedStreamBufferConcurrent, AWriterIsWokenByRoomReleasedAfterItAnnouncedItsSleep)
{
    // Four values fill the 64-byte ring; from then on every write waits for the reader to release one.
    constexpr int kValues = 40;
    constexpr int kRingValues = 4;
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 64, kMemTest);
    StreamWindow window;
    window.buffer = &buffer;
    s_StreamWindow = &window;
    buffer.SetWriterBlockCallback(&OpenStreamWindow);
    std::atomic<bool> written{false};
    int mismatches = 0;
    auto writer = [&] {
        for (uint32_t i = 0; i < kValues; ++i)
        {
            buffer.WriteValueType(StreamQuad{{i, i + 1, i + 2, i + 3}});
            buffer.WriteSubmitData();
        }
        written.store(true);
    };
    auto reader = [&] {
        for (int i = 0; i < kValues; ++i)
        {
            WaitForStreamPermit(window.permits, i, &written);
            const StreamQuad* q = buffer.ReadValueType<StreamQuad>();
            const uint32_t n = static_cast<uint32_t>(i);
            if (q->v[0] != n || q->v[3] != n + 3)
                ++mismatches;
            buffer.ReadReleaseData();
        }
    };
    RunStreamPair(writer, reader);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(window.blocks.load(), kValues - kRingValues);
}
