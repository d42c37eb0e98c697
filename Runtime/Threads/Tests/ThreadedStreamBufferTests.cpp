// The stream buffer on one thread: the growable and read-only forms, the wrap rule, values larger
// than the ring, and the reader's spin callback and wait hook.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Testing/LogCapture.h"

namespace
{
    // One doubling of a 4096-byte buffer gives 8192 bytes, still too few for this value.
    struct Big
    {
        uint8_t bytes[10000];
    };
    struct Quad
    {
        uint32_t v[4];
    };
    // The forced 8-byte alignment makes a write after an odd number of 4-byte values leave a gap.
    struct alignas(8) Wide
    {
        uint64_t a;
        uint64_t b;
    };
    struct Triple
    {
        uint32_t v[3];
    };
}

TEST(ThreadedStreamBuffer, GrowableBufferGrowsAndReadsBack)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 0, kMemTest);
    EXPECT_EQ(buffer.GetMaxNonStreamingSize(), 2147483647);
    for (uint32_t i = 0; i < 1024; ++i)
        buffer.WriteValueType<uint32_t>(i);
    // The size counts bytes written: 1024 values of 4 bytes.
    EXPECT_EQ(buffer.GetCurrentSize(), 4096);
    buffer.WriteValueType<uint32_t>(1024);  // doubles
    buffer.WriteValueType(Wide{7, 9});      // aligned to 8
    buffer.WriteSubmitData();
    // The loop also takes value 1024, which leaves the reader at offset 4100, so the next read has
    // to skip the same 4 padding bytes as the write did.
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
    // Exactly the value's size: a byte array needs no padding, and spare capacity is not counted.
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
    // The second argument is a length in bytes: 25 values of 4 bytes.
    ThreadedStreamBuffer view(data, 100);
    for (uint32_t i = 0; i < 25; ++i)
        ASSERT_EQ(*view.ReadValueType<uint32_t>(), i * 3);
    // Opened after the good reads, so the single error counted comes from the read past the end.
    LogCapture capture;
    EXPECT_EQ(view.ReadValueType<uint32_t>(), nullptr);
    EXPECT_EQ(capture.CountOfType(LogType_Error), 1u);
}

TEST(ThreadedStreamBuffer, ValueThatDoesNotFitBeforeTheEndGoesToOffsetZero)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 64, kMemTest);
    // The largest plain value is half the ring, here 64 / 2.
    EXPECT_EQ(buffer.GetMaxNonStreamingSize(), 32);
    // Taken before anything is read, so it marks offset 0 for the position checks below.
    const uint8_t* base = static_cast<const uint8_t*>(buffer.GetReadDataPointer());
    for (uint32_t i = 0; i < 3; ++i)
        buffer.WriteValueType(Quad{{i, i, i, i}});
    buffer.WriteSubmitData();
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(buffer.ReadValueType<Quad>()->v[3], i);
    // Hands the 48 bytes back to the writer. Without this the start of the ring would still be
    // held when the second Triple needs it, and no other thread is there to release it.
    buffer.ReadReleaseData();
    // 48 + 24 > 64: the tail is skipped on both sides.
    buffer.WriteValueType(Triple{{1, 2, 3}});
    buffer.WriteValueType(Triple{{4, 5, 6}});
    buffer.WriteSubmitData();
    const Triple* a = buffer.ReadValueType<Triple>();
    // The first Triple fits at 48 to 60; the second would end at 72, past 64, so it starts at 0
    // and not at 60.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(a), base + 48);
    const Triple* b = buffer.ReadValueType<Triple>();
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(b), base);
    EXPECT_EQ(b->v[2], 6u);
    buffer.ReadReleaseData();
}

TEST(ThreadedStreamBuffer, ValueLargerThanTheRingIsRefused)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 64, kMemTest);
    // 80 bytes, more than the whole 64-byte ring, so waiting for room or data could never succeed.
    struct Huge
    {
        uint32_t v[20];
    };
    LogCapture capture;
    buffer.WriteValueType(Huge{});
    EXPECT_EQ(buffer.ReadValueType<Huge>(), nullptr);
    // One error from the write and one from the read, which returns null at once although nothing
    // was submitted.
    EXPECT_EQ(capture.CountOfType(LogType_Error), 2u);
}

namespace
{
    // The callbacks are plain function pointers and can capture nothing, so the test shares its
    // state with them here.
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
    // The counters outlive a test run, so they are reset before the callbacks are installed.
    s_SpinCalls = 0;
    s_WaitHookCalls = 0;
    buffer.SetReaderSpinCallback(&SpinThenWrite);
    buffer.SetReaderWaitHook(&CountWaitHook);
    EXPECT_EQ(*buffer.ReadValueType<uint32_t>(), 77u);
    EXPECT_EQ(s_SpinCalls, 5);
    // The hook ran once for each spin call, including the fifth, which supplied the data.
    EXPECT_EQ(s_WaitHookCalls, 5);
    buffer.ReadReleaseData();
}
