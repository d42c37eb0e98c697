/*
 * Runs geometry jobs on real worker threads and checks what reaches the buffers. A test schedules
 * records under integer handles, and the slots map buffer memory or allocate a block, pass the
 * pointers to the job through its output, and finish the write or upload when the handle is
 * synced. Memory filled by a job may be read only after that sync. The tests cover growth of the
 * slot array, failed mappings and allocations, repeated syncs and scheduling from several threads.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GeometryJob.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Copies the uploaded bytes during the call, so they can still be compared after the slot has
    // let go of its block.
    class ComputeRecordingDevice : public RecordingGfxDevice
    {
    public:
        std::vector<uint8_t> uploaded;
        int uploads = 0;

        void SetComputeBufferData(GfxBuffer*, const void* data, size_t size, size_t offset) override
        {
            ++uploads;
            uploaded.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
            EXPECT_EQ(offset, 0u);
        }
    };

    class GeometryJobsConcurrent : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Two workers run the jobs, so a job may be running while the test body goes on.
            // Outputs and items must therefore stay alive until their handle is synced.
            CreateJobQueue("Job", "Worker", 2);
            CreateBatchedJobs();
        }
        void TearDown() override
        {
            StopJobSystem();
            DestroyJobSystem();
        }

        GfxBuffer* MakeBuffer(uint64_t size)
        {
            GfxBufferDesc desc;
            desc.size = size;
            desc.target = kGfxBufferTargetVertex;
            GfxBuffer* buffer = device.CreateBuffer(desc);
            // No contents are supplied here; the tests expect bytes that no job writes to read as
            // 0.
            device.UpdateBuffer(buffer, nullptr, 0);
            return buffer;
        }

        ComputeRecordingDevice device;
    };

    // Fills the mapped vertices with the byte 0xAB; touches nothing when the mapping failed.
    void FillVertices(void* data)
    {
        GeometryJobOutput* output = static_cast<GeometryJobOutput*>(data);
        if (output->vertices)
            std::memset(output->vertices, 0xAB, output->vertexSize);
    }

    void FillItem(void* data, unsigned index)
    {
        // Item i is filled with the byte i + 1, so the fill tells the items apart and differs from
        // the untouched zeros. The size is widened before multiplying, which avoids overflow in 32
        // bits.
        GeometryJobItem& item = static_cast<GeometryJobItem*>(data)[index];
        if (item.vertices)
            std::memset(item.vertices, static_cast<int>(index + 1), size_t(item.vertexCount) * item.vertexStride);
    }
}

TEST_F(GeometryJobsConcurrent, SlotArrayGrowsInStepsOf128)
{
    GeometryJobSlots slots;
    // Handle 127 is the last that fits into 128 slots and 128 needs the next step. Returning to
    // handle 5 shows that the array does not shrink.
    const struct
    {
        int32_t handle;
        size_t slots;
    } steps[] = {{0, 128}, {127, 128}, {128, 256}, {5, 256}};
    GfxBuffer* buffer = MakeBuffer(64);
    for (const auto& step : steps)
    {
        GeometryJobOutput output = {};
        GeometryJobBufferWrite record = {step.handle, &output, buffer, 0, 16, nullptr, 0, 0};
        slots.ScheduleBufferWriteJobs(device, FillVertices, &record, 1);
        EXPECT_EQ(slots.GetSlotCount(), step.slots);
        // Must come before the end of the iteration, because the job writes through a pointer to
        // the local output.
        slots.Sync(device, step.handle);
    }
    device.DeleteBuffer(buffer);
}

TEST_F(GeometryJobsConcurrent, BufferWritesEndOnceAndOnlyForWhatWasMapped)
{
    GeometryJobSlots slots;
    GfxBuffer* vertices = MakeBuffer(64);
    GeometryJobOutput outputs[2] = {};
    // Record 1 asks for more than the buffer holds: its job gets no pointer and nothing is ended.
    const GeometryJobBufferWrite records[2] = {
        {0, &outputs[0], vertices, 16, 32, nullptr, 0, 0},
        {1, &outputs[1], vertices, 48, 64, nullptr, 0, 0},
    };
    slots.ScheduleBufferWriteJobs(device, FillVertices, records, 2);
    // The pointers are already decided when scheduling returns. Record 1 would end at 48 + 64 =
    // 112 in a 64-byte buffer, so it gets null.
    EXPECT_EQ(outputs[1].vertices, nullptr);
    // Drops the calls made while scheduling, so that the comparison below sees only those of the
    // sync.
    device.ClearCalls();
    slots.SyncFirst(device, 2);
    slots.Sync(device, 0);  // already finished: nothing more
    EXPECT_EQ(device.Calls(), std::vector<std::string>{"EndBufferWrite(32)"});
    EXPECT_FALSE(slots.GetSlot(0).scheduled);
    EXPECT_EQ(slots.GetSlot(0).firstBuffer, nullptr);

    // The output points at offset 16, so going back 16 gives the start of the buffer. The job owns
    // bytes 16 to 47, and the bytes on either side must still be 0.
    uint8_t* base = static_cast<uint8_t*>(outputs[0].vertices) - 16;
    EXPECT_EQ(base[15], 0);
    EXPECT_EQ(base[16], 0xAB);
    EXPECT_EQ(base[47], 0xAB);
    EXPECT_EQ(base[48], 0);
    device.DeleteBuffer(vertices);
}

TEST_F(GeometryJobsConcurrent, ForEachItemsGetStrideAlignedPointers)
{
    GeometryJobSlots slots;
    GfxBuffer* vertices = MakeBuffer(256);
    // Item 0 needs 2 * 12 = 24 bytes. Item 1 has no vertices and gets no pointer. Item 2 has a
    // stride of 16, so its start moves from 24 up to 32 and it ends at 48, which is the size
    // mapped at offset 64.
    GeometryJobItem items[3] = {
        {nullptr, nullptr, 2, 0, 12, 2},
        {nullptr, nullptr, 0, 0, 12, 2},
        {nullptr, nullptr, 1, 0, 16, 2},
    };
    const GeometryJobBufferDesc vertexDesc = {vertices, 64, nullptr};
    device.ClearCalls();
    slots.ScheduleForEach(device, 3, FillItem, nullptr, nullptr, items, 3, &vertexDesc, nullptr);
    EXPECT_TRUE(device.Contains("BeginBufferWrite(64,48)"));
    uint8_t* base = static_cast<uint8_t*>(items[0].vertices);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(items[1].vertices, nullptr);
    EXPECT_EQ(items[2].vertices, base + 32);
    EXPECT_EQ(items[0].indices, nullptr);

    // All three items were scheduled under the single handle 3, so one sync finishes them and ends
    // the one shared write.
    slots.Sync(device, 3);
    EXPECT_TRUE(device.Contains("EndBufferWrite(48)"));
    EXPECT_EQ(base[0], 1);
    EXPECT_EQ(base[23], 1);
    EXPECT_EQ(base[24], 0);  // alignment gap
    EXPECT_EQ(base[32], 3);
    EXPECT_EQ(base[47], 3);
    device.DeleteBuffer(vertices);
}

TEST_F(GeometryJobsConcurrent, ComputeDataIsUploadedAtSyncAndFreed)
{
    GeometryJobSlots slots;
    GfxBuffer* compute = MakeBuffer(32);
    GeometryJobOutput output = {};
    // Static storage lets the fence callback be a lambda without captures. The reset matters when
    // the test runs more than once in a process.
    static std::atomic<int> fenceCallbacks;
    fenceCallbacks = 0;
    const GeometryJobComputeData record = {0, &output, compute, 24};
    slots.ScheduleComputeDataJobs(
        device,
        [](void* data) {
            GeometryJobOutput* out = static_cast<GeometryJobOutput*>(data);
            if (out->vertices)
                std::memset(out->vertices, 7, 24);
        },
        [](const JobFence&) { ++fenceCallbacks; }, &record, 1);
    EXPECT_EQ(fenceCallbacks.load(), 1);
    ASSERT_NE(output.vertices, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(output.vertices) % 16, 0u);
    slots.Sync(device, 0);
    // A second sync finds the slot already finished, so the upload count must stay at 1.
    slots.Sync(device, 0);
    EXPECT_EQ(device.uploads, 1);
    EXPECT_EQ(device.uploaded, std::vector<uint8_t>(24, 7));
    EXPECT_EQ(slots.GetSlot(0).secondPointer, nullptr);
    device.DeleteBuffer(compute);
}

// A block the allocator cannot give leaves the job a null pointer; nothing is uploaded and the run goes on.
TEST_F(GeometryJobsConcurrent, ComputeDataBlockThatCannotBeAllocatedIsNull)
{
#if LUDEX_SANITIZED
    GTEST_SKIP() << "huge allocations abort under the sanitizer";
#else
    // The threadsafe style starts the test program afresh for the child, which then sets up its
    // own workers. A plain fork would carry over only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GfxBuffer* compute = MakeBuffer(32);
    // Runs only in the child process, so neither the lowered limit nor the exit affects the other
    // tests.
    const auto scheduleUnderLimit = [&] {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r"))
        {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        // The first number in statm is the size of the address space in pages. The limit leaves
        // 256 MiB on top of it, enough for ordinary allocations but not for the block of
        // 0xF0000000 bytes, 3.75 GiB.
        const rlim_t used = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
        const rlimit limit = {used + (rlim_t(256) << 20), used + (rlim_t(256) << 20)};
        setrlimit(RLIMIT_AS, &limit);
        GeometryJobSlots slots;
        GeometryJobOutput output = {};
        // Starts out non-null, so a null afterwards proves that scheduling wrote it.
        output.vertices = &output;
        const GeometryJobComputeData record = {0, &output, compute, 0xF0000000u};
        slots.ScheduleComputeDataJobs(
            device, [](void*) {}, nullptr, &record, 1);
        slots.Sync(device, 0);
        // Leaves at once, without destructors or static clean-up while workers exist. Code 0
        // reports success and 3 a failed check.
        std::_Exit(output.vertices == nullptr && device.uploads == 0 ? 0 : 3);
    };
    EXPECT_EXIT(scheduleUnderLimit(), ::testing::ExitedWithCode(0), "");
    device.DeleteBuffer(compute);
#endif
}

TEST_F(GeometryJobsConcurrent, HandlesScheduledFromManyThreadsWhileTheArrayGrows)
{
    GeometryJobSlots slots;
    const int kThreads = 4;
    const int kPerThread = 100;
    // One buffer per thread: the recording buffers keep their last write offset.
    std::vector<GfxBuffer*> buffers;
    // Handles are shared by all threads, so any thread may draw the highest one. Each buffer has
    // room for all 400 handles at 4 bytes: handle 399 writes bytes 1596 to 1599.
    for (int t = 0; t < kThreads; ++t)
        buffers.push_back(MakeBuffer(uint64_t(kThreads) * kPerThread * 4));
    // Sized before the threads start, because the jobs keep pointers to the elements and a
    // reallocation would move them.
    std::vector<GeometryJobOutput> outputs(kThreads * kPerThread);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
            {
                // Handles must be unique across threads: each selects a slot as well as a place in
                // the buffer. The output is chosen by thread and iteration instead, so no two
                // threads share one.
                const int32_t handle = slots.AllocateHandle();
                GeometryJobOutput* output = &outputs[t * kPerThread + i];
                const GeometryJobBufferWrite record = {handle, output, buffers[t], uint32_t(handle) * 4, 4, nullptr, 0,
                    0};
                slots.ScheduleBufferWriteJobs(device, FillVertices, &record, 1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(slots.GetHandleCount(), kThreads * kPerThread);
    device.ClearCalls();
    slots.ResetHandles(device);  // the recording device only records the count
    // Resetting the handles sets their count to 0 but leaves the scheduled slots alone, so the
    // sync can still end all 400 writes.
    slots.SyncFirst(device, kThreads * kPerThread);
    EXPECT_EQ(device.CountOf("EndBufferWrite"), size_t(kThreads * kPerThread));
    EXPECT_EQ(slots.GetHandleCount(), 0);
    for (const GeometryJobOutput& output : outputs)
        ASSERT_NE(output.vertices, nullptr);
    for (GfxBuffer* buffer : buffers)
        device.DeleteBuffer(buffer);
}

TEST_F(GeometryJobsConcurrent, DeviceSyncOfAHandleEndsItsWritesAndClearsIt)
{
    // The device syncs through this shared set of slots, so a local one would not be reached by
    // SyncAsyncJob.
    GeometryJobSlots& slots = GetGeometryJobSlots();
    GfxBuffer* vertices = MakeBuffer(16);
    GeometryJobOutput output = {};
    int32_t handle = 0;
    const GeometryJobBufferWrite record = {handle, &output, vertices, 0, 16, nullptr, 0, 0};
    slots.ScheduleBufferWriteJobs(device, FillVertices, &record, 1);
    device.ClearCalls();
    // Takes the handle by reference and sets it to -1, which turns a repeated sync into a no-op.
    device.SyncAsyncJob(handle);
    EXPECT_EQ(handle, -1);
    device.SyncAsyncJob(handle);  // -1: nothing
    EXPECT_EQ(device.Calls(), std::vector<std::string>{"EndBufferWrite(16)"});
    EXPECT_EQ(static_cast<uint8_t*>(output.vertices)[15], 0xAB);
    device.DeleteBuffer(vertices);
}
